#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/cvml/cvml_declarations.h"

// One entry of a markup tree: a tag, the raw value text as written after the
// separator, and the child entries. Untagged nodes are list items. A null node
// ("tag: ~") stays in the child list but is skipped by the lookups.
//
// Nodes always live under shared ownership; make them with create() or clone().
class CVMLNode : public std::enable_shared_from_this<CVMLNode>
{
protected:
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    explicit CVMLNode(ConstructionKey) {}
    virtual ~CVMLNode();

    CVMLNode(const CVMLNode&) = delete;
    CVMLNode& operator=(const CVMLNode&) = delete;

    static CVMLNodePtr create(std::string tag = {}, bool unique = false);
    // A node with a value is unique, as "tag: value" in the markup is.
    static CVMLNodePtr create(std::string tag, std::string value);
    // Without this, a literal value would pick the boolean overload.
    static CVMLNodePtr create(std::string tag, const char* value) { return create(std::move(tag), std::string(value)); }

    // Lookups. Null children are skipped, except by the index forms.
    bool hasChildren() const;
    CVMLNodeList children() const;
    // The whole child list, null children included.
    const CVMLNodeList& allChildren() const { return m_children; }
    int childCount() const { return int(m_children.size()); }
    CVMLNodePtr get(std::string_view tag) const;
    CVMLNodePtr getIndex(int index) const;
    // As get and getIndex, but throw CVMLException when nothing is found.
    CVMLNodePtr at(std::string_view tag) const;
    CVMLNodePtr atIndex(int index) const;

    const std::string& tag() const { return m_tag; }
    // The value as written: surrounding quotes and escapes are still in it.
    const std::string& rawValue() const { return m_value; }
    // Where the node was read ("file:line"); empty for nodes made in code.
    std::string source() const;
    bool isUnique() const { return m_unique; }
    bool isNull() const { return m_null; }

    void setTag(std::string tag) { m_tag = std::move(tag); }
    void setValue(std::string value) { m_value = std::move(value); }
    void setSource(std::string source);
    void setUnique(bool unique) { m_unique = unique; }
    void setNull(bool null) { m_null = null; }

    // Appends the child, or, when an entry of the same tag exists and either
    // of the two is unique, puts the child in that entry's place (merging the
    // two child lists when both have children) and drops every other entry of
    // that tag.
    void addChild(const CVMLNodePtr& child);
    // By identity; false when oldChild is not in the list.
    bool replaceChild(const CVMLNodePtr& oldChild, const CVMLNodePtr& newChild);
    bool removeChild(const CVMLNodePtr& child);
    void clear() { m_children.clear(); }
    // Makes this node a deep copy of the other.
    void copy(const CVMLNodePtr& other);
    CVMLNodePtr clone() const;
    // Adds clones of the other's children, then takes its tag and source.
    void merge(const CVMLNodePtr& other);

    // The value converted to T; throws CVMLException when it does not
    // convert. Provided for std::string, bool, int, double, float, uint16_t,
    // uint8_t, Point, PointF, Size, Rect and Color.
    template<typename T = std::string>
    T value() const;

    // The child's value, or the default when there is no such child.
    template<typename T>
    T valueAt(std::string_view tag, const T& defaultValue) const
    {
        if (const auto child = get(tag))
            return child->value<T>();
        return defaultValue;
    }
    std::string valueAt(std::string_view tag, const char* defaultValue) const
    {
        return valueAt<std::string>(tag, std::string(defaultValue));
    }

    // Sets a unique child of this tag to the value, replacing an existing one.
    template<typename T>
    void writeAt(std::string tag, const T& value)
    {
        const auto child = create(std::move(tag), true);
        child->setValue(valueText(value));
        addChild(child);
    }

    // Appends an untagged child (a list item) with the value.
    template<typename T>
    void writeIn(const T& value)
    {
        const auto child = create();
        child->setValue(valueText(value));
        addChild(child);
    }

    // The node's own entry and its subtree as markup, without a final line feed.
    virtual std::string emit() const;

private:
    friend class CVMLParser;

    // addChild on any list of children.
    static void addChildTo(CVMLNodeList& list, const CVMLNodePtr& child);

    template<typename T>
    static std::string valueText(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? "true" : "false";
        } else {
            static_assert(std::is_convertible_v<const T&, std::string_view>, "values are written as text or bool");
            return std::string(std::string_view(value));
        }
    }

    CVMLNodeList m_children;
    std::string m_tag;
    std::string m_value;
    // Nodes read from one file share its name; the line is added on demand.
    std::shared_ptr<const std::string> m_sourceName;
    int m_sourceLine = -1;
    bool m_unique = false;
    bool m_null = false;
};

template<>
std::string CVMLNode::value<std::string>() const;
template<>
bool CVMLNode::value<bool>() const;
template<>
int CVMLNode::value<int>() const;
template<>
double CVMLNode::value<double>() const;
template<>
float CVMLNode::value<float>() const;
template<>
uint16_t CVMLNode::value<uint16_t>() const;
template<>
uint8_t CVMLNode::value<uint8_t>() const;
template<>
TPoint<int> CVMLNode::value<TPoint<int>>() const;
template<>
TPoint<float> CVMLNode::value<TPoint<float>>() const;
template<>
TSize<int> CVMLNode::value<TSize<int>>() const;
template<>
TRect<int> CVMLNode::value<TRect<int>>() const;
template<>
Color CVMLNode::value<Color>() const;
