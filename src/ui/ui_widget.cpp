#include "ui/ui_widget.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_manager.h"

namespace {

// Every widget gets a default id with a number no other widget had.
std::atomic<uint64_t> s_widgetCounter{0};

// The deepest call level the creation-source walk looks at.
constexpr int kLastSourceLevel = 8;

// The script folders of the bundled libraries: a widget made by a library
// helper is recorded where the helper was called from. "[C]" is a native frame.
constexpr std::array<std::string_view, 3> kLibraryLocations = {"corelib/", "gamelib/", "[C]"};

bool isLibraryLocation(std::string_view location)
{
    if (location.size() <= 2)
        return false;
    for (const auto marker : kLibraryLocations) {
        if (location.find(marker) != std::string_view::npos)
            return true;
    }
    return false;
}

// The "source:line" of a call level, empty when there is no such level.
std::string scriptLocation(int level)
{
    if (!g_lua.getLuaState() || !LuaInterface::isOnLuaThread())
        return {};
    std::string location = g_lua.getSource(level);
    return location == ":0" ? std::string() : location;
}

// Where in the scripts the widget is being made, library frames skipped.
std::string creationSource()
{
    std::string source = scriptLocation(2);
    for (int level = 3; !source.empty() && isLibraryLocation(source); ++level) {
        if (level == kLastSourceLevel)
            break;
        std::string outer = scriptLocation(level);
        if (outer.size() < 4)
            break;
        source = std::move(outer);
    }
    return source;
}

} // namespace

UIWidget::UIWidget()
{
    m_source = creationSource();
    m_id = fmt::format("widget{}", s_widgetCounter.fetch_add(1) + 1);
    g_stats.addWidget(this);
    initText();
    initImage();
}

UIWidget::~UIWidget()
{
    g_stats.removeWidget(this);
}

void UIWidget::setId(const std::string_view id)
{
    if (id == m_id)
        return;
    setProp(PropCustomId, true);
    if (const auto parent = getParent()) {
        const auto self = static_self_cast<UIWidget>();
        parent->clearParentField(*this);
        parent->m_childrenById.erase(m_id);
        m_id = std::string(id);
        parent->m_childrenById[m_id] = self;
        parent->setParentField(self, true);
    } else {
        m_id = std::string(id);
    }
    raiseLuaEvent("onIdChange", m_id);
}

void UIWidget::setProp(uint64_t prop, bool value, bool notify)
{
    if (notify && hasProp(prop) != value)
        raiseLuaEvent("onPropertyChange", prop, value, !value);
    if (value)
        m_flags |= prop;
    else
        m_flags &= ~prop;
}

void UIWidget::addOnDestroyCallback(const std::string& key, std::function<void()> callback)
{
    m_onDestroyCallbacks.try_emplace(key, std::move(callback));
}

void UIWidget::removeOnDestroyCallback(const std::string& key)
{
    if (isDestroyed())
        return;
    m_onDestroyCallbacks.erase(key);
}

void UIWidget::destroy()
{
    if (isDestroyed())
        g_logger.warning("Attempt to destroy widget '{}' ({}) two times", m_id, m_source);

    // Keeps the widget alive through its removal from the parent.
    const auto self = static_self_cast<UIWidget>();
    setProp(PropDestroyed, true);
    if (const auto parent = getParent())
        parent->removeChild(self);
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    const auto self = static_self_cast<UIWidget>();
    m_flags &= ~(PropEnabled | PropVisible);
    m_flags |= PropDestroyed;
    m_focusedChild = nullptr;
    if (m_layout) {
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    // The scroll bar of overflow scroll is the widget's own, though it stands
    // beside it in the parent; a parent that is being destroyed takes it
    // down with its other children.
    const UIWidgetPtr parent = getParent();
    if (const UIWidgetPtr bar = std::exchange(m_verticalScrollBar, nullptr); bar && !bar->isDestroyed()) {
        if (!parent || !parent->isDestroyed() || bar->getParent() != parent)
            bar->destroy();
    }
    m_parent.reset();
    m_lockedChildren.clear();
    m_childrenById.clear();

    // Descendants go first, so each "onDestroy" sees its subtree gone.
    const UIWidgetList children = std::move(m_children);
    m_children.clear();
    for (const auto& child : children)
        child->internalDestroy();

    auto callbacks = std::move(m_onDestroyCallbacks);
    m_onDestroyCallbacks.clear();
    for (auto& [key, callback] : callbacks)
        callback();

    raiseLuaEvent("onDestroy");
    if (g_lua.getLuaState() && LuaInterface::isOnLuaThread())
        releaseLuaFieldsTable();
    g_ui.onWidgetDestroy(self);

    if (m_htmlNode) {
        m_htmlNode->destroy();
        m_htmlNode = nullptr;
    }
}

// The parent's Lua field named by a child's id: set only for ids given through
// setId, and never over a field a script already uses.
void UIWidget::setParentField(const UIWidgetPtr& child, bool replace)
{
    if (!child->hasProp(PropCustomId) || !g_lua.getLuaState() || !LuaInterface::isOnLuaThread())
        return;
    if (!replace && hasLuaField(child->getId()))
        return;
    g_lua.pushObject(child);
    luaSetField(child->getId());
}

void UIWidget::clearParentField(const UIWidget& child)
{
    if (!child.hasProp(PropCustomId) || !g_lua.getLuaState() || !LuaInterface::isOnLuaThread())
        return;
    if (hasLuaField(child.getId()))
        clearLuaField(child.getId());
}

Rect UIWidget::getPaddingRect() const
{
    return {Point(m_rect.left() + m_padding.left, m_rect.top() + m_padding.top),
            Point(m_rect.right() - m_padding.right, m_rect.bottom() - m_padding.bottom)};
}

Rect UIWidget::getMarginRect() const
{
    return {Point(m_rect.left() - m_margin.left, m_rect.top() - m_margin.top),
            Point(m_rect.right() + m_margin.right, m_rect.bottom() + m_margin.bottom)};
}

std::string UIWidget::getStyleName() const
{
    return m_style ? m_style->tag() : std::string();
}

UIWidgetPtr UIWidget::querySelector(const std::string& selectors) const
{
    return m_htmlNode ? m_htmlNode->querySelectorWidget(selectors) : nullptr;
}

std::vector<UIWidgetPtr> UIWidget::querySelectorAll(const std::string& selectors) const
{
    return m_htmlNode ? m_htmlNode->querySelectorAllWidgets(selectors) : std::vector<UIWidgetPtr>();
}
