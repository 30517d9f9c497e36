// The flex layout's main and cross sizes, the placement of the items and the
// container's own size; the items and lines are in flex_items.cpp.

#include <algorithm>
#include <vector>

#include "html/layout/flex_data.h"
#include "html/layout/flex_layout.h"

namespace html::layout::flex {

namespace {

// Where the first of n things starts and the room between neighbours.
struct Distribution
{
    // Distance from the edge the things are laid out from. It goes negative when End or Center has
    // to place more than fits.
    double offset = 0;
    // The container's gap is already part of this, so a caller that steps by it must not add the
    // gap again.
    double spacing = 0;
};

// Needs at least one line. The count is unsigned, so subtracting one from zero would wrap to a
// huge number of gaps. Three lines of 20 with a gap of 5 give 60 + 5 * 2 = 70.
double totalCross(const std::vector<FlexLine>& lines, double gap)
{
    double sum = 0;
    for (const FlexLine& line : lines)
        sum += line.crossSize;
    return sum + gap * double(lines.size() - 1);
}

// ---- the container's cross size ---------------------------------------------

bool crossFollowsContent(const FlexContainer& c)
{
    // A container that is itself a flex item and was handed a cross size by its parent keeps that
    // size, whatever its own length says. Otherwise both layouts would try to decide it.
    const bool heldFromOutside = c.isFlexItem && c.crossOuter > 0;
    if (c.row)
        return isAutoOrFit(c.widget->getCssHeight().unit) && !heldFromOutside;
    const Unit unit = c.widget->getCssWidth().unit;
    if (heldFromOutside)
        return false;
    // For a column the cross size is the width, and there auto counts as content-sized for
    // inline-flex but not for a plain flex container. For a row's height, auto is enough.
    return unit == Unit::FitContent || (unit == Unit::Auto && c.style.display == DisplayType::InlineFlex);
}

// Decides where the cross size comes from and records it in two flags: stackLines reads
// crossDefinite, resizeToContent reads crossFromContent. In both branches the flags are set to
// opposite values and have to stay that way.
void resolveContainerCross(FlexState& state)
{
    FlexContainer& c = state.c;
    if (crossFollowsContent(c)) {
        // The style's limits include the padding while the lines' total does not, so the padding
        // is taken off the limits before they are compared. A minimum of 100 with 10 of padding on
        // both sides holds the content at 80 or more. A limit of 0 or less is treated as not set.
        const int pads = c.crossPadStart + c.crossPadEnd;
        const int min = c.row ? c.style.minHeight : c.style.minWidth;
        const int max = c.row ? c.style.maxHeight : c.style.maxWidth;
        double cross = totalCross(state.lines, c.crossGap);
        if (min > 0)
            cross = std::max(cross, double(min - pads));
        if (max > 0)
            cross = std::min(cross, double(max - pads));
        c.crossAvailable = std::max(0.0, cross);
        c.crossFromContent = true;
        c.crossDefinite = false;
        return;
    }
    c.crossDefinite = true;
    c.crossFromContent = false;
    // A lone line fills a definite container, so its items align against the container and not
    // against the tallest of them. With several lines the content sizes stay and align-content
    // shares out the rest.
    if (state.lines.size() == 1)
        state.lines.front().crossSize = c.crossInner > 0 ? c.crossAvailable : 0.0;
}

// ---- main sizes -------------------------------------------------------------------

void growLine(const FlexLine& line, std::vector<FlexItemData>& items, double free)
{
    // Frozen items have reached their maximum and drop out of later passes. A further pass needs
    // an item frozen in the last one, so the loop ends after at most one pass more than the line
    // has items.
    std::vector<bool> frozen(line.items.size(), false);
    for (;;) {
        double grow = 0;
        for (size_t i = 0; i < line.items.size(); ++i)
            grow += frozen[i] ? 0.0 : items[line.items[i]].grow;
        if (grow <= 0)
            return;
        // The share is fixed for the whole pass, though free shrinks as items take theirs. Take
        // free 100 and two items of 50 with grow 1, the first limited to 70. Pass one offers 50
        // each: the first takes 20 and freezes, the second reaches 100, and 30 is left. Pass two
        // gives that 30 to the second, which ends at 130.
        const double share = free / grow;
        bool froze = false;
        for (size_t i = 0; i < line.items.size() && free > kFreeSpaceThreshold; ++i) {
            if (frozen[i])
                continue;
            FlexItemData& item = items[line.items[i]];
            double add = item.grow * share;
            const double limit = item.maxMain <= 0 ? kNoLimit : item.maxMain;
            if (item.mainSize + add > limit) {
                frozen[i] = froze = true;
                // Only what the item really took is charged to free, so the part it could not use
                // stays for the next pass.
                add = limit - item.mainSize;
                item.mainSize = limit;
            } else {
                item.mainSize += add;
            }
            free -= add;
        }
        if (!froze || free <= kFreeSpaceThreshold)
            return;
    }
}

// Shrinking is scaled by the base sizes: a larger item gives up more.
void shrinkLine(const FlexLine& line, std::vector<FlexItemData>& items, double deficit)
{
    // Works like growLine, but items freeze at their minimum. A line whose items are all frozen,
    // or have no shrink or base size, has a weight of 0 and is left overflowing.
    std::vector<bool> frozen(line.items.size(), false);
    for (;;) {
        double weight = 0;
        for (size_t i = 0; i < line.items.size(); ++i) {
            const FlexItemData& item = items[line.items[i]];
            weight += frozen[i] ? 0.0 : item.shrink * item.baseSize;
        }
        if (weight <= 0)
            return;
        // With shrink 1 on both, base sizes 300 and 100 and a deficit of 80, the weight is 400 and
        // the share 0.2, so the cuts are 60 and 20.
        const double share = deficit / weight;
        bool froze = false;
        for (size_t i = 0; i < line.items.size() && deficit > kFreeSpaceThreshold; ++i) {
            if (frozen[i])
                continue;
            FlexItemData& item = items[line.items[i]];
            double cut = item.shrink * item.baseSize * share;
            if (item.mainSize - cut < item.minMain) {
                frozen[i] = froze = true;
                // The cut is reduced to what the item could give before its minimum, and the rest
                // of its part remains in deficit for the items not yet frozen.
                cut = item.mainSize - item.minMain;
                item.mainSize = item.minMain;
            } else {
                item.mainSize -= cut;
            }
            deficit -= cut;
        }
        if (!froze || deficit <= kFreeSpaceThreshold)
            return;
    }
}

// Auto margins take all the positive free space; what is left for growing.
double giveAutoMargins(const FlexLine& line, std::vector<FlexItemData>& items, double free)
{
    int count = 0;
    for (const size_t k : line.items)
        count += int(items[k].autoMainStart) + int(items[k].autoMainEnd);
    if (count == 0 || free <= 0)
        return free;
    // The split is by margin, not by item: with 90 free, an item with both margins auto gets 30 on
    // either side and another with one auto margin gets 30.
    const double share = free / count;
    for (const size_t k : line.items) {
        FlexItemData& item = items[k];
        if (item.autoMainStart)
            item.marginMainStart = share;
        if (item.autoMainEnd)
            item.marginMainEnd = share;
    }
    // Returning 0 keeps resolveLineMain from growing the items into the room the margins have just
    // taken.
    return 0;
}

// The line's main size: its content's, within the container's limits, or
// the available size.
double lineMainSize(const FlexContainer& c, const FlexLine& line, std::vector<FlexItemData>& items)
{
    if (!c.mainFromContent)
        return c.availableMain;
    // With the size taken from content, an item is first raised to its specified size. This
    // changes the items, so it has to happen before the line is measured below and before the
    // caller works out the free space.
    for (const size_t k : line.items) {
        FlexItemData& item = items[k];
        if (item.specifiedMain > item.mainSize)
            item.mainSize = clampSize(item.specifiedMain, item.minMain, item.maxMain);
    }
    return clampSize(lineOuterMain(line, items, c.mainGap), c.minMainInner, c.maxMainInner);
}

// End and Center use the signed remainder, so an overflowing line hangs over: a remainder of -40
// gives Center an offset of -20. The spacing cases use the positive part, so neighbours are not
// pushed into each other. SpaceBetween with 90 left, three items and a gap of 10 puts 90 / 2 + 10
// = 55 between them.
Distribution justify(JustifyContent justify, double remaining, size_t n, double gap)
{
    const double positive = std::max(0.0, remaining);
    switch (justify) {
        case JustifyContent::Start:
            return {0, gap};
        case JustifyContent::End:
            return {remaining, gap};
        case JustifyContent::Center:
            return {remaining * 0.5, gap};
        case JustifyContent::SpaceBetween:
            return {0, n >= 2 ? positive / double(n - 1) + gap : gap};
        case JustifyContent::SpaceAround: {
            const double spacing = positive / double(n) + gap;
            return {spacing * 0.5, spacing};
        }
        case JustifyContent::SpaceEvenly: {
            const double spacing = positive / double(n + 1) + gap;
            return {spacing, spacing};
        }
    }
    return {0, gap};
}

// Reversed lines start at the far end: right for a row, bottom for a column.
void positionAlongMain(const FlexContainer& c, const FlexLine& line, std::vector<FlexItemData>& items, double size,
                       const Distribution& d)
{
    // Every position after the first builds on the item before it, so the items must be visited in
    // line order with their final sizes and margins. Reversed with size 300 and no offset, a first
    // item of 100 with a start margin of 10 lands at 190. A second of 50 without margins, at a
    // spacing of 5, lands at 190 - 5 - 50 = 135.
    const FlexItemData* previous = nullptr;
    for (const size_t k : line.items) {
        FlexItemData& item = items[k];
        const double start = item.marginMainStart;
        if (!previous)
            item.mainPos = c.reversed ? size - d.offset - start - item.mainSize : d.offset + start;
        else if (!c.reversed)
            item.mainPos = previous->mainPos + previous->mainSize + previous->marginMainEnd + d.spacing + start;
        else
            item.mainPos = previous->mainPos - previous->marginMainEnd - d.spacing - start - item.mainSize;
        previous = &item;
    }
}

// Margins come first, then growing or shrinking, then placement. Free space within the threshold
// on either side of zero counts as none, so rounding noise in the doubles does not resize items.
void resolveLineMain(const FlexContainer& c, FlexLine& line, std::vector<FlexItemData>& items)
{
    const double size = lineMainSize(c, line, items);
    double free = giveAutoMargins(line, items, size - lineOuterMain(line, items, c.mainGap));
    if (free > kFreeSpaceThreshold)
        growLine(line, items, free);
    else if (free < -kFreeSpaceThreshold)
        shrinkLine(line, items, -free);
    // Measured again because margins and sizes may have changed since the free space was computed;
    // justify must see only what is still left over.
    line.usedMain = lineOuterMain(line, items, c.mainGap);
    const Distribution d = justify(c.style.justifyContent, size - line.usedMain, line.items.size(), c.mainGap);
    positionAlongMain(c, line, items, size, d);
}

void resolveMainSizes(FlexState& state)
{
    double widest = 0;
    for (FlexLine& line : state.lines) {
        resolveLineMain(state.c, line, state.items);
        widest = std::max(widest, line.usedMain);
    }
    // Replaced after the loop by the widest line as actually used. resizeToContent adds the
    // padding to this value to get the container's own main size.
    if (state.c.mainFromContent)
        state.c.availableMain = widest;
}

// ---- auto heights of a row's items -------------------------------------------------

// A nested flex item lays itself out against the width it was just given.
void remeasure(UIWidget& w)
{
    if (isFlexContainer(w.getDisplay())) {
        CssLength& width = w.editCssWidth();
        // The pending flag is cleared while the nested layout runs, so that it works from the
        // width just set, and is put back afterwards so the update it stood for is not lost.
        const bool pending = width.needsUpdate;
        width.needsUpdate = false;
        layoutFlex(w);
        w.editCssWidth().needsUpdate = pending;
        return;
    }
    w.updateText();
    // The list is held in a variable of its own, so the loop does not depend on the widget's child
    // list staying unchanged while the children update.
    const UIWidgetList children = w.getChildren();
    for (const UIWidgetPtr& child : children)
        child->updateSize();
}

// A row's items without a fixed height take their flexed width first, and
// their height from what that width makes of their content.
void measureAutoHeights(FlexState& state)
{
    if (!state.c.row)
        return;
    // Runs in two passes: the new widths are all set and the queued resets flushed before the
    // first height is read. Measuring inside the first loop would use descendants whose versions
    // had not been reset.
    std::vector<bool> changed(state.items.size(), false);
    for (size_t k = 0; k < state.items.size(); ++k) {
        const FlexItemData& item = state.items[k];
        UIWidget& w = *item.widget;
        // Item sizes include what mainBorders counts and the widget's rect does not, so it is
        // subtracted here and the cross counterpart is added back when the height is read.
        const int width = std::max(0, roundPixels(item.mainSize) - mainBorders(w, true));
        if (!item.crossAuto || width == w.getWidth())
            continue;
        w.setRect(Rect(w.getX(), w.getY(), width, w.getHeight()));
        changed[k] = true;
        UIWidget::queueDescendantVersionReset(&w);
    }
    UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth();
    for (size_t k = 0; k < state.items.size(); ++k) {
        FlexItemData& item = state.items[k];
        if (!item.crossAuto)
            continue;
        UIWidget& w = *item.widget;
        // An item whose width did not change keeps the height it has, unless it has none yet.
        if (changed[k] || w.getHeight() <= 0)
            remeasure(w);
        const double measured = w.getHeight() + crossBorders(w, true);
        item.crossSize = clampSize(measured, item.minCross, item.maxCross);
    }
    // The line sizes were based on the heights before measuring, so they are taken again from the
    // new ones. This also overwrites the size resolveContainerCross gave a single line, which
    // stackLines then restores.
    for (FlexLine& line : state.lines)
        line.crossSize = lineCrossSize(line, state.items);
}

// ---- lines across the container, items across their line ----------------------------

Distribution alignContent(AlignContent align, double free, size_t n, double gap)
{
    const double positive = std::max(0.0, free);
    switch (align) {
        case AlignContent::Stretch:
        case AlignContent::Start:
            return {0, gap};
        case AlignContent::End:
            return {free, gap};
        case AlignContent::Center:
            return {free * 0.5, gap};
        case AlignContent::SpaceBetween:
            return {0, n >= 2 ? positive / double(n - 1) + gap : gap};
        case AlignContent::SpaceAround: {
            const double spacing = positive / double(n) + gap;
            return {spacing * 0.5, spacing};
        }
        case AlignContent::SpaceEvenly: {
            const double spacing = positive / double(n + 1) + gap;
            return {spacing, spacing};
        }
    }
    return {0, gap};
}

// The cross offset of each line, in line order; wrap-reverse stacks the
// last line first.
std::vector<double> stackLines(FlexState& state)
{
    FlexContainer& c = state.c;
    std::vector<FlexLine>& lines = state.lines;
    if (lines.size() == 1 && c.crossDefinite)
        lines.front().crossSize = std::max(0.0, c.crossAvailable);
    // Taken before Stretch widens the lines, so that a container sized by its content is not
    // enlarged by the stretching itself.
    c.usedCross = totalCross(lines, c.crossGap);
    const double free = c.crossAvailable - c.usedCross;
    const size_t n = lines.size();
    if (c.style.alignContent == AlignContent::Stretch) {
        for (FlexLine& line : lines)
            line.crossSize += std::max(0.0, free) / double(n);
    }
    const Distribution d = alignContent(c.style.alignContent, free, n, c.crossGap);
    const bool reverse = c.style.flexWrap == FlexWrap::WrapReverse;
    std::vector<double> offsets(n, 0.0);
    double position = d.offset;
    for (size_t i = 0; i < n; ++i) {
        const size_t line = reverse ? n - 1 - i : i;
        offsets[line] = position;
        position += lines[line].crossSize + (i + 1 < n ? d.spacing : 0.0);
    }
    return offsets;
}

// An item never exceeds its line, except a stretched one without a fixed
// cross size that its minimum holds above it.
void alignAcross(FlexItemData& item, AlignSelf align, double size, double offset)
{
    // The room inside the line once the item's margins are off, or 0 when the margins alone fill
    // it.
    const double positive = std::max(0.0, size - item.marginCrossStart - item.marginCrossEnd);
    if (align == AlignSelf::Stretch) {
        item.crossSize = item.crossAuto ? clampSize(positive, item.minCross, item.maxCross)
                                        : std::min(positive, clampSize(item.crossSize, item.minCross, item.maxCross));
        item.crossPos = offset + item.marginCrossStart;
        return;
    }
    item.crossSize = std::min(positive, clampSize(item.crossSize, item.minCross, item.maxCross));
    // For a line of 100 at offset 20, an item of 30 with an end margin of 5 lands at 20 + 100 - 5
    // - 30 = 85.
    if (align == AlignSelf::End)
        item.crossPos = offset + size - item.marginCrossEnd - item.crossSize;
    else if (align == AlignSelf::Center)
        item.crossPos = offset + item.marginCrossStart +
                        (size - item.crossSize - item.marginCrossStart - item.marginCrossEnd) * 0.5;
    else
        item.crossPos = offset + item.marginCrossStart;
}

// Lines come first, since stackLines may still change their cross sizes and the items are aligned
// against the final ones.
void alignLinesAndItems(FlexState& state)
{
    const std::vector<double> offsets = stackLines(state);
    for (size_t i = 0; i < state.lines.size(); ++i) {
        const FlexLine& line = state.lines[i];
        for (const size_t k : line.items) {
            FlexItemData& item = state.items[k];
            const AlignSelf align = effectiveAlignment(item.alignSelf, state.c.style.alignItems);
            alignAcross(item, align, line.crossSize, offsets[i]);
        }
    }
}

// ---- rects --------------------------------------------------------------------------

void applyItemRects(FlexState& state)
{
    const FlexContainer& c = state.c;
    const UIWidget& container = *c.widget;
    // Item positions count from the inside of the container's padding, while rects share the
    // coordinates of the container's own rect, so its origin and padding are added.
    const int x = container.getX() + container.getPaddingLeft();
    const int y = container.getY() + container.getPaddingTop();
    for (FlexItemData& item : state.items) {
        UIWidget& w = *item.widget;
        const int main = std::max(0, roundPixels(item.mainSize) - mainBorders(w, c.row));
        const int cross = std::max(0, roundPixels(item.crossSize) - crossBorders(w, c.row));
        const int mainPos = roundPixels(item.mainPos), crossPos = roundPixels(item.crossPos);
        const Rect rect =
            c.row ? Rect(x + mainPos, y + crossPos, main, cross) : Rect(x + crossPos, y + mainPos, cross, main);
        // Remembered for layOutBelowItems, which skips the children of items whose rect stayed the
        // same.
        item.rectChanged = w.setRect(rect);
    }
}

// ---- the container's own size and the report to its parent ----------------------------

int clampedOwnSize(double content, int min, int max)
{
    // A maximum of 0 or less sets no limit, while a minimum of 0 is applied and changes nothing,
    // as the size is already at least 0.
    int size = std::max(0, roundPixels(content));
    if (min >= 0)
        size = std::max(size, min);
    if (max > 0)
        size = std::min(size, max);
    return size;
}

void resizeAlong(UIWidget& w, bool horizontal, int size)
{
    if (horizontal)
        w.resize(size, w.getHeight());
    else
        w.resize(w.getWidth(), size);
}

// The parent's auto and fit-content sizes depend on this container's.
void reportToParent(UIWidget& container)
{
    // An absolutely positioned container does not add to its parent's size, so there is nothing to
    // report. Otherwise the parent's auto and fit-content lengths are marked stale and an update
    // is scheduled instead of being run here, in the middle of the layout.
    const UIWidgetPtr parent = container.getParent();
    if (container.getPositionType() == PositionType::Absolute || !parent)
        return;
    for (CssLength* length : {&parent->editCssWidth(), &parent->editCssHeight()}) {
        if (isAutoOrFit(length->unit)) {
            length->needsUpdate = true;
            length->version = 0;
        }
    }
    parent->scheduleHtmlTask(PropHtmlUpdateSize);
}

// Returns whether the parent has to hear of a new size. It needs availableMain from
// resolveMainSizes and usedCross from stackLines, so it must run after both. A changed main size
// is kept in sizeChanged, so it is still reported when the cross size then turns out unchanged.
bool resizeToContent(FlexContainer& c)
{
    UIWidget& w = *c.widget;
    if (c.mainFromContent) {
        const int v =
            clampedOwnSize(c.mainPadStart + c.availableMain + c.mainPadEnd, c.row ? w.getMinWidth() : w.getMinHeight(),
                           c.row ? w.getMaxWidth() : w.getMaxHeight());
        if (v != (c.row ? w.getWidth() : w.getHeight())) {
            resizeAlong(w, c.row, v);
            c.sizeChanged = true;
            if (!c.crossFromContent)
                return true;
        }
    }
    if (!c.crossFromContent)
        return false;
    const int v =
        clampedOwnSize(c.crossPadStart + c.usedCross + c.crossPadEnd, c.row ? w.getMinHeight() : w.getMinWidth(),
                       c.row ? w.getMaxHeight() : w.getMaxWidth());
    if (v == (c.row ? w.getHeight() : w.getWidth()))
        return c.sizeChanged;
    resizeAlong(w, !c.row, v);
    return true;
}

// ---- below the items -----------------------------------------------------------------

// A nested container is laid out at the size its rect has now; its own
// lengths come back afterwards.
class PixelSizedForLayout
{
public:
    // Both lengths are copied before the body overwrites them. With pixel units the nested layout
    // no longer takes its size from its content, and so keeps the rect this layout has just given
    // it.
    explicit PixelSizedForLayout(UIWidget& w) : m_widget(w), m_width(w.getCssWidth()), m_height(w.getCssHeight())
    {
        pin(w.editCssWidth(), w.getWidth());
        pin(w.editCssHeight(), w.getHeight());
    }
    ~PixelSizedForLayout()
    {
        // Restores the lengths whole, update flags included, so the object must live until the
        // nested layoutFlex has returned.
        m_widget.editCssWidth() = m_width;
        m_widget.editCssHeight() = m_height;
    }
    PixelSizedForLayout(const PixelSizedForLayout&) = delete;
    PixelSizedForLayout& operator=(const PixelSizedForLayout&) = delete;

private:
    static void pin(CssLength& length, int size)
    {
        length.unit = Unit::Px;
        length.value = length.resolved = std::max(0, size);
        length.needsUpdate = false;
    }

    UIWidget& m_widget;
    CssLength m_width, m_height;
};

// The resets for all moved items are queued and flushed before any child is laid out. Nested flex
// containers run their own layout, other items just update their children.
void layOutBelowItems(FlexState& state)
{
    const auto moved = [](const FlexItemData& item) { return item.rectChanged && item.widget->hasChildren(); };
    for (const FlexItemData& item : state.items) {
        if (moved(item))
            UIWidget::queueDescendantVersionReset(item.widget);
    }
    UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth();
    for (const FlexItemData& item : state.items) {
        if (!moved(item))
            continue;
        UIWidget& w = *item.widget;
        if (isFlexContainer(w.getDisplay())) {
            const PixelSizedForLayout pinned(w);
            layoutFlex(w);
            continue;
        }
        const UIWidgetList children = w.getChildren();
        for (const UIWidgetPtr& child : children)
            child->updateSize();
    }
    // Done last, when the container and its items have their final rects.
    updateAbsoluteChildren(state.children);
}

} // namespace

// The order matters, as the steps hand results on through state: heights are measured at the
// flexed widths, alignment needs those heights, and the rects need both positions. The container
// is resized before the layout below the items, which uses the rects just set.
void placeFlexLines(FlexState& state)
{
    resolveContainerCross(state);
    resolveMainSizes(state);
    measureAutoHeights(state);
    alignLinesAndItems(state);
    applyItemRects(state);
    if (resizeToContent(state.c))
        reportToParent(*state.c.widget);
    layOutBelowItems(state);
}

} // namespace html::layout::flex
