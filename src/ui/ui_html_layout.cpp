/*
 * Stores the installed layout as a plain pointer it never deletes.
 */
#include "ui/ui_html_layout.h"

namespace {
UIHtmlLayout* s_layout = nullptr;
}

UIHtmlLayout* htmlLayout()
{
    return s_layout;
}

void setHtmlLayout(UIHtmlLayout* layout)
{
    s_layout = layout;
}
