/*
 * Brings g_html up before the layout is installed, and on shutdown ends it before the layout is
 * removed.
 */
#include "html/app_html_layer.h"

#include "html/document/html_manager.h"
#include "html/layout/html_layout.h"

AppDocumentLayer g_appDocumentLayer;

void AppDocumentLayer::init()
{
    g_html.init();
    html::layout::installHtmlLayout();
}

void AppDocumentLayer::terminate()
{
    g_html.terminate();
    html::layout::removeHtmlLayout();
}
