// The An+B test of the nth pseudo-classes: the examples of the W3C
// Selectors Level 3 recommendation, the forms the screens write, and an
// arithmetic model (some n of 0 or more with A·n + B at the position).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/css/selector.h"

namespace {

struct NthCase
{
    const char* expression;
    std::vector<int> matches; // the positions 1 to 12 that pass
};

std::vector<int> passing(const std::string& expression)
{
    std::vector<int> positions;
    for (int position = 1; position <= 12; ++position) {
        if (Selector::matchesNth(position, expression))
            positions.push_back(position);
    }
    return positions;
}

TEST(SelectorNth, RecommendationExamplesAndScreenForms)
{
    const NthCase cases[] = {
        {"2n+1", {1, 3, 5, 7, 9, 11}},
        {"odd", {1, 3, 5, 7, 9, 11}},
        {"ODD", {1, 3, 5, 7, 9, 11}},
        {"2n+0", {2, 4, 6, 8, 10, 12}},
        {"even", {2, 4, 6, 8, 10, 12}},
        {"10n-1", {9}},
        {"0n+5", {5}},
        {"n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {" -n+ 6", {1, 2, 3, 4, 5, 6}},
        {"-n+3", {1, 2, 3}},
        {"+5", {5}},
        {"-2n+6", {2, 4, 6}},
        {"n+3", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"+n-10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"0n+6", {6}},
        {"3", {3}},
        {"-2n+3", {1, 3}},
        {"3N + 1", {1, 4, 7, 10}},
        {"2\tn\n+\f1", {1, 3, 5, 7, 9, 11}},
        {"3x", {3}},
        {"", {}},
        {"abc", {}},
        {"2n+", {}},
        {"+", {}},
        {"-", {}},
        {"xn+1", {}},
        {"n+x", {}},
        {"2147483648", {}},
        {"4294967299n+1", {}},
    };
    for (const auto& [expression, matches] : cases)
        EXPECT_EQ(passing(expression), matches) << "'" << expression << "'";
}

TEST(SelectorNth, PositionsOfZeroAndBelowFollowTheSigns)
{
    EXPECT_TRUE(Selector::matchesNth(0, "n"));
    EXPECT_FALSE(Selector::matchesNth(-1, "n"));
    EXPECT_TRUE(Selector::matchesNth(0, "-n"));
    EXPECT_FALSE(Selector::matchesNth(1, "-n"));
    EXPECT_TRUE(Selector::matchesNth(-2147483647 - 1, "-2147483648"));
}

// Some n of 0 or more with a·n + b == position.
bool modelMatches(int position, int a, int b)
{
    for (int n = 0; n <= 100; ++n) {
        if (a * n + b == position)
            return true;
    }
    return false;
}

// The ways a screen may write A: "n" and "-n" for 1 and -1, "+2n" or "2n".
std::vector<std::string> writings(int a, int b)
{
    const std::string offset = b == 0 ? "" : (b > 0 ? "+" : "") + std::to_string(b);
    std::vector<std::string> texts{std::to_string(a) + "n" + offset};
    if (a == 1)
        texts.insert(texts.end(), {"n" + offset, "+n" + offset});
    if (a == -1)
        texts.push_back("-n" + offset);
    if (a > 0)
        texts.push_back("+" + std::to_string(a) + "n" + offset);
    if (b != 0)
        texts.push_back(std::to_string(a) + "n " + (b > 0 ? "+ " : "- ") + std::to_string(std::abs(b)));
    return texts;
}

TEST(SelectorNth, AgreesWithTheArithmeticModel)
{
    for (int a = -5; a <= 5; ++a) {
        for (int b = -5; b <= 5; ++b) {
            for (const std::string& text : writings(a, b)) {
                for (int position = 1; position <= 50; ++position)
                    ASSERT_EQ(Selector::matchesNth(position, text), modelMatches(position, a, b))
                        << "'" << text << "' at " << position;
            }
        }
    }
}

} // namespace
