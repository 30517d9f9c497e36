/*
 * Keeps the changes of the latest presents, newest first, and unites them with the coming one to
 * tell what an older buffer lacks.
 */
#include "graphics/present_history.h"

#include <algorithm>

void PresentHistory::record(const std::optional<Rect>& change)
{
    std::shift_right(m_changes.begin(), m_changes.end(), 1);
    m_changes.front() = change;
    m_count = std::min(m_count + 1, kDepth);
}

std::optional<Rect> PresentHistory::areaFor(int age, const Rect& change) const
{
    // Age 1 is the last picture, which only this frame's change leaves.
    if (age < 1 || size_t(age - 1) > m_count)
        return std::nullopt;
    Rect area = change;
    // Age 3 unites m_changes[0] and m_changes[1] with change.
    for (size_t i = 0; i + 1 < size_t(age); ++i) {
        if (!m_changes[i])
            return std::nullopt;
        area = area.united(*m_changes[i]);
    }
    return area;
}
