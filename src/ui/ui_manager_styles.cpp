// The registry of widget styles: style files and their declarations, the
// automatic class styles, the aliases the files define, and the names of the
// device and system variant files.

#include <exception>
#include <string>

#include <absl/strings/string_view.h>

#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_parser.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"
#include "ui/ui_manager.h"

// The result tells only about the file itself: variants are tried after it succeeds, and their
// outcome is ignored. They are imported with withVariants false, which stops the recursion after
// one level.
bool UIManager::importStyle(const std::string& fileName, bool withVariants)
{
    const std::string path = ResourceManager::guessFilePath(fileName, "cvui");
    try {
        const CVMLDocumentPtr document = CVMLDocument::parse(path, m_globalAliases);
        for (const auto& node : document->children()) {
            const std::string& tag = node->tag();
            if (tag.empty() || tag.starts_with('&'))
                continue;
            // Other nodes, such as a main widget, are passed over in a style file. A declaration
            // that throws ends the import there: those before it stay registered, but the aliases
            // below are not reached.
            if (tag.find('<') != std::string::npos)
                importStyleFromCVML(node);
        }
        registerGlobalAliases(document);
    } catch (const std::exception& e) {
        g_logger.error("Failed to import UI styles from '{}': {}", path, e.what());
        return false;
    }

    if (withVariants) {
        // The system's declarations come last and so win over the device's.
        if (const std::string device = g_platform.getDeviceShortName(); !device.empty())
            importStyle(getDeviceStyleName(fileName, device), false);
        if (const std::string os = g_platform.getOsShortName(); !os.empty())
            importStyle(getDeviceStyleName(fileName, os), false);
    }
    return true;
}

// Does the same for a parsed document, but lets a bad declaration throw to the caller.
void UIManager::importStyleFromCVML(const CVMLDocumentPtr& document)
{
    for (const auto& node : document->children()) {
        if (node->tag().find('<') != std::string::npos)
            importStyleFromCVML(node);
    }
    registerGlobalAliases(document);
}

void UIManager::importStyleFromCVML(const CVMLNodePtr& declaration)
{
    // "#Row < UIWidget" splits into two pieces and gives the name "Row", the base "UIWidget" and
    // unique set; "A < B < C" gives three and throws.
    const auto pieces = stdext::split(declaration->tag(), "<");
    if (pieces.size() != 2)
        throw CVMLException(declaration, "not a valid style declaration");
    std::string name = pieces[0];
    std::string base = pieces[1];
    stdext::trim(name);
    stdext::trim(base);

    bool unique = false;
    if (name.starts_with('#')) {
        name.erase(0, 1);
        stdext::trim(name);
        unique = true;
    }
    // Blanks alone on either side name no style.
    if (name.empty() || base.empty())
        throw CVMLException(declaration, "not a valid style declaration");
    if (unique) {
        declaration->setTag(name);
        // Written into the declaration so that the merge below carries the mark into the
        // registered style, where later declarations of the name look for it.
        declaration->writeAt("__unique", true);
    }

    // A plain declaration never replaces a unique one and is dropped without an error; another
    // unique one does replace it.
    if (const auto it = m_styles.find(name); it != m_styles.end() && !unique) {
        const CVMLNodePtr uniqueKey = it->second->get("__unique");
        if (uniqueKey && uniqueKey->value<bool>())
            return;
    }

    // The base must be registered already, unless its name begins with "UI", for which getStyle
    // makes a style on the spot.
    const CVMLNodePtr baseStyle = getStyle(base);
    if (!baseStyle)
        throw stdext::exception("base style '{}', is not defined", base);

    // The base is copied at this moment, so declaring it again later does not change styles
    // derived from it.
    const CVMLNodePtr style = baseStyle->clone();
    style->merge(declaration);
    // getStyleName returns the tag, so it must be the bare name and not the whole declaration.
    style->setTag(name);

    std::string lowerName = name;
    stdext::tolower(lowerName);
    m_styles[name] = style;
    // Both spellings share one node: "Row" and "row" find it, "ROW" does not.
    m_styles[lowerName] = style;
}

// A lookup can also add to the registry: an unknown name that starts with "UI" gets a style whose
// "__class" is the name itself. The class is not called upon until buildWidget creates the widget.
// Other unknown names give null.
CVMLNodePtr UIManager::getStyle(std::string_view styleName)
{
    // This abseil's string view is its own type.
    if (const auto it = m_styles.find(absl::string_view(styleName.data(), styleName.size())); it != m_styles.end())
        return it->second;
    if (styleName.size() < 2 || !styleName.starts_with("UI"))
        return nullptr;

    const std::string name(styleName);
    const CVMLNodePtr style = CVMLNode::create(name);
    style->writeAt("__class", name);
    std::string lowerName = name;
    stdext::tolower(lowerName);
    m_styles[name] = style;
    m_styles[lowerName] = style;
    return style;
}

// Turns either registered spelling into the declared one, so "row" gives "Row"; an unknown name
// gives an empty string.
std::string UIManager::getStyleName(std::string_view styleName)
{
    const CVMLNodePtr style = getStyle(styleName);
    return style ? style->tag() : std::string();
}

std::string UIManager::getStyleClass(std::string_view styleName)
{
    const CVMLNodePtr style = getStyle(styleName);
    if (!style)
        return {};
    const CVMLNodePtr classKey = style->get("__class");
    return classKey ? classKey->value<std::string>() : std::string();
}

// Aliases go along with the styles, since m_globalAliases is passed to the parser for each file
// and old values would carry over.
void UIManager::clearStyles()
{
    m_styles.clear();
    m_globalAliases.clear();
}

// A later definition overwrites an earlier one of the same name, so the order in which files are
// imported decides.
void UIManager::registerGlobalAliases(const CVMLDocumentPtr& document)
{
    for (const auto& [name, value] : document->globalAliases())
        m_globalAliases[name] = value;
}

void UIManager::resolveStyleAliases(const CVMLNodePtr& node) const
{
    CVMLParser::resolveVariables(node, m_globalAliases);
}

// Puts the short name before the file name and drops the extension: "styles/buttons.cvui" with
// "mobile" gives "styles/mobile.buttons".
std::string UIManager::getDeviceStyleName(std::string_view path, std::string_view shortName)
{
    const size_t slash = path.rfind('/');
    const std::string_view directory = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const size_t dot = file.rfind('.'); dot != std::string_view::npos)
        file = file.substr(0, dot);
    return std::string(directory) + std::string(shortName) + "." + std::string(file);
}

// Puts the short name last instead: "ui/login.cvui" with "mobile" gives "ui/login.mobile". A dot
// counts as the start of an extension only after the last slash, so "data.v2/login" keeps its
// directory whole.
std::string UIManager::getDeviceUIName(std::string_view path, std::string_view shortName)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        path = path.substr(0, dot);
    return std::string(path) + "." + std::string(shortName);
}
