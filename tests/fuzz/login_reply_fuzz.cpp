// Fuzz target for what the web login reads of a service's reply and what its
// log shows of it. The input is a reply body:
// - a body the login accepts hands on session, worlds and characters as
//   compact JSON that reads back to itself; a refused one always names why;
// - the failure it reports always has a message, and a numeric code of the
//   service's keeps its sign;
// - the log's form of a JSON body is JSON in which every value under a
//   password, token, session or cookie key is masked; any other body is cut
//   to the bounded prefix.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "net/login_http.h"
#include "net/login_redaction.h"

namespace {

using loginredaction::Rules;
using nlohmann::json;

void checkCompact(const std::string& text)
{
    const json value = json::parse(text, nullptr, false);
    fuzz::check(!value.is_discarded() && value.dump() == text, "a handed-on text is not compact JSON");
}

bool isSecret(const std::string& key, Rules rules)
{
    const std::string lower = loginredaction::toLowerCopy(key);
    for (const char* part : {"password", "token", "session", "cookie"}) {
        if (lower.find(part) != std::string::npos)
            return rules == Rules::Response || std::string_view(part) != "cookie";
    }
    return false;
}

void checkMasked(const json& value, Rules rules)
{
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (isSecret(key, rules))
                fuzz::check(member == loginredaction::kMask, "a secret value shows in the log");
            else
                checkMasked(member, rules);
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            checkMasked(element, rules);
    }
}

void checkLogForm(const std::string& body, Rules rules)
{
    const std::string shown = loginredaction::sanitizeHttpBody(body, rules);
    if (body.empty()) {
        fuzz::check(shown.empty(), "an empty body shows something");
        return;
    }
    if (loginredaction::parseJson(body).is_discarded()) {
        fuzz::check(shown.rfind("[unparsed-body] ", 0) == 0, "an unparsed body lost its mark");
        fuzz::check(shown.size() <= 16 + loginredaction::kMaxUnparsedBody + 3, "an unparsed body was not cut");
        return;
    }
    const json masked = json::parse(shown, nullptr, false);
    fuzz::check(!masked.is_discarded(), "a JSON body shows as something else");
    checkMasked(masked, rules);
}

// A numeric "errorCode" reaches the scripts with its sign, however far
// beyond the int range it lies: a fraction below one reads as no code.
void checkCodeSign(const std::string& body, int code)
{
    const json value = loginredaction::parseJson(body);
    if (!value.is_object())
        return;
    const auto number = value.find("errorCode");
    const auto text = value.find("errorMessage");
    if (number == value.end() || !number->is_number() || (text != value.end() && !text->is_string()))
        return;
    const double n = number->get<double>();
    fuzz::check((code > 0) == (n >= 1.0) && (code < 0) == (n <= -1.0), "a service's code lost its sign");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const std::string body(reinterpret_cast<const char*>(data), size);

    LoginHttpReply reply;
    if (LoginHttp::parseJsonResponse(body, reply)) {
        checkCompact(reply.session);
        checkCompact(reply.worldList);
        checkCompact(reply.characterList);
    } else {
        fuzz::check(!reply.lastError.empty(), "a refused reply names no reason");
    }
    const auto [message, code] = LoginHttp::failureOf({true, 200, "OK", body}, reply);
    fuzz::check(!message.empty(), "a failed login has no message");
    checkCodeSign(body, code);

    checkLogForm(body, Rules::Response);
    checkLogForm(body, Rules::Request);
    return 0;
}
