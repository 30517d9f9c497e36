// The base reader of a style node. The Lua keys ("@name" binds a function,
// "&name" a value) are taken first, by their first character; then every
// other key in document order, by name from the key tables
// (ui_widget_style_keys*.cpp), or, for the anchors, by prefix. The first
// reader that knows a key takes it; unknown keys (conditional children, image
// and text keys, keys of derived widgets) are left alone.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_keywords.h"
#include "ui/ui_widget.h"

namespace {

// The keys matched by prefix rather than by name ("anchors.left", "anchors.fill" ...).
constexpr std::string_view kAnchorKeyPrefix = "anchors.";

bool isScriptKey(const std::string& tag)
{
    return tag.starts_with('@') || tag.starts_with('&');
}

} // namespace

// ---- the key tables -------------------------------------------------------------

void UIWidget::parseBaseStyle(const CVMLNodePtr& styleNode)
{
    const CVMLNodeList keys = styleNode->children();
    for (const auto& node : keys) {
        if (isScriptKey(node->tag()))
            applyScriptStyleKey(node);
    }
    for (const auto& node : keys) {
        if (!isScriptKey(node->tag()))
            applyBaseStyleKey(node);
    }
    scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
}

bool UIWidget::applyBaseStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (const StyleKeyReader read = findStyleKeyReader(tag)) {
        read(*this, node);
        return true;
    }
    // The anchors are the one family matched by prefix, tried after the
    // names; no name starts with the prefix, so neither step hides the other.
    if (tag.starts_with(kAnchorKeyPrefix)) {
        applyAnchorStyleKey(node);
        return true;
    }
    return false;
}

// In the order of precedence: where two rows named one key, the first would
// take it (and styleKeys would list the key twice).
std::vector<UIWidget::StyleKeyRow> UIWidget::styleKeyRows()
{
    std::vector<StyleKeyRow> rows;
    for (const auto table : {geometryStyleKeys(), looksStyleKeys(), borderStyleKeys(), iconStyleKeys(),
                             behaviourStyleKeys(), layoutStyleKeys(), cssStyleKeys()})
        rows.insert(rows.end(), table.begin(), table.end());
    return rows;
}

UIWidget::StyleKeyReader UIWidget::findStyleKeyReader(std::string_view key)
{
    static const auto s_readers = [] {
        absl::flat_hash_map<std::string_view, StyleKeyReader> readers;
        for (const StyleKeyRow& row : styleKeyRows())
            readers.try_emplace(row.key, row.read);
        return readers;
    }();
    const auto found = s_readers.find(key);
    return found == s_readers.end() ? nullptr : found->second;
}

std::vector<std::string_view> UIWidget::styleKeys()
{
    std::vector<std::string_view> keys;
    for (const StyleKeyRow& row : styleKeyRows())
        keys.push_back(row.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// ---- Lua keys -----------------------------------------------------------------

void UIWidget::applyScriptStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    const bool function = tag.front() == '@';
    // Functions are bound by the first style only, so that a later style
    // cannot replace the handlers a widget was built with.
    if (function && !hasProp(PropFirstOnStyle))
        return;
    if (!acceptsScriptKeys()) {
        g_logger.warning("Style key '{}' of widget '{}' binds Lua code and was refused: the markup is not trusted", tag,
                         m_id);
        return;
    }
    if (!g_lua.getLuaState() || !LuaInterface::isOnLuaThread()) {
        g_logger.warning("Style key '{}' of widget '{}' needs the script engine, which is not running here", tag, m_id);
        return;
    }

    const std::string name = tag.substr(1);
    const std::string chunkName = "@" + node->source() + ": [" + tag + "]";
    if (function) {
        g_lua.loadFunction(node->value(), chunkName);
    } else {
        std::string text = node->value();
        stdext::trim(text);
        if (text.starts_with('#'))
            g_lua.pushString(text);
        else
            g_lua.evaluateExpression(text, chunkName);
    }
    luaSetField(name);
    // An event handler set from here must not stay hidden behind an earlier
    // "no handler" answer of the event cache.
    setLuaHandlerCached(name, true);
}

// ---- anchors -----------------------------------------------------------------------

void UIWidget::applyAnchorStyleKey(const CVMLNodePtr& node)
{
    const auto parent = getParent();
    if (!parent) {
        if (hasProp(PropFirstOnStyle))
            throw CVMLException(node, "cannot create anchor, there is no parent widget!");
        return;
    }
    const UILayoutPtr parentLayout = parent->getLayout();
    if (!parentLayout || !parentLayout->isUIAnchorLayout())
        throw CVMLException(node, "cannot create anchor, the parent widget doesn't use anchor layout!");

    const std::string what = node->tag().substr(kAnchorKeyPrefix.size());
    const std::string value = node->value();
    if (what == "fill") {
        fill(value);
        return;
    }
    if (what == "centerIn") {
        centerIn(value);
        return;
    }
    const Fw::AnchorEdge anchoredEdge = Fw::translateAnchorEdge(what);
    if (value == "none") {
        addAnchor(anchoredEdge, "none", Fw::AnchorNone);
        return;
    }
    const std::vector<std::string> parts = stdext::split(value, ".");
    if (parts.size() != 2)
        throw CVMLException(node, "invalid anchor description");
    const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(parts[1]);
    if (anchoredEdge == Fw::AnchorNone)
        throw CVMLException(node, "invalid anchor edge");
    if (hookedEdge == Fw::AnchorNone)
        throw CVMLException(node, "invalid anchor target edge");
    addAnchor(anchoredEdge, parts[0], hookedEdge);
}
