// Thing types built from the protobuf appearances: the flag mapping and the
// frame groups laid out into one sprite list.

#include <algorithm>

#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/thing_type.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"

namespace appearances = corvanth::protobuf::appearances;

namespace {

// Bow, crossbow and throwing weapons share 19, so the number stored in m_weaponType cannot be
// turned back into the protobuf weapon type. A type without a case gives 0.
uint32_t weaponTypeCategory(int weaponType)
{
    switch (weaponType) {
        case appearances::WEAPON_TYPE_SWORD:
            return 20;
        case appearances::WEAPON_TYPE_AXE:
            return 17;
        case appearances::WEAPON_TYPE_CLUB:
            return 18;
        case appearances::WEAPON_TYPE_FIST:
            return 27;
        case appearances::WEAPON_TYPE_BOW:
        case appearances::WEAPON_TYPE_CROSSBOW:
        case appearances::WEAPON_TYPE_THROW:
            return 19;
        case appearances::WEAPON_TYPE_WAND_ROD:
            return 21;
        default:
            return 0;
    }
}

// Where one frame group's ids start in the sprite list and how they are laid out.
struct GroupLayout
{
    // The place in m_sprites of the group's first id, which is the sum of the id counts of the
    // groups before it.
    size_t index = 0;
    int x = 0;
    int y = 0;
    int z = 0;
    int layers = 0;
    // The group's own phase count, at least 1. m_animationPhases holds the sum over the groups
    // instead.
    int phases = 0;
};

} // namespace

// Only adds bits to m_flags and never clears one, so bits set before the call stay set.
// Submessages are tested with has_ before their values are read, so a field whose submessage is
// absent keeps the value it had. m_name must be filled in before the call, because the market
// branch may copy it.
void ThingType::applyAppearanceFlags(const appearances::AppearanceFlags& flags)
{
    const auto set = [this](uint64_t bit) { m_flags |= bit; };

    if (flags.has_bank()) {
        set(ThingFlagAttrGround);
        m_groundSpeed = uint16_t(flags.bank().waypoints());
    }
    if (flags.clip())
        set(ThingFlagAttrGroundBorder);
    if (flags.has_bottom())
        set(ThingFlagAttrOnBottom);
    if (flags.has_top())
        set(ThingFlagAttrOnTop);
    if (flags.container())
        set(ThingFlagAttrContainer);
    if (flags.cumulative())
        set(ThingFlagAttrStackable);
    if (flags.multiuse())
        set(ThingFlagAttrMultiUse);
    if (flags.forceuse())
        set(ThingFlagAttrForceUse);
    if (flags.usable())
        set(ThingFlagAttrUsable);
    if (flags.has_write()) {
        set(ThingFlagAttrWritable);
        m_maxTextLength = uint16_t(flags.write().max_text_length());
    }
    if (flags.has_write_once()) {
        set(ThingFlagAttrWritableOnce);
        // Shares m_maxTextLength with the write flag above. When a message carries both, this
        // later assignment is the one that stays.
        m_maxTextLength = uint16_t(flags.write_once().max_text_length_once());
    }
    if (flags.liquidpool())
        set(ThingFlagAttrSplash);
    if (flags.unpass())
        set(ThingFlagAttrNotWalkable);
    if (flags.unmove())
        set(ThingFlagAttrNotMoveable);
    if (flags.unsight())
        set(ThingFlagAttrBlockProjectile);
    if (flags.avoid())
        set(ThingFlagAttrNotPathable);
    if (flags.take())
        set(ThingFlagAttrPickupable);
    if (flags.liquidcontainer())
        set(ThingFlagAttrFluidContainer);
    if (flags.hang())
        set(ThingFlagAttrHangable);
    if (flags.has_hook()) {
        // The bit follows the value and not the field it came from: a south field holding
        // HOOK_TYPE_EAST sets the east bit. Other values set nothing.
        const auto hookFlag = [&](int value) {
            if (value == appearances::HOOK_TYPE_SOUTH)
                set(ThingFlagAttrHookSouth);
            else if (value == appearances::HOOK_TYPE_EAST)
                set(ThingFlagAttrHookEast);
        };
        if (flags.hook().has_south())
            hookFlag(flags.hook().south());
        if (flags.hook().has_east())
            hookFlag(flags.hook().east());
    }
    if (flags.has_light()) {
        set(ThingFlagAttrHasLight);
        m_light.intensity = uint8_t(flags.light().brightness());
        m_light.color = uint8_t(flags.light().color());
    }
    if (flags.rotate())
        set(ThingFlagAttrRotateable);
    if (flags.dont_hide())
        set(ThingFlagAttrDontHide);
    if (flags.translucent())
        set(ThingFlagAttrTranslucent);
    if (flags.has_shift()) {
        set(ThingFlagAttrHasDisplacement);
        m_displacement = Point(int(flags.shift().x()), int(flags.shift().y()));
    }
    if (flags.has_height()) {
        set(ThingFlagAttrHasElevation);
        m_elevation = uint8_t(flags.height().elevation());
    }
    if (flags.lying_object())
        set(ThingFlagAttrLyingCorpse);
    if (flags.animate_always())
        set(ThingFlagAttrAnimateAlways);
    if (flags.has_automap()) {
        set(ThingFlagAttrMinimapColor);
        m_minimapColor = uint8_t(flags.automap().color());
    }
    if (flags.has_lenshelp()) {
        set(ThingFlagAttrLensHelp);
        m_lensHelp = uint8_t(flags.lenshelp().id());
    }
    if (flags.fullbank())
        set(ThingFlagAttrFullGround);
    if (flags.ignore_look())
        set(ThingFlagAttrIgnoreLook);
    if (flags.has_clothes()) {
        set(ThingFlagAttrCloth);
        m_clothSlot = uint8_t(flags.clothes().slot());
    }
    if (flags.has_market()) {
        const auto& market = flags.market();
        m_marketData.category = uint8_t(market.category());
        m_marketData.tradeAs = uint16_t(market.trade_as_object_id());
        m_marketData.showAs = uint16_t(market.show_as_object_id());
        // Without the legacy sprites feature the market name is the thing's own name. With it, a
        // market name that is already there is kept, and the message only fills an empty one.
        if (!gameFeatures().getFeature(Crv::kFeatureLegacySprites))
            m_marketData.name = m_name;
        else if (m_marketData.name.empty() && !market.name().empty())
            m_marketData.name = market.name();
        for (const int profession : market.restrict_to_profession()) {
            // Profession n takes bit n - 1, so professions 1 and 3 give 1 | 4 = 5. The test leaves
            // out 0 and negative values, which would shift by a negative amount.
            if (profession > 0)
                m_marketData.restrictVocation |= uint16_t(1u << (profession - 1));
        }
        m_marketData.requiredLevel = uint16_t(market.minimum_level());
        set(ThingFlagAttrMarket);
    }
    if (flags.wrap())
        set(ThingFlagAttrWrapable);
    if (flags.unwrap())
        set(ThingFlagAttrUnwrapable);
    if (flags.topeffect())
        set(ThingFlagAttrTopEffect);
    if (flags.has_default_action())
        m_defaultAction = uint8_t(flags.default_action().action());
    for (const auto& sale : flags.npcsaledata()) {
        // The values fill NPCData by position, so their order here has to follow its own. Entries
        // are appended to those already in the list.
        m_npcSaleData.push_back(NPCData{sale.name(), sale.location(), sale.sale_price(), sale.buy_price(),
                                        sale.currency_object_type_id(), sale.currency_quest_flag_display_name()});
    }
    if (flags.npcsaledata_size() > 0)
        set(ThingFlagAttrNpcSaleData);
    if (flags.has_encyclopediaitem())
        m_encyclopediaType = flags.encyclopediaitem().encyclopedia_type();
    if (flags.ammo())
        set(ThingFlagAttrAmmo);
    if (flags.show_off_socket())
        set(ThingFlagAttrPodium);
    if (flags.has_upgradeclassification())
        m_classification = uint16_t(flags.upgradeclassification().upgrade_classification());
    if (flags.wearout())
        set(ThingFlagAttrWearOut);
    if (flags.clockexpire())
        set(ThingFlagAttrClockExpire);
    if (flags.expire())
        set(ThingFlagAttrExpire);
    if (flags.expirestop())
        set(ThingFlagAttrExpireStop);
    if (flags.deco_kit())
        set(ThingFlagAttrDecoKit);
    // The feature is looked at once, while the flags are applied. If it is off at that moment, the
    // thing gets neither the bit nor the id, even when the message carries them.
    if (flags.has_proficiency() && gameFeatures().getFeature(Crv::kFeatureProficiency)) {
        set(ThingFlagAttrProficiency);
        m_proficiencyId = flags.proficiency().proficiency_id();
    }
    if (flags.has_skillwheel_gem()) {
        m_skillWheelGemQualityId = flags.skillwheel_gem().gem_quality_id();
        m_skillWheelGemVocationId = flags.skillwheel_gem().vocation_id();
        set(ThingFlagAttrSkillWheelGem);
    }
    if (flags.dual_wielding())
        set(ThingFlagAttrDualWield);
    if (flags.has_imbueable()) {
        set(ThingFlagAttrImbueable);
        m_imbueSlots = flags.imbueable().slot_count();
    }
    for (const int vocation : flags.restrict_to_vocation())
        m_restrictVocation.push_back(uint32_t(vocation));
    if (flags.has_minimum_level())
        m_minimumLevel = flags.minimum_level();
    // A message without a weapon type leaves m_weaponType as it was, while one with an unlisted
    // type sets it to 0.
    if (flags.has_weapon_type())
        m_weaponType = weaponTypeCategory(flags.weapon_type());
}

// Sets the identity and flags, then appends the ids of each frame group to m_sprites. The object
// has a single set of pattern and layer counts for all its groups, so groups of different shapes
// are afterwards widened to a common one. Within a group the ids run by layer first, then x, y, z
// and phase.
void ThingType::unserializeAppearance(uint16_t clientId, ThingCategory category,
                                      const appearances::Appearance& appearance)
{
    m_category = category;
    m_id = clientId;
    m_null = false;
    // Has to come before applyAppearanceFlags, which may copy m_name into the market data.
    m_name = appearance.name();
    m_description = appearance.description();

    applyAppearanceFlags(appearance.flags());

    m_animationPhases = 0;
    size_t index = 0;
    std::vector<GroupLayout> groups;
    groups.reserve(size_t(appearance.frame_group_size()));
    for (const auto& group : appearance.frame_group()) {
        const auto& info = group.sprite_info();
        // Each group overwrites the pattern counts, the layers and m_opaque, so after the loop
        // they describe the last group. The widening step below corrects the counts when the
        // groups differ.
        m_numPatternX = uint8_t(info.pattern_width());
        m_numPatternY = uint8_t(info.pattern_height());
        m_numPatternZ = uint8_t(info.pattern_depth());
        m_layers = uint8_t(info.layers());
        m_opaque = info.is_opaque() ? 1 : 0;

        const auto& animation = info.animation();
        // A group without a phase list still has one frame. A still group followed by one of 8
        // phases thus gives m_animationPhases = 1 + 8 = 9.
        const int phases = std::max(1, animation.sprite_phase_size());
        m_animationPhases = uint8_t(m_animationPhases + phases);

        // The size comes from the sheet whose id range, both ends included, holds the group's
        // first sprite. If the first id is 0, or no sheet holds it, m_size keeps its earlier
        // value, which may be that of the group before.
        if (info.sprite_id_size() > 0 && info.sprite_id(0) != 0) {
            const int firstSprite = int(info.sprite_id(0));
            for (const auto& sheet : g_spriteAppearances.getSheets()) {
                if (sheet->firstId <= firstSprite && firstSprite <= sheet->lastId) {
                    const Size pixels = sheet->getSpriteSize();
                    // At least 1, so that the divisions below cannot divide by zero. With a tile
                    // of 32, sprites of 32 by 64 pixels give a size of 1 by 2.
                    const int tile = std::max(1, int(g_gameConfig.getSpriteSize()));
                    // A sheet of sprites smaller than a tile still covers one tile.
                    m_size = Size(std::max(1, pixels.width() / tile), std::max(1, pixels.height() / tile));
                    break;
                }
            }
        }

        // A group of one phase gets no animator and leaves both animator members untouched.
        if (phases > 1) {
            auto animator = std::make_unique<Animator>();
            animator->unserializeAppearance(animation);
            // The idle and initial groups share m_idleAnimator, so the later one replaces the
            // earlier. For another group type the animator is dropped at the end of this block,
            // but its phases still count in m_animationPhases.
            switch (group.fixed_frame_group()) {
                case appearances::FIXED_FRAME_GROUP_OUTFIT_MOVING:
                    m_animator = std::move(animator);
                    break;
                case appearances::FIXED_FRAME_GROUP_OUTFIT_IDLE:
                case appearances::FIXED_FRAME_GROUP_OBJECT_INITIAL:
                    m_idleAnimator = std::move(animator);
                    break;
                default:
                    break;
            }
        }

        // One id stands for a whole sprite here, so width and height take no part, unlike in the
        // legacy loader. One layer, 4 x patterns, 1 y, 1 z and 8 phases make 32 ids; after a first
        // group of 4 they fill places 4 to 35.
        const size_t count = size_t(m_layers) * m_numPatternX * m_numPatternY * m_numPatternZ * size_t(phases);
        const size_t end = index + count;
        // Checked before the resize, so that a length over the cap is met before memory is taken
        // for it.
        checkSpriteCount(end);
        m_sprites.resize(end, 0);
        // Ids beyond count are ignored. When the message gives fewer, the places that resize has
        // just added for the rest stay 0.
        const size_t given = std::min(count, size_t(info.sprite_id_size()));
        for (size_t i = 0; i < given; ++i)
            m_sprites[index + i] = info.sprite_id(int(i));

        groups.push_back({index, m_numPatternX, m_numPatternY, m_numPatternZ, m_layers, phases});
        index = end;
    }

    if (groups.size() >= 2) {
        // The maxima start at 1, so that a group with a count of 0 cannot make the widened list
        // empty. The index and phases of this entry are not used.
        GroupLayout most{0, 1, 1, 1, 1, 0};
        for (const auto& g : groups) {
            most.x = std::max(most.x, g.x);
            most.y = std::max(most.y, g.y);
            most.z = std::max(most.z, g.z);
            most.layers = std::max(most.layers, g.layers);
        }
        // Phases are not compared: groups may differ in length without any widening, since they
        // simply follow one another in the list.
        const bool uniform = std::all_of(groups.begin(), groups.end(), [&](const GroupLayout& g) {
            return g.x == most.x && g.y == most.y && g.z == most.z && g.layers == most.layers;
        });
        if (!uniform) {
            // Groups with fewer patterns or layers repeat their last one. The
            // maxima may come from different groups: the widened list is
            // checked against the cap before anything is reserved.
            size_t phases = 0;
            // Summed again from the groups, because m_animationPhases is cut to 8 bits at each
            // addition.
            for (const auto& g : groups)
                phases += size_t(g.phases);
            // Take one group of 4 x patterns with 1 phase, and one of 4 x, 3 y and 2 layers with 8
            // phases. The widened frame has 4 * 3 * 1 * 2 = 24 ids, so the list grows from 4 + 192
            // to 9 * 24 = 216.
            const size_t length = phases * size_t(most.x) * size_t(most.y) * size_t(most.z) * size_t(most.layers);
            checkSpriteCount(length);
            std::vector<uint32_t> widened;
            widened.reserve(length);
            // Wanted index 3 with 2 available gives 1, the last one. With 0 available the inner
            // result is -1, which the outer max raises to 0.
            const auto last = [](int wanted, int available) { return std::max(0, std::min(wanted, available - 1)); };
            for (const auto& g : groups) {
                // The nesting fixes the order of the widened list, with layers running fastest and
                // phases slowest. It must stay the same as the order used to compute the source
                // place below.
                for (int p = 0; p < g.phases; ++p)
                    for (int z = 0; z < most.z; ++z)
                        for (int y = 0; y < most.y; ++y)
                            for (int x = 0; x < most.x; ++x)
                                for (int l = 0; l < most.layers; ++l) {
                                    // For a group at index 4 with 4 x patterns, 1 y, 1 z and 2
                                    // layers, phase 1, x 2, y 2, layer 1 reads y 0 instead: (1 * 4
                                    // + 2) * 2 + 1 = 13, so place 17.
                                    const size_t at =
                                        g.index +
                                        size_t((((p * g.z + last(z, g.z)) * g.y + last(y, g.y)) * g.x + last(x, g.x)) *
                                                   g.layers +
                                               last(l, g.layers));
                                    // A group with a pattern or layer count of 0 owns no ids, so
                                    // its computed place can lie past the end of the list. Such a
                                    // read gives id 0.
                                    widened.push_back(at < m_sprites.size() ? m_sprites[at] : 0);
                                }
            }
            // Replaced only now, since every group is read from the old list. The phase total
            // stays as it is, because widening adds no phases.
            m_sprites = std::move(widened);
            m_numPatternX = uint8_t(most.x);
            m_numPatternY = uint8_t(most.y);
            m_numPatternZ = uint8_t(most.z);
            m_layers = uint8_t(most.layers);
        }
    }
    // One texture slot per phase, as the legacy loader gives: without them
    // no phase texture is ever built.
    resizeTextureSlots(m_animationPhases);
}
