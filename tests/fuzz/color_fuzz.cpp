// Colours: a text either reads as a colour, which is then written and reads
// back as the same colour, or leaves the colour unchanged and the stream at
// the start of the text's first word. A whole-text cast succeeds exactly when
// the read took the whole text.

#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>

#include "core/base/color.h"
#include "core/stdext/cast.h"
#include "core/stdext/string.h"
#include "fuzz_check.h"

namespace {

// Two starting colours: a read that leaves both as they were read nothing.
const Color kFirst(1, 2, 3, 4);
const Color kSecond(5, 6, 7, 8);

struct Outcome
{
    Color color;
    std::ios::iostate state;
    size_t position;
};

Outcome read(const std::string& text, Color color)
{
    std::istringstream in(text);
    in >> color;
    const std::ios::iostate state = in.rdstate();
    in.clear();
    return {color, state, size_t(std::streamoff(in.tellg()))};
}

bool isLowerHex(char c)
{
    return stdext::is_digit(c) || (c >= 'a' && c <= 'f');
}

void checkWrittenForm(const Color& color)
{
    std::string written;
    stdext::cast(color, written);
    fuzz::check(written.size() == 9 && written[0] == '#', "a colour is written other than as #rrggbbaa");
    for (size_t i = 1; i < written.size(); ++i)
        fuzz::check(isLowerHex(written[i]), "a colour is written other than in lower-case hex");
    Color back = kFirst;
    fuzz::check(stdext::cast(written, back) && back == color, "a written colour reads back differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(fuzz::textOf(data, size));
    size_t wordStart = 0;
    while (wordStart < size && stdext::is_space(text[wordStart]))
        ++wordStart;

    const Outcome first = read(text, kFirst);
    const Outcome second = read(text, kSecond);
    Color cast = kFirst;
    const bool castWhole = stdext::cast(text, cast);

    if (first.color != second.color) {
        fuzz::check(first.color == kFirst && second.color == kSecond, "a failed read changed the colour");
        fuzz::check(first.state == second.state && first.position == second.position,
                    "a failed read depends on the starting colour");
        const std::ios::iostate expected = wordStart == size ? std::ios::failbit : std::ios::goodbit;
        fuzz::check((first.state & ~std::ios::eofbit) == expected, "a failed read sets the wrong flags");
        fuzz::check(wordStart == size || first.position == wordStart, "a failed read moved the stream");
        fuzz::check(!castWhole, "a whole-text cast succeeded where the read failed");
        return 0;
    }

    fuzz::check(first.state == second.state && first.position == second.position,
                "a read depends on the starting colour");
    fuzz::check(first.position > wordStart && first.position <= size, "a read stopped before its colour");
    const bool atEnd = first.position == size;
    fuzz::check(first.state == (atEnd ? std::ios::eofbit : std::ios::goodbit), "a read sets the wrong flags");
    fuzz::check(castWhole == atEnd, "a whole-text cast disagrees with the read");
    fuzz::check(!castWhole || cast == first.color, "a whole-text cast reads another colour");
    checkWrittenForm(first.color);
    return 0;
}
