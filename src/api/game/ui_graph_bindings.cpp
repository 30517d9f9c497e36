// Class UIGraph: line graphs of samples, numbered from 1.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_graph.h"

namespace api {

// Registers the script class UIGraph on top of UIWidget. A script makes the widget, adds graphs
// with createGraph and feeds them samples through addValue; the remaining setters shape the lines,
// labels and info text.
void bindUIGraph()
{
    using W = UIGraph;
    registerClass<UIGraph, UIWidget>();
    bindStatic("UIGraph", "create", [] { return std::make_shared<UIGraph>(); });
    bindMethod<W>("clear", &W::clear);
    bindMethod<W>("createGraph", &W::createGraph);
    // This is the only getter here: titles, line settings and visibility can be written by scripts
    // but not read back through this class's own entries.
    bindMethod<W>("getGraphsCount", &W::getGraphsCount);
    bindMethod<W>("addValue", &W::addValue);
    bindMethod<W>("setCapacity", &W::setCapacity);
    bindMethod<W>("setTitle", &W::setTitle);
    bindMethod<W>("setShowLabels", &W::setShowLabels);
    bindMethod<W>("setShowInfo", &W::setShowInfo);
    bindMethod<W>("setLineWidth", &W::setLineWidth);
    bindMethod<W>("setLineColor", &W::setLineColor);
    bindMethod<W>("setInfoText", &W::setInfoText);
    bindMethod<W>("setInfoLineColor", &W::setInfoLineColor);
    bindMethod<W>("setTextBackground", &W::setTextBackground);
    bindMethod<W>("setGraphVisible", &W::setGraphVisible);
}

} // namespace api
