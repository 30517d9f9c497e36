// The markups of widget text: colour groups and text-event tags. On short
// inputs the scanners must find what the regular expressions find; on every
// input the pieces they return must fit the text they came from, and escaped
// outside text must carry no markup at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text_markup_oracle.h"
#include "ui/ui_text_markup.h"

namespace {

void checkAgainstExpressions(std::string_view text)
{
    using namespace markuporacle;
    fuzz::check(scannedColorGroup(text) == expectedColorGroup(text), "colour group differs from the expression");
    fuzz::check(scannedEventTag(text) == expectedEventTag(text), "event tag differs from the expression");
    const textmarkup::TaggedPiece code = textmarkup::takeCodeTags(text);
    const textmarkup::TaggedPiece expected = expectedCodeTags(text);
    fuzz::check(code.text == expected.text && sameEvents(code.events, expected.events),
                "code tags differ from the expression");
    const textmarkup::TaggedPiece piece = textmarkup::takeEventTags(text, 0);
    const std::vector<std::string> words = expectedEventWords(text);
    fuzz::check(piece.events.size() == words.size(), "piece events differ in number from the expression");
    for (size_t i = 0; i < words.size(); ++i)
        fuzz::check(piece.events[i].word == words[i], "piece event word differs from the expression");
}

// Every event lies in the text, in order; a plain word is found where its
// range says.
void checkPieceRanges(std::string_view text, uint64_t offset)
{
    const textmarkup::TaggedPiece piece = textmarkup::takeEventTags(text, offset);
    fuzz::check(piece.text.size() <= text.size(), "taking tags out made the piece longer");
    uint64_t last = offset;
    for (const TextEvent& event : piece.events) {
        fuzz::check(event.start >= last && event.start <= event.end, "event ranges out of order");
        fuzz::check(event.end <= offset + piece.text.size(), "event range past the piece");
        last = event.end;
        if (event.word.find('[') == std::string::npos)
            fuzz::check(piece.text.substr(event.start - offset, event.end - event.start) == event.word,
                        "word not found where its range says");
    }
}

void checkEscape(std::string_view text)
{
    const std::string escaped = textmarkup::escapeColoredText(text);
    fuzz::check(escaped.size() == text.size(), "escaping changed the length");
    fuzz::check(!textmarkup::findColorGroup(escaped), "escaped text opens a colour group");
    fuzz::check(!textmarkup::findEventTag(escaped), "escaped text makes a text event");
    fuzz::check(escaped.find_first_of("{}") == std::string::npos, "escaped text keeps a brace");
    fuzz::check(textmarkup::takeEventTags(escaped, 0).text == escaped, "escaped text loses bytes to tags");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    if (size <= markuporacle::kMaxOracleLength)
        checkAgainstExpressions(text);
    checkPieceRanges(text, size % 7);
    checkEscape(text);
    return 0;
}
