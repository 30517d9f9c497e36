#pragma once

// The markups of widget text read with regular expressions: the reference
// that the hand-written scanners are checked against on short inputs (the
// expressions recurse per byte and would overflow the stack on long texts).

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui_text_markup.h"

namespace markuporacle {

// Short enough for the expressions to run without deep recursion.
constexpr size_t kMaxOracleLength = 256;

inline const std::regex& colorPattern()
{
    static const std::regex s_pattern(R"(\{([^\}]+),[ ]*([^\}]+)\})", std::regex::ECMAScript);
    return s_pattern;
}

inline const std::regex& eventPattern()
{
    static const std::regex s_pattern(R"(\[text-event\](.*?)\[/text-event\])", std::regex::ECMAScript);
    return s_pattern;
}

struct Found
{
    size_t begin = 0;
    size_t end = 0;
    std::string first;
    std::string second;
    bool operator==(const Found&) const = default;
};

inline std::optional<Found> search(std::string_view text, const std::regex& pattern)
{
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern))
        return std::nullopt;
    Found found;
    found.begin = size_t(match.position(0));
    found.end = found.begin + size_t(match.length(0));
    found.first = match[1].matched ? match[1].str() : std::string();
    if (match.size() > 2)
        found.second = match[2].matched ? match[2].str() : std::string();
    return found;
}

inline std::optional<Found> scannedColorGroup(std::string_view text)
{
    const auto group = textmarkup::findColorGroup(text);
    if (!group)
        return std::nullopt;
    return Found{group->begin, group->end, std::string(group->part), std::string(group->color)};
}

inline std::optional<Found> scannedEventTag(std::string_view text)
{
    const auto tag = textmarkup::findEventTag(text);
    if (!tag)
        return std::nullopt;
    return Found{tag->begin, tag->end, std::string(tag->word), {}};
}

// The blanks the expression lets the colour keep are those its "[ ]*" did
// not take; the scanner hands over the same text.
inline std::optional<Found> expectedColorGroup(std::string_view text)
{
    return search(text, colorPattern());
}

inline std::optional<Found> expectedEventTag(std::string_view text)
{
    return search(text, eventPattern());
}

// Code tags taken out match by match, as the expression finds them.
inline textmarkup::TaggedPiece expectedCodeTags(std::string_view text)
{
    textmarkup::TaggedPiece result;
    while (auto found = search(text, eventPattern())) {
        result.text.append(text.substr(0, found->begin));
        TextEvent event;
        std::string word = found->first;
        if (!word.empty() && word.front() == textmarkup::kNoUnderlineMarker) {
            word.erase(0, 1);
            event.noUnderline = true;
        }
        event.start = result.text.size();
        event.end = event.start + word.size();
        event.word = word;
        result.text += word;
        result.events.push_back(event);
        text.remove_prefix(found->end);
    }
    result.text.append(text);
    return result;
}

// The words the expression finds in a piece, marker bytes dropped.
inline std::vector<std::string> expectedEventWords(std::string_view text)
{
    std::vector<std::string> words;
    while (auto found = search(text, eventPattern())) {
        std::string word = found->first;
        if (!word.empty() && word.front() == textmarkup::kNoUnderlineMarker)
            word.erase(0, 1);
        words.push_back(word);
        text.remove_prefix(found->end);
    }
    return words;
}

inline bool sameEvents(const std::vector<TextEvent>& a, const std::vector<TextEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].word != b[i].word || a[i].start != b[i].start || a[i].end != b[i].end ||
            a[i].noUnderline != b[i].noUnderline)
            return false;
    }
    return true;
}

} // namespace markuporacle
