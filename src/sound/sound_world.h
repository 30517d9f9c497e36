#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A map position as the sound system sees it: x, y and the floor.
struct SoundPosition
{
    int32_t x = 0;
    int32_t y = 0;
    uint8_t z = 0;

    bool operator==(const SoundPosition& other) const = default;

    // Hashed as the game hashes its own positions, so that sets of either
    // kind spread alike.
    struct Hasher
    {
        size_t operator()(const SoundPosition& position) const
        {
            return size_t(((int64_t(position.x) * 8192 + int64_t(position.y)) * 16) + position.z);
        }
    };
};

// What the sound system asks of the game: the local player and where it
// stands, whether a position lies on the map, and the versions the session
// speaks. The game sits above the sound layer, so it registers its world here
// at start-up; until then (and in programs without a game) there is no
// player and every version is 0.
class SoundWorld
{
public:
    virtual ~SoundWorld() = default;

    virtual bool hasLocalPlayer() const { return false; }
    // Empty when there is no local player.
    virtual std::optional<SoundPosition> getLocalPlayerPosition() const { return std::nullopt; }
    virtual bool isMapPosition(const SoundPosition& /*position*/) const { return false; }
    virtual uint16_t getClientVersion() const { return 0; }
    virtual uint16_t getProtocolVersion() const { return 0; }

    // The type ids of the items on the tile, in stack order (creatures and
    // other things left out), into the vector; false, with the vector empty,
    // when the map holds no tile there.
    virtual bool getTileItemTypeIds(const SoundPosition& /*position*/, std::vector<uint32_t>& ids) const
    {
        ids.clear();
        return false;
    }
    // The map keeps its tiles in square blocks of this many tiles a side.
    static constexpr int32_t kMapBlockSide = 32;
    // The corner (smallest x and y) of every block the map holds on the
    // floor, in no particular order.
    virtual std::vector<SoundPosition> getMapBlockOrigins(uint8_t /*z*/) const { return {}; }
};

// The registered world, or the empty one; never null.
SoundWorld& soundWorld();
// Null restores the empty world. The world must outlive its registration.
void setSoundWorld(SoundWorld* world);
