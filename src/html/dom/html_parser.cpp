/*
 * Turns HTML text into a node tree in one pass, without going back. The main loop looks at the
 * bytes at the current position and hands over to one reader, which consumes at least one byte and
 * hangs what it read under the innermost open element. Start tags push onto the stack of open
 * elements, while end tags and implied ends pop from it, down to the root but not past it. Nodes
 * are entered in the root's indexes as they are linked; script and style elements found deeper are
 * held back until the end and then linked at the front of the root.
 */
#include "html/dom/html_parser.h"

#include "core/stdext/string.h"
#include "html/dom/html_bytes.h"
#include "html/dom/html_entities.h"
#include "html/dom/html_parser_rules.h"

namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
// Bounds how many open elements a single start tag can end.
constexpr int kMaxImpliedEnds = 32;

// The cast to uint8_t matters where char is signed: bytes from 0x80 up would be negative there and
// be trimmed as if they were controls, cutting UTF-8 text.
std::string_view trimControls(std::string_view text)
{
    while (!text.empty() && uint8_t(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && uint8_t(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool isAllSpace(std::string_view text)
{
    for (const char c : text) {
        if (!htmlbytes::isSpace(c))
            return false;
    }
    return true;
}

} // namespace

// One parse: the position, the stack of open elements over the root and the
// script and style elements met below the top level.
class HtmlTreeBuilder
{
public:
    // The text is held as a view, so the string has to outlive the builder. m_open is initialised
    // from m_root, which must therefore stay declared before it.
    HtmlTreeBuilder(const std::string& html, std::vector<HtmlRepair>* repairs) :
        m_html(html), m_notes(repairs), m_root(HtmlNode::createElement("root")), m_open{m_root}
    {
    }

    HtmlNodePtr run();

private:
    HtmlNode& current() const { return *m_open.back(); }
    bool startsMarkup(size_t at) const;
    std::string readName(size_t& pos) const;

    void readCharacterData();
    void readInterpolations(std::string_view raw);
    void readComment();
    void readDeclaration();
    void readStartTag();
    void readRawText(HtmlNode& element);
    void readEndTag();
    void closeImpliedEnds(const std::string& name, size_t offset);
    void finish();

    void appendChildNode(const HtmlNodePtr& node);
    void appendTextPiece(std::string_view piece);

    std::string_view m_html;
    htmlparse::RepairNotes m_notes;
    size_t m_pos = 0;
    HtmlNodePtr m_root;
    // The root sits at index 0 and stays there, so a size of 1 means that no element is open. The
    // last entry receives new nodes.
    std::vector<HtmlNodePtr> m_open;
    std::vector<HtmlNodePtr> m_moved;
};

HtmlNodePtr HtmlTreeBuilder::run()
{
    m_moved.reserve(10);
    while (m_pos < m_html.size()) {
        // Past this test a byte after the "<" is certain, so the branches below may read it.
        // Comments are tested before declarations because "<!--" also begins with "<!".
        if (!startsMarkup(m_pos))
            readCharacterData();
        else if (m_html.substr(m_pos, kCommentOpen.size()) == kCommentOpen)
            readComment();
        else if (m_html[m_pos + 1] == '!')
            readDeclaration();
        else if (m_html[m_pos + 1] == '/')
            readEndTag();
        else
            readStartTag();
    }
    finish();
    return m_root;
}

// A "<" opens markup only before a letter, "/" or "!" with a byte after it;
// any other "<" is character data, so "1 < 2" keeps every word.
bool HtmlTreeBuilder::startsMarkup(size_t at) const
{
    if (m_html[at] != '<' || at + 1 >= m_html.size())
        return false;
    const char next = m_html[at + 1];
    return htmlbytes::isLetter(next) || next == '/' || (next == '!' && at + 2 < m_html.size());
}

// Leaves pos on the first byte that is not part of the name. The name can be empty, as for "</>".
std::string HtmlTreeBuilder::readName(size_t& pos) const
{
    const size_t start = pos;
    while (pos < m_html.size() && htmlbytes::isTagNameChar(m_html[pos]))
        ++pos;
    std::string name(m_html.substr(start, pos - start));
    stdext::tolower(name);
    return name;
}

void HtmlTreeBuilder::readCharacterData()
{
    // The byte at m_pos is already known to be text, even if it is a "<". Starting one further on
    // keeps the main loop moving.
    size_t end = m_html.find('<', m_pos + 1);
    while (end != std::string_view::npos && !startsMarkup(end))
        end = m_html.find('<', end + 1);
    if (end == std::string_view::npos)
        end = m_html.size();
    const std::string_view raw = m_html.substr(m_pos, end - m_pos);
    // One note is made for the whole run, at its first lone "<".
    if (const size_t lone = raw.find('<'); lone != std::string_view::npos)
        m_notes.note(m_pos + lone, "a \"<\" that starts no tag is kept as text");
    m_pos = end;
    // In title, textarea and option the text goes into the element itself, with no child node and
    // no search for interpolations.
    if (htmlparse::isTextOnlyElement(current().getTag()))
        current().appendText(html_entity_decode(raw));
    else
        readInterpolations(raw);
}

// Interpolations are cut out of the text as written; references are decoded
// in the pieces between them only, so braces written as references stay text.
void HtmlTreeBuilder::readInterpolations(std::string_view raw)
{
    // "Hi {{ name }}!" gives three nodes: open is 3 and close is 11, so "Hi " is text, the trimmed
    // "name" is an interpolation, and start moves to 13 for the text "!".
    size_t start = 0;
    while (start < raw.size()) {
        const size_t open = raw.find("{{", start);
        if (open == std::string_view::npos) {
            appendTextPiece(html_entity_decode(raw.substr(start)));
            return;
        }
        if (open > start)
            appendTextPiece(html_entity_decode(raw.substr(start, open - start)));
        const size_t close = raw.find("}}", open + 2);
        // Braces that are not closed within this run of text stay in it as written.
        if (close == std::string_view::npos) {
            appendTextPiece(html_entity_decode(raw.substr(open)));
            return;
        }
        const std::string_view expression = trimControls(raw.substr(open + 2, close - open - 2));
        // Empty braces leave no node, so "a{{ }}b" becomes the single text "ab".
        if (!expression.empty())
            appendChildNode(HtmlNode::createText(std::string(expression), true));
        start = close + 2;
    }
}

void HtmlTreeBuilder::readComment()
{
    // The search for the end starts after the whole opening mark, so the dashes of "<!-->" cannot
    // serve as both and the comment runs on.
    const size_t textStart = m_pos + kCommentOpen.size();
    size_t close = m_html.find(kCommentClose, textStart);
    if (close == std::string_view::npos) {
        m_notes.note(m_pos, "a comment without \"-->\" runs to the end");
        close = m_html.size();
    }
    appendChildNode(HtmlNode::createComment(std::string(m_html.substr(textStart, close - textStart))));
    // Without an end mark close is already the size of the text, hence the bound.
    m_pos = std::min(m_html.size(), close + kCommentClose.size());
}

void HtmlTreeBuilder::readDeclaration()
{
    const size_t textStart = m_pos + 2;
    size_t close = m_html.find('>', textStart);
    if (close == std::string_view::npos) {
        m_notes.note(m_pos, "a declaration without \">\" runs to the end");
        close = m_html.size();
    }
    appendChildNode(HtmlNode::createDeclaration(std::string(m_html.substr(textStart, close - textStart))));
    m_pos = std::min(m_html.size(), close + 1);
}

// Looks at the innermost element again after each pop. With an option open inside an optgroup, a
// new optgroup ends the option and then the old optgroup, and so becomes its sibling. A ul between
// two li stops the loop, which keeps nested lists nested.
void HtmlTreeBuilder::closeImpliedEnds(const std::string& name, size_t offset)
{
    for (int i = 0; i < kMaxImpliedEnds && m_open.size() > 1; ++i) {
        if (!htmlparse::impliesEndOf(current().getTag(), name))
            return;
        m_notes.note(offset, "<" + name + "> ends the open <" + current().getTag() + ">");
        m_open.pop_back();
    }
}

void HtmlTreeBuilder::readStartTag()
{
    const size_t offset = m_pos;
    m_pos += 1;
    const std::string name = readName(m_pos);
    // Has to come before the element is attached, since it decides which element is the parent.
    closeImpliedEnds(name, offset);
    const HtmlNodePtr element = HtmlNode::createElement(name);
    while (m_pos < m_html.size() && htmlbytes::isSpace(m_html[m_pos]))
        ++m_pos;
    // Attributes are read before the element is linked, because entering it in the indexes reads
    // its id and classes. The position is left at ">", at "/>" or at the end of the text.
    htmlparse::readAttributes(*element, m_html, m_pos, m_notes);
    const bool selfClosing = m_pos < m_html.size() && m_html[m_pos] == '/';
    if (selfClosing)
        ++m_pos;
    if (m_pos < m_html.size() && m_html[m_pos] == '>')
        ++m_pos;
    else
        m_notes.note(offset, "the start tag <" + name + "> without \">\" ends at the end");

    // These are linked but not opened, so what follows "<div/>" becomes its sibling.
    if (htmlparse::isVoidElement(name) || selfClosing) {
        appendChildNode(element);
    } else if (htmlparse::isRawTextElement(name)) {
        readRawText(*element);
        // With just the root open the element keeps its place; otherwise finish() links it.
        if (m_open.size() == 1)
            appendChildNode(element);
        else
            m_moved.push_back(element);
    } else if (m_open.size() > kHtmlMaxOpenElements) {
        // The root counts in m_open, so 256 elements can be open beneath it before this branch is
        // taken.
        m_notes.note(offset, "<" + name + "> lies too deep and is closed at once");
        appendChildNode(element);
    } else {
        appendChildNode(element);
        m_open.push_back(element);
    }
}

// The content runs as it is to "</", the name in any letter case, and white
// space, "/" or ">".
void HtmlTreeBuilder::readRawText(HtmlNode& element)
{
    const std::string& name = element.getTag();
    for (size_t at = m_html.find("</", m_pos); at != std::string_view::npos; at = m_html.find("</", at + 1)) {
        // The byte after the name must exist to be checked. A text ending in "</script" thus has
        // no end tag, and those bytes become part of the content.
        const size_t after = at + 2 + name.size();
        if (after >= m_html.size())
            break;
        std::string candidate(m_html.substr(at + 2, name.size()));
        stdext::tolower(candidate);
        const char next = m_html[after];
        // The check of the next byte keeps "</scripted>" from ending a script.
        if (candidate != name || !(htmlbytes::isSpace(next) || next == '/' || next == '>'))
            continue;
        element.setText(std::string(m_html.substr(m_pos, at - m_pos)));
        const size_t close = m_html.find('>', after);
        m_pos = close == std::string_view::npos ? m_html.size() : close + 1;
        return;
    }
    m_notes.note(m_pos, "<" + name + "> without its end tag runs to the end");
    element.setText(std::string(m_html.substr(m_pos)));
    m_pos = m_html.size();
}

void HtmlTreeBuilder::readEndTag()
{
    const size_t offset = m_pos;
    m_pos += 2;
    const std::string name = readName(m_pos);
    const size_t close = m_html.find('>', m_pos);
    if (close == std::string_view::npos)
        m_notes.note(offset, "the end tag </" + name + "> without \">\" ends at the end");
    m_pos = close == std::string_view::npos ? m_html.size() : close + 1;

    bool matched = false;
    // Runs from the innermost element down to index 1, leaving out the root.
    for (size_t i = m_open.size(); i-- > 1 && !matched;)
        matched = m_open[i]->getTag() == name;
    if (!matched)
        m_notes.note(offset, "</" + name + "> ends no open element and closes them all");
    // For "</b>" in "<div><b><i>" this pops i with a note, then b, and leaves div open. When no
    // open element has the name, the loop empties the stack down to the root, and later content
    // lands at the top level. Popping does not unlink anything.
    while (m_open.size() > 1) {
        const HtmlNodePtr closed = m_open.back();
        m_open.pop_back();
        if (closed->getTag() == name)
            return;
        if (matched)
            m_notes.note(offset, "</" + name + "> also closes <" + closed->getTag() + ">");
    }
}

void HtmlTreeBuilder::finish()
{
    for (size_t i = 1; i < m_open.size(); ++i)
        m_notes.note(m_html.size(), "<" + m_open[i]->getTag() + "> is still open at the end");
    // Each one is put at position 0, so going backwards keeps the order of reading: for A and B, B
    // goes in first and A then lands before it.
    for (auto it = m_moved.rbegin(); it != m_moved.rend(); ++it) {
        m_root->linkAt(*it, 0);
        m_root->registerInIndexes(*it);
    }
}

void HtmlTreeBuilder::appendChildNode(const HtmlNodePtr& node)
{
    HtmlNode& parent = current();
    // Neighbouring plain texts are joined into one node. They meet, for example, when a script
    // between them was held back: "a<script></script>b" inside a div gives one text "ab".
    if (node->isPlainText() && !parent.m_children.empty() && parent.m_children.back()->isPlainText()) {
        parent.m_children.back()->appendText(node->getText());
        return;
    }
    parent.linkAt(node, parent.m_children.size());
    m_root->registerInIndexes(node);
}

void HtmlTreeBuilder::appendTextPiece(std::string_view piece)
{
    if (piece.empty())
        return;
    // White space is kept where it continues a text and is dropped elsewhere, so the indentation
    // between "<ul>" and "<li>" makes no node.
    if (isAllSpace(piece)) {
        HtmlNode& parent = current();
        if (!parent.m_children.empty() && parent.m_children.back()->isPlainText())
            parent.m_children.back()->appendText(piece);
        return;
    }
    appendChildNode(HtmlNode::createText(std::string(piece)));
}

HtmlNodePtr parseHtml(const std::string& html)
{
    return HtmlTreeBuilder(html, nullptr).run();
}

// Repairs are added behind whatever the list already holds.
HtmlNodePtr parseHtml(const std::string& html, std::vector<HtmlRepair>& repairs)
{
    return HtmlTreeBuilder(html, &repairs).run();
}
