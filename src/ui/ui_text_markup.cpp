#include "ui/ui_text_markup.h"

namespace textmarkup {

namespace {

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The group between an opening brace and the closing brace at the end of
// content: the part runs to the last comma that leaves at least one byte
// behind it; of the blanks after that comma all but the last byte are
// skipped, so the colour is never empty.
std::optional<ColorGroup> splitGroup(std::string_view content)
{
    for (size_t comma = content.rfind(','); comma != std::string_view::npos && comma > 0;
         comma = content.rfind(',', comma - 1)) {
        std::string_view rest = content.substr(comma + 1);
        if (rest.empty())
            continue;
        size_t blanks = rest.find_first_not_of(' ');
        if (blanks == std::string_view::npos)
            blanks = rest.size() - 1;
        return ColorGroup{0, 0, content.substr(0, comma), rest.substr(blanks)};
    }
    return std::nullopt;
}

std::optional<TextEvent> eventOf(const EventTag& tag, uint64_t start)
{
    TextEvent event;
    std::string_view word = tag.word;
    if (!word.empty() && word.front() == kNoUnderlineMarker) {
        word.remove_prefix(1);
        event.noUnderline = true;
    }
    event.word = std::string(word);
    event.start = start;
    event.end = start + word.size();
    return event;
}

} // namespace

std::optional<ColorGroup> findColorGroup(std::string_view text)
{
    size_t open = text.find('{');
    while (open != std::string_view::npos) {
        const size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        if (auto group = splitGroup(text.substr(open + 1, close - open - 1))) {
            group->begin = open;
            group->end = close + 1;
            return group;
        }
        // A later brace before close only sees a tail of this content, which
        // has no usable comma either.
        open = text.find('{', close + 1);
    }
    return std::nullopt;
}

std::optional<EventTag> findEventTag(std::string_view text)
{
    size_t open = text.find(kEventOpen);
    while (open != std::string_view::npos) {
        const size_t wordBegin = open + kEventOpen.size();
        const size_t close = text.find(kEventClose, wordBegin);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view word = text.substr(wordBegin, close - wordBegin);
        size_t lineBreak = 0;
        while (lineBreak < word.size() && !isLineBreak(word[lineBreak]))
            ++lineBreak;
        if (lineBreak == word.size())
            return EventTag{open, close + kEventClose.size(), word};
        // Every opening tag before the line break would have to cross it too.
        open = text.find(kEventOpen, wordBegin + lineBreak + 1);
    }
    return std::nullopt;
}

TaggedPiece takeEventTags(std::string_view piece, uint64_t offset)
{
    TaggedPiece result;
    if (piece.find(kEventOpen) == std::string_view::npos) {
        result.text = std::string(piece);
        return result;
    }
    // The events are the words the tag pattern finds; where they land is
    // followed through every byte the rewrite below takes out.
    std::vector<std::pair<size_t, size_t>> ranges;
    std::vector<TextEvent> events;
    size_t searched = 0;
    while (auto tag = findEventTag(piece.substr(searched))) {
        const size_t wordBegin = searched + tag->begin + kEventOpen.size();
        events.push_back(*eventOf(*tag, 0));
        const size_t markers = events.back().noUnderline ? 1 : 0;
        ranges.emplace_back(wordBegin + markers, wordBegin + tag->word.size());
        searched += tag->end;
    }

    std::string& text = result.text;
    text = std::string(piece);
    size_t firstLive = 0;
    const auto erase = [&](size_t at, size_t count) {
        text.erase(at, count);
        for (size_t i = firstLive; i < ranges.size(); ++i) {
            for (size_t* index : {&ranges[i].first, &ranges[i].second}) {
                if (*index >= at + count)
                    *index -= count;
                else if (*index > at)
                    *index = at;
            }
        }
    };
    size_t from = 0;
    for (;;) {
        const size_t open = text.find(kEventOpen, from);
        if (open == std::string::npos)
            break;
        const size_t close = text.find(kEventClose, open + kEventOpen.size());
        if (close == std::string::npos)
            break;
        while (firstLive < ranges.size() && ranges[firstLive].second <= open)
            ++firstLive;
        erase(close, kEventClose.size());
        const bool marked = close > open + kEventOpen.size() && text[open + kEventOpen.size()] == kNoUnderlineMarker;
        erase(open, kEventOpen.size() + (marked ? 1 : 0));
        from = open;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].start = offset + ranges[i].first;
        events[i].end = offset + ranges[i].second;
    }
    result.events = std::move(events);
    return result;
}

TaggedPiece takeCodeTags(std::string_view text)
{
    TaggedPiece result;
    result.text.reserve(text.size());
    while (auto tag = findEventTag(text)) {
        result.text.append(text.substr(0, tag->begin));
        result.events.push_back(*eventOf(*tag, result.text.size()));
        result.text.append(result.events.back().word);
        text.remove_prefix(tag->end);
    }
    result.text.append(text);
    return result;
}

std::string escapeColoredText(std::string_view text)
{
    std::string escaped(text);
    for (char& c : escaped) {
        if (c == '{')
            c = '(';
        else if (c == '}')
            c = ')';
    }
    // A tag loses its opening bracket; nothing else of the text changes.
    for (const std::string_view tag : {kEventOpen, kEventClose}) {
        for (size_t at = escaped.find(tag); at != std::string::npos; at = escaped.find(tag, at + 1))
            escaped[at] = '(';
    }
    return escaped;
}

std::vector<size_t> wrapIndexMap(std::string_view source, std::string_view wrapped)
{
    const size_t n = source.size(), m = wrapped.size();
    std::vector<size_t> map(n + 1);
    size_t i = 0, j = 0;
    while (i < n) {
        map[i] = j;
        if (j >= m) {
            ++i;
        } else if (source[i] == wrapped[j]) {
            ++i;
            ++j;
        } else if (wrapped[j] == '\n' || wrapped[j] == '-') {
            ++j;
        } else if (source[i] == ' ') {
            ++i;
        } else {
            ++i;
            ++j;
        }
    }
    map[n] = m;
    return map;
}

} // namespace textmarkup
