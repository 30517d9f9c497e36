// The image painter's coordinates (placed, stretched, tiled, cropped to the
// aspect ratio, nine-part, inside the atlas), a nine-part image read back
// from the screen, and the icon's loading and placement.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/widget_image_test.h"

namespace {

using namespace imagewidgettest;

// ---- the image painter ---------------------------------------------------------------

TEST_F(WidgetImageDisplayTest, TheImageRectOffsetsAndSizesTheDrawnImage)
{
    // Lua rects give a width and height, while the expected pieces give inclusive corners, first
    // on the screen and then in the texture. A width of 100 from x = 100 therefore ends at 199.
    run("w = make('w') w:setRect({x = 100, y = 100, width = 100, height = 50}) w:setImageSource('/img/ten.png')");
    const auto w = widget("w");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"100,100,199,149 0,0,9,9"});
    run("w:setImageOffsetX(5)");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"105,100,204,149 0,0,9,9"});
    run("w:setImageRect({x = 2, y = 3, width = 10, height = 10}) w:setImageClip({x = 1, y = 2, width = 3, height = "
        "4})");
    // The image rect is relative to the widget, so x = 2 lands at 102, and it replaces the earlier
    // offset of 5. The clip starts at 1,2 and is 3 by 4, which ends at 3,5.
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"102,103,111,112 1,2,3,5"});
    run("w:setImageColor('#ff0000') w:setImageDrawOrder(3)");
    const Queued queued = build(w);
    EXPECT_EQ(queued.state.color.rgba(), Color::red.rgba());
    EXPECT_EQ(queued.order, 3);
    // The widget's draw order applies to its own image only. The pool must be back at the first
    // order afterwards, or whatever is drawn next would inherit 3.
    EXPECT_EQ(foreground().getDrawOrder(), DrawOrder::First);
}

TEST_F(WidgetImageDisplayTest, CoordinatesFollowTheWidgetWhenItMoves)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 10, height = 10}) w:setImageSource('/img/ten.png')");
    const auto w = widget("w");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"0,0,9,9 0,0,9,9"});
    // Building again with nothing changed must give the same single piece, neither an empty result
    // nor a doubled one.
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"0,0,9,9 0,0,9,9"});
    run("w:setPosition({x = 30, y = 40})");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"30,40,39,49 0,0,9,9"});
    run("w:setImageSource('')");
    // An empty source takes the image away, so nothing is queued, not even an object without
    // pieces.
    EXPECT_EQ(build(w).objects, 0u);
}

TEST_F(WidgetImageDisplayTest, ARepeatedImageTilesAndCutsTheLastTile)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 25, height = 10}) w:setImageSource('/img/ten.png')"
        " w:setImageRepeated(true)");
    // A width of 25 holds two full tiles of 10 and a rest of 5. The last tile is cut in the
    // texture as well, to columns 0 to 4, so it is not squeezed.
    EXPECT_EQ(build(widget("w")).pieces,
              (std::vector<std::string>{"0,0,9,9 0,0,9,9", "10,0,19,9 0,0,9,9", "20,0,24,9 0,0,4,9"}));
}

TEST_F(WidgetImageDisplayTest, ATilingOfTooManyTilesIsDroppedAndTheBuildGoesOn)
{
    // A clip of one pixel over 1000 by 1000 would need a million tiles, which is beyond what the
    // painter accepts for one piece.
    run("w = make('w') w:setRect({x = 0, y = 0, width = 1000, height = 1000}) w:setImageSource('/img/ten.png')"
        " w:setImageClip({x = 0, y = 0, width = 1, height = 1}) w:setImageRepeated(true)");
    ProblemLog log;
    // The whole piece is dropped, not just the tiles beyond the limit, and the build returns
    // normally with a logged message.
    EXPECT_EQ(build(widget("w")).objects, 0u);
    EXPECT_NE(log.take().find("Image piece dropped"), std::string::npos);
    // A clip the tiling can afford is drawn again.
    run("w:setImageClip({x = 0, y = 0, width = 10, height = 10})");
    EXPECT_EQ(build(widget("w")).pieces.size(), 100u * 100u);
}

// One picture, the widget's rect and the pieces expected for them, joined into one text. An empty
// text means that nothing is drawn.
struct CropCase
{
    std::string file;
    Rect rect;
    std::string pieces;
};

TEST_F(WidgetImageDisplayTest, AFixedRatioImageIsCroppedEquallyOnBothSides)
{
    // The crop takes the largest centred part with the widget's proportions. For a 100 by 10
    // widget, the texture's 200 columns allow 20 rows, and 40 of the 100 rows are cut off above
    // and below, leaving 40 to 59.
    const std::vector<CropCase> cases = {
        {"/img/wide.png", corners(0, 0, 99, 99), "0,0,99,99 50,0,149,99"},
        {"/img/tall.png", corners(0, 0, 99, 99), "0,0,99,99 0,50,99,149"},
        {"/img/ten.png", corners(0, 0, 49, 49), "0,0,49,49 0,0,9,9"},
        {"/img/wide.png", corners(0, 0, 99, 9), "0,0,99,9 0,40,199,59"},
        // Too narrow for a single texture column: nothing is drawn.
        {"/img/ten.png", corners(0, 0, 0, 199), ""},
    };
    for (const auto& c : cases) {
        const auto w = std::make_shared<UIWidget>();
        w->setRect(c.rect);
        w->setImageSource(c.file);
        // This clip shows up in none of the expected pieces: with a fixed ratio the crop is
        // computed from the whole texture and takes the clip's place.
        w->setImageClip(corners(1, 1, 2, 2));
        w->setImageFixedRatio(true);
        const Queued queued = build(w);
        EXPECT_EQ(stdext::join(queued.pieces, " | "), c.pieces) << c.file << " " << text(c.rect);
    }
}

TEST_F(WidgetImageDisplayTest, ANinePartImageKeepsItsCornersAndTilesItsEdgesAndCentre)
{
    // Slices of 4 leave a middle of 2 by 2 texture pixels, tiled over an inner area of 92 by 32.
    // The repeat and fixed-ratio flags are also on, and the result shows that the slices take
    // precedence.
    run("w = make('w') w:setRect({x = 0, y = 0, width = 100, height = 40}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(4) w:setImageRepeated(true) w:setImageFixedRatio(true)");
    const auto pieces = build(widget("w")).pieces;
    // Centre 46 x 16 tiles, top and bottom 46 each, left and right 16 each, four corners.
    ASSERT_EQ(pieces.size(), 736u + 92u + 32u + 4u);
    // The pieces come in a fixed order: centre row by row, top-left corner, top edge, top-right
    // corner, left edge, and so on to the bottom-right corner. The indexes below depend on it.
    EXPECT_EQ(pieces[0], "4,4,5,5 4,4,5,5");
    EXPECT_EQ(pieces[735], "94,34,95,35 4,4,5,5");
    EXPECT_EQ(pieces[736], "0,0,3,3 0,0,3,3");
    EXPECT_EQ(pieces[737], "4,0,5,3 4,0,5,3");
    EXPECT_EQ(pieces[782], "94,0,95,3 4,0,5,3");
    EXPECT_EQ(pieces[783], "96,0,99,3 6,0,9,3");
    EXPECT_EQ(pieces[784], "0,4,3,5 0,4,3,5");
    EXPECT_EQ(pieces.back(), "96,36,99,39 6,6,9,9");
}

TEST_F(WidgetImageDisplayTest, NinePartSlicesLargerThanTheWidgetDrawOnlyTheCorners)
{
    // Two slices of 6 exceed the width of 10, so no room is left for the edges or the centre. The
    // corners keep their full size and overlap in columns and rows 4 and 5.
    run("w = make('w') w:setRect({x = 0, y = 0, width = 10, height = 10}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(6)");
    EXPECT_EQ(build(widget("w")).pieces,
              (std::vector<std::string>{"0,0,5,5 0,0,5,5", "4,0,9,5 4,0,9,5", "0,4,5,9 0,4,5,9", "4,4,9,9 4,4,9,9"}));
}

TEST_F(WidgetImageDisplayTest, NinePartSlicesBeyondTheCoordinateRangeAddNoPiecesThatWrapAround)
{
    // The border is the largest 32-bit signed int. Added to a position near 1000 it would
    // overflow, whereas subtracting it from the bottom-right edge still gives a valid negative
    // coordinate.
    run("w = make('w') w:setRect({x = 1000, y = 1000, width = 10, height = 10}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(2147483647)");
    // Only the bottom-right corner has all its corners in range.
    const auto pieces = build(widget("w")).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    // (The vertex floats round its far corners.)
    EXPECT_NE(pieces[0].find(",1009,1009 "), std::string::npos) << pieces[0];
    EXPECT_TRUE(pieces[0].ends_with(",9,9")) << pieces[0];
}

TEST_F(WidgetImageDisplayTest, ANinePartImageIsDrawnOnTheScreenWithItsCornersAndTiledEdges)
{
    const Size size(128, 64);
    drawpooltest::Screen screen(size);
    // The framebuffer must have the same size as the screen, so that the widget's coordinates are
    // screen pixels and the probes can be read directly.
    foreground().setFramebuffer(size);
    run("w = make('w') w:setRect({x = 0, y = 0, width = 100, height = 40}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(4)");
    build(widget("w"), Rect(Point(0, 0), size));
    screen.draw();
    // A pixel on the screen and the texture pixel that must appear there.
    struct Probe
    {
        Point screen, texture;
    };
    // Between the corners the texture repeats every 2 pixels from 4 on. Screen column 95 is 91
    // past the start, an odd distance, so it shows column 5. In the right slice, column 97 is one
    // past 96 and shows column 7.
    const std::vector<Probe> probes = {
        {{0, 0}, {0, 0}},  {{99, 0}, {9, 0}},  {{0, 39}, {0, 9}},  {{99, 39}, {9, 9}}, {{3, 3}, {3, 3}},
        {{4, 0}, {4, 0}},  {{5, 1}, {5, 1}},   {{6, 2}, {4, 2}},   {{95, 3}, {5, 3}},  {{97, 20}, {7, 4}},
        {{1, 21}, {1, 5}}, {{50, 20}, {4, 4}}, {{51, 21}, {5, 5}}, {{50, 38}, {4, 8}}, {{96, 36}, {6, 6}},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(near(screen.at(p.screen.x, p.screen.y), patternPixel(p.texture.x, p.texture.y)))
            << p.screen.x << "," << p.screen.y;
    // This probe lies to the right of the 100-pixel widget and must keep the background.
    EXPECT_TRUE(near(screen.at(110, 20), {0, 0, 0}));
}

TEST_F(WidgetImageDisplayTest, AnImagePlacedIntoTheAtlasGetsNewTextureCoordinates)
{
    const Size size(64, 64);
    drawpooltest::Screen screen(size);
    foreground().setFramebuffer(size);
    run("w = make('w') w:setRect({x = 0, y = 0, width = 10, height = 10}) w:setImageSource('/img/ten.png')");
    const auto w = widget("w");
    const TexturePtr texture = g_textures.getTexture("/img/ten.png", false);
    // Takes the atlas's origin first. A texture placed at 0,0 would have the same coordinates as
    // before, and the test could not tell whether they were updated.
    occupyAtlasOrigin(screen, Rect(Point(0, 0), size));
    EXPECT_EQ(build(w, Rect(Point(0, 0), size)).pieces, std::vector<std::string>{"0,0,9,9 0,0,9,9"});
    // Drawing the frame places the texture into the foreground atlas.
    screen.draw();
    const AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->enabled);
    // Guards the premise of the test: the region really lies away from the origin.
    ASSERT_TRUE(region->x != 0 || region->y != 0);

    // Neither the widget nor its source has changed since the last build. The move of the texture
    // alone must renew the coordinates and switch the texture id to the atlas.
    const Queued queued = build(w, Rect(Point(0, 0), size));
    EXPECT_EQ(queued.pieces,
              std::vector<std::string>{"0,0,9,9 " + text(corners(region->x, region->y, region->x + 9, region->y + 9))});
    EXPECT_EQ(queued.state.textureId, region->atlasTexture->getId());
    screen.draw();
    // Reads the screen as well, since coordinates that match the region would not show that the
    // atlas holds the right pixels.
    EXPECT_TRUE(near(screen.at(7, 2), patternPixel(7, 2)));
}

// ---- the icon -------------------------------------------------------------------------

TEST_F(WidgetImageDisplayTest, TheIconLoadsOnTheNextPassAndTakesTheWholeTextureAsClip)
{
    run("w = make('w') w:setIcon('/img/icon.png')");
    // Loading is deferred, so directly after the setter the clip is still empty.
    EXPECT_EQ(evalString("rectText(w:getIconClip())"), "0 0 0 0");
    run("poll()");
    EXPECT_EQ(evalString("rectText(w:getIconClip())"), "0 0 16 16");
    // A clip given before is kept.
    run("v = make('v') v:setIconClip({x = 1, y = 2, width = 3, height = 4}) v:setIcon('/img/icon.png') poll()");
    EXPECT_EQ(evalString("rectText(v:getIconClip())"), "1 2 3 4");
    // A widget destroyed before the pass gets no icon.
    run("d = make('d') d:setIcon('/img/icon.png') d:destroy() poll()");
    EXPECT_EQ(evalString("rectText(d:getIconClip())"), "0 0 0 0");
}

TEST_F(WidgetImageDisplayTest, TheIconKeyLoadsRelativeToTheStyleFile)
{
    run("w = make('w')");
    const auto w = widget("w");
    w->applyStyle(styleOf("icon: icon.png"));
    run("poll()");
    // The corners describe a picture of 7 by 3. The icon in /img measures 16 by 16, so the size
    // proves that the file was looked up beside the style.
    EXPECT_EQ(text(w->getIconClip()), "0,0,6,2");
}

// An alignment value as Lua passes it and the inclusive corners where the icon must land.
struct AlignCase
{
    int align;
    std::string dest;
};

TEST_F(WidgetImageDisplayTest, TheIconIsPlacedByItsAlignmentEachDirectionByItsOwnBits)
{
    // A 16-pixel icon in a 100 by 50 widget starts at 84 on the right, 34 at the bottom, and 42
    // and 17 when centred. A direction without a bit of its own is centred in most rows; the value
    // 3, which sets both left and right, ends up left.
    const std::vector<AlignCase> cases = {
        {0, "42,17,57,32"},
        {48, "42,17,57,32"},
        {5, "0,0,15,15"},
        {6, "84,0,99,15"},
        {9, "0,34,15,49"},
        {10, "84,34,99,49"},
        {20, "42,0,57,15"},
        {24, "42,34,57,49"},
        {33, "0,17,15,32"},
        {34, "84,17,99,32"},
        // Values outside the table: left alone is left, vertically centred.
        {1, "0,17,15,32"},
        {8, "42,34,57,49"},
        {64, "42,17,57,32"},
        {3, "0,17,15,32"},
    };
    // The poll loads the icon once before the loop. Changing the alignment afterwards needs no
    // further pass.
    run("w = make('w') w:setRect({x = 0, y = 0, width = 100, height = 50}) w:setIcon('/img/icon.png') poll()");
    const auto w = widget("w");
    for (const auto& c : cases) {
        run(fmt::format("w:setIconAlign({})", c.align));
        // The source part stays the whole icon for each alignment: only the place changes, never
        // the scale.
        EXPECT_EQ(build(w).pieces, std::vector<std::string>{c.dest + " 0,0,15,15"}) << c.align;
    }
    // The offset comes after the placement; a valid icon rect replaces it.
    run("w:setIconAlign(5) w:setIconOffset({x = 3, y = 4})");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"3,4,18,19 0,0,15,15"});
    run("w:setIconRect({x = 2, y = 3, width = 10, height = 10}) w:setIconColor('#00ff00') w:setIconDrawOrder(2)");
    const Queued queued = build(w);
    // The alignment no longer counts, but the offset still does: 2 + 3 and 3 + 4 give 5,7, and a
    // size of 10 ends at 14,16.
    EXPECT_EQ(queued.pieces, std::vector<std::string>{"5,7,14,16 0,0,15,15"});
    EXPECT_EQ(queued.state.color.rgba(), Color(0, 255, 0).rgba());
    EXPECT_EQ(queued.order, 2);
    run("w:setIcon('') poll()");
    EXPECT_EQ(build(w).objects, 0u);
}

} // namespace
