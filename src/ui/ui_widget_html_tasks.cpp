// The deferred HTML layout. A change to a widget's CSS box marks the widget
// with one or both pending tasks (size update, anchor re-alignment) and
// queues it once; one deferred flush per burst runs the queued tasks. Each
// flush call is one size pass, numbered by the size-version counter, so a
// relative length is resolved at most once per pass. Everything here runs on
// the logic thread, which owns the widgets.

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_html_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr uint64_t kPendingHtmlTasks = PropHtmlUpdateSize | PropHtmlApplyAnchorAlignment;

// In the order the widgets were first marked; the references keep them
// alive until their entry is processed.
std::vector<UIWidgetPtr> s_pendingWidgets;
bool s_pendingFlush = false;
int32_t s_sizeVersionCounter = 1;

// The roots whose relative descendant sizes are to be resolved again, one
// queue per flex nesting depth.
struct DescendantResetQueue
{
    std::vector<UIWidgetPtr> roots;
    absl::flat_hash_set<const UIWidget*> lookup;
};
thread_local int s_flexDepth = 0;
thread_local std::array<DescendantResetQueue, UIWidget::kMaxFlexDepth> s_descendantResets;

DescendantResetQueue* currentResetQueue()
{
    if (s_flexDepth < 1 || s_flexDepth > UIWidget::kMaxFlexDepth)
        return nullptr;
    return &s_descendantResets[size_t(s_flexDepth - 1)];
}

bool isAncestorOf(const UIWidget& ancestor, const UIWidget& widget)
{
    for (UIWidgetPtr parent = widget.getParent(); parent; parent = parent->getParent()) {
        if (parent.get() == &ancestor)
            return true;
    }
    return false;
}

void markStale(CssLength& length)
{
    length.needsUpdate = true;
    length.version = 0;
}

void stamp(CssLength& length, int size)
{
    length.resolved = size;
    length.needsUpdate = false;
    length.version = s_sizeVersionCounter;
}

int percentOf(int percent, int available)
{
    return css::clampedPixels(std::llround(percent / 100.0 * available));
}

// The size pass ends; the flush runs again in a later deferred phase.
void postFlushAgain(bool nextPoll)
{
    ++s_sizeVersionCounter;
    if (nextPoll)
        g_dispatcher.addEvent(&UIWidget::flushPendingHtmlWidgets);
    else
        g_dispatcher.deferEvent(&UIWidget::flushPendingHtmlWidgets);
}

void finishFlush()
{
    s_pendingFlush = false;
    ++s_sizeVersionCounter;
}

// A task that throws loses only its own work: the flush goes on.
void runPendingTasks(const UIWidgetPtr& widget)
{
    if (!widget || widget->isDestroyed())
        return;
    const bool size = widget->hasProp(PropHtmlUpdateSize);
    const bool anchors = widget->hasProp(PropHtmlApplyAnchorAlignment);
    widget->setProp(kPendingHtmlTasks, false);
    try {
        if (size)
            widget->updateSize();
        if (anchors)
            widget->applyAnchorAlignment();
    } catch (const std::exception& e) {
        g_logger.error("HTML layout of widget '{}' failed: {}", widget->getId(), e.what());
    }
}

void resetDescendantVersionsNow(const UIWidget& widget)
{
    for (const UIWidgetPtr& child : widget.getChildren()) {
        if (child->isDestroyed() || child->getDisplay() == DisplayType::None)
            continue;
        child->markRelativeSizesStale();
        if (child->hasChildren())
            resetDescendantVersionsNow(*child);
    }
}

} // namespace

// ---- the tasks, run by the HTML layer's layout -------------------------------------

void UIWidget::updateSize()
{
    ++m_htmlTaskCalls.sizeUpdates;
    if (UIHtmlLayout* layout = htmlLayout())
        layout->updateSize(*this);
}

void UIWidget::applyAnchorAlignment()
{
    ++m_htmlTaskCalls.anchorAlignments;
    if (UIHtmlLayout* layout = htmlLayout())
        layout->applyAnchorAlignment(*this);
}

void UIWidget::applyWhiteSpace()
{
    if (UIHtmlLayout* layout = htmlLayout(); layout && m_htmlNode)
        layout->applyWhiteSpace(*this);
}

void UIWidget::setTableColumnShift(int shift)
{
    if (shift == m_tableColumnShift)
        return;
    m_tableColumnShift = shift;
    updateParentLayout();
}

void UIWidget::markCssSizeResolved(bool isWidth)
{
    if (isWidth)
        stamp(m_cssWidth, getWidth());
    else
        stamp(m_cssHeight, getHeight());
}

// ---- scheduling and the flush ---------------------------------------------------

void UIWidget::scheduleHtmlTask(FlagProp task)
{
    if (!m_htmlNode || (task != PropHtmlUpdateSize && task != PropHtmlApplyAnchorAlignment))
        return;
    if (!hasProp(kPendingHtmlTasks))
        s_pendingWidgets.push_back(static_self_cast<UIWidget>());
    setProp(task, true);
    if (!s_pendingFlush) {
        s_pendingFlush = true;
        g_dispatcher.deferEvent(&UIWidget::flushPendingHtmlWidgets);
    }
}

void UIWidget::scheduleParentHtmlFlexLayout()
{
    if (m_positionType == PositionType::Absolute)
        return;
    if (const UIWidgetPtr parent = getParent(); parent && isFlexContainer(parent->m_display))
        parent->scheduleHtmlTask(PropHtmlUpdateSize);
}

// A big batch goes on in the same deferred phase. Tasks that keep scheduling
// each other go on at the next poll instead, so that the frame in between is
// finished and the logic thread never spins inside one poll.
void UIWidget::flushPendingHtmlWidgets()
{
    int processed = 0;
    for (int cycle = 1; !s_pendingWidgets.empty(); ++cycle) {
        std::vector<UIWidgetPtr> batch = std::exchange(s_pendingWidgets, {});
        for (auto entry = batch.begin(); entry != batch.end(); ++entry) {
            if (processed == kHtmlFlushEntries) {
                // The unprocessed rest first, then what was queued meanwhile.
                batch.erase(batch.begin(), entry);
                std::move(s_pendingWidgets.begin(), s_pendingWidgets.end(), std::back_inserter(batch));
                s_pendingWidgets = std::move(batch);
                postFlushAgain(false);
                return;
            }
            ++processed;
            runPendingTasks(*entry);
        }
        batch.clear();
        if (!s_pendingWidgets.empty() && cycle == kHtmlFlushCycles) {
            postFlushAgain(true);
            return;
        }
    }
    finishFlush();
}

int32_t UIWidget::getSizeVersionCounter()
{
    return s_sizeVersionCounter;
}

// ---- forcing sizes to be resolved again ------------------------------------------

void UIWidget::refreshHtml(bool realignSiblings)
{
    const UIWidgetPtr parent = getParent();
    if (!m_htmlNode || !parent)
        return;
    UIWidgetPtr widthRoot, heightRoot;
    for (UIWidgetPtr ancestor = parent; ancestor && ancestor->m_htmlNode; ancestor = ancestor->getParent()) {
        if (ancestor->m_cssWidth.unit == Unit::FitContent)
            widthRoot = ancestor;
        if (ancestor->m_cssHeight.unit == Unit::FitContent)
            heightRoot = ancestor;
    }
    if (widthRoot)
        widthRoot->applyDimension(true, Unit::FitContent, widthRoot->m_cssWidth.value);
    if (heightRoot)
        heightRoot->applyDimension(false, Unit::FitContent, heightRoot->m_cssHeight.value);
    if (!realignSiblings || parent == g_ui.getRootWidget())
        return;
    const UIWidgetList siblings = parent->m_children;
    for (const UIWidgetPtr& sibling : siblings)
        sibling->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
}

void UIWidget::invalidateHtmlAncestorsHeight()
{
    for (UIWidgetPtr ancestor = getParent(); ancestor && ancestor->m_htmlNode; ancestor = ancestor->getParent()) {
        if (ancestor->m_cssHeight.unit != Unit::FitContent)
            return;
        markStale(ancestor->m_cssHeight);
        ancestor->scheduleHtmlTask(PropHtmlUpdateSize);
    }
}

void UIWidget::markRelativeSizesStale()
{
    if (isRelativeUnit(m_cssWidth.unit))
        markStale(m_cssWidth);
    if (isRelativeUnit(m_cssHeight.unit))
        markStale(m_cssHeight);
}

void UIWidget::reflowHtmlChildren()
{
    // Pending, not stale: a size this pass resolved already stays; the next
    // pass resolves it against the new size.
    for (const UIWidgetPtr& child : m_children) {
        if (!child->m_htmlNode || child->isDestroyed())
            continue;
        for (CssLength* length : {&child->m_cssWidth, &child->m_cssHeight}) {
            if (isRelativeUnit(length->unit))
                length->needsUpdate = true;
        }
        child->scheduleHtmlTask(PropHtmlUpdateSize);
        child->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
    }
}

// ---- the descendant version resets of the flex layout -----------------------------

UIWidget::FlexPassDepth::FlexPassDepth()
{
    ++s_flexDepth;
}

UIWidget::FlexPassDepth::~FlexPassDepth()
{
    --s_flexDepth;
}

int UIWidget::getFlexDepth()
{
    return s_flexDepth;
}

void UIWidget::queueDescendantVersionReset(UIWidget* widget)
{
    DescendantResetQueue* queue = currentResetQueue();
    if (!widget || widget->isDestroyed() || !queue)
        return;
    // A queued ancestor's reset covers this widget.
    if (queue->lookup.contains(widget))
        return;
    for (UIWidgetPtr parent = widget->getParent(); parent; parent = parent->getParent()) {
        if (queue->lookup.contains(parent.get()))
            return;
    }
    // This widget's reset covers its queued descendants.
    for (UIWidgetPtr& root : queue->roots) {
        if (root && (root->isDestroyed() || isAncestorOf(*widget, *root))) {
            queue->lookup.erase(root.get());
            root = nullptr;
        }
    }
    queue->roots.push_back(widget->static_self_cast<UIWidget>());
    queue->lookup.insert(widget);
}

void UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth()
{
    DescendantResetQueue* queue = currentResetQueue();
    if (!queue)
        return;
    for (const UIWidgetPtr& root : queue->roots) {
        if (root && queue->lookup.erase(root.get()) > 0 && !root->isDestroyed())
            resetDescendantVersionsNow(*root);
    }
    queue->roots.clear();
    queue->lookup.clear();
}

size_t UIWidget::getQueuedDescendantVersionResetCount()
{
    const DescendantResetQueue* queue = currentResetQueue();
    return queue ? queue->lookup.size() : 0;
}

// ---- resolving percent and auto sizes ------------------------------------------------

std::optional<int> UIWidget::resolvedWidth(int availWidth, bool flexItem) const
{
    const CssLength& width = m_cssWidth;
    const bool stale = width.needsUpdate && width.version != s_sizeVersionCounter;
    if (availWidth < 0)
        return std::nullopt;
    if (width.unit == Unit::Percent && stale)
        return percentOf(width.value, availWidth);
    // An auto width fills what the container leaves beside the margins.
    if (width.unit == Unit::Auto && !flexItem && (isBlockFilling(m_display) || stale))
        return std::max(0, availWidth - m_margin.left - m_margin.right);
    return std::nullopt;
}

void UIWidget::updateDimension(int availWidth, int availHeight)
{
    const UIWidgetPtr parent = getParent();
    const bool flexItem = parent && isFlexContainer(parent->m_display) && m_positionType != PositionType::Absolute;
    bool resized = false;
    if (const std::optional<int> width = resolvedWidth(availWidth, flexItem)) {
        resize(*width, getHeight());
        stamp(m_cssWidth, *width);
        resized = true;
    }
    const CssLength& height = m_cssHeight;
    if (availHeight >= 0 && height.needsUpdate && height.unit == Unit::Percent &&
        height.version != s_sizeVersionCounter) {
        const int size = percentOf(height.value, availHeight);
        resize(getWidth(), size);
        stamp(m_cssHeight, size);
        resized = true;
    }
    // The flex layout sizes a flex container's children itself.
    if (!resized || isFlexContainer(m_display))
        return;
    const int contentWidth = std::max(0, getWidth() - m_padding.left - m_padding.right);
    const int contentHeight = std::max(0, getHeight() - m_padding.top - m_padding.bottom);
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& child : children) {
        const Unit w = child->m_cssWidth.unit;
        if (w == Unit::Auto || w == Unit::Percent || child->m_cssHeight.unit == Unit::Percent)
            child->updateDimension(contentWidth, contentHeight);
    }
}
