// g_html: HTML documents of the modules as widget screens, fragments built
// inside them, and the stylesheets every document gets.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "html/document/html_manager.h"
#include "ui/ui_widget.h"

namespace api {

void bindHtmlManager()
{
    const std::string table = "g_html";
    HtmlManager* html = &g_html;
    registerSingleton(table);
    bindSingleton(table, "load", &HtmlManager::load, html);
    bindSingleton(table, "destroy", &HtmlManager::destroy, html);
    bindSingleton(table, "addGlobalStyle", &HtmlManager::addGlobalStyle, html);
    bindSingleton(table, "getRootWidget", &HtmlManager::getRootWidget, html);
    bindSingleton(table, "createWidgetFromHTML", &HtmlManager::createWidgetFromHTML, html);
}

} // namespace api
