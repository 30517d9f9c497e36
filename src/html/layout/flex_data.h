#pragma once

// What the two halves of the flex layout share for one call: the container's
// values, one record per item and the lines. Only flex_items.cpp and
// flex_placement.cpp include it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "html/layout/size_terms.h"
#include "ui/ui_css_types.h"
#include "ui/ui_widget.h"

namespace html::layout::flex {

// A max size that is not positive limits nothing.
constexpr double kNoLimit = std::numeric_limits<double>::max();
// Below these the sizes are left alone: a tenth of a pixel never shows.
constexpr double kFreeSpaceThreshold = 0.1;
// An item still fits its line when it overshoots by up to this.
constexpr double kWrapTolerance = 0.5;

// Values of the container for one call; main and cross follow the direction.
struct FlexContainer
{
    UIWidget* widget = nullptr;
    StyleRecord style;
    bool row = true;
    bool reversed = false;
    int mainOuter = 0, crossOuter = 0;
    int mainPadStart = 0, mainPadEnd = 0, crossPadStart = 0, crossPadEnd = 0;
    double availableMain = 0;
    int crossInner = 0;
    double crossAvailable = 0;
    double minMainInner = 0, maxMainInner = kNoLimit;
    double mainGap = 0, crossGap = 0;
    bool isFlexItem = false;
    bool sameAxis = false;
    bool mainFromContent = false;
    double ancestorWidth = -1;
    // Set by the placement half.
    bool crossDefinite = false;
    bool crossFromContent = false;
    double usedCross = 0;
    bool sizeChanged = false;
};

// One participating child. Sizes along either axis are border-box sizes.
struct FlexItemData
{
    UIWidget* widget = nullptr;
    size_t index = 0;
    int32_t order = 0;
    float grow = 0, shrink = 0;
    uint8_t basisKind = FlexBasis::Auto;
    float basisAmount = 0;
    AlignSelf alignSelf = AlignSelf::Auto;
    double baseSize = 0;
    double mainSize = 0;
    double minMain = -1, maxMain = kNoLimit;
    double minCross = -1, maxCross = kNoLimit;
    double marginMainStart = 0, marginMainEnd = 0;
    double marginCrossStart = 0, marginCrossEnd = 0;
    bool autoMainStart = false, autoMainEnd = false;
    double specifiedMain = 0;
    double mainPos = 0;
    double crossPos = 0;
    double crossSize = 0;
    bool crossAuto = false;
    bool rectChanged = false;
};

struct FlexLine
{
    // Positions in the sorted item vector, in main-axis order; never empty.
    std::vector<size_t> items;
    double crossSize = 0;
    double usedMain = 0;
};

// The working memory of one call.
struct FlexState
{
    FlexContainer c;
    // Keeps every child alive while its record points at it.
    UIWidgetList children;
    std::vector<FlexItemData> items;
    std::vector<FlexLine> lines;
};

inline bool isRowDirection(FlexDirection d)
{
    return !isColumn(d);
}

inline double clampSize(double value, double min, double max)
{
    return std::min(max, std::max(min, value));
}

// Half away from zero; sizes beyond the CSS number range cannot arise from
// the values read, so the clamp only keeps the conversion defined.
inline int roundPixels(double value)
{
    constexpr double kLimit = 1e9;
    return int(std::lround(std::clamp(value, -kLimit, kLimit)));
}

inline int mainBorders(const UIWidget& w, bool row)
{
    return row ? w.getBorderLeftWidth() + w.getBorderRightWidth() : w.getBorderTopWidth() + w.getBorderBottomWidth();
}

inline int crossBorders(const UIWidget& w, bool row)
{
    return mainBorders(w, !row);
}

// An item's alignment across its line, the container's align-items standing
// in for auto.
AlignSelf effectiveAlignment(AlignSelf self, AlignItems containerItems);
// The largest outer cross size of the line's items, at least 0.
double lineCrossSize(const FlexLine& line, const std::vector<FlexItemData>& items);
// The sum of the line's outer main sizes and the gaps between them.
double lineOuterMain(const FlexLine& line, const std::vector<FlexItemData>& items, double gap);

// They take no part in the layout, but their own sizes are resolved.
void updateAbsoluteChildren(const UIWidgetList& children);

// Steps after the lines: sizes, alignment, rects, the container's own size
// and what runs below the items (flex_placement.cpp).
void placeFlexLines(FlexState& state);

} // namespace html::layout::flex
