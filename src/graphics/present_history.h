#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "core/base/rect.h"

// What the window showed in the frames last presented, as compositors keep
// it: for each, the area where its picture differs from the one before, or
// nothing known. A window buffer that still holds the picture of a frame
// some presents ago then lacks only the union of what changed since. Main
// thread.
class PresentHistory
{
public:
    // How many presents back a buffer's picture can be brought up to date.
    static constexpr size_t kDepth = 4;

    // The frame just presented differs from the one before within change (an
    // invalid rect: nowhere); std::nullopt when that cannot be told.
    void record(const std::optional<Rect>& change);
    // Where a buffer that holds the picture presented age frames ago differs
    // from the frame about to be presented, which changes the last picture
    // within change; std::nullopt when it cannot be told (age 0 or unknown,
    // older than the history, or a frame between not known). An invalid rect:
    // the buffer already holds the new picture.
    std::optional<Rect> areaFor(int age, const Rect& change) const;
    // Nothing known of the frames before the next one.
    void forget() { m_count = 0; }

private:
    // Newest first.
    std::array<std::optional<Rect>, kDepth> m_changes;
    size_t m_count = 0;
};
