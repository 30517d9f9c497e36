#pragma once

#include <string>
#include <string_view>

#include "core/cvml/cvml_declarations.h"
#include "core/stdext/exception.h"

// A markup syntax error or a failed value conversion. The text names where the
// markup came from: "CVML error in 'file:line': message".
class CVMLException : public stdext::exception
{
public:
    // About a node: its source (file and line) when it has one.
    CVMLException(const CVMLNode& node, std::string_view message);
    // An empty pointer gives a text without source.
    CVMLException(const CVMLNodePtr& node, std::string_view message);
    // About a document being read: its source and, when line is 0 or more,
    // the line. A document without source gets no line part either.
    CVMLException(const CVMLDocumentPtr& document, std::string_view message, int line);
    ~CVMLException() override;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
