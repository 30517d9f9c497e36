#pragma once

// What a route search keeps per square of its floor, in blocks of 16 x 16
// squares made on first use. A square's neighbours mostly share its block,
// so most lookups are an index into the block the last one found; only a
// step into another block looks it up by its key.

#include <array>
#include <cstdint>
#include <memory>

#include <absl/container/flat_hash_map.h>

#include "game/map/position.h"

template<typename Entry>
class PathSquareGrid
{
    static constexpr uint32_t kShift = 4;

public:
    // The side of a block, in squares.
    static constexpr uint32_t kSide = 1u << kShift;

    // The entry of the square at x and y (a search stays on one floor), made
    // with its default value on first use. It stays in place while the grid
    // lives.
    Entry& at(const Position& position)
    {
        const uint64_t key = blockKey(position);
        if (!m_last || key != m_lastKey) {
            std::unique_ptr<Block>& block = m_blocks[key];
            if (!block)
                block = std::make_unique<Block>();
            m_last = block.get();
            m_lastKey = key;
        }
        const uint32_t column = uint32_t(position.x) & kMask;
        const uint32_t row = uint32_t(position.y) & kMask;
        return (*m_last)[row * kSide + column];
    }

    // The entry of a square whose eight neighbours share its block, or none
    // for a square on its block's edge. A neighbour's entry lies dy * kSide
    // + dx entries away.
    Entry* interiorAt(const Position& position)
    {
        const uint32_t column = uint32_t(position.x) & kMask;
        const uint32_t row = uint32_t(position.y) & kMask;
        if (column == 0 || column == kMask || row == 0 || row == kMask)
            return nullptr;
        return &at(position);
    }

private:
    static constexpr uint32_t kMask = kSide - 1;
    using Block = std::array<Entry, kSide * kSide>;

    static uint64_t blockKey(const Position& position)
    {
        return (uint64_t(uint32_t(position.x) >> kShift) << 32) | (uint32_t(position.y) >> kShift);
    }

    absl::flat_hash_map<uint64_t, std::unique_ptr<Block>> m_blocks;
    Block* m_last = nullptr;
    uint64_t m_lastKey = 0;
};
