#pragma once

// What the widget core asks of the HTML layout, which lies in the layer
// above it: the white-space rules of an HTML widget's text, the size step
// and the anchor placement of the deferred flush. The HTML layer installs
// its layout at start-up; without one these steps do nothing.

class UIWidget;

class UIHtmlLayout
{
public:
    virtual void applyWhiteSpace(UIWidget& widget) = 0;
    virtual void updateSize(UIWidget& widget) = 0;
    virtual void applyAnchorAlignment(UIWidget& widget) = 0;

protected:
    ~UIHtmlLayout() = default;
};

// The installed layout, or null.
UIHtmlLayout* htmlLayout();
void setHtmlLayout(UIHtmlLayout* layout);
