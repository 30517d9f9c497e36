// URIs: parseURI agrees with the grammar written as a regular expression, and
// the parts it gives, with the defaults it fills in taken away, put the text
// back together.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "core/base/uri.h"
#include "fuzz_check.h"

namespace {

// The regular expression recurses once per character: longer texts are only
// put back together.
constexpr size_t kMaxRegexLength = 256;

const std::regex& grammar()
{
    static const std::regex s_grammar(R"(^(?:([hHtTpPsSwW]{2,5})://)?([^/ :]+)(?::([0-9]+))?(/[\s\S]*)?$)");
    return s_grammar;
}

void checkAgainstGrammar(const std::string& text, const ParsedURI& uri)
{
    std::smatch match;
    if (!std::regex_match(text, match, grammar())) {
        fuzz::check(uri.host.empty() && uri.scheme.empty() && uri.port.empty() && uri.path.empty(),
                    "parseURI accepts a text the grammar refuses");
        return;
    }
    const std::string scheme = match[1].matched ? match[1].str() : "http";
    const bool secure = scheme == "https" || scheme == "wss";
    fuzz::check(uri.scheme == scheme, "the scheme differs from the grammar's");
    fuzz::check(uri.host == match[2].str(), "the host differs from the grammar's");
    fuzz::check(uri.port == (match[3].matched ? match[3].str()
                             : secure         ? "443"
                                              : "80"),
                "the port differs from the grammar's");
    fuzz::check(uri.path == (match[4].matched ? match[4].str() : "/"), "the path differs from the grammar's");
}

// Takes the parts off the front of the text; a part the text does not hold
// must be the default.
void checkReassembly(std::string_view text, const ParsedURI& uri)
{
    const std::string schemePrefix = uri.scheme + "://";
    if (text.starts_with(schemePrefix))
        text.remove_prefix(schemePrefix.size());
    else
        fuzz::check(uri.scheme == "http", "a scheme the text does not hold is not the default");
    fuzz::check(!uri.host.empty() && text.starts_with(uri.host), "the host is not where the text holds it");
    text.remove_prefix(uri.host.size());
    if (text.starts_with(':')) {
        fuzz::check(text.substr(1).starts_with(uri.port), "the port is not where the text holds it");
        text.remove_prefix(1 + uri.port.size());
    } else {
        const bool secure = uri.scheme == "https" || uri.scheme == "wss";
        fuzz::check(uri.port == (secure ? "443" : "80"), "a port the text does not hold is not the default");
    }
    fuzz::check(text.empty() ? uri.path == "/" : text == uri.path, "the path is not the rest of the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(fuzz::textOf(data, size));
    const ParsedURI uri = parseURI(text);
    if (size <= kMaxRegexLength)
        checkAgainstGrammar(text, uri);
    if (!uri.host.empty())
        checkReassembly(text, uri);
    return 0;
}
