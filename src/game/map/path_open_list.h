#pragma once

// The open list of the map's best-first searches: an array binary heap with
// the smallest key at the front. Its tie rules fix which of several equally
// cheap routes a search returns, so they are part of its contract: an entry
// moves up only past a strictly greater parent, and a removal sends the hole
// down to a leaf along the smaller child (the right one on a tie) before the
// former last entry fills it.

#include <cstddef>
#include <utility>
#include <vector>

// KeyOf gives an entry's key; it is read at every comparison, so a key may
// change while its entry waits (the searches that lower a node's total in
// place rely on that).
template<typename Entry, typename KeyOf>
class PathOpenList
{
public:
    explicit PathOpenList(KeyOf keyOf = KeyOf{}) : m_keyOf(std::move(keyOf)) {}

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

    void push(Entry entry)
    {
        m_entries.push_back(std::move(entry));
        siftUp(m_entries.size() - 1);
    }

    // Takes the front entry out; the list must not be empty.
    Entry pop()
    {
        Entry front = std::move(m_entries.front());
        Entry last = std::move(m_entries.back());
        m_entries.pop_back();
        if (m_entries.empty())
            return front;
        const size_t hole = sinkHoleToLeaf();
        m_entries[hole] = std::move(last);
        siftUp(hole);
        return front;
    }

private:
    auto key(size_t index) const { return m_keyOf(m_entries[index]); }

    void siftUp(size_t index)
    {
        while (index > 0) {
            const size_t parent = (index - 1) / 2;
            if (!(key(parent) > key(index)))
                return;
            std::swap(m_entries[parent], m_entries[index]);
            index = parent;
        }
    }

    // Moves the hole at the root down to a leaf, each time pulling up the
    // smaller child; returns where the hole ended. Between two children the
    // choice is made without a branch: it is a coin toss that no predictor
    // learns, and the sift is the searches' hottest loop.
    size_t sinkHoleToLeaf()
    {
        const size_t count = m_entries.size();
        size_t hole = 0;
        size_t left = 1;
        while (left + 1 < count) {
            const size_t child = left + size_t(!(key(left) < key(left + 1)));
            m_entries[hole] = std::move(m_entries[child]);
            hole = child;
            left = 2 * hole + 1;
        }
        if (left < count) {
            m_entries[hole] = std::move(m_entries[left]);
            hole = left;
        }
        return hole;
    }

    KeyOf m_keyOf;
    std::vector<Entry> m_entries;
};
