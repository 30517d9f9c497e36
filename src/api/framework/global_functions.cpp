/*
 * Turns script text into geometry and colours, and runs regular-expression searches for scripts.
 * The text readers hand the whole text to stdext::cast and fall back to a fixed value when the
 * cast fails. regexMatch checks the subject against a budget before it builds the expression, then
 * walks the matches and copies each one into plain strings, so the result does not depend on the
 * subject staying alive.
 */
#include "api/framework/global_functions.h"

#include <algorithm>
#include <regex>

#include "core/app/logger.h"
#include "core/stdext/cast.h"
#include "core/stdext/exception.h"

namespace api {

namespace {

template<typename T>
T readWhole(std::string_view text, const T& fallback)
{
    T value;
    return stdext::cast(text, value) ? value : fallback;
}

void checkRegexBudget(const std::string& subject, const std::string& pattern)
{
    // Each "(" counts, escaped and non-capturing ones too, which can only lower the limit. With
    // two of them the limit is 8192 / 3 = 2730 bytes.
    const size_t groups = size_t(std::count(pattern.begin(), pattern.end(), '('));
    const size_t limit = kRegexMatchBudget / (groups + 1);
    if (subject.size() > limit)
        throw stdext::exception("regexMatch: a subject of {} bytes is too long for a pattern with {} groups (at most "
                                "{} bytes)",
                                subject.size(), groups, limit);
}

std::vector<std::string> matchTexts(const std::smatch& match)
{
    std::vector<std::string> texts;
    texts.reserve(match.size());
    for (const auto& group : match)
        texts.push_back(group.matched ? group.str() : std::string());
    return texts;
}

} // namespace

Rect textToRect(std::string_view text)
{
    return readWhole(text, Rect(0, 0, 0, 0));
}

Point textToPoint(std::string_view text)
{
    return readWhole(text, Point(0, 0));
}

Size textToSize(std::string_view text)
{
    return readWhole(text, Size(-1, -1));
}

Color textToColor(std::string_view text)
{
    Color color;
    return stdext::cast(std::string(text), color) ? color : Color::white;
}

std::vector<std::vector<std::string>> regexMatch(const std::string& subject, const std::string& pattern)
{
    std::vector<std::vector<std::string>> matches;
    if (subject.empty() || pattern.empty())
        return matches;
    // This stays outside the try block, so its stdext::exception reaches the caller instead of
    // ending as a logged, partial result.
    checkRegexBudget(subject, pattern);
    try {
        const std::regex expression(pattern, std::regex::ECMAScript);
        for (auto it = std::sregex_iterator(subject.begin(), subject.end(), expression);
             it != std::sregex_iterator() && matches.size() < kMaxRegexMatches; ++it)
            matches.push_back(matchTexts(*it));
    } catch (const std::regex_error& error) {
        g_logger.debug("regexMatch: pattern '{}' stopped: {}", pattern, error.what());
    }
    return matches;
}

} // namespace api
