// The fixture things and their protobuf asset folder: what the generator
// writes reads back through the schema and loads into animators.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/fixture_things.h"
#include "core/test_support.h"
#include "game/assets/animator.h"

namespace appearances = corvanth::protobuf::appearances;

// Ids must form one unbroken run from 1, in the order of the things and their groups, so both a
// gap and an overlap fail here. The legacy dat test relies on this when it rebuilds a group's ids
// as firstSpriteId + i.
TEST(FixtureThings, HandOutEverySpriteIdOnce)
{
    const auto things = fixtures::describeThings();
    EXPECT_GE(things.size(), 30u);
    std::set<int> categories;
    uint32_t expected = 1;
    for (const auto& thing : things) {
        categories.insert(thing.category);
        for (const auto& group : thing.groups) {
            EXPECT_EQ(group.firstSpriteId, expected) << thing.name;
            expected += group.spriteCount();
        }
    }
    EXPECT_EQ(categories, (std::set<int>{0, 1, 2, 3}));
    // The loop leaves expected one past the last id handed out.
    EXPECT_EQ(fixtures::lastSpriteId(things), expected - 1);
}

TEST(FixtureThings, PaintsTheirSpritesFromTheDescription)
{
    const auto things = fixtures::describeThings();
    // The spelled-out return type keeps this a reference into things; a deduced one would copy the
    // thing on each call.
    const auto find = [&](const std::string& name) -> const fixtures::FixtureThing& {
        for (const auto& thing : things) {
            if (thing.name == name)
                return thing;
        }
        throw std::runtime_error("no fixture " + name);
    };
    // Pixels lie row by row, 32 to a row, with four bytes each and alpha last: (16, 16) is pixel
    // 528, so its alpha is byte 2115.
    const auto alphaAt = [](const std::vector<uint8_t>& pixels, int x, int y) {
        return pixels[size_t(y * 32 + x) * 4 + 3];
    };

    const auto& grass = find("grass");
    const auto tile = fixtures::paintSprite(grass, grass.groups[0], 0);
    // Asserted rather than expected, because alphaAt indexes without a bounds check.
    ASSERT_EQ(tile.size(), 32u * 32u * 4u);
    EXPECT_EQ(alphaAt(tile, 0, 0), 255);
    // Painting the same sprite again must give the same bytes.
    EXPECT_EQ(fixtures::paintSprite(grass, grass.groups[0], 0), tile);

    const auto& apple = find("apple");
    const auto fruit = fixtures::paintSprite(apple, apple.groups[0], 0);
    EXPECT_EQ(alphaAt(fruit, 0, 0), 0);
    EXPECT_EQ(alphaAt(fruit, 16, 16), 255);

    const auto& sparkles = find("sparkles");
    EXPECT_NE(fixtures::paintSprite(sparkles, sparkles.groups[0], 0),
              fixtures::paintSprite(sparkles, sparkles.groups[0], 3));
}

TEST(FixtureThings, WriteAnAppearancesFolderThatReadsBack)
{
    const auto things = fixtures::describeThings();
    const testsupport::TempDir dir("fixture_assets");
    fixtures::writeAppearancesFolder(things, dir.path());

    const std::string bytes = testsupport::readFile(dir.path() / fixtures::kAppearancesFile);
    std::istringstream in(bytes);
    appearances::Appearances file;
    ASSERT_TRUE(file.ParseFromIstream(&in));
    // The sum covers all four lists, so a thing that is dropped or written twice changes it.
    EXPECT_EQ(file.object_size() + file.outfit_size() + file.effect_size() + file.missile_size(), int(things.size()));
    EXPECT_EQ(file.outfit_size(), 2);
    EXPECT_NE(testsupport::readFile(dir.path() / "catalog-content.json").find(fixtures::kAppearancesFile),
              std::string::npos);

    // Every animated group loads into an animator with the described timing.
    int animated = 0;
    for (const auto* list : {&file.object(), &file.outfit(), &file.effect(), &file.missile()}) {
        for (const auto& appearance : *list) {
            for (const auto& group : appearance.frame_group()) {
                const auto& info = group.sprite_info();
                // One id per layer, pattern cell and phase: 1 layer, 4x1x1 patterns and 3 phases
                // need 12 ids. A group without an animation has an empty phase list, which max
                // counts as one phase.
                EXPECT_EQ(uint32_t(info.sprite_id_size()),
                          info.layers() * info.pattern_width() * info.pattern_height() * info.pattern_depth() *
                              uint32_t(std::max(1, info.animation().sprite_phase_size())))
                    << appearance.name();
                if (!info.has_animation())
                    continue;
                Animator animator;
                animator.unserializeAppearance(info.animation());
                EXPECT_GT(animator.getAnimationPhases(), 1);
                EXPECT_GT(animator.getTotalDuration(), 0);
                ++animated;
            }
        }
    }
    // Without this count the test would pass even if no group had an animation to load.
    EXPECT_GE(animated, 4);
    EXPECT_EQ(file.object(0).flags().bank().waypoints(), 150u);
}
