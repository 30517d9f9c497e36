// The flex layout of one line against a reference: seeded random rows and
// columns of pixel-sized items, laid out by one flush, whose main sizes and
// main offsets must match, within a pixel, what the standard resolution of
// flexible lengths (the loop that freezes items at their limits, shrinking
// scaled by the base size) and main-axis alignment give.
//
// The reference is the general loop; our layout is a simpler one (growing
// only ever stops an item at its maximum, shrinking only at its minimum, and
// auto margins take the free space before any item grows). The generator
// keeps to the cases where both must agree and leaves out:
// - a growing line with an item whose base is below its minimum, and a
//   shrinking line with an item whose base is above its maximum: the general
//   loop flexes such an item from its base and measures the free space with
//   the base, where ours starts from the clamped size;
// - a growing line with auto margins and an item that can grow: the general
//   loop grows the items first and gives the margins what is left;
// - space-around and space-evenly with gaps, or with a line that overflows:
//   ours puts the gap at the ends too and starts an overflowing line at its
//   start instead of centring it;
// - free space within a pixel of zero, where ours leaves tenths of a pixel
//   unflexed on purpose.
// Flex factors are 0 or at least 1, so the rule for factor sums below 1 never
// applies, and every item has a minimum of 0 or more, so no automatic minimum
// and no negative size arises.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "html/layout/flow_tree.h"

namespace {

using testsupport::FlowTree;

constexpr int kSeeds = 200;
constexpr int kDrawsPerSeed = 200;
constexpr double kTolerance = 1.0;
constexpr int kCrossSize = 40, kItemCross = 20;
constexpr double kNoMaximum = std::numeric_limits<double>::infinity();

// How an item states its main size.
enum class MainForm { Basis, BasisOverWidth, Width };

struct ItemCase
{
    MainForm form = MainForm::Basis;
    int base = 0;
    int otherWidth = 0; // the px main size that a basis overrides
    int minMain = 0;
    int maxMain = 0; // 0: none
    double grow = 0, shrink = 0;
    int marginStart = 0, marginEnd = 0;
    bool autoStart = false, autoEnd = false;
    int order = 0;
};

struct LineCase
{
    int direction = 0; // index into kDirections
    int justify = 0;   // index into kJustify
    int inner = 0;
    int gap = 0;
    std::vector<ItemCase> items;
};

struct Direction
{
    const char* word;
    bool column, reversed;
};
constexpr Direction kDirections[] = {
    {"row", false, false}, {"row-reverse", false, true}, {"column", true, false}, {"column-reverse", true, true}};
enum Justify { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
constexpr const char* kJustify[] = {"flex-start",    "flex-end",     "center",
                                    "space-between", "space-around", "space-evenly"};

// ---- the reference --------------------------------------------------------

struct Placed
{
    double size = 0, offset = 0; // the reference measures the offset from the main-start edge
};

struct Reference
{
    std::vector<Placed> placed; // in child order
    double initialFree = 0, leftover = 0;
    bool frozeAtMin = false, frozeAtMax = false;
};

double maximumOf(const ItemCase& item)
{
    return item.maxMain > 0 ? item.maxMain : kNoMaximum;
}

double clampToLimits(const ItemCase& item, double size)
{
    return std::max(std::max(0.0, double(item.minMain)), std::min(maximumOf(item), size));
}

double outerMargins(const LineCase& line)
{
    double total = line.items.empty() ? 0 : double(line.gap) * double(line.items.size() - 1);
    for (const ItemCase& item : line.items)
        total += item.marginStart + item.marginEnd; // auto margins count 0 while flexing
    return total;
}

struct FlexState
{
    std::vector<double> target;
    std::vector<bool> frozen;
};

// One round of the loop: distributes the remaining free space over the
// items not frozen, then freezes the ones the total violation says to.
// False once every item is frozen.
bool flexRound(const LineCase& line, bool growing, double initialFree, FlexState& s, Reference& out)
{
    const std::vector<ItemCase>& items = line.items;
    double used = outerMargins(line), factors = 0, scaled = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        used += s.frozen[i] ? s.target[i] : items[i].base;
        if (!s.frozen[i]) {
            factors += growing ? items[i].grow : items[i].shrink;
            scaled += items[i].shrink * items[i].base;
        }
    }
    if (std::find(s.frozen.begin(), s.frozen.end(), false) == s.frozen.end())
        return false;
    double remaining = line.inner - used;
    if (factors < 1 && std::fabs(initialFree * factors) < std::fabs(remaining))
        remaining = initialFree * factors;
    double violation = 0;
    std::vector<double> unclamped(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (s.frozen[i])
            continue;
        double t = items[i].base;
        if (growing && factors > 0)
            t += remaining * items[i].grow / factors;
        else if (!growing && scaled > 0)
            t -= std::fabs(remaining) * items[i].shrink * items[i].base / scaled;
        unclamped[i] = t;
        s.target[i] = clampToLimits(items[i], t);
        violation += s.target[i] - t;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (s.frozen[i])
            continue;
        const double v = s.target[i] - unclamped[i];
        if (violation == 0 || (violation > 0 && v > 0) || (violation < 0 && v < 0)) {
            s.frozen[i] = true;
            out.frozeAtMin |= v > 0;
            out.frozeAtMax |= v < 0;
        }
    }
    return true;
}

std::vector<double> resolveFlexibleLengths(const LineCase& line, Reference& out)
{
    const std::vector<ItemCase>& items = line.items;
    double hypothetical = outerMargins(line);
    for (const ItemCase& item : items)
        hypothetical += clampToLimits(item, item.base);
    const bool growing = hypothetical < line.inner;
    FlexState s{std::vector<double>(items.size()), std::vector<bool>(items.size())};
    double initialUsed = outerMargins(line);
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemCase& item = items[i];
        const double hypo = clampToLimits(item, item.base);
        s.frozen[i] =
            (growing ? item.grow : item.shrink) == 0 || (growing && item.base > hypo) || (!growing && item.base < hypo);
        s.target[i] = hypo;
        initialUsed += s.frozen[i] ? hypo : item.base;
    }
    out.initialFree = line.inner - initialUsed;
    while (flexRound(line, growing, out.initialFree, s, out)) {
    }
    return s.target;
}

// Main-axis alignment of the sized items, in their order along the line.
void alignLine(const LineCase& line, const std::vector<size_t>& sorted, const std::vector<double>& sizes,
               Reference& out)
{
    const std::vector<ItemCase>& items = line.items;
    double leftover = line.inner - outerMargins(line);
    int autoMargins = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        leftover -= sizes[i];
        autoMargins += int(items[i].autoStart) + int(items[i].autoEnd);
    }
    out.leftover = leftover;
    const double autoShare = autoMargins > 0 && leftover > 0 ? leftover / autoMargins : 0;
    if (autoShare > 0)
        leftover = 0;
    const double n = double(items.size());
    double offset = 0, between = 0;
    const bool spreads = leftover > 0 && items.size() > 1;
    switch (line.justify) {
        case End:
            offset = leftover;
            break;
        case Center:
            offset = leftover / 2;
            break;
        case SpaceBetween:
            between = spreads ? leftover / (n - 1) : 0;
            break;
        case SpaceAround:
            between = spreads ? leftover / n : 0;
            offset = spreads ? between / 2 : leftover / 2;
            break;
        case SpaceEvenly:
            between = spreads ? leftover / (n + 1) : 0;
            offset = spreads ? between : leftover / 2;
            break;
        default:
            break;
    }
    double cursor = offset;
    for (size_t k = 0; k < sorted.size(); ++k) {
        const size_t i = sorted[k];
        const ItemCase& item = items[i];
        cursor += item.marginStart + (item.autoStart ? autoShare : 0);
        out.placed[i] = {sizes[i], cursor};
        cursor += sizes[i] + item.marginEnd + (item.autoEnd ? autoShare : 0) + between + line.gap;
    }
}

Reference referenceLayout(const LineCase& line)
{
    Reference out;
    out.placed.resize(line.items.size());
    std::vector<size_t> sorted(line.items.size());
    std::iota(sorted.begin(), sorted.end(), size_t(0));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return line.items[a].order < line.items[b].order; });
    // The loop works in line order; sizes do not depend on it.
    LineCase ordered = line;
    for (size_t k = 0; k < sorted.size(); ++k)
        ordered.items[k] = line.items[sorted[k]];
    const std::vector<double> orderedSizes = resolveFlexibleLengths(ordered, out);
    std::vector<double> sizes(line.items.size());
    for (size_t k = 0; k < sorted.size(); ++k)
        sizes[sorted[k]] = orderedSizes[k];
    alignLine(line, sorted, sizes, out);
    return out;
}

// ---- the generator ----------------------------------------------------------

class CaseGenerator
{
public:
    explicit CaseGenerator(uint32_t seed) : m_rng(seed) {}

    LineCase draw()
    {
        LineCase line;
        line.direction = pick(0, 3);
        line.justify = pick(0, 5);
        line.gap = line.justify < SpaceAround && pick(0, 2) == 0 ? pick(1, 8) : 0;
        const int count = pick(1, 6);
        double natural = 0;
        for (int i = 0; i < count; ++i) {
            line.items.push_back(drawItem());
            const ItemCase& item = line.items.back();
            natural += item.base + item.marginStart + item.marginEnd + (i > 0 ? line.gap : 0);
        }
        // Auto margins only take space from items that cannot grow.
        const bool autoMargins = std::any_of(line.items.begin(), line.items.end(),
                                             [](const ItemCase& item) { return item.autoStart || item.autoEnd; });
        if (autoMargins && pick(0, 1)) {
            for (ItemCase& item : line.items)
                item.grow = 0;
        }
        // From well below to well above what the items take.
        line.inner = std::max(1, int(natural * pick(30, 180) / 100.0));
        return line;
    }

private:
    int pick(int lo, int hi) { return lo + int(m_rng() % uint32_t(hi - lo + 1)); }

    double factor()
    {
        static constexpr double kFactors[] = {0, 0, 1, 1, 1.5, 2, 3};
        return kFactors[pick(0, int(std::size(kFactors)) - 1)];
    }

    void drawLimits(ItemCase& item)
    {
        switch (pick(0, 4)) {
            case 0: // none that binds
                item.minMain = 0;
                item.maxMain = pick(0, 1) ? 0 : 2000;
                break;
            case 1: // the base outside its limits
                if (item.base > 2 && pick(0, 1)) {
                    item.maxMain = pick(1, item.base - 1);
                    item.minMain = pick(0, item.maxMain);
                } else {
                    item.minMain = item.base + pick(1, 40);
                    item.maxMain = item.minMain + pick(0, 60);
                }
                break;
            default: // tight around the base
                item.minMain = pick(0, item.base);
                item.maxMain = item.base + pick(0, 80);
                break;
        }
        if (item.maxMain > 0)
            item.maxMain = std::max(item.maxMain, 1);
    }

    ItemCase drawItem()
    {
        ItemCase item;
        item.form = MainForm(pick(0, 2));
        item.base = pick(0, 150);
        item.otherWidth = pick(0, 150);
        drawLimits(item);
        item.grow = factor();
        item.shrink = factor();
        item.marginStart = pick(0, 3) ? 0 : pick(1, 12);
        item.marginEnd = pick(0, 3) ? 0 : pick(1, 12);
        item.autoStart = pick(0, 9) == 0;
        item.autoEnd = pick(0, 9) == 0;
        if (item.autoStart)
            item.marginStart = 0;
        if (item.autoEnd)
            item.marginEnd = 0;
        item.order = pick(0, 4) ? 0 : pick(-1, 1);
        return item;
    }

    std::mt19937 m_rng;
};

// The cases where our resolution and the general one must agree (see the
// head of this file).
bool bothMustAgree(const LineCase& line, const Reference& ref)
{
    double free = line.inner - outerMargins(line);
    bool autoMargins = false, grows = false;
    for (const ItemCase& item : line.items) {
        free -= clampToLimits(item, item.base);
        autoMargins |= item.autoStart || item.autoEnd;
        grows |= item.grow > 0;
    }
    if (std::fabs(free) < 1)
        return false;
    for (const ItemCase& item : line.items) {
        if ((free > 0 && item.base < item.minMain) || (free < 0 && item.base > maximumOf(item)))
            return false;
    }
    if (free > 0 && autoMargins && grows)
        return false;
    const bool spreadsWithEnds = line.justify == SpaceAround || line.justify == SpaceEvenly;
    return !(spreadsWithEnds && ref.leftover < -0.05);
}

// ---- the layout ---------------------------------------------------------------

std::string number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string px(int value)
{
    return std::to_string(value) + "px";
}

void styleItem(const FlowTree& tree, const std::string& id, const ItemCase& item, const Direction& d)
{
    const char* mainKey = d.column ? "height" : "width";
    const char* crossKey = d.column ? "width" : "height";
    const char* startSide =
        d.column ? (d.reversed ? "margin-bottom" : "margin-top") : (d.reversed ? "margin-right" : "margin-left");
    const char* endSide =
        d.column ? (d.reversed ? "margin-top" : "margin-bottom") : (d.reversed ? "margin-left" : "margin-right");
    const std::string keys[][2] = {
        {"display", "block"},
        {crossKey, px(kItemCross)},
        {d.column ? "min-height" : "min-width", std::to_string(item.minMain)},
        // The rect holds a maximum of 0 to 0: "none" is -1.
        {d.column ? "max-height" : "max-width", std::to_string(item.maxMain > 0 ? item.maxMain : -1)},
        {"flex-grow", number(item.grow)},
        {"flex-shrink", number(item.shrink)},
        {"order", std::to_string(item.order)},
        {startSide, item.autoStart ? "auto" : std::to_string(item.marginStart)},
        {endSide, item.autoEnd ? "auto" : std::to_string(item.marginEnd)},
        {"flex-basis", item.form == MainForm::Width ? "auto" : px(item.base)},
        {mainKey, item.form == MainForm::Width            ? px(item.base)
                  : item.form == MainForm::BasisOverWidth ? px(item.otherWidth)
                                                          : "auto"},
    };
    for (const auto& [key, value] : keys)
        tree.style(id, {{key.c_str(), value.c_str()}});
}

// Each item's main size and its offset from the container's left or top
// edge, in child order.
std::vector<Placed> layOut(const LineCase& line)
{
    std::string markup = "<div id=\"box\">";
    for (size_t i = 0; i < line.items.size(); ++i)
        markup += "<div id=\"i" + std::to_string(i) + "\"></div>";
    FlowTree tree(markup + "</div>");
    const Direction& d = kDirections[line.direction];
    const std::string inner = px(line.inner), cross = px(kCrossSize), gap = px(line.gap);
    tree.style("box", {{"display", "flex"},
                       {"flex-direction", d.word},
                       {"flex-wrap", "nowrap"},
                       {"justify-content", kJustify[line.justify]},
                       {"gap", gap.c_str()},
                       {d.column ? "height" : "width", inner.c_str()},
                       {d.column ? "width" : "height", cross.c_str()}});
    // The container takes its size first: a widget whose rect changes moves
    // its unanchored children back inside itself afterwards, which would
    // pull an overflowing line in.
    g_dispatcher.poll();
    for (size_t i = 0; i < line.items.size(); ++i)
        styleItem(tree, "i" + std::to_string(i), line.items[i], d);
    g_dispatcher.poll();
    g_dispatcher.poll();

    const Rect box = tree["box"].getRect();
    std::vector<Placed> placed;
    for (size_t i = 0; i < line.items.size(); ++i) {
        const Rect r = tree["i" + std::to_string(i)].getRect();
        const int size = d.column ? r.height() : r.width();
        const int start = d.column ? r.top() - box.top() : r.left() - box.left();
        placed.push_back({double(size), double(start)});
    }
    return placed;
}

std::string describe(uint32_t seed, const LineCase& line)
{
    std::ostringstream out;
    out << "seed " << seed << ": " << kDirections[line.direction].word << ", justify " << kJustify[line.justify]
        << ", inner " << line.inner << ", gap " << line.gap << "\n";
    static constexpr const char* kForms[] = {"basis", "basis over px", "px size"};
    for (size_t i = 0; i < line.items.size(); ++i) {
        const ItemCase& it = line.items[i];
        out << "  i" << i << ": " << kForms[int(it.form)] << " " << it.base << ", min " << it.minMain << ", max "
            << it.maxMain << ", grow " << it.grow << ", shrink " << it.shrink << ", margins "
            << (it.autoStart ? "auto" : std::to_string(it.marginStart)) << "/"
            << (it.autoEnd ? "auto" : std::to_string(it.marginEnd)) << ", order " << it.order << "\n";
    }
    return out.str();
}

// Compared on the physical axis, where the layout rounded once.
std::string compare(const LineCase& line, const std::vector<Placed>& actual, const Reference& ref)
{
    std::ostringstream out;
    for (size_t i = 0; i < actual.size(); ++i) {
        Placed want = ref.placed[i];
        if (kDirections[line.direction].reversed)
            want.offset = line.inner - want.offset - want.size;
        if (std::fabs(actual[i].size - want.size) > kTolerance ||
            std::fabs(actual[i].offset - want.offset) > kTolerance)
            out << "  i" << i << ": size " << actual[i].size << " at " << actual[i].offset << ", reference "
                << want.size << " at " << want.offset << "\n";
    }
    return out.str();
}

struct Coverage
{
    // autoMargins: lines whose auto margins take free space.
    int growing = 0, shrinking = 0, frozeAtMin = 0, frozeAtMax = 0, autoMargins = 0, overflowing = 0;
};

void count(Coverage& c, const LineCase& line, const Reference& ref)
{
    c.growing += ref.initialFree > 0;
    c.shrinking += ref.initialFree < 0;
    c.frozeAtMin += ref.frozeAtMin;
    c.frozeAtMax += ref.frozeAtMax;
    c.overflowing += ref.leftover < -1;
    c.autoMargins += ref.initialFree > 0 && std::any_of(line.items.begin(), line.items.end(), [](const ItemCase& item) {
                         return item.autoStart || item.autoEnd;
                     });
}

// The reference itself, on lines whose sizes are known by hand.
TEST(FlexReferenceTest, TheReferenceGivesTheKnownSizes)
{
    const auto item = [](int base, double grow, double shrink, int minMain = 0, int maxMain = 0) {
        ItemCase it;
        it.base = base, it.grow = grow, it.shrink = shrink, it.minMain = minMain, it.maxMain = maxMain;
        return it;
    };
    const struct
    {
        const char* name;
        int inner;
        std::vector<ItemCase> items;
        std::vector<double> sizes;
    } cases[] = {
        {"grow by the factors", 300, {item(100, 1, 1), item(100, 2, 1)}, {400.0 / 3, 500.0 / 3}},
        {"a maximum hands its rest on", 300, {item(100, 1, 1), item(100, 2, 1, 0, 150)}, {150, 150}},
        {"shrink scaled by the base", 100, {item(100, 1, 1), item(300, 1, 1)}, {25, 75}},
        {"a minimum hands its rest on", 100, {item(100, 1, 1, 60), item(300, 1, 1)}, {60, 40}},
        {"factors below 1 leave space", 300, {item(100, 0.5, 1), item(100, 0, 1)}, {150, 100}},
    };
    for (const auto& c : cases) {
        LineCase line;
        line.inner = c.inner;
        line.items = c.items;
        const Reference ref = referenceLayout(line);
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_NEAR(ref.placed[i].size, c.sizes[i], 1e-9) << c.name << ", item " << i;
    }
}

TEST(FlexReferenceTest, OneLineMatchesTheReferenceResolutionAndAlignment)
{
    Coverage coverage;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        CaseGenerator generator(seed);
        LineCase line;
        Reference ref;
        int draws = 0;
        do {
            line = generator.draw();
            ref = referenceLayout(line);
        } while (!bothMustAgree(line, ref) && ++draws < kDrawsPerSeed);
        ASSERT_LT(draws, kDrawsPerSeed) << "seed " << seed << " found no case";
        count(coverage, line, ref);
        const std::string mismatches = compare(line, layOut(line), ref);
        EXPECT_TRUE(mismatches.empty()) << describe(seed, line) << mismatches;
    }
    // The generator must keep reaching the interesting parts of the loop.
    for (const int reached : {coverage.growing, coverage.shrinking, coverage.frozeAtMin, coverage.frozeAtMax,
                              coverage.autoMargins, coverage.overflowing})
        EXPECT_GE(reached, kSeeds / 20);
}

} // namespace
