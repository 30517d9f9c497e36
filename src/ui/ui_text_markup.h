#pragma once

// The two markups of a widget's text, read by hand-written scanners:
//
//   colour groups   "{" part "," blanks colour "}"  (the part ends at the last
//                   comma of the group that still leaves a colour behind it)
//   text events     "[text-event]" word "[/text-event]" (the word ends at the
//                   first closing tag and never crosses a line break; a word
//                   that starts with the byte 0x01 is drawn without underline)
//
// The scanners run in linear time and keep no recursion, so texts of any
// length are safe. Everything here works on bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A tagged word of a widget's text; [start, end) are byte indexes of the
// word in the text it was taken out of.
struct TextEvent
{
    std::string word;
    uint64_t start = 0;
    uint64_t end = 0;
    bool noUnderline = false;
};

namespace textmarkup {

inline constexpr std::string_view kEventOpen = "[text-event]";
inline constexpr std::string_view kEventClose = "[/text-event]";
inline constexpr char kNoUnderlineMarker = '\x01';

// The first colour group of a text: the whole group [begin, end), the part
// and the colour text (blanks after the comma skipped, the rest kept).
struct ColorGroup
{
    size_t begin = 0;
    size_t end = 0;
    std::string_view part;
    std::string_view color;
};
std::optional<ColorGroup> findColorGroup(std::string_view text);

// The first tagged word: the whole tag pair [begin, end) and the word
// between the tags, marker byte included.
struct EventTag
{
    size_t begin = 0;
    size_t end = 0;
    std::string_view word;
};
std::optional<EventTag> findEventTag(std::string_view text);

// A piece of coloured text without its event tags. Events are the tagged
// words with their ranges in the returned text moved by offset.
struct TaggedPiece
{
    std::string text;
    std::vector<TextEvent> events;
};
// Every opening tag that has a closing tag after it is taken out with that
// closing tag, even around a line break (that word is then no event); an
// opening tag without a closing tag keeps the rest of the piece as it is.
TaggedPiece takeEventTags(std::string_view piece, uint64_t offset);

// A plain text without the tag pairs of its events; tags around a line break
// stay in the text.
TaggedPiece takeCodeTags(std::string_view text);

// Outside text (a name, a chat line) made safe to place into coloured text:
// it then opens no colour group, closes none and makes no text event.
std::string escapeColoredText(std::string_view text);

// For each index of the source text (and its end), the index of the same
// byte in the wrapped text, which has line breaks and hyphens added and
// blanks dropped.
std::vector<size_t> wrapIndexMap(std::string_view source, std::string_view wrapped);

} // namespace textmarkup
