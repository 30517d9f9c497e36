// Web addresses of the HTTP service: what parseHttpUrl accepts is well formed
// and reads back the same from its own text; a redirect location resolves
// against a fixed base to an address that does the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/http_url.h"

namespace {

void checkWellFormed(const HttpUrl& url, std::string_view what)
{
    fuzz::check(url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss", what);
    fuzz::check(!url.host.empty() && url.port != 0, what);
    fuzz::check(url.host.find_first_of("/?#@ \\") == std::string::npos, what);
    fuzz::check(!url.target.empty() && url.target.front() == '/', what);
    fuzz::check(url.target.find('#') == std::string::npos, what);
    fuzz::check(parseHttpUrl(url.text()) == url, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    if (const auto url = parseHttpUrl(text))
        checkWellFormed(*url, "a parsed address that is malformed or reads back otherwise");
    static const HttpUrl s_base = *parseHttpUrl("https://example.org/dir/page?x");
    if (const auto next = resolveRedirect(s_base, text))
        checkWellFormed(*next, "a resolved redirect that is malformed or reads back otherwise");
    return 0;
}
