/*
 * Names the markup classes ahead of their definitions, so that headers can pass shared pointers to
 * them without including each other.
 */
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CVMLNode;
class CVMLDocument;
class CVMLParser;
class CVMLEmitter;
class CVMLException;

using CVMLNodePtr = std::shared_ptr<CVMLNode>;
using CVMLDocumentPtr = std::shared_ptr<CVMLDocument>;
using CVMLNodeList = std::vector<CVMLNodePtr>;
// Markup variables: name (without '&' or '$') to its text.
using CVMLVariableMap = std::unordered_map<std::string, std::string>;
