// The update protocol every layout shares: run now, run once later, suspend
// and resume, never nest.

#include <gtest/gtest.h>

#include <memory>

#include "ui/ui_layout.h"
#include "ui/widget_lua_test.h"

namespace {

// Counts its passes; the first pass asks for another one from inside.
class CountingLayout : public UILayout
{
public:
    using UILayout::UILayout;
    int passes = 0;
    bool askAgain = false;

protected:
    bool internalUpdate() override
    {
        ++passes;
        if (askAgain) {
            askAgain = false;
            update();
        }
        return false;
    }
};

class LayoutUpdateTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        run("owner = make('owner') watch(owner, 'onLayoutUpdate')");
        m_layout = std::make_shared<CountingLayout>(widget("owner"));
    }
    void TearDown() override
    {
        m_layout.reset();
        WidgetLuaTest::TearDown();
    }

    std::shared_ptr<CountingLayout> m_layout;
};

TEST_F(LayoutUpdateTest, APassAskedForDuringAPassRunsOnceInTheDeferredPhase)
{
    m_layout->askAgain = true;
    m_layout->update();
    EXPECT_EQ(m_layout->passes, 1);
    EXPECT_EQ(takeEvents(), "owner:onLayoutUpdate()");
    m_layout->updateLater();
    m_layout->updateLater();
    g_dispatcher.poll();
    EXPECT_EQ(m_layout->passes, 2) << "the inner request and the two later ones make one pass";
    EXPECT_EQ(takeEvents(), "owner:onLayoutUpdate()");
    EXPECT_FALSE(m_layout->isUpdating());
}

TEST_F(LayoutUpdateTest, SuspendedLayoutsIgnoreEveryRequest)
{
    m_layout->enableUpdates();
    EXPECT_FALSE(m_layout->isUpdateDisabled()) << "the counter does not fall below 0";
    m_layout->disableUpdates();
    m_layout->update();
    m_layout->updateLater();
    m_layout->enableUpdates();
    g_dispatcher.poll();
    EXPECT_EQ(m_layout->passes, 0) << "nothing was queued while suspended";

    // The counter stops at its top instead of wrapping round to "resumed".
    for (int i = 0; i < 256; ++i)
        m_layout->disableUpdates();
    EXPECT_TRUE(m_layout->isUpdateDisabled());
    for (int i = 0; i < 255; ++i)
        m_layout->enableUpdates();
    EXPECT_FALSE(m_layout->isUpdateDisabled());

    // Without an owner there is nothing to place.
    m_layout->setParent(nullptr);
    m_layout->update();
    EXPECT_EQ(m_layout->passes, 0);
    EXPECT_EQ(m_layout->getParentWidget(), nullptr);
}

} // namespace
