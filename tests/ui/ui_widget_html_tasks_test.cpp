// The deferred HTML layout on the real logic dispatcher: one queue entry per
// widget, the flush's cuts by entries and by cycles with the size passes they
// end, destroyed and plain widgets, the descendant version resets of the flex
// layout, the fit-content refresh and the percent and auto resolver.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/binding_helpers.h"
#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_manager.h"
#include "ui/widget_css_test.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::recordingChild;
using testsupport::RecordingWidget;
using testsupport::text;

// Fixture that gives each test an attached root widget and a dispatcher with nothing left waiting,
// so that counts of queued events and steps of the size version counter can be compared as
// differences.
class HtmlTasksTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        api::registerClass<RecordingWidget, UIWidget>();
        // Runs whatever is already waiting before a test starts. An event left over here would run
        // in the test's first poll and disturb its counts.
        g_dispatcher.poll();
        m_root = recordingChild(nullptr, "root");
    }
    void TearDown() override
    {
        // The root goes before the base class tears down, while the environment its destruction
        // may need is still there.
        m_root->destroy();
        WidgetLuaTest::TearDown();
    }

    // Parent of most widgets in the tests. It has no parent itself and is not the root widget of
    // g_ui, which matters to the refresh tests below.
    std::shared_ptr<RecordingWidget> m_root;
};

TEST_F(HtmlTasksTest, AWidgetScheduledOftenIsQueuedAndUpdatedOnce)
{
    const auto w = recordingChild(m_root, "w");
    // Taken after the widget is created, so that events posted by its creation do not count as
    // flushes.
    const size_t waiting = g_dispatcher.getWaitingEventCount();
    // More often than one flush call takes entries: one entry, one call.
    for (int i = 0; i < 3000; ++i)
        w->scheduleHtmlTask(PropHtmlUpdateSize);
    w->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
    EXPECT_EQ(g_dispatcher.getWaitingEventCount(), waiting + 1) << "one flush posted";
    // The counter is read right before the poll and compared after it. One flush call ends one
    // size pass, so a step of exactly 1 shows that 3001 requests were served by a single call.
    const int32_t pass = UIWidget::getSizeVersionCounter();
    g_dispatcher.poll();
    EXPECT_EQ(w->getHtmlTaskCalls().sizeUpdates, 1);
    EXPECT_EQ(w->getHtmlTaskCalls().anchorAlignments, 1);
    EXPECT_FALSE(w->hasProp(PropHtmlUpdateSize | PropHtmlApplyAnchorAlignment));
    EXPECT_EQ(UIWidget::getSizeVersionCounter(), pass + 1);
}

TEST_F(HtmlTasksTest, OtherBitsAndPlainWidgetsScheduleNothing)
{
    // The two refusals have different causes: the plain UIWidget is handed a real layout bit and
    // refuses because of what it is, while the recording widget refuses because of the bits it is
    // given.
    const auto plain = std::make_shared<UIWidget>();
    const auto w = recordingChild(m_root, "w");
    const size_t waiting = g_dispatcher.getWaitingEventCount();
    plain->scheduleHtmlTask(PropHtmlUpdateSize);
    for (const FlagProp other : {PropClipping, PropTextWrap, PropUpdateEventScheduled})
        w->scheduleHtmlTask(other);
    EXPECT_EQ(g_dispatcher.getWaitingEventCount(), waiting);
    EXPECT_FALSE(plain->hasProp(PropHtmlUpdateSize));
    EXPECT_FALSE(w->hasProp(PropClipping | PropTextWrap | PropUpdateEventScheduled));
}

TEST_F(HtmlTasksTest, AWidgetNoPointerOwnsCannotBeScheduled)
{
    // The object lives on the stack, so no shared_ptr owns it and taking a shared pointer to
    // itself throws std::bad_weak_ptr.
    RecordingWidget loose;
    EXPECT_THROW(loose.scheduleHtmlTask(PropHtmlUpdateSize), std::bad_weak_ptr);
    // The throw has to come before the bit is set. A marked widget counts as already queued, so a
    // mark without an entry would block later requests.
    EXPECT_FALSE(loose.hasProp(PropHtmlUpdateSize));
    // Polled while the object still exists, to show that the failed request left nothing in the
    // queue that trips the flush.
    g_dispatcher.poll();
}

TEST_F(HtmlTasksTest, AFlushCallHandlesAtMost2048EntriesAndEndsOnePassEach)
{
    std::vector<std::shared_ptr<RecordingWidget>> widgets;
    for (int i = 0; i < 3000; ++i) {
        widgets.push_back(recordingChild(nullptr, "w" + std::to_string(i)));
        widgets.back()->scheduleHtmlTask(PropHtmlUpdateSize);
    }
    const int32_t pass = UIWidget::getSizeVersionCounter();
    g_dispatcher.poll();
    // Both flush calls run within this one poll, since the first one leaves 952 of the 3000
    // entries and a second call takes them. Each call ends its own size pass, hence the step of 2.
    EXPECT_EQ(UIWidget::getSizeVersionCounter(), pass + 2);
    int firstCall = 0, secondCall = 0;
    for (const auto& w : widgets) {
        // One recorded pass per widget means that no entry is lost or repeated at the cut. Its
        // value tells the call: the starting counter for the first, one more for the second.
        ASSERT_EQ(w->sizePasses.size(), 1u);
        (w->sizePasses.front() == pass ? firstCall : secondCall) += 1;
    }
    EXPECT_EQ(firstCall, 2048);
    EXPECT_EQ(secondCall, 952);
    // Index 2047 is the 2048th entry and so the last of the first call; index 2048 opens the
    // second.
    EXPECT_EQ(widgets[2047]->sizePasses.front(), pass) << "in the order they were queued";
    EXPECT_EQ(widgets[2048]->sizePasses.front(), pass + 1);
}

TEST_F(HtmlTasksTest, TasksThatScheduleEachOtherStopAfter48CyclesAPoll)
{
    // Each cycle runs one widget, whose update queues the other for the next cycle. Widget a takes
    // the odd cycles and b the even ones, so 48 cycles give 24 updates each.
    const auto a = recordingChild(m_root, "a");
    const auto b = recordingChild(m_root, "b");
    // What a task posts runs before the next call.
    int countWhenOtherRan = -1;
    // Only the first update of a posts the extra event. It enters the dispatcher during the first
    // flush call, ahead of the flush that continues the work, and therefore reads 24 and not 48.
    a->onSize = [&] {
        b->scheduleHtmlTask(PropHtmlUpdateSize);
        if (a->getHtmlTaskCalls().sizeUpdates == 1)
            g_dispatcher.addEvent([&] { countWhenOtherRan = a->getHtmlTaskCalls().sizeUpdates; });
    };
    b->onSize = [&] { a->scheduleHtmlTask(PropHtmlUpdateSize); };
    a->scheduleHtmlTask(PropHtmlUpdateSize);
    const int32_t pass = UIWidget::getSizeVersionCounter();
    g_dispatcher.poll();
    EXPECT_EQ(a->getHtmlTaskCalls().sizeUpdates, 24);
    EXPECT_EQ(b->getHtmlTaskCalls().sizeUpdates, 24);
    // A cut by cycles puts the rest off to the next poll, unlike the cut by entries, which goes on
    // in the same poll. So only one size pass ends here.
    EXPECT_EQ(UIWidget::getSizeVersionCounter(), pass + 1);
    // The 48th cycle ran b, which scheduled a again, so a is left marked and waiting for the next
    // poll.
    EXPECT_TRUE(a->hasProp(PropHtmlUpdateSize));

    g_dispatcher.poll();
    EXPECT_EQ(countWhenOtherRan, 24);
    // The second poll adds another 48 cycles to the first 48, making 96 updates in total.
    EXPECT_EQ(a->getHtmlTaskCalls().sizeUpdates + b->getHtmlTaskCalls().sizeUpdates, 96);
    // The callbacks hold references to locals of this test and would keep the chain going for
    // ever. With them cleared, the last poll runs the one waiting update and the queue drains.
    a->onSize = b->onSize = nullptr;
    g_dispatcher.poll();
}

TEST_F(HtmlTasksTest, ADestroyedWidgetIsSkippedAndKeepsItsMarks)
{
    const auto gone = recordingChild(m_root, "gone");
    const auto kept = recordingChild(m_root, "kept");
    gone->scheduleHtmlTask(PropHtmlUpdateSize);
    kept->scheduleHtmlTask(PropHtmlUpdateSize);
    // Destroyed after it was queued, so the flush does meet its entry and has to pass over it
    // without touching the marks.
    gone->destroy();
    g_dispatcher.poll();
    EXPECT_EQ(gone->getHtmlTaskCalls().sizeUpdates, 0);
    EXPECT_TRUE(gone->hasProp(PropHtmlUpdateSize));
    // Skipping one entry must not end the loop, because this widget was queued behind the
    // destroyed one.
    EXPECT_EQ(kept->getHtmlTaskCalls().sizeUpdates, 1);
}

TEST_F(HtmlTasksTest, ATaskScheduledWhileTasksRunRunsInTheNextCycleOfTheSameCall)
{
    const auto w = recordingChild(m_root, "w");
    int runs = 0;
    w->onSize = [&] {
        // Only the first run schedules the extra task, so the follow-up cycle is caused by exactly
        // one request.
        if (++runs == 1)
            w->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
    };
    w->onAnchors = [&] { EXPECT_EQ(w->getHtmlTaskCalls().sizeUpdates, 1) << "the size update runs first"; };
    w->scheduleHtmlTask(PropHtmlUpdateSize);
    const int32_t pass = UIWidget::getSizeVersionCounter();
    g_dispatcher.poll();
    EXPECT_EQ(w->getHtmlTaskCalls().anchorAlignments, 1);
    // The anchor task came in during the first cycle and ran in the second, yet the counter moved
    // by 1: a pass ends with the flush call, not with a cycle.
    EXPECT_EQ(UIWidget::getSizeVersionCounter(), pass + 1);
}

// ---- flex parents ---------------------------------------------------------------------

TEST_F(HtmlTasksTest, MarginsAndItemsScheduleOnlyAFlexParentOfAFlowingItem)
{
    // One parent and item combination. The expected flag holds for both triggers tried below, a
    // changed margin and the direct call.
    struct Case
    {
        DisplayType parentDisplay;
        const char* position;
        bool scheduled;
    };
    // The first two rows vary the flex kind, the third takes the item out of the flow, and the
    // last has a parent that is not flex. Both conditions must hold for the parent to be
    // scheduled.
    const Case cases[] = {
        {DisplayType::Flex, "static", true},
        {DisplayType::InlineFlex, "relative", true},
        {DisplayType::Flex, "absolute", false},
        {DisplayType::Block, "static", false},
    };
    for (const Case& c : cases) {
        const auto parent = recordingChild(m_root, "parent");
        parent->setDisplay(c.parentDisplay);
        const auto item = recordingChild(parent, "item");
        const auto style = CVMLNode::create("style");
        style->addChild(CVMLNode::create("position", c.position));
        item->parseBaseStyle(style);
        // Building the pair may already have marked the parent. Flushing here leaves the margin
        // change as the only possible source of the mark.
        g_dispatcher.poll();
        item->setMarginLeft(4);
        EXPECT_EQ(parent->hasProp(PropHtmlUpdateSize), c.scheduled) << int(c.parentDisplay) << c.position;
        // Clears the mark set by the margin, so that the direct call is judged alone.
        g_dispatcher.poll();
        item->scheduleParentHtmlFlexLayout();
        EXPECT_EQ(parent->hasProp(PropHtmlUpdateSize), c.scheduled) << int(c.parentDisplay) << c.position;
        parent->destroy();
        g_dispatcher.poll();
    }
}

// ---- the descendant version resets ---------------------------------------------------

TEST_F(HtmlTasksTest, DescendantResetsCoverSubtreesOnceAndOnlyInsideAFlexPass)
{
    const auto parent = recordingChild(m_root, "parent");
    const auto child = recordingChild(parent, "child");
    const auto grandchild = recordingChild(child, "grandchild");
    const auto hidden = recordingChild(child, "hidden");
    grandchild->setDisplay(DisplayType::Block);
    hidden->setDisplay(DisplayType::Block);
    grandchild->applyDimension(true, Unit::Percent, 50);
    grandchild->applyDimension(false, Unit::Px, 8);
    hidden->applyDimension(true, Unit::Percent, 50);
    // Hidden only after its width was set, so it has a percentage a reset could act on.
    hidden->setDisplay(DisplayType::None);
    g_dispatcher.poll();
    // Resolves both widths to 50% of 100 with a current version. Without a resolved size, the
    // later reset would have nothing visible to change.
    grandchild->updateDimension(100, 100);
    hidden->updateDimension(100, 100);
    ASSERT_EQ(text(grandchild->getCssWidth()), "percent 50 50");

    UIWidget::queueDescendantVersionReset(child.get());
    EXPECT_EQ(UIWidget::getQueuedDescendantVersionResetCount(), 0u) << "depth 0";
    {
        // Raises the flex depth for the length of this block. Requests are kept only while such an
        // object exists.
        UIWidget::FlexPassDepth depth;
        UIWidget::queueDescendantVersionReset(child.get());
        // The child's entry already covers its whole subtree, so the grandchild adds none.
        UIWidget::queueDescendantVersionReset(grandchild.get());
        EXPECT_EQ(UIWidget::getQueuedDescendantVersionResetCount(), 1u) << "a child after its parent";
        // The parent covers the child's subtree too and takes over its entry, which keeps the
        // count at 1.
        UIWidget::queueDescendantVersionReset(parent.get());
        EXPECT_EQ(UIWidget::getQueuedDescendantVersionResetCount(), 1u) << "a parent after its child";
        UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth();
        EXPECT_EQ(UIWidget::getQueuedDescendantVersionResetCount(), 0u);
    }
    // The reset clears only the version: the resolved 50 stays readable but counts as stale until
    // it is computed again.
    EXPECT_EQ(text(grandchild->getCssWidth()), "percent 50 50 stale");
    EXPECT_EQ(grandchild->getCssWidth().version, 0);
    EXPECT_EQ(text(grandchild->getCssHeight()), "px 8 8") << "pixel sizes stay";
    EXPECT_EQ(text(hidden->getCssWidth()), "percent 50 50") << "display none is skipped";
}

TEST_F(HtmlTasksTest, DescendantResetsBeyondTheDeepestFlexLevelAreDropped)
{
    const auto parent = recordingChild(m_root, "parent");
    const auto child = recordingChild(parent, "child");
    // Holding the objects in a vector keeps the earlier levels open, so each new one nests a level
    // deeper.
    std::vector<std::unique_ptr<UIWidget::FlexPassDepth>> depths;
    // Runs one level past the limit. Up to kMaxFlexDepth a request is queued, and at the level
    // after it the request is dropped, so the count stays 0.
    for (int depth = 1; depth <= UIWidget::kMaxFlexDepth + 1; ++depth) {
        depths.push_back(std::make_unique<UIWidget::FlexPassDepth>());
        UIWidget::queueDescendantVersionReset(parent.get());
        const size_t expected = depth <= UIWidget::kMaxFlexDepth ? 1 : 0;
        EXPECT_EQ(UIWidget::getQueuedDescendantVersionResetCount(), expected) << depth;
        // Empties the current level, so that the next count shows only the request made at the
        // next one.
        UIWidget::flushQueuedDescendantVersionResetsForCurrentDepth();
    }
}

// ---- forcing sizes again ----------------------------------------------------------------

TEST_F(HtmlTasksTest, RefreshReappliesTheOutermostFitContentAncestorsAndRealignsSiblings)
{
    const auto outer = recordingChild(m_root, "outer");
    const auto inner = recordingChild(outer, "inner");
    const auto w = recordingChild(inner, "w");
    const auto sibling = recordingChild(inner, "sibling");
    // Outer fits its content in width only, inner in both directions. The outermost fitting
    // ancestor therefore differs: outer for the width, inner for the height.
    outer->applyDimension(true, Unit::FitContent, 0);
    inner->applyDimension(true, Unit::FitContent, 0);
    inner->applyDimension(false, Unit::FitContent, 0);
    g_dispatcher.poll();

    w->refreshHtml(true);
    EXPECT_TRUE(outer->hasProp(PropHtmlUpdateSize)) << "the outermost fit-content width";
    EXPECT_TRUE(inner->hasProp(PropHtmlUpdateSize)) << "the outermost fit-content height";
    EXPECT_TRUE(sibling->hasProp(PropHtmlApplyAnchorAlignment));
    EXPECT_TRUE(w->hasProp(PropHtmlApplyAnchorAlignment));
    // Clears the marks of the refresh before the height invalidation is tried by itself.
    g_dispatcher.poll();

    // The search starts above the widget it is called on, so inner's own fit-content height does
    // not count here.
    inner->invalidateHtmlAncestorsHeight();
    EXPECT_FALSE(outer->hasProp(PropHtmlUpdateSize)) << "outer's height is no fit-content";
    w->invalidateHtmlAncestorsHeight();
    EXPECT_TRUE(inner->hasProp(PropHtmlUpdateSize));
    // The resolved height is back to -1, so the old value cannot be taken for a valid one.
    EXPECT_EQ(text(inner->getCssHeight()), "fit-content 0 -1 stale");
}

TEST_F(HtmlTasksTest, UnderTheRootWidgetRefreshRealignsNoSiblings)
{
    g_ui.init();
    const UIWidgetPtr root = g_ui.getRootWidget();
    const auto w = recordingChild(root, "w");
    const auto sibling = recordingChild(root, "sibling");
    // Flushes marks left by creating the two widgets, which would otherwise look like the work of
    // the refresh.
    g_dispatcher.poll();
    w->refreshHtml(true);
    // In the previous test the parent was an ordinary widget and both children were marked.
    // Directly under the manager's root neither is.
    EXPECT_FALSE(w->hasProp(PropHtmlApplyAnchorAlignment));
    EXPECT_FALSE(sibling->hasProp(PropHtmlApplyAnchorAlignment));
    g_ui.terminate();
}

// ---- percent and auto sizes ---------------------------------------------------------------

TEST_F(HtmlTasksTest, PercentAndAutoSizesResolveAgainstTheAvailableSizeOncePerPass)
{
    const auto box = recordingChild(m_root, "box");
    box->setDisplay(DisplayType::Block);
    box->setMarginLeft(10);
    box->setMarginRight(5);
    box->setPadding(2);
    box->applyDimension(true, Unit::Auto, 0);
    box->applyDimension(false, Unit::Percent, 50);
    const auto child = recordingChild(box, "child");
    child->setDisplay(DisplayType::Block);
    child->applyDimension(true, Unit::Percent, 25);
    g_dispatcher.poll();

    // A negative available size stands for one not yet known. The percentages stay at -1 and
    // stale, so a later call can still resolve them.
    box->updateDimension(-1, -1);
    EXPECT_EQ(text(box->getCssHeight()), "percent 50 -1 stale") << "no size yet";
    EXPECT_EQ(text(child->getCssWidth()), "percent 25 -1 stale") << "children wait too";

    // Width: 215 less the margins 10 and 5 gives 200. Height: 50% of 201 is 100.5, rounded to 101.
    // The child then gets 25% of 200 less two paddings of 2, which is 49.
    box->updateDimension(215, 201);
    EXPECT_EQ(box->getSize(), Size(200, 101)) << "auto: the width beside the margins; 100.5 rounds up";
    EXPECT_EQ(text(box->getCssHeight()), "percent 50 101");
    EXPECT_EQ(box->getCssHeight().version, UIWidget::getSizeVersionCounter());
    EXPECT_EQ(child->getWidth(), 49) << "25% of the 196 pixels inside the paddings";

    // Resolved sizes wait until they are made stale; an auto block width
    // follows the container every time.
    box->updateDimension(115, 51);
    // The auto width is computed anew as 115 - 15 = 100, while the percent height keeps 101
    // although half of 51 would be far less.
    EXPECT_EQ(box->getSize(), Size(100, 101));
    EXPECT_EQ(child->getWidth(), 49);
    // Once stale, the child's width is taken from the new inner width: 25% of 100 - 4 is 24.
    child->markRelativeSizesStale();
    box->updateDimension(115, 51);
    EXPECT_EQ(child->getWidth(), 24);
}

} // namespace
