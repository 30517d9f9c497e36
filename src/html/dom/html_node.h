#pragma once

// One node of an HTML document: an element, a piece of text, a comment or a
// declaration. Nodes are always owned through shared pointers: a node owns
// its children (and the widget built from it), while the parent and sibling
// links are weak. The top node of a tree is its document and carries the
// document's indexes by id, class token and tag; their entries are weak hints
// that every reader checks (they may be expired, moved or listed twice).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/dom/html_attributes.h"
#include "ui/widget_html_node.h"

class HtmlNode;
using HtmlNodePtr = std::shared_ptr<HtmlNode>;
using HtmlNodeWeakPtr = std::weak_ptr<HtmlNode>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

enum class HtmlNodeType : uint32_t {
    Element = 0,
    Text = 1,
    Comment = 2,     // the text between "<!--" and "-->"
    Declaration = 3, // the text between "<!" and ">", a doctype for instance
};

// One cascaded value of a style property; the cascade fills and reads it.
struct StyleValue
{
    std::string value;
    std::string inheritedFrom; // html id of the element it is inherited from
    bool important = false;
    bool universal = false; // set by a rule whose selector is exactly "*"
};

using HtmlStyleGroups = std::unordered_map<std::string, std::map<std::string, StyleValue>>;
using HtmlPropagatedStyles = std::unordered_map<std::string, std::map<std::string, std::string>>;
using HtmlInlineStyle = std::map<std::string, std::string>;
using HtmlIdIndex = std::unordered_map<std::string, HtmlNodeWeakPtr>;
using HtmlListIndex = std::unordered_map<std::string, std::vector<HtmlNodeWeakPtr>>;

class HtmlNode : public std::enable_shared_from_this<HtmlNode>, public WidgetHtmlNode
{
public:
    HtmlNode() = default;
    // Member-wise: the copy shares the source's children (whose parent is
    // still the source) and must go under a shared pointer before it is
    // changed.
    HtmlNode(const HtmlNode& other) = default;
    HtmlNode& operator=(const HtmlNode&) = delete;

    static HtmlNodePtr createElement(std::string tag);
    static HtmlNodePtr createText(std::string text, bool interpolation = false);
    static HtmlNodePtr createComment(std::string text);
    static HtmlNodePtr createDeclaration(std::string text);

    // Fields.
    HtmlNodeType getType() const { return m_type; }
    bool isElement() const { return m_type == HtmlNodeType::Element; }
    // A plain text node: text that is no "{{ }}" interpolation.
    bool isPlainText() const { return m_type == HtmlNodeType::Text && !m_interpolation; }
    const std::string& getTag() const { return m_tag; }
    const HtmlAttributes& getAttributes() const { return m_attributes; }
    const std::vector<std::string>& getClasses() const { return m_classes; }
    // Appends a class token; neither the "class" attribute nor an index changes.
    void addClass(std::string token) { m_classes.push_back(std::move(token)); }
    const std::vector<HtmlNodePtr>& getChildren() const { return m_children; }
    const std::string& getText() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    void appendText(std::string_view text) { m_text.append(text); }
    bool isInterpolation() const { return m_interpolation; }
    HtmlNodePtr getParent() const { return m_parent.lock(); }
    HtmlNodePtr getPrevSibling() const { return m_prevSibling.lock(); }
    HtmlNodePtr getNextSibling() const { return m_nextSibling.lock(); }

    bool isHovered() const { return m_hovered; }
    bool isFocused() const { return m_focused; }
    bool isActive() const { return m_active; }
    // The pointer states that ":hover", ":focus" and ":active" read.
    void setHovered(bool hovered) { m_hovered = hovered; }
    void setFocused(bool focused) { m_focused = focused; }
    void setActive(bool active) { m_active = active; }
    bool isProcessed() const { return m_processed; }
    void setProcessed(bool processed) { m_processed = processed; }
    const UIWidgetPtr& getWidget() const { return m_widget; }
    void setWidget(UIWidgetPtr widget) { m_widget = std::move(widget); }

    HtmlStyleGroups& getStyles() { return m_styles; }
    const HtmlStyleGroups& getStyles() const { return m_styles; }
    HtmlPropagatedStyles& getPropagatedStyles() { return m_propagatedStyles; }
    const HtmlPropagatedStyles& getPropagatedStyles() const { return m_propagatedStyles; }
    HtmlInlineStyle& getInlineStyle() { return m_inlineStyle; }
    const HtmlInlineStyle& getInlineStyle() const { return m_inlineStyle; }

    const HtmlIdIndex& getIdIndex() const { return m_idIndex; }
    const HtmlListIndex& getClassIndex() const { return m_classIndex; }
    const HtmlListIndex& getTagIndex() const { return m_tagIndex; }

    // Attributes; names are lower-cased (ASCII letters). setAttr and
    // removeAttr touch neither the class list nor any index.
    void setAttr(std::string_view name, std::string value);
    std::string getAttr(std::string_view name) const override;
    bool hasAttr(std::string_view name) const;
    bool removeAttr(std::string_view name);

    // The child list. attachChild moves or inserts child at index (counted
    // after the child left this list; at most the number of children),
    // enters its subtree in the document's indexes and lets the widgets of
    // the subtree's elements check their ids against the document. A null
    // child, or one that is this node or one of its ancestors, changes
    // nothing.
    void attachChild(const HtmlNodePtr& child, size_t index);
    void append(const HtmlNodePtr& child) { attachChild(child, m_children.size()); }
    void prepend(const HtmlNodePtr& child) { attachChild(child, 0); }
    void insert(const HtmlNodePtr& child, size_t index);
    void remove(const HtmlNodePtr& child);
    // Detaches this node (with its subtree) from its parent.
    void destroy() override;
    void clear() override;
    // Unlinks child from its own parent, whichever node this is called on;
    // no index changes.
    static void detachFromCurrentParent(const HtmlNodePtr& child);

    // A copy without parent and widget; deep copies the descendants too.
    // Every node of the copy indexes its own subtree.
    HtmlNodePtr clone(bool deep) const;

    // Document indexes: the members work on the indexes of this node's
    // document (documentRoot).
    void registerSubtreeInIndexes(const HtmlNodePtr& node);
    void registerInIndexes(const HtmlNodePtr& node);
    void unregisterSubtreeFromIndexes(const HtmlNodePtr& node);
    static void rebuildIndexes(const HtmlNodePtr& root);
    // The live entries under the lower-cased tag, in order, duplicates kept.
    std::vector<HtmlNodePtr> getByTag(std::string_view tag) const;

    // Queries.
    HtmlNodePtr documentRoot() const;
    bool isEmpty() const;
    // 0-based among all children; the largest size value without a parent.
    size_t indexInParent() const;
    bool isOnlyChild() const;
    bool isLastChild() const;
    // 1-based among the parent's element children (of the same tag); 0
    // without a parent. Cached until the parent's children change.
    int32_t indexAmongElements() const;
    int32_t indexAmongType() const;
    // The cached positions, -1 when not computed or out of date.
    int32_t getCachedElementIndex() const;
    int32_t getCachedTypeIndex() const;
    void invalidateCachedPositions() const;
    std::string textContent() const override;
    std::string getStyle(std::string_view name) const override;

    // Selector queries below this node (never the node itself), run on
    // shared_from_this(): a node no shared pointer owns fails with
    // std::bad_weak_ptr.
    HtmlNodePtr querySelector(const std::string& selectors);
    std::vector<HtmlNodePtr> querySelectorAll(const std::string& selectors);

    // Replace an element's children, or this node within its parent, by deep
    // copies of the nodes parsed from html. The content of script, style,
    // title, textarea and option is stored as own text, unparsed.
    void setInnerHTML(const std::string& html);
    void setOuterHTML(const std::string& html);

    // Serialisation; parsing the result gives the same tree.
    std::string toString(bool withChildren) const override;
    std::string innerHTML() const;
    std::string outerHTML() const { return toString(true); }

    // The widget tree's side: the same operations on widget nodes.
    void append(const WidgetHtmlNodePtr& child) override;
    void insert(const WidgetHtmlNodePtr& child, size_t position) override;
    void prepend(const WidgetHtmlNodePtr& child) override;
    void remove(const WidgetHtmlNodePtr& child) override;
    // A value the widget was given (its width, say), kept as a plain
    // declaration: not important, not inherited.
    void setStyle(std::string_view group, std::string_view name, std::string value) override;
    UIWidgetPtr querySelectorWidget(const std::string& selectors) override;
    std::vector<UIWidgetPtr> querySelectorAllWidgets(const std::string& selectors) override;
    bool documentGivesIdTo(const std::string& id, const WidgetHtmlNode& node) const override;
    bool sharesDocumentWith(const WidgetHtmlNode& other) const override;
    bool startsWithInterpolation() const override;

private:
    friend class HtmlTreeBuilder;

    HtmlNode(HtmlNodeType type, std::string tag, std::string text);

    size_t findChild(const HtmlNode* child) const;
    static void checkWidgetIds(const HtmlNodePtr& subtree);
    // Takes the child at position out of the list and joins its neighbours.
    void unlinkAt(size_t position);
    // Puts child into the list at position, linking it with its neighbours.
    void linkAt(const HtmlNodePtr& child, size_t position);
    void childrenChanged() { ++m_childrenGeneration; }
    bool cachesCurrent(const HtmlNode& parent) const;
    // The position among the element siblings (of the same tag only) through
    // the given cache.
    int32_t cachedPosition(int32_t& cache, bool sameTagOnly) const;
    int32_t storedPosition(int32_t cache) const;
    static void clearLinks(HtmlNode& node);

    bool m_hovered = false;
    bool m_focused = false;
    bool m_active = false;
    HtmlNodeType m_type = HtmlNodeType::Element;
    std::string m_tag;
    HtmlAttributes m_attributes;
    std::vector<std::string> m_classes;
    std::vector<HtmlNodePtr> m_children;
    std::string m_text;
    HtmlNodeWeakPtr m_parent;
    HtmlNodeWeakPtr m_prevSibling;
    HtmlNodeWeakPtr m_nextSibling;
    HtmlIdIndex m_idIndex;
    HtmlListIndex m_classIndex;
    HtmlListIndex m_tagIndex;
    HtmlStyleGroups m_styles;
    HtmlPropagatedStyles m_propagatedStyles;
    HtmlInlineStyle m_inlineStyle;
    UIWidgetPtr m_widget;
    // Positions among the element siblings, valid while the parent's
    // children generation is still the one they were computed under.
    mutable int32_t m_cachedElementIndex = -1;
    mutable int32_t m_cachedTypeIndex = -1;
    mutable uint64_t m_cachedUnder = 0;
    uint64_t m_childrenGeneration = 0;
    bool m_interpolation = false;
    bool m_processed = false;
};

// True when node is ancestor itself or lies below it; false for a null node.
bool isDescendantOf(const HtmlNodePtr& node, const HtmlNode* ancestor);
// Resets the cached positions of node and of every ancestor.
void invalidateIndexCachesUp(const HtmlNode* node);
