// The document indexes by id, class token and tag, and the cached positions
// among siblings.

#include <algorithm>

#include "core/stdext/string.h"
#include "html/dom/html_node.h"
#include "html/dom/html_walk.h"

namespace {

// Tag index keys are lower case on entry, on removal and in lookup alike, so a search for "DIV"
// finds a div.
std::string lowered(std::string_view text)
{
    std::string result(text);
    stdext::tolower(result);
    return result;
}

// The parser gives its top node the tag "root", which stays out of the tag index. An element
// written with that tag is left out too, so getByTag("root") gives an empty list.
bool isIndexedTag(const std::string& tag)
{
    return !tag.empty() && tag != "root";
}

// Expired entries are dropped along with those of the element, so a list sheds its dead nodes
// whenever one of its elements is taken out.
void eraseEntries(std::vector<HtmlNodeWeakPtr>& entries, const HtmlNode& element)
{
    std::erase_if(entries, [&element](const HtmlNodeWeakPtr& entry) {
        const HtmlNodePtr node = entry.lock();
        return !node || node.get() == &element;
    });
}

} // namespace

namespace htmlindex {

// Enters one element into the indexes of a document.
void enter(HtmlIdIndex& ids, HtmlListIndex& classes, HtmlListIndex& tags, const HtmlNodePtr& element)
{
    if (!element->isElement())
        return;
    if (isIndexedTag(element->getTag()))
        tags[lowered(element->getTag())].push_back(element);
    const std::string id = element->getAttr("id");
    // With a duplicate id the element entered last takes the entry, while the class and tag lists
    // keep them all. Nothing looks for an earlier entry, so an element entered twice is listed
    // twice.
    if (!id.empty())
        ids[id] = element;
    for (const std::string& token : element->getClasses())
        classes[token].push_back(element);
}

} // namespace htmlindex

void HtmlNode::registerSubtreeInIndexes(const HtmlNodePtr& node)
{
    if (!node)
        return;
    const HtmlNodePtr document = documentRoot();
    htmlwalk::walkSubtree(node, [&document](const HtmlNodePtr& each) {
        htmlindex::enter(document->m_idIndex, document->m_classIndex, document->m_tagIndex, each);
        return true;
    });
}

void HtmlNode::registerInIndexes(const HtmlNodePtr& node)
{
    if (!node)
        return;
    const HtmlNodePtr document = documentRoot();
    htmlindex::enter(document->m_idIndex, document->m_classIndex, document->m_tagIndex, node);
}

// Entries are looked up by the tag, id and classes the elements have at this moment, so this has
// to run before any of those change. The document is found from the node the method is called on,
// not from the argument.
void HtmlNode::unregisterSubtreeFromIndexes(const HtmlNodePtr& node)
{
    if (!node)
        return;
    const HtmlNodePtr document = documentRoot();
    htmlwalk::walkSubtree(node, [&document](const HtmlNodePtr& each) {
        const HtmlNode& element = *each;
        if (!element.isElement())
            return true;
        if (isIndexedTag(element.m_tag)) {
            const auto tag = document->m_tagIndex.find(lowered(element.m_tag));
            if (tag != document->m_tagIndex.end())
                eraseEntries(tag->second, element);
        }
        const std::string id = element.getAttr("id");
        const auto entry = id.empty() ? document->m_idIndex.end() : document->m_idIndex.find(id);
        // The entry may belong to another element by now: if A and then B were entered under "x",
        // taking A out must leave "x" with B.
        if (entry != document->m_idIndex.end() && entry->second.lock().get() == &element)
            document->m_idIndex.erase(entry);
        for (const std::string& token : element.m_classes) {
            const auto list = document->m_classIndex.find(token);
            if (list != document->m_classIndex.end())
                eraseEntries(list->second, element);
        }
        return true;
    });
}

// The argument has to be the top of its tree, since getByTag reads the indexes of documentRoot()
// and would miss those filled on a lower node.
void HtmlNode::rebuildIndexes(const HtmlNodePtr& root)
{
    root->m_idIndex.clear();
    root->m_classIndex.clear();
    root->m_tagIndex.clear();
    htmlwalk::walkSubtree(root, [&root](const HtmlNodePtr& each) {
        htmlindex::enter(root->m_idIndex, root->m_classIndex, root->m_tagIndex, each);
        return true;
    });
}

// Searches the whole document, whichever node it is called on. The result follows the order of
// entry, which can differ from the order in the tree.
std::vector<HtmlNodePtr> HtmlNode::getByTag(std::string_view tag) const
{
    const HtmlNodePtr document = documentRoot();
    const auto entries = document->m_tagIndex.find(lowered(tag));
    if (entries == document->m_tagIndex.end())
        return {};
    std::vector<HtmlNodePtr> result;
    result.reserve(entries->second.size());
    for (const HtmlNodeWeakPtr& entry : entries->second) {
        if (HtmlNodePtr node = entry.lock())
            result.push_back(std::move(node));
    }
    return result;
}

void HtmlNode::invalidateCachedPositions() const
{
    m_cachedElementIndex = -1;
    m_cachedTypeIndex = -1;
}

// Both cached positions share one generation stamp, so both are reset when it is out of date. If
// one alone were reset, the other would look current at the next call although it was counted
// before the children changed.
bool HtmlNode::cachesCurrent(const HtmlNode& parent) const
{
    if (m_cachedUnder == parent.m_childrenGeneration)
        return true;
    invalidateCachedPositions();
    m_cachedUnder = parent.m_childrenGeneration;
    return false;
}

int32_t HtmlNode::cachedPosition(int32_t& cache, bool sameTagOnly) const
{
    const HtmlNodePtr parent = m_parent.lock();
    if (!parent)
        return cache = 0;
    // cachesCurrent has to come first, because it may reset the very field that cache refers to.
    if (cachesCurrent(*parent) && cache >= 0)
        return cache;
    // Positions start at 1 and include the node itself. For the last p in p, text, div, p the
    // count is 3 among elements and 2 among its own type.
    int32_t count = 0;
    for (const HtmlNodePtr& sibling : parent->m_children) {
        if (sibling->isElement() && (!sameTagOnly || sibling->m_tag == m_tag))
            ++count;
        if (sibling.get() == this)
            break;
    }
    return cache = count;
}

int32_t HtmlNode::indexAmongElements() const
{
    return cachedPosition(m_cachedElementIndex, false);
}

int32_t HtmlNode::indexAmongType() const
{
    return cachedPosition(m_cachedTypeIndex, true);
}

// Answers without counting: -1 says that no position is stored for the parent's present list of
// children.
int32_t HtmlNode::storedPosition(int32_t cache) const
{
    const HtmlNodePtr parent = m_parent.lock();
    if (!parent)
        return cache == 0 ? 0 : -1; // a value counted under a parent that is gone
    return cachesCurrent(*parent) ? cache : -1;
}

int32_t HtmlNode::getCachedElementIndex() const
{
    return storedPosition(m_cachedElementIndex);
}

int32_t HtmlNode::getCachedTypeIndex() const
{
    return storedPosition(m_cachedTypeIndex);
}

void invalidateIndexCachesUp(const HtmlNode* node)
{
    while (node) {
        node->invalidateCachedPositions();
        node = node->getParent().get();
    }
}
