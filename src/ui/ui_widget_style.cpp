// Applying styles to a widget: the "!" script keys, the readers of the keys,
// the conditional "$state" styles and changing the style of a live widget.

#include <exception>
#include <string>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "script/lua_interface.h"
#include "ui/ui_keywords.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// Immediate conditional rebuilds nested deeper than this come from keys that
// keep changing the states their own conditions read.
constexpr uint8_t kMaxStyleUpdateDepth = 8;

// Runs the action when the scope ends, however it ends.
template<typename F>
class ScopeExit
{
public:
    explicit ScopeExit(F action) : m_action(std::move(action)) {}
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_action;
};

// Rewrites a "!" key into the plain key its script expression gives.
void evaluateScriptKey(const CVMLNodePtr& key)
{
    if (!g_lua.getLuaState())
        throw stdext::exception("no script engine to evaluate '{}'", key->tag());
    const std::string expression = "tostring(" + key->value<std::string>() + ")";
    const std::string chunkName = "@" + key->source() + ": [" + key->tag() + "]";
    g_lua.evaluateExpression(expression, chunkName);
    std::string result = g_lua.popString();
    key->setTag(key->tag().substr(1));
    key->setValue(std::move(result));
}

} // namespace

void UIWidget::reportStyleFailure(std::string_view what)
{
    m_styleApplyFailed = true;
    g_logger.traceError("failed to apply style to widget '{}': {}", m_id, what);
}

void UIWidget::applyStyle(const CVMLNodePtr& styleNode)
{
    if (isDestroyed() || !styleNode || !styleNode->hasChildren())
        return;

    // A nested application (a key that applies another style) leaves the
    // outer one's marks as it found them.
    const bool wasApplying = hasProp(PropApplyingStyle);
    const bool outerFailed = m_styleApplyFailed;
    setProp(PropApplyingStyle, true);
    m_styleApplyFailed = false;
    const ScopeExit restore([this, wasApplying, outerFailed] {
        setProp(PropApplyingStyle, wasApplying);
        m_styleApplyFailed = outerFailed;
    });

    for (const auto& key : styleNode->children()) {
        if (!key->tag().starts_with('!'))
            continue;
        try {
            evaluateScriptKey(key);
        } catch (const std::exception& e) {
            reportStyleFailure(e.what());
        } catch (...) {
            reportStyleFailure("unknown error");
        }
    }

    const std::string styleName = styleNode->tag();
    try {
        onStyleApply(styleName, styleNode);
    } catch (const std::exception& e) {
        reportStyleFailure(e.what());
    } catch (...) {
        reportStyleFailure("unknown error");
    }
    if (isDestroyed())
        return;
    raiseLuaEvent("onStyleApply", styleName, styleNode);

    if (hasProp(PropFirstOnStyle)) {
        const UIWidgetPtr parent = getParent();
        if (parent && isFocusable() && isExplicitlyVisible() && isExplicitlyEnabled()) {
            const Fw::AutoFocusPolicy policy = parent->getAutoFocusPolicy();
            if (policy == Fw::AutoFocusPolicyLast || (policy == Fw::AutoFocusPolicyFirst && !parent->getFocusedChild()))
                focus();
        }
    }
    // Until an application goes through whole, the next one is still a first.
    if (!m_styleApplyFailed)
        setProp(PropFirstOnStyle, false);
}

void UIWidget::readStyleKeys(const CVMLNodePtr& styleNode, const std::function<void(const CVMLNodePtr&)>& reader)
{
    std::string firstError;
    try {
        reader(styleNode);
        return;
    } catch (const std::exception& e) {
        firstError = e.what();
    } catch (...) {
        firstError = "unknown error";
    }
    if (isDestroyed())
        return;
    bool keyFailed = false;
    for (const auto& key : styleNode->children()) {
        const auto single = CVMLNode::create(styleNode->tag());
        single->addChild(key);
        try {
            reader(single);
        } catch (const std::exception& e) {
            keyFailed = true;
            reportStyleFailure(e.what());
        } catch (...) {
            keyFailed = true;
            reportStyleFailure("unknown error");
        }
        if (isDestroyed())
            return;
    }
    // The keys only fail together: report what the whole node gave.
    if (!keyFailed)
        reportStyleFailure(firstError);
}

void UIWidget::onStyleApply(const std::string_view /*styleName*/, const CVMLNodePtr& styleNode)
{
    if (isDestroyed())
        return;
    readStyleKeys(styleNode, [this](const CVMLNodePtr& node) {
        if (const auto id = node->get("id"))
            setId(id->value<std::string>());
    });
    readStyleKeys(styleNode, [this](const CVMLNodePtr& node) { parseBaseStyle(node); });
    readStyleKeys(styleNode, [this](const CVMLNodePtr& node) { parseImageStyle(node); });
    readStyleKeys(styleNode, [this](const CVMLNodePtr& node) { parseTextStyle(node); });
    readStyleKeys(styleNode, [this](const CVMLNodePtr& node) { parseCustomStyle(node); });
    if (!isDestroyed())
        repaint();
}

CVMLNodePtr UIWidget::captureStyleKey(std::string_view key) const
{
    if (key == "id")
        return CVMLNode::create("id", m_id);
    return captureBaseStyleKey(key);
}

bool UIWidget::conditionHolds(std::string_view conditionTag) const
{
    for (std::string word : stdext::split(conditionTag.substr(1), " \t")) {
        const bool negated = word.starts_with('!');
        if (negated)
            word.erase(0, 1);
        const Fw::WidgetState state = Fw::translateState(word);
        const bool set = state != Fw::StateInvalid && hasState(state);
        if (set == negated)
            return false;
    }
    return true;
}

void UIWidget::updateStyle()
{
    if (isDestroyed())
        return;
    if (hasProp(PropApplyingStyle) && !hasProp(PropUpdateStyleScheduled)) {
        // The scheduled mark stays up while the deferred rebuild runs, so the
        // state changes its keys make rebuild at once instead of queueing
        // another pass.
        const UIWidgetPtr self = static_self_cast<UIWidget>();
        g_dispatcher.deferEvent([self] {
            self->updateStyle();
            self->setProp(PropUpdateStyleScheduled, false);
        });
        setProp(PropUpdateStyleScheduled, true);
        return;
    }
    if (!m_style)
        return;
    if (m_styleUpdateDepth >= kMaxStyleUpdateDepth) {
        g_logger.traceError("style of widget '{}' keeps changing the states it depends on", m_id);
        return;
    }
    ++m_styleUpdateDepth;
    const ScopeExit leave([this] { --m_styleUpdateDepth; });

    const auto conditional = CVMLNode::create();
    for (const auto& child : m_style->children()) {
        if (child->tag().starts_with('$') && conditionHolds(child->tag()))
            conditional->merge(child);
    }

    if (!m_stateStyleBaseline)
        m_stateStyleBaseline = CVMLNode::create();
    const auto stateStyle = CVMLNode::create();
    // Keys the last conditional style changed go back to the style's value,
    // or else to what the widget had before that style changed them.
    if (m_stateStyle) {
        for (const auto& key : m_stateStyle->children()) {
            if (const auto base = m_style->get(key->tag()))
                stateStyle->addChild(base->clone());
            else if (const auto before = m_stateStyleBaseline->get(key->tag()))
                stateStyle->addChild(before->clone());
        }
    }
    // Keys a conditional style takes over: keep what they were. A key kept
    // already is still held by a conditional style; one that cannot be told
    // cannot be told now either.
    for (const auto& key : conditional->children()) {
        const std::string& tag = key->tag();
        if (m_style->get(tag) || m_stateStyleBaseline->get(tag))
            continue;
        if (const auto before = captureStyleKey(tag))
            m_stateStyleBaseline->addChild(before);
    }
    stateStyle->merge(conditional);

    applyStyle(stateStyle);
    m_stateStyle = stateStyle;
    for (const auto& before : m_stateStyleBaseline->children()) {
        if (!conditional->get(before->tag()))
            m_stateStyleBaseline->removeChild(before);
    }
}

void UIWidget::setStyle(const std::string_view styleName)
{
    const CVMLNodePtr registered = g_ui.getStyle(styleName);
    if (!registered) {
        g_logger.traceError("unable to retrieve style '{}': not a defined style", styleName);
        return;
    }
    const CVMLNodePtr style = registered->clone();
    applyStyle(style);
    m_style = style;
    updateStyle();
}

void UIWidget::setStyleFromNode(const CVMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    m_style = styleNode;
    updateStyle();
}

void UIWidget::mergeStyle(const CVMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    if (m_style && styleNode) {
        const std::string tag = m_style->tag();
        const std::string source = m_style->source();
        m_style->merge(styleNode);
        m_style->setTag(tag);
        m_style->setSource(source);
    }
    updateStyle();
}
