#include "html/app_html_layer.h"

#include "html/document/html_manager.h"

AppDocumentLayer g_appDocumentLayer;

void AppDocumentLayer::init()
{
    g_html.init();
}

void AppDocumentLayer::terminate()
{
    g_html.terminate();
}
