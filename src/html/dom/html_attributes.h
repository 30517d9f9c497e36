#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The attributes of an element: names to values, kept in the order in which
// each name was first set, so that serialised text and every walk over the
// attributes come out the same in every build. Lookups scan the few entries
// an element usually has and switch to a hash index on elements with many.
class HtmlAttributes
{
public:
    using Entry = std::pair<std::string, std::string>;

    const std::string* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Replaces the value of a name already set, keeping its place.
    void set(std::string name, std::string value);
    bool erase(std::string_view name);

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    static constexpr size_t kIndexedFrom = 12;

    size_t position(std::string_view name) const;
    void rebuildIndex();

    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };

    std::vector<Entry> m_entries;
    // Names to their places in m_entries, kept once there are many.
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> m_index;
};
