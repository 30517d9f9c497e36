/*
 * Turns the fixture things into one protobuf appearances message and stores it beside the sprite
 * sheets and the catalogue. The builder works in memory: each thing becomes one appearance in its
 * category's list, with its frame groups and then its flags. Sprite ids are taken over as they
 * stand, so the things must already carry the ids that describeThings hands out.
 */
#include "asset_fixtures/appearances_writer.h"

#include <fstream>
#include <stdexcept>

#include "asset_fixtures/sheet_writer.h"

namespace fixtures {

namespace appearances = corvanth::protobuf::appearances;

namespace {

// Only creatures tell their groups apart: the first is idle and any later one moving, so the order
// of thing.groups carries meaning.
appearances::FIXED_FRAME_GROUP fixedGroup(const FixtureThing& thing, size_t index)
{
    if (thing.category != ThingCategoryCreature)
        return appearances::FIXED_FRAME_GROUP_OBJECT_INITIAL;
    return index == 0 ? appearances::FIXED_FRAME_GROUP_OUTFIT_IDLE : appearances::FIXED_FRAME_GROUP_OUTFIT_MOVING;
}

void fillAnimation(const FixtureFrameGroup& group, appearances::SpriteAnimation& animation)
{
    animation.set_synchronized(group.synchronized);
    // The sign of loopCount picks the loop type: -1 gives ping-pong, 0 infinite, and 3 counted
    // with a count of 3. The cast below therefore never sees a negative number.
    if (group.loopCount < 0) {
        animation.set_loop_type(appearances::ANIMATION_LOOP_TYPE_PINGPONG);
    } else if (group.loopCount == 0) {
        animation.set_loop_type(appearances::ANIMATION_LOOP_TYPE_INFINITE);
    } else {
        animation.set_loop_type(appearances::ANIMATION_LOOP_TYPE_COUNTED);
        animation.set_loop_count(uint32_t(group.loopCount));
    }
    for (int i = 0; i < group.phases; ++i) {
        auto* phase = animation.add_sprite_phase();
        phase->set_duration_min(group.phaseDuration);
        phase->set_duration_max(group.phaseDuration);
    }
}

void fillFrameGroup(const FixtureThing& thing, size_t index, appearances::FrameGroup& out)
{
    const FixtureFrameGroup& group = thing.groups[index];
    out.set_fixed_frame_group(fixedGroup(thing, index));
    out.set_id(uint32_t(index));
    auto* info = out.mutable_sprite_info();
    info->set_pattern_width(group.patternX);
    info->set_pattern_height(group.patternY);
    info->set_pattern_depth(group.patternZ);
    info->set_layers(group.layers);
    info->set_bounding_square(32);
    // shadeOf gives ground pixels at least 0.8, so paintSprite leaves none of them transparent.
    info->set_is_opaque(thing.shape == Shape::Ground);
    // The ids follow the order in which paintSprite counts its index: a group of 8 sprites
    // starting at 35 lists 35 to 42.
    for (uint32_t i = 0; i < group.spriteCount(); ++i)
        info->add_sprite_id(group.firstSpriteId + i);
    if (group.phases > 1)
        fillAnimation(group, *info->mutable_animation());
}

// A mutable_ call creates its submessage even if a zero goes into it, so zero values are skipped
// to keep the field absent.
void fillFlags(const FixtureThing& thing, appearances::AppearanceFlags& flags)
{
    if (thing.groundSpeed > 0)
        flags.mutable_bank()->set_waypoints(thing.groundSpeed);
    if (thing.fullGround)
        flags.set_fullbank(true);
    if (thing.onBottom)
        flags.set_bottom(true);
    // One fixture switch becomes three flags here, while the legacy writer emits a single
    // attribute for it.
    if (thing.blocking) {
        flags.set_unpass(true);
        flags.set_unmove(true);
        flags.set_unsight(true);
    }
    if (thing.pickupable)
        flags.set_take(true);
    if (thing.stackable)
        flags.set_cumulative(true);
    if (thing.container)
        flags.set_container(true);
    if (thing.hangable)
        flags.set_hang(true);
    if (thing.animateAlways)
        flags.set_animate_always(true);
    if (thing.elevation > 0)
        flags.mutable_height()->set_elevation(thing.elevation);
    if (thing.minimapColor > 0)
        flags.mutable_automap()->set_color(thing.minimapColor);
    if (thing.light.brightness > 0) {
        flags.mutable_light()->set_brightness(thing.light.brightness);
        flags.mutable_light()->set_color(thing.light.color);
    }
    for (const auto& sale : thing.sales) {
        auto* entry = flags.add_npcsaledata();
        entry->set_name(sale.npc);
        entry->set_location("Haven");
        entry->set_buy_price(sale.buyPrice);
        entry->set_sale_price(sale.salePrice);
    }
}

appearances::Appearance* addAppearance(ThingCategory category, appearances::Appearances& file)
{
    switch (category) {
        case ThingCategoryCreature:
            return file.add_outfit();
        case ThingCategoryEffect:
            return file.add_effect();
        case ThingCategoryMissile:
            return file.add_missile();
        default:
            return file.add_object();
    }
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The flush comes before the test because a failed write may show only when the buffer is
    // emptied. A file that did not open fails here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

appearances::Appearances buildAppearances(const std::vector<FixtureThing>& things)
{
    appearances::Appearances file;
    for (const auto& thing : things) {
        auto* appearance = addAppearance(thing.category, file);
        appearance->set_id(thing.id);
        appearance->set_name(thing.name);
        for (size_t i = 0; i < thing.groups.size(); ++i)
            fillFrameGroup(thing, i, *appearance->add_frame_group());
        fillFlags(thing, *appearance->mutable_flags());
    }
    return file;
}

void writeAppearancesFolder(const std::vector<FixtureThing>& things, const std::filesystem::path& folder)
{
    writeFile(folder / kAppearancesFile, buildAppearances(things).SerializeAsString());
    // writeSheets runs while the arguments are evaluated, so if it throws, the catalogue has not
    // been touched yet.
    writeFile(folder / "catalog-content.json", catalogueText(kAppearancesFile, writeSheets(things, folder)));
}

} // namespace fixtures
