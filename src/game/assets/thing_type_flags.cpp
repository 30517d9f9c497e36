/*
 * Turns attribute codes into their bits in m_flags and switches single bits on or off. The pairs
 * are spread at compile time over a table with one entry for each of 256 codes, so a lookup is a
 * single array read. setAttr goes through that lookup, and so does the legacy loader for each code
 * it has translated, which means both treat a code without a bit as a change of nothing.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "game/assets/thing_type.h"

// Each attribute code beside its flag bit; a code that is not listed has none.
uint64_t ThingType::thingAttrToThingFlagAttr(ThingAttr attr)
{
    // The order of the pairs has no effect. If a code were listed twice, the later flag would win,
    // as it overwrites the same table entry.
    static constexpr std::pair<ThingAttr, uint64_t> kFlagOfAttr[] = {
        {ThingAttrGround, ThingFlagAttrGround},
        {ThingAttrGroundBorder, ThingFlagAttrGroundBorder},
        {ThingAttrOnBottom, ThingFlagAttrOnBottom},
        {ThingAttrOnTop, ThingFlagAttrOnTop},
        {ThingAttrContainer, ThingFlagAttrContainer},
        {ThingAttrStackable, ThingFlagAttrStackable},
        {ThingAttrForceUse, ThingFlagAttrForceUse},
        {ThingAttrMultiUse, ThingFlagAttrMultiUse},
        {ThingAttrWritable, ThingFlagAttrWritable},
        {ThingAttrWritableOnce, ThingFlagAttrWritableOnce},
        {ThingAttrFluidContainer, ThingFlagAttrFluidContainer},
        {ThingAttrSplash, ThingFlagAttrSplash},
        {ThingAttrNotWalkable, ThingFlagAttrNotWalkable},
        {ThingAttrNotMoveable, ThingFlagAttrNotMoveable},
        {ThingAttrBlockProjectile, ThingFlagAttrBlockProjectile},
        {ThingAttrNotPathable, ThingFlagAttrNotPathable},
        {ThingAttrPickupable, ThingFlagAttrPickupable},
        {ThingAttrHangable, ThingFlagAttrHangable},
        {ThingAttrHookSouth, ThingFlagAttrHookSouth},
        {ThingAttrHookEast, ThingFlagAttrHookEast},
        {ThingAttrRotateable, ThingFlagAttrRotateable},
        {ThingAttrHasLight, ThingFlagAttrHasLight},
        {ThingAttrDontHide, ThingFlagAttrDontHide},
        {ThingAttrTranslucent, ThingFlagAttrTranslucent},
        {ThingAttrHasDisplacement, ThingFlagAttrHasDisplacement},
        {ThingAttrHasElevation, ThingFlagAttrHasElevation},
        {ThingAttrLyingCorpse, ThingFlagAttrLyingCorpse},
        {ThingAttrAnimateAlways, ThingFlagAttrAnimateAlways},
        {ThingAttrMinimapColor, ThingFlagAttrMinimapColor},
        {ThingAttrLensHelp, ThingFlagAttrLensHelp},
        {ThingAttrFullGround, ThingFlagAttrFullGround},
        {ThingAttrIgnoreLook, ThingFlagAttrIgnoreLook},
        {ThingAttrCloth, ThingFlagAttrCloth},
        {ThingAttrMarket, ThingFlagAttrMarket},
        {ThingAttrUsable, ThingFlagAttrUsable},
        {ThingAttrWrapable, ThingFlagAttrWrapable},
        {ThingAttrUnwrapable, ThingFlagAttrUnwrapable},
        {ThingAttrTopEffect, ThingFlagAttrTopEffect},
        {ThingAttrWearOut, ThingFlagAttrWearOut},
        {ThingAttrClockExpire, ThingFlagAttrClockExpire},
        {ThingAttrExpire, ThingFlagAttrExpire},
        {ThingAttrExpireStop, ThingFlagAttrExpireStop},
        {ThingAttrPodium, ThingFlagAttrPodium},
        {ThingAttrDecoKit, ThingFlagAttrDecoKit},
        {ThingAttrDefaultAction, ThingFlagAttrDefaultAction},
        {ThingAttrFloorChange, ThingFlagAttrFloorChange},
        {ThingAttrChargeable, ThingFlagAttrChargeable},
    };
    // The braces zero the table first, which is what gives unlisted codes the value 0. Because it
    // is built in a constant expression, a listed code of 256 or more stops the build.
    static constexpr auto kTable = [] {
        std::array<uint64_t, 256> table{};
        for (const auto& [code, flag] : kFlagOfAttr)
            table[code] = flag;
        return table;
    }();
    // Read without a bounds check, so attr has to be below 256.
    return kTable[attr];
}

// Changes the bit alone; values that belong to an attribute, such as m_light, stay as they are.
void ThingType::setAttr(ThingAttr attr, bool on)
{
    // With flag 4 and m_flags 5, off gives 1 and on leaves 5. A flag of 0 changes nothing either
    // way.
    const uint64_t flag = thingAttrToThingFlagAttr(attr);
    m_flags = on ? m_flags | flag : m_flags & ~flag;
}
