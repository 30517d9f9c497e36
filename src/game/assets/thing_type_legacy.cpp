// Thing types read from the legacy data file: the attribute codes of each
// client version, their payloads, and the frame groups.

#include <algorithm>

#include "core/resources/file_stream.h"
#include "core/stdext/exception.h"
#include "game/assets/thing_type.h"
#include "game/session/game_features.h"

namespace {

// An attribute list may hold this many codes before its end code.
constexpr int kMaxAttrCodes = 254;
// Versions where the file layout or its codes change.
constexpr uint16_t kVersionPatternZ = 755;
// Each of these is the first version that uses its set of codes; the set holds until the next
// higher constant.
constexpr uint16_t kVersionCodes740 = 740;
constexpr uint16_t kVersionCodes755 = 755;
constexpr uint16_t kVersionCodes780 = 780;
constexpr uint16_t kVersionCodes860 = 860;
constexpr uint16_t kVersionCodes1000 = 1000;
// Up to this version the displacement attribute carries no payload.
constexpr uint16_t kVersionFixedDisplacement = 754;
constexpr int kFixedDisplacement = 8;

// These are the values of the type byte stored before each group. A group of another type keeps
// its ids but not its animator.
enum FrameGroupType : uint8_t { FrameGroupIdle = 0, FrameGroupMoving = 1 };

// Code 16 sits between the common codes, so those after it are one too high: 17 becomes 16 and 36
// becomes 35. Codes 35 and 254 have meanings of their own and must be tested before the general
// shift.
ThingAttr translate1000(uint8_t code)
{
    if (code <= 15)
        return ThingAttr(code);
    if (code == 16)
        return ThingAttrIgnored253;
    if (code == 35)
        return ThingAttrDefaultAction;
    if (code == 254)
        return ThingAttrUsable;
    return ThingAttr(code - 1);
}

// Code 8 is the extra one here, so 9 becomes 8 and later codes follow in the same way.
ThingAttr translate780(uint8_t code)
{
    if (code <= 7)
        return ThingAttr(code);
    if (code == 8)
        return ThingAttrChargeable;
    return ThingAttr(code - 1);
}

// Codes 1 to 4 and 7 to 15 move up by one, so 7 becomes 8. The switch places the others singly; 16
// and 21 both mean light, and 0 and codes from 29 up pass unchanged.
ThingAttr translate740(uint8_t code)
{
    if (code >= 1 && code <= 4)
        return ThingAttr(code + 1);
    if (code >= 7 && code <= 15)
        return ThingAttr(code + 1);
    switch (code) {
        case 5:
            return ThingAttrMultiUse;
        case 6:
            return ThingAttrForceUse;
        case 16:
        case 21:
            return ThingAttrHasLight;
        case 17:
            return ThingAttrFloorChange;
        case 18:
            return ThingAttrFullGround;
        case 19:
            return ThingAttrHasElevation;
        case 20:
            return ThingAttrHasDisplacement;
        case 22:
            return ThingAttrMinimapColor;
        case 23:
            return ThingAttrRotateable;
        case 24:
            return ThingAttrLyingCorpse;
        case 25:
            return ThingAttrHangable;
        case 26:
            return ThingAttrHookSouth;
        case 27:
            return ThingAttrHookEast;
        case 28:
            return ThingAttrAnimateAlways;
        default:
            return ThingAttr(code);
    }
}

// Frame groups rebuilt at the largest group size: a group of that size, or
// one without tiles, keeps its ids as they are.
bool keepsItsIds(const Size& size, const Size& largest)
{
    // The area test also protects the callers, which divide by the area of a size that fails this
    // check.
    return size == largest || size.area() <= 0;
}

// The length of the rebuilt list: each frame of a smaller group grows to the
// largest area.
size_t normalisedLength(const std::vector<Size>& groupSizes, const std::vector<size_t>& groupSpriteCounts,
                        const Size& largest)
{
    size_t length = 0;
    for (size_t g = 0; g < groupSizes.size(); ++g) {
        const size_t count = groupSpriteCounts[g];
        const Size size = groupSizes[g];
        // Must agree with what appendGrownFrames writes. Eight ids of a 1 by 1 group grown to 2 by
        // 2 give 8 / 1 * 4 = 32.
        length += keepsItsIds(size, largest) ? count : count / size_t(size.area()) * size_t(largest.area());
    }
    return length;
}

// Appends each frame of a smaller group at the largest size, row by row;
// the tiles it did not have are id 0.
void appendGrownFrames(const uint32_t* ids, size_t count, const Size& size, const Size& largest,
                       std::vector<uint32_t>& out)
{
    const size_t area = size_t(size.area());
    // The area must not be 0, which keepsItsIds rules out beforehand. The division leaves no
    // remainder, as readLegacyFrameGroup counts width times height ids for each frame.
    for (size_t frame = 0; frame < count / area; ++frame) {
        const uint32_t* tiles = ids + frame * area;
        for (int h = 0; h < largest.height(); ++h) {
            for (int w = 0; w < largest.width(); ++w) {
                const bool inside = w < size.width() && h < size.height();
                // A 1 by 2 frame holding a, b grows to 2 by 2 as a, 0, b, 0. The row step uses the
                // old width, since the source is still packed at the old size.
                out.push_back(inside ? tiles[size_t(h * size.width() + w)] : 0);
            }
        }
    }
}

} // namespace

ThingAttr ThingType::translateLegacyAttr(uint8_t code, uint16_t clientVersion)
{
    // Taken out first, so that no version's shift can turn the end code into another attribute.
    if (code == ThingAttrListEnd)
        return ThingAttrListEnd;
    // The versions are tested from the newest down, and each test relies on those above it having
    // failed. Version 772, for example, reaches the 755 case, where only code 23 differs.
    if (clientVersion >= kVersionCodes1000)
        return translate1000(code);
    if (clientVersion >= kVersionCodes860)
        return ThingAttr(code);
    if (clientVersion >= kVersionCodes780)
        return translate780(code);
    if (clientVersion >= kVersionCodes755)
        return code == 23 ? ThingAttrFloorChange : ThingAttr(code);
    if (clientVersion >= kVersionCodes740)
        return translate740(code);
    return ThingAttr(code);
}

// The payloads carry no length of their own, so each case must read exactly the fields stored for
// its attribute. One field too many or too few would shift everything read after it. Attributes
// without a payload end in the default case.
void ThingType::readLegacyAttrPayload(ThingAttr attr, FileStream& stream)
{
    switch (attr) {
        case ThingAttrGround:
            m_groundSpeed = stream.getU16();
            break;
        case ThingAttrWritable:
        case ThingAttrWritableOnce:
            m_maxTextLength = stream.getU16();
            break;
        case ThingAttrHasLight:
            // Stored as 16 bits but kept as 8. The full width has to be read all the same, to
            // leave the stream at the next field.
            m_light.intensity = uint8_t(stream.getU16());
            m_light.color = uint8_t(stream.getU16());
            break;
        case ThingAttrHasDisplacement:
            if (gameFeatures().getClientVersion() <= kVersionFixedDisplacement) {
                // Nothing is read from the stream in this case.
                m_displacement = Point(kFixedDisplacement, kFixedDisplacement);
            } else if (gameFeatures().getFeature(Crv::kFeatureSignedDisplacement)) {
                m_displacement.x = stream.get16();
                m_displacement.y = stream.get16();
            } else {
                // The same two bytes are read either way, but FFFF is 65535 here and -1 in the
                // signed case above.
                m_displacement.x = stream.getU16();
                m_displacement.y = stream.getU16();
            }
            break;
        case ThingAttrHasElevation:
            m_elevation = uint8_t(stream.getU16());
            break;
        case ThingAttrMinimapColor:
            m_minimapColor = uint8_t(stream.getU16());
            break;
        case ThingAttrLensHelp:
            m_lensHelp = uint8_t(stream.getU16());
            break;
        case ThingAttrCloth:
            m_clothSlot = uint8_t(stream.getU16());
            break;
        case ThingAttrMarket:
            m_marketData.category = uint8_t(stream.getU16());
            m_marketData.tradeAs = stream.getU16();
            m_marketData.showAs = stream.getU16();
            m_marketData.name = stream.getString();
            m_marketData.restrictVocation = stream.getU16();
            m_marketData.requiredLevel = stream.getU16();
            break;
        case ThingAttrDefaultAction:
            m_defaultAction = uint8_t(stream.getU16());
            break;
        default:
            break;
    }
}

void ThingType::unserialize(uint16_t clientId, ThingCategory category, const std::shared_ptr<FileStream>& stream)
{
    m_null = false;
    m_id = clientId;
    m_category = category;

    int count = 0;
    ThingAttr lastAttr = ThingAttrListEnd;
    // The next code is read only after the payload of the current one, so the payload must have
    // been consumed in full by then.
    for (uint8_t code = stream->getU8(); code != ThingAttrListEnd; code = stream->getU8()) {
        ++count;
        lastAttr = translateLegacyAttr(code, gameFeatures().getClientVersion());
        m_flags |= thingAttrToThingFlagAttr(lastAttr);
        readLegacyAttrPayload(lastAttr, *stream);
        // The count is checked after the payload, so the 255th code is still applied before the
        // exception leaves the thing partly filled.
        if (count > kMaxAttrCodes)
            throw stdext::exception("corrupt data (id: {}, category: {}, count: {}, lastAttr: {})", clientId,
                                    uint32_t(category), count, uint32_t(lastAttr));
    }
    readLegacyFrameGroups(stream);
}

void ThingType::readLegacyFrameGroups(const std::shared_ptr<FileStream>& stream)
{
    // Only creatures with this feature have a group count and type bytes in the file. Other things
    // have one group without a header, which is treated as idle.
    const bool typedGroups = m_category == ThingCategoryCreature && gameFeatures().getFeature(Crv::kFeatureFrameGroups);
    const int groupCount = typedGroups ? stream->getU8() : 1;
    m_animationPhases = 0;
    // With no phases there is nothing to show, and draw returns early on a phase count of 0.
    if (groupCount == 0) {
        resizeTextureSlots(0);
        return;
    }

    m_sprites.clear();
    std::vector<Size> groupSizes;
    std::vector<size_t> groupSpriteCounts;
    for (int i = 0; i < groupCount; ++i) {
        const uint8_t groupType = typedGroups ? stream->getU8() : uint8_t(FrameGroupIdle);
        groupSpriteCounts.push_back(readLegacyFrameGroup(groupType, stream));
        // Must follow the read above, which sets m_size to the size of this group.
        groupSizes.push_back(m_size);
    }
    normaliseFrameGroups(groupSizes, groupSpriteCounts);
    resizeTextureSlots(m_animationPhases);
}

// Appends one group's ids to m_sprites and returns how many there were. Size, layers and patterns
// are overwritten by each group, while the phases add up over them. The fields are read in file
// order, so the reads cannot be rearranged.
size_t ThingType::readLegacyFrameGroup(uint8_t groupType, const std::shared_ptr<FileStream>& streamPtr)
{
    FileStream& stream = *streamPtr;
    const uint8_t width = stream.getU8();
    const uint8_t height = stream.getU8();
    m_size = Size(width, height);
    // This byte is in the file only for groups of more than one tile. The largest value over the
    // groups is kept.
    if (width > 1 || height > 1)
        m_realSize = std::max(m_realSize, stream.getU8());

    m_layers = stream.getU8();
    m_numPatternX = stream.getU8();
    m_numPatternY = stream.getU8();
    m_numPatternZ = gameFeatures().getClientVersion() >= kVersionPatternZ ? stream.getU8() : 1;
    const uint8_t phases = stream.getU8();
    m_animationPhases = uint8_t(m_animationPhases + phases);

    // The animation data is read whatever the group type, because it stands in the stream before
    // the sprite ids.
    if (phases > 1 && gameFeatures().getFeature(Crv::kFeatureAnimations)) {
        auto animator = std::make_unique<Animator>();
        animator->unserialize(phases, streamPtr);
        if (groupType == FrameGroupMoving)
            m_animator = std::move(animator);
        else if (groupType == FrameGroupIdle)
            m_idleAnimator = std::move(animator);
    }

    const size_t total = m_sprites.size();
    // Each tile has its own id: a 2 by 2 group with 1 layer, 4 x patterns, 1 y, 1 z and 3 phases
    // has 4 * 4 * 3 = 48.
    const size_t count = size_t(width) * height * m_layers * m_numPatternX * m_numPatternY * m_numPatternZ * phases;
    checkSpriteCount(total + count);
    m_sprites.resize(total + count);
    const bool extended = gameFeatures().getFeature(Crv::kFeatureExtendedSprites);
    for (size_t s = total; s < total + count; ++s)
        m_sprites[s] = extended ? stream.getU32() : stream.getU16();
    return count;
}

// Brings groups of different tile sizes to one size, since the thing keeps a single m_size for all
// of them. Sizes and counts must be in the order in which the groups were read.
void ThingType::normaliseFrameGroups(const std::vector<Size>& groupSizes, const std::vector<size_t>& groupSpriteCounts)
{
    if (groupSizes.size() < 2)
        return;
    const Size first = groupSizes.front();
    if (std::all_of(groupSizes.begin(), groupSizes.end(), [&](const Size& s) { return s == first; }))
        return;

    // Width and height are maximised apart, so groups of 1 by 2 and 2 by 1 give 2 by 2, a size
    // neither of them has.
    Size largest;
    for (const auto& size : groupSizes)
        largest = Size(std::max(largest.width(), size.width()), std::max(largest.height(), size.height()));
    m_size = largest;
    const size_t wanted =
        size_t(largest.area()) * m_layers * m_numPatternX * m_numPatternY * m_numPatternZ * m_animationPhases;
    if (wanted == m_sprites.size())
        return;

    // wanted takes the last group's layers and patterns for every group; the
    // groups themselves may hold far fewer ids.
    const size_t length = normalisedLength(groupSizes, groupSpriteCounts, largest);
    checkSpriteCount(length);
    std::vector<uint32_t> rebuilt;
    rebuilt.reserve(length);
    size_t start = 0;
    for (size_t g = 0; g < groupSizes.size(); ++g) {
        // Points into the old list, which therefore has to stay unchanged until the loop is done.
        const uint32_t* ids = m_sprites.data() + start;
        const size_t count = groupSpriteCounts[g];
        if (keepsItsIds(groupSizes[g], largest))
            rebuilt.insert(rebuilt.end(), ids, ids + count);
        else
            appendGrownFrames(ids, count, groupSizes[g], largest, rebuilt);
        start += count;
    }
    m_sprites = std::move(rebuilt);
}

void ThingType::resizeTextureSlots(size_t count)
{
    std::lock_guard lock(m_textureSlotsLock);
    // Slots below the new count keep their contents. Added ones start as null pointers, and the
    // loop gives each an empty slot, so no entry is null once the lock is released.
    m_textureSlots.resize(count);
    for (auto& slot : m_textureSlots) {
        if (!slot)
            slot = std::make_shared<const ThingTextureSlot>();
    }
}

size_t ThingType::getTextureSlotCount() const
{
    // Takes the same lock as resizeTextureSlots, so a resize is never seen half done. The count
    // may be out of date as soon as it is returned.
    std::lock_guard lock(m_textureSlotsLock);
    return m_textureSlots.size();
}
