/*
 * Entries live in a vector, joined by a hash map from name to vector position once there are
 * twelve. Lookups and changes go through position, which trusts a non-empty index completely, so
 * every change to the vector must leave the index either empty or exact.
 */
#include "html/dom/html_attributes.h"

size_t HtmlAttributes::position(std::string_view name) const
{
    if (!m_index.empty()) {
        const auto it = m_index.find(name);
        return it == m_index.end() ? m_entries.size() : it->second;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == name)
            return i;
    }
    // The entry count stands for "not found", as no entry has that position.
    return m_entries.size();
}

const std::string* HtmlAttributes::find(std::string_view name) const
{
    const size_t at = position(name);
    return at < m_entries.size() ? &m_entries[at].second : nullptr;
}

void HtmlAttributes::set(std::string name, std::string value)
{
    const size_t at = position(name);
    if (at < m_entries.size()) {
        m_entries[at].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(name), std::move(value));
    // The twelfth entry builds the whole index and later ones add a single key. The key is read
    // from the stored entry because name has been moved from.
    if (!m_index.empty())
        m_index.emplace(m_entries.back().first, m_entries.size() - 1);
    else if (m_entries.size() >= kIndexedFrom)
        rebuildIndex();
}

bool HtmlAttributes::erase(std::string_view name)
{
    const size_t at = position(name);
    if (at >= m_entries.size())
        return false;
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(at));
    // Later entries have moved down by one, so their stored positions are stale. Going from twelve
    // entries to eleven drops the index.
    rebuildIndex();
    return true;
}

void HtmlAttributes::rebuildIndex()
{
    m_index.clear();
    if (m_entries.size() < kIndexedFrom)
        return;
    m_index.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].first, i);
}
