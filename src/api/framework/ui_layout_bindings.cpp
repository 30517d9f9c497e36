// Classes UILayout, UIBoxLayout, UIVerticalLayout, UIHorizontalLayout,
// UIGridLayout and UIAnchorLayout: the layouts that place a widget's
// children. The factories take the widget to arrange and do not attach the
// layout to it; scripts do that with the widget's setLayout.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_widget.h"

namespace api {

// Binds the names that the layout classes share. The classes below have UILayout as their base,
// directly or through UIBoxLayout, so a script calling update on a grid layout reaches the entry
// made here.
void bindUILayout()
{
    using L = UILayout;
    registerClass<UILayout>();
    bindMethod<L>("update", &L::update);
    bindMethod<L>("updateLater", &L::updateLater);
    bindMethod<L>("applyStyle", &L::applyStyle);
    bindMethod<L>("addWidget", &L::addWidget);
    bindMethod<L>("removeWidget", &L::removeWidget);
    bindMethod<L>("disableUpdates", &L::disableUpdates);
    bindMethod<L>("enableUpdates", &L::enableUpdates);
    bindMethod<L>("setParent", &L::setParent);
    bindMethod<L>("getParentWidget", &L::getParentWidget);
    bindMethod<L>("isUpdateDisabled", &L::isUpdateDisabled);
    bindMethod<L>("isUpdating", &L::isUpdating);
    // Bound on the base, the type tests can be asked of a layout whose class the script does not
    // know, such as one fetched with a widget's getLayout.
    bindMethod<L>("isUIAnchorLayout", &L::isUIAnchorLayout);
    bindMethod<L>("isUIBoxLayout", &L::isUIBoxLayout);
    bindMethod<L>("isUIHorizontalLayout", &L::isUIHorizontalLayout);
    bindMethod<L>("isUIVerticalLayout", &L::isUIVerticalLayout);
    bindMethod<L>("isUIGridLayout", &L::isUIGridLayout);
}

// Registers the box family from the base down: UIBoxLayout first, then the two classes that name
// it as their base. UIBoxLayout gets no create here; scripts build a vertical or a horizontal
// layout, and both inherit setSpacing and setFitChildren.
void bindUIBoxLayouts()
{
    registerClass<UIBoxLayout, UILayout>();
    bindMethod<UIBoxLayout>("setSpacing", &UIBoxLayout::setSpacing);
    bindMethod<UIBoxLayout>("setFitChildren", &UIBoxLayout::setFitChildren);

    registerClass<UIVerticalLayout, UIBoxLayout>();
    // The class is given as a string here, not as a type, so a misspelling would still compile;
    // keep it equal to the registered class name.
    bindStatic("UIVerticalLayout", "create",
               [](const UIWidgetPtr& parent) { return std::make_shared<UIVerticalLayout>(parent); });
    bindMethod<UIVerticalLayout>("setAlignBottom", &UIVerticalLayout::setAlignBottom);
    bindMethod<UIVerticalLayout>("isAlignBottom", &UIVerticalLayout::isAlignBottom);

    registerClass<UIHorizontalLayout, UIBoxLayout>();
    bindStatic("UIHorizontalLayout", "create",
               [](const UIWidgetPtr& parent) { return std::make_shared<UIHorizontalLayout>(parent); });
    bindMethod<UIHorizontalLayout>("setAlignRight", &UIHorizontalLayout::setAlignRight);
}

void bindUIGridLayout()
{
    using L = UIGridLayout;
    // The base is UILayout, not UIBoxLayout, so a grid does not inherit the setSpacing and
    // setFitChildren entries; its gaps go through setCellSpacing.
    registerClass<UIGridLayout, UILayout>();
    bindStatic("UIGridLayout", "create",
               [](const UIWidgetPtr& parent) { return std::make_shared<UIGridLayout>(parent); });
    bindMethod<L>("setCellSize", &L::setCellSize);
    bindMethod<L>("setCellWidth", &L::setCellWidth);
    bindMethod<L>("setCellHeight", &L::setCellHeight);
    bindMethod<L>("setCellSpacing", &L::setCellSpacing);
    bindMethod<L>("setFlow", &L::setFlow);
    bindMethod<L>("setNumColumns", &L::setNumColumns);
    bindMethod<L>("setNumLines", &L::setNumLines);
    bindMethod<L>("getNumColumns", &L::getNumColumns);
    bindMethod<L>("getNumLines", &L::getNumLines);
    bindMethod<L>("getCellSize", &L::getCellSize);
    bindMethod<L>("getCellSpacing", &L::getCellSpacing);
    // UILayout binds this name as well; for a grid this entry sits in the nearer class.
    bindMethod<L>("isUIGridLayout", &L::isUIGridLayout);
}

void bindUIAnchorLayout()
{
    using L = UIAnchorLayout;
    registerClass<UIAnchorLayout, UILayout>();
    bindStatic("UIAnchorLayout", "create",
               [](const UIWidgetPtr& parent) { return std::make_shared<UIAnchorLayout>(parent); });
    bindMethod<L>("removeAnchors", &L::removeAnchors);
    // UIWidget has centerIn and fill too; there the receiver is the widget, here the layout.
    bindMethod<L>("centerIn", &L::centerIn);
    bindMethod<L>("fill", &L::fill);
}

} // namespace api
