/*
 * Keeps one pointer to the installed manager, unowned and null at first.
 */
#include "ui/ui_html_documents.h"

namespace {
UIHtmlDocuments* s_documents = nullptr;
}

UIHtmlDocuments* htmlDocuments()
{
    return s_documents;
}

void setHtmlDocuments(UIHtmlDocuments* documents)
{
    s_documents = documents;
}
