// The flex layout's entry, the container's values, the items with their
// hypothetical sizes, their order and the lines; the rest of the call is in
// flex_placement.cpp.

#include <algorithm>
#include <string>

#include "core/app/logger.h"
#include "html/layout/flex_data.h"
#include "html/layout/flex_layout.h"

namespace html::layout {

namespace flex {

AlignSelf effectiveAlignment(AlignSelf self, AlignItems containerItems)
{
    if (self != AlignSelf::Auto)
        return self;
    switch (containerItems) {
        case AlignItems::Stretch:
            return AlignSelf::Stretch;
        case AlignItems::Start:
            return AlignSelf::Start;
        case AlignItems::End:
            return AlignSelf::End;
        case AlignItems::Center:
            return AlignSelf::Center;
        case AlignItems::Baseline:
            return AlignSelf::Baseline;
    }
    // Reached only when containerItems holds a value that none of the cases names; the item is
    // then stretched.
    return AlignSelf::Stretch;
}

double lineCrossSize(const FlexLine& line, const std::vector<FlexItemData>& items)
{
    double size = 0;
    for (const size_t k : line.items) {
        const FlexItemData& item = items[k];
        // Margins may be negative, so an item can count for less than its own cross size. Starting
        // from 0 keeps a line of such items from going below it.
        size = std::max(size, item.crossSize + item.marginCrossStart + item.marginCrossEnd);
    }
    return size;
}

double lineOuterMain(const FlexLine& line, const std::vector<FlexItemData>& items, double gap)
{
    double sum = 0;
    for (const size_t k : line.items) {
        const FlexItemData& item = items[k];
        sum += item.marginMainStart + item.mainSize + item.marginMainEnd;
    }
    // Relies on the line holding at least one item, because size() is unsigned and 0 - 1 would
    // wrap to a huge count. Three items of 50 with a gap of 10 give 150 + 2 * 10 = 170.
    return sum + gap * double(line.items.size() - 1);
}

void updateAbsoluteChildren(const UIWidgetList& children)
{
    for (const UIWidgetPtr& child : children) {
        if (child && child->getPositionType() == PositionType::Absolute)
            child->updateSize();
    }
}

} // namespace flex

namespace {

using namespace flex;

// The container's flag and the nesting depth for the length of one call;
// the queued descendant resets of this depth run before both are undone.
class ActiveFlexPass
{
public:
    explicit ActiveFlexPass(UIWidget& container) : m_container(container) { m_container.setFlexLayoutActive(true); }
    ~ActiveFlexPass()
    {
        UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth();
        m_container.setFlexLayoutActive(false);
    }
    ActiveFlexPass(const ActiveFlexPass&) = delete;
    ActiveFlexPass& operator=(const ActiveFlexPass&) = delete;

private:
    UIWidget& m_container;
    // Members are destroyed after the destructor body has run, so the depth is still raised while
    // the body flushes the resets. Holding the depth outside this class, or flushing later, would
    // make the flush work at another depth.
    UIWidget::FlexPassDepth m_depth;
};

// Looks at the style text of the node, not at the parsed length, so a property that was never
// written counts as auto. A widget without a node counts as auto too; a caller that wants the
// opposite has to test the node first, as readItem does.
bool isAutoText(const WidgetHtmlNodePtr& node, std::string_view property)
{
    if (!node)
        return true;
    const std::string value = node->getStyle(property);
    return value.empty() || value == "auto";
}

// ---- container values ----------------------------------------------------------

// The smallest positive inner width up to the first ancestor whose width is
// given in px or percent; computed once per call.
double ancestorInnerWidth(FlexContainer& c)
{
    // The field starts at -1, so a stored 0 is a finished result meaning that no ancestor had a
    // positive inner width, and the walk is not repeated for it.
    if (c.ancestorWidth >= 0)
        return c.ancestorWidth;
    double width = 0;
    for (UIWidgetPtr a = c.widget->getParent(); a; a = a->getParent()) {
        const int inner = a->getWidth() - a->getPaddingLeft() - a->getPaddingRight();
        // An ancestor without inner room is passed over before its unit is looked at, so even a px
        // width on it does not end the walk.
        if (inner <= 0)
            continue;
        // Inner widths of 300 (auto), 500 (auto) and 400 (px), from the nearest outwards, give
        // 300, and nothing beyond the third is read.
        width = width > 0 ? std::min(width, double(inner)) : double(inner);
        const Unit unit = a->getCssWidth().unit;
        if (unit == Unit::Px || unit == Unit::Percent)
            break;
    }
    c.ancestorWidth = width;
    return width;
}

void readAxes(FlexContainer& c)
{
    const UIWidget& w = *c.widget;
    c.row = isRowDirection(c.style.flexDirection);
    c.reversed =
        c.style.flexDirection == FlexDirection::RowReverse || c.style.flexDirection == FlexDirection::ColumnReverse;
    const UIWidgetPtr parent = w.getParent();
    c.isFlexItem = parent && isFlexContainer(parent->style().display) && c.style.position != PositionType::Absolute;
    // The test of isFlexItem comes first because it also proves that parent is not null.
    c.sameAxis = c.isFlexItem && isRowDirection(parent->style().flexDirection) == c.row;
    c.mainOuter = c.row ? w.getWidth() : w.getHeight();
    c.crossOuter = c.row ? w.getHeight() : w.getWidth();
    c.mainPadStart = c.row ? w.getPaddingLeft() : w.getPaddingTop();
    c.mainPadEnd = c.row ? w.getPaddingRight() : w.getPaddingBottom();
    c.crossPadStart = c.row ? w.getPaddingTop() : w.getPaddingLeft();
    c.crossPadEnd = c.row ? w.getPaddingBottom() : w.getPaddingRight();
    // Items in a row are separated by the column gap and its lines by the row gap; in a column the
    // two change places.
    c.mainGap = c.row ? c.style.columnGap : c.style.rowGap;
    c.crossGap = c.row ? c.style.rowGap : c.style.columnGap;
}

void readInnerSizes(FlexContainer& c)
{
    const int pads = c.mainPadStart + c.mainPadEnd;
    const int min = c.row ? c.style.minWidth : c.style.minHeight;
    const int max = c.row ? c.style.maxWidth : c.style.maxHeight;
    // The style's limits include the paddings while the inner ones do not: a minimum of 100 with
    // paddings of 10 and 10 becomes 80. A limit that is zero or negative counts as not given.
    c.minMainInner = min > 0 ? std::max(0, min - pads) : 0.0;
    c.maxMainInner = max > 0 ? std::max(0, max - pads) : kNoLimit;
    c.availableMain = std::max(0, c.mainOuter - pads);
    // Kept unclamped, so that later steps can test for a value above 0 to tell whether there is
    // real cross room. crossAvailable is the same number made usable in sums.
    c.crossInner = c.crossOuter - c.crossPadStart - c.crossPadEnd;
    c.crossAvailable = std::max(0, c.crossInner);
}

// Tells whether the container's main size is to come from its items. A column needs an auto or
// fit-content height, a row a fit-content width, or an auto one on an inline flex container. A
// container that is itself an item along the same axis and already has a size keeps that size.
bool mainFollowsContent(const FlexContainer& c)
{
    const bool mainAuto = c.row ? c.style.width.unit == Unit::FitContent ||
                                      (c.style.width.unit == Unit::Auto && c.style.display == DisplayType::InlineFlex)
                                : isAutoOrFit(c.style.height.unit);
    return mainAuto && !(c.sameAxis && c.mainOuter > 0);
}

// What the ancestors leave a row beside its margins and inside its paddings.
double rowCandidate(FlexContainer& c)
{
    // Negative margins count as 0 and do not widen the row. With 400 from the ancestors, margins
    // of 10 and 10 and paddings of 5 and 5, the candidate is 400 - 20 - 10 = 370.
    const UIWidget& w = *c.widget;
    const double margins = std::max(0, w.getMarginLeft()) + std::max(0, w.getMarginRight());
    const double outer = std::max(0.0, ancestorInnerWidth(c) - margins);
    return std::max(0.0, outer - c.mainPadStart - c.mainPadEnd);
}

// A block-level row with an auto width takes its width from outside.
void applyRowWidthFromAncestors(FlexContainer& c)
{
    const bool blockAuto =
        c.style.display == DisplayType::Flex && !c.isFlexItem && isAutoText(c.widget->getHtmlNode(), "width");
    if (blockAuto) {
        c.mainFromContent = false;
        // The candidate replaces the room computed from the row's present width, so a width left
        // by an earlier pass does not decide it. When the ancestors give nothing, control goes on
        // to the wrapping case below.
        if (const double candidate = rowCandidate(c); candidate > 0) {
            c.availableMain = candidate;
            return;
        }
    }
    // breakIntoLines breaks only where availableMain is above 0, so a wrapping row that has no
    // width yet would otherwise put all its items on one line.
    if (c.style.flexWrap != FlexWrap::NoWrap && c.mainOuter - c.mainPadStart - c.mainPadEnd <= 0)
        c.availableMain = rowCandidate(c);
}

FlexContainer readContainer(UIWidget& w)
{
    FlexContainer c;
    c.widget = &w;
    c.style = w.style();
    // The order matters: the inner sizes are built from the axes and paddings read here, and the
    // ancestor step comes last because it may overwrite both availableMain and mainFromContent.
    readAxes(c);
    readInnerSizes(c);
    c.mainFromContent = mainFollowsContent(c);
    if (c.row)
        applyRowWidthFromAncestors(c);
    return c;
}

// ---- items -------------------------------------------------------------------------

bool takesPart(const UIWidgetPtr& child)
{
    // Float is not looked at, since it has no effect on flex items; the fit-content measurement,
    // by contrast, leaves floated children out.
    return child && child->getDisplay() != DisplayType::None && child->getPositionType() != PositionType::Absolute;
}

// Resolves the length as fit-content; its unit comes back, the staleness
// marking stays.
void measureAsFitContent(UIWidget& child, CssLength& length)
{
    // length must refer to the child's own record, not to a copy, because updateSize has to find
    // the temporary unit there.
    const Unit unit = length.unit;
    length.needsUpdate = true;
    length.version = 0;
    length.unit = Unit::FitContent;
    child.updateSize();
    length.unit = unit;
}

// A column's nowrap stretch settles the child's width before it is measured.
void stretchColumnChild(const FlexContainer& c, UIWidget& child)
{
    // Works out the width that fills the column, resizes the child to it and lets the child update
    // with that width standing as a settled px length. With 300 available, margins of 10 and 10
    // and borders of 1 and 1, the rect becomes 300 - 20 - 2 = 278; borders come off because the
    // rect does not include them.
    const double room = std::max(0.0, c.crossAvailable - child.getMarginLeft() - child.getMarginRight());
    const int target = std::max(0, roundPixels(room) - crossBorders(child, false));
    CssLength& width = child.editCssWidth();
    const CssLength saved = width;
    child.resize(target, child.getHeight());
    width.unit = Unit::Px;
    width.value = width.resolved = target;
    width.needsUpdate = false;
    // An automatic height may depend on the width just given, as with wrapped text, so it is
    // marked for resolving again.
    if (CssLength& height = child.editCssHeight(); isAutoOrFit(height.unit)) {
        height.needsUpdate = true;
        height.version = 0;
    }
    // Queued and flushed at once, not left to the end of the pass, because the update on the next
    // lines must already see the descendants' versions reset.
    UIWidget::queueDescendantVersionReset(&child);
    UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth();
    child.updateSize();
    // The whole record comes back, value and resolved size included, so the px width lasts only
    // for this measurement and the length is automatic again afterwards. The rect is not restored.
    child.editCssWidth() = saved;
}

void settleColumnWidth(const FlexContainer& c, UIWidget& child, AlignSelf alignSelf)
{
    // Only an automatic width is settled here. In a wrapping column it is the child's content
    // width; in a nowrap one it is the column's width, provided the child stretches and the column
    // has inner room. Otherwise the width from the child's own update stands.
    if (!isAutoOrFit(child.getCssWidth().unit))
        return;
    if (c.style.flexWrap != FlexWrap::NoWrap)
        measureAsFitContent(child, child.editCssWidth());
    else if (c.crossInner > 0 && effectiveAlignment(alignSelf, c.style.alignItems) == AlignSelf::Stretch)
        stretchColumnChild(c, child);
}

double rectMain(const UIWidget& w, bool row)
{
    // The rect leaves the borders out while item sizes include them: a rect of 100 with borders of
    // 2 and 2 counts as 104.
    return (row ? w.getWidth() : w.getHeight()) + mainBorders(w, row);
}

double rectCross(const UIWidget& w, bool row)
{
    return (row ? w.getHeight() : w.getWidth()) + crossBorders(w, row);
}

// A px or percent length in pixels; negative when it gives none.
double definiteLength(const CssLength& length, double available, bool availableKnown)
{
    if (length.unit == Unit::Px)
        return length.value;
    // A percentage of an unknown size yields 0, not a negative number, so callers take 0 and do
    // not fall back to the rect. With 400 known, 50 percent gives 200.
    if (length.unit == Unit::Percent)
        return availableKnown ? length.value * available / 100.0 : 0.0;
    return -1;
}

double specifiedMainSize(const FlexContainer& c, UIWidget& child, uint8_t basisKind)
{
    CssLength& length = c.row ? child.editCssWidth() : child.editCssHeight();
    const bool contentBasis = basisKind == FlexBasis::Auto || basisKind == FlexBasis::Content;
    // The rect is read only after this measurement, which may change it. With a px or percent
    // basis the measurement is skipped, since baseSizeOf then ignores the result of this method.
    if (contentBasis && isAutoOrFit(length.unit)) {
        measureAsFitContent(child, length);
        return rectMain(child, c.row);
    }
    const double size = definiteLength(length, c.availableMain, c.availableMain > 0);
    return size >= 0 ? size : rectMain(child, c.row);
}

double crossMeasure(const FlexContainer& c, const UIWidget& child)
{
    const CssLength& length = c.row ? child.getCssHeight() : child.getCssWidth();
    const double size = definiteLength(length, c.crossAvailable, c.crossInner > 0);
    return size >= 0 ? size : rectCross(child, c.row);
}

double baseSizeOf(const FlexItemData& item, double availableMain)
{
    // The basis goes before the item's width or height: a basis of 120px on an item 200 wide
    // starts it at 120. A percentage without known room gives 0, and the remaining kinds use the
    // specified or measured size.
    if (item.basisKind == FlexBasis::Px)
        return item.basisAmount;
    if (item.basisKind == FlexBasis::Percent)
        return availableMain > 0 ? item.basisAmount * availableMain / 100.0 : 0.0;
    return item.specifiedMain;
}

double maxOrNoLimit(int max)
{
    return max > 0 ? double(max) : kNoLimit;
}

void readLimits(const FlexContainer& c, const StyleRecord& s, FlexItemData& item)
{
    item.minMain = c.row ? s.minWidth : s.minHeight;
    item.maxMain = maxOrNoLimit(c.row ? s.maxWidth : s.maxHeight);
    item.minCross = c.row ? s.minHeight : s.minWidth;
    item.maxCross = maxOrNoLimit(c.row ? s.maxHeight : s.maxWidth);
}

void readMargins(const FlexContainer& c, const UIWidget& w, FlexItemData& item)
{
    // Start and end follow the direction in which items are laid, so they swap edges when it is
    // reversed. In a reversed row with a left margin of 2 and a right margin of 8, the start
    // margin is 8 and the end margin 2. The cross margins are not swapped.
    const uint8_t start = c.row ? (c.reversed ? UIWidget::kEdgeRight : UIWidget::kEdgeLeft)
                                : (c.reversed ? UIWidget::kEdgeBottom : UIWidget::kEdgeTop);
    const uint8_t end = c.row ? (c.reversed ? UIWidget::kEdgeLeft : UIWidget::kEdgeRight)
                              : (c.reversed ? UIWidget::kEdgeTop : UIWidget::kEdgeBottom);
    const auto margin = [&w](uint8_t edge) {
        switch (edge) {
            case UIWidget::kEdgeTop:
                return w.getMarginTop();
            case UIWidget::kEdgeRight:
                return w.getMarginRight();
            case UIWidget::kEdgeBottom:
                return w.getMarginBottom();
            default:
                return w.getMarginLeft();
        }
    };
    item.marginMainStart = margin(start);
    item.marginMainEnd = margin(end);
    item.autoMainStart = w.hasAutoMargin(start);
    item.autoMainEnd = w.hasAutoMargin(end);
    item.marginCrossStart = c.row ? w.getMarginTop() : w.getMarginLeft();
    item.marginCrossEnd = c.row ? w.getMarginBottom() : w.getMarginRight();
}

FlexItemData readItem(const FlexContainer& c, UIWidget& child, size_t index)
{
    child.updateSize();
    // A copy, taken after the child's update, so the measurements below cannot change the values
    // read from it.
    const StyleRecord s = child.style();
    FlexItemData item;
    item.widget = &child;
    item.index = index;
    item.order = s.order;
    item.grow = std::max(0.0f, s.flexGrow);
    item.shrink = std::max(0.0f, s.flexShrink);
    item.basisKind = s.flexBasis.kind;
    item.basisAmount = s.flexBasis.amount;
    item.alignSelf = s.alignSelf;
    // In a column the width has to be settled before the main size is read, because the height of
    // the content can depend on it.
    if (!c.row)
        settleColumnWidth(c, child, item.alignSelf);
    item.specifiedMain = specifiedMainSize(c, child, item.basisKind);
    const double cross = crossMeasure(c, child);
    const CssLength& crossLength = c.row ? child.getCssHeight() : child.getCssWidth();
    // The style text is asked as well as the unit, so a cross size the style leaves open counts as
    // automatic even while the length record holds another unit.
    item.crossAuto = isAutoOrFit(crossLength.unit) ||
                     (child.getHtmlNode() && isAutoText(child.getHtmlNode(), c.row ? "height" : "width"));
    item.baseSize = baseSizeOf(item, c.availableMain);
    readLimits(c, s, item);
    // baseSize stays unclamped beside it: a base of 300 with a maximum of 200 gives a mainSize of
    // 200, and the lines are broken by that smaller size.
    item.mainSize = clampSize(item.baseSize, item.minMain, item.maxMain);
    item.crossSize = clampSize(cross, item.minCross, item.maxCross);
    readMargins(c, child, item);
    return item;
}

void collectItems(FlexState& state)
{
    state.items.reserve(state.children.size());
    for (const UIWidgetPtr& child : state.children) {
        // The index passed on counts the participating children only, so undisplayed and absolute
        // ones leave no holes in it.
        if (takesPart(child))
            state.items.push_back(readItem(state.c, *child, state.items.size()));
    }
}

void sortByOrder(std::vector<FlexItemData>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const FlexItemData& a, const FlexItemData& b) {
        // Equal orders fall back to the index and so keep document order: orders 1, 0, 1 give the
        // items 1, 0, 2. Lower orders, negative ones included, come first.
        return a.order != b.order ? a.order < b.order : a.index < b.index;
    });
}

// ---- lines ---------------------------------------------------------------------------

void breakIntoLines(FlexState& state)
{
    const FlexContainer& c = state.c;
    FlexLine line;
    double length = 0;
    for (size_t k = 0; k < state.items.size(); ++k) {
        const FlexItemData& item = state.items[k];
        const double outer = item.marginMainStart + item.mainSize + item.marginMainEnd;
        // The first item of a line is never tested, so one wider than the container gets a line to
        // itself and no empty line arises. The gap is counted only here, as length serves nothing
        // but the breaking.
        if (c.style.flexWrap != FlexWrap::NoWrap && !line.items.empty() && c.availableMain > 0) {
            length += c.mainGap;
            // With 300 available, a gap of 10 and items of 100, the third item would reach 320 and
            // starts a new line. A total of 300.5 still fits.
            if (length + outer - kWrapTolerance > c.availableMain) {
                state.lines.push_back(std::move(line));
                // The moved-from line is set to a fresh one before it is filled again, which also
                // clears its sizes.
                line = {};
                length = 0;
            }
        }
        line.items.push_back(k);
        length += outer;
    }
    // The last line is still open when the loop ends. It is not empty, because runFlexPass stops
    // earlier when there are no items and each break is followed by adding an item.
    state.lines.push_back(std::move(line));
    for (FlexLine& l : state.lines)
        l.crossSize = lineCrossSize(l, state.items);
}

void runFlexPass(UIWidget& container)
{
    FlexState state;
    state.c = readContainer(container);
    state.children = container.getChildren();
    if (state.children.empty())
        return;
    collectItems(state);
    // Going on without items would produce an empty line, which the line helpers cannot take. The
    // absolute children still need their sizes, so they are updated before leaving.
    if (state.items.empty())
        return updateAbsoluteChildren(state.children);
    // Sorting has to come before the breaking: lines store positions in this vector, and moving
    // items afterwards would make those positions point at the wrong ones.
    sortByOrder(state.items);
    breakIntoLines(state);
    placeFlexLines(state);
}

} // namespace

void layoutFlex(UIWidget& container)
{
    // Sizing the children can lead back to the container they belong to; the flag raised by
    // ActiveFlexPass turns such a nested call into a no-op.
    if (container.isFlexLayoutActive())
        return;
    // Tested before the pass object exists, so a refused call changes neither the flag nor the
    // depth, and the container keeps the sizes it has.
    if (UIWidget::getFlexDepth() >= UIWidget::kMaxFlexDepth) {
        g_logger.warning("LayoutFlex: maximum nesting depth ({}) exceeded, skipping layout", UIWidget::kMaxFlexDepth);
        return;
    }
    const ActiveFlexPass pass(container);
    // The working memory of runFlexPass is gone before the pass ends.
    runFlexPass(container);
}

} // namespace html::layout
