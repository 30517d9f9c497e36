#pragma once

// Matching nodes against parsed selectors: the process-wide cache of parsed
// selector texts, the right-to-left walk through the combinators, and the
// scope of the query running on this thread (read by ":scope").

#include <cstdint>
#include <string>

#include "html/css/selector.h"

// The parsed selector of a text, parsed on first use. The text is the key
// byte for byte (" a" and "a" are two entries). Entries are never changed or
// evicted, so the reference stays valid for the life of the program. Logic
// thread only: the cache has no lock.
const Selector& getOrParseSelector(const std::string& text);

// Whether node matches the step at index and the steps after it can be
// satisfied through their combinators.
bool matchFrom(const HtmlNodePtr& node, const Selector& selector, uint64_t index);

// The node the query running on this thread was asked of, or null.
const HtmlNode* queryScope();

// Sets the query scope for its lifetime and restores the previous one.
class QueryScope
{
public:
    explicit QueryScope(const HtmlNode* node);
    ~QueryScope();
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    const HtmlNode* m_previous;
};
