/*
 * Connects the widget core to the HTML layer: one static object forwards each layout step to the
 * free function of the same name, and installing or removing it sets or clears the core's pointer.
 */
#include "html/layout/html_layout.h"

#include "html/layout/flow_placement.h"
#include "html/layout/size_pass.h"
#include "html/layout/white_space.h"
#include "ui/ui_html_layout.h"

namespace html::layout {

namespace {

class HtmlLayout final : public UIHtmlLayout
{
public:
    // The layout:: prefix is needed here and below; without it the name would find the member
    // itself and recurse without end.
    void applyWhiteSpace(UIWidget& widget) override { layout::applyWhiteSpace(widget); }
    void updateSize(UIWidget& widget) override { layout::updateSize(widget); }
    void applyAnchorAlignment(UIWidget& widget) override { layout::applyAnchorAlignment(widget); }
};

HtmlLayout s_layout;

} // namespace

void installHtmlLayout()
{
    setHtmlLayout(&s_layout);
}

void removeHtmlLayout()
{
    setHtmlLayout(nullptr);
}

} // namespace html::layout
