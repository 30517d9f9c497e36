/*
 * Collects timings by type and name and turns them, together with object counters and a widget
 * census, into text reports. An AutoStat times its own lifetime and hands the result to add, which
 * sums it under its name and also keeps slow ones in a bounded list. get reports the sums and
 * getSlow the list; one mutex guards both stores. The widget set is kept outside that mutex and is
 * read by getWidgetsInfo, which passes it to the census.
 */
#include "core/app/stats.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/app/seams/widget_census.h"
#include "core/stdext/time.h"

namespace {

// Names longer than this are cut in the pretty reports so the columns line up.
constexpr size_t kPrettyNameWidth = 45;
// The pretty reports right-align their first number to end in this column.
constexpr size_t kPrettyFirstColumnEnd = 50;
// A branch of the widget tree is reported when it holds at least this many widgets.
constexpr int kReportedBranchSize = 50;
// A source is listed among all widgets when it created more than this many.
constexpr int kReportedSourceSize = 20;

// The reports write limit + 1 rows: the scripts have always passed a limit one
// short of what they wanted.
size_t reportRows(int limit)
{
    // Widened before adding one, so the largest int does not overflow. A limit of 9 gives 10 rows,
    // and -1 or less gives none.
    return size_t(std::max<int64_t>(int64_t(limit) + 1, 0));
}

// The result is a view into name, so the string must outlive it.
std::string_view prettyName(const std::string& name)
{
    return std::string_view(name).substr(0, kPrettyNameWidth);
}

void printNode(std::string& out, const WidgetCensus::TreeNode& node, int depth, int maxDepth)
{
    // A small node ends its whole branch without losing a reportable one, because a child always
    // has fewer widgets below it than its parent. The root is depth 0, so a maxDepth of 2 prints
    // the root and its children.
    if (depth >= maxDepth || node.count < kReportedBranchSize)
        return;
    fmt::format_to(std::back_inserter(out), "{}{}|{}\n", std::string(size_t(depth), '-'), node.id, node.count);
    for (const auto& child : node.children)
        printNode(out, child, depth + 1, maxDepth);
}

struct SourceCensus
{
    int widgets = 0;
    int64_t useCount = 0;
};

// Rows ordered by widgets, most first, and equal counts by source, last first.
void printSources(std::string& out, const std::map<std::string, SourceCensus>& sources, int minWidgets, int limit)
{
    std::vector<std::pair<const std::string*, SourceCensus>> rows;
    for (const auto& [source, census] : sources) {
        if (census.widgets >= minWidgets)
            rows.emplace_back(&source, census);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.widgets, *a.first) > std::tie(b.second.widgets, *b.first);
    });
    // Exactly limit rows here, not the extra one of reportRows; a negative limit shows none.
    const size_t shown = std::min(rows.size(), size_t(std::max(limit, 0)));
    for (size_t i = 0; i < shown; ++i)
        fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", *rows[i].first, rows[i].second.widgets,
                       rows[i].second.useCount);
}

} // namespace

void Stats::add(int type, Stat stat)
{
    if (!isValidType(type) || isPaused())
        return;

    std::lock_guard lock(m_mutex);
    auto& data = m_types[type];
    // The first stat under a name supplies the section's description; later ones add only to the
    // count and total.
    auto [it, inserted] = data.sections.try_emplace(stat.name);
    if (inserted)
        it->second.description = stat.description;
    ++it->second.count;
    it->second.total += stat.duration;

    if (stat.duration > kSlowThreshold) {
        // The oldest record makes room, so the list stays in order of arrival with the newest at
        // the back.
        if (data.slow.size() >= kMaxSlowRecords)
            data.slow.pop_front();
        // The move comes last because the steps above still read the stat.
        data.slow.push_back(std::move(stat));
    }
}

std::string Stats::get(int type, int limit, bool pretty)
{
    if (!isValidType(type))
        return {};

    std::lock_guard lock(m_mutex);
    const auto& data = m_types[type];
    const uint64_t elapsed = uint64_t(stdext::micros() - data.resetTime);

    // Pointers into the map avoid copying names and stay valid because the lock is held until the
    // text is built.
    std::vector<std::pair<const std::string*, const StatsData*>> entries;
    entries.reserve(data.sections.size());
    uint64_t sum = 0;
    for (const auto& [name, section] : data.sections) {
        entries.emplace_back(&name, &section);
        sum += section.total;
    }
    // Both sum and elapsed are divisors below. The result is then empty text, without even a
    // header.
    if (entries.empty() || sum == 0 || elapsed == 0)
        return {};

    // Equal totals by name, so that the same data always gives the same text.
    const size_t shown = std::min(entries.size(), reportRows(limit));
    // Only the rows to be shown are put in order; the rest stay unsorted behind them.
    std::partial_sort(entries.begin(), entries.begin() + ptrdiff_t(shown), entries.end(),
                      [](const auto& a, const auto& b) {
                          if (a.second->total != b.second->total)
                              return a.second->total > b.second->total;
                          return *a.first < *b.first;
                      });

    std::string out;
    auto it = std::back_inserter(out);
    if (pretty) {
        // The 8 letters of "Function" plus a field of 42 end at kPrettyFirstColumnEnd, in line
        // with the rows below.
        fmt::format_to(it, "Function{:>42}{:>10}{:>10}{:>10}\n", "Calls", "Time (ms)", "Time (%)", "Cpu (%)");
        for (size_t i = 0; i < shown; ++i) {
            const auto name = prettyName(*entries[i].first);
            const StatsData& section = *entries[i].second;
            // The nested width takes the argument after the count: a name of 12 characters leaves
            // 38, and a cut one of 45 leaves 5. Integer division drops fractions: a total of 1500
            // microseconds with sum 6000 and elapsed 100000 prints 1 ms, 25 and 1.
            fmt::format_to(it, "{}{:>{}}{:>10}{:>10}{:>10}\n", name, section.count, kPrettyFirstColumnEnd - name.size(),
                           section.total / 1000, section.total * 100 / sum, section.total * 100 / elapsed);
        }
    } else {
        fmt::format_to(it, "Stats|{}|{}|{}|{}|{}\n", type, limit, stdext::micros(), sum, elapsed);
        for (size_t i = 0; i < shown; ++i)
            fmt::format_to(it, "{}|{}|{}\n", *entries[i].first, entries[i].second->count, entries[i].second->total);
    }
    return out;
}

std::string Stats::getSlow(int type, int limit, uint32_t minMillis, bool pretty)
{
    if (!isValidType(type))
        return {};

    std::lock_guard lock(m_mutex);
    // A 32-bit product, as the scripts have always been given it.
    const uint32_t minMicros = minMillis * 1000u;
    const size_t maxRows = reportRows(limit);

    std::string out;
    auto it = std::back_inserter(out);
    // Unlike in get, the header is written even when no record follows.
    if (pretty)
        fmt::format_to(it, "Function{:>42}{:>20}\n", "Time (ms)", "Extra description");
    else
        fmt::format_to(it, "Slow|{}|{}|{}|{}\n", type, limit, minMillis, stdext::micros());

    size_t written = 0;
    const auto& slow = m_types[type].slow;
    // Goes from newest to oldest. Records under the minimum are skipped without using up a row, so
    // older ones can still fill the limit.
    for (auto record = slow.rbegin(); record != slow.rend() && written < maxRows; ++record) {
        if (record->duration < minMicros)
            continue;
        if (pretty) {
            const auto name = prettyName(record->name);
            fmt::format_to(it, "{}{:>{}}{:>20}\n", name, record->duration / 1000, kPrettyFirstColumnEnd - name.size(),
                           record->description);
        } else {
            fmt::format_to(it, "{}|{}|{}\n", record->name, record->duration, record->description);
        }
        ++written;
    }
    return out;
}

void Stats::clear(int type)
{
    if (!isValidType(type))
        return;
    std::lock_guard lock(m_mutex);
    // The start time moves together with the sums, so that the Cpu column of get compares totals
    // and elapsed time over the same period. Slow records stay until clearSlow.
    m_types[type].resetTime = stdext::micros();
    m_types[type].sections.clear();
}

void Stats::clearSlow(int type)
{
    if (!isValidType(type))
        return;
    std::lock_guard lock(m_mutex);
    m_types[type].slow.clear();
}

void Stats::clearAll()
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& data : m_types) {
            data.sections.clear();
            data.slow.clear();
        }
    }
    m_sleepTime = 0;
}

void Stats::addWidget(UIWidget* widget)
{
    ++m_createdWidgets;
    // Only the pointer is kept, and the census later reads the widget through it, so removeWidget
    // must be called before the widget is gone.
    m_widgets.insert(widget);
}

void Stats::removeWidget(UIWidget* widget)
{
    ++m_destroyedWidgets;
    m_widgets.erase(widget);
}

std::string Stats::getWidgetsInfo(int limit, bool pretty)
{
    // Without the widget layer there is no tree to walk and no widget to read.
    const WidgetCensus::Reading reading =
        g_widgetCensus ? g_widgetCensus->readWidgets(m_widgets) : WidgetCensus::Reading{};

    std::map<std::string, SourceCensus> all;
    std::map<std::string, SourceCensus> unused;
    int unusedCount = 0;
    for (const auto& widget : reading.widgets) {
        // A widget the walk did not reach counts as unused, and is also included in the figures
        // for all widgets.
        if (!widget.reached) {
            ++unusedCount;
            auto& census = unused[widget.source];
            ++census.widgets;
            census.useCount += widget.useCount;
        }
        auto& census = all[widget.source];
        ++census.widgets;
        census.useCount += widget.useCount;
    }

    // Each counter is read once, so the live number printed is exactly the difference of the two
    // beside it: 120 created and 20 destroyed give 100.
    const int32_t createdWidgets = m_createdWidgets;
    const int32_t destroyedWidgets = m_destroyedWidgets;
    const std::pair<const char*, std::pair<int32_t, int32_t>> objects[] = {
        {"Textures", {m_createdTextures, m_destroyedTextures}},
        {"Creatures", {m_createdCreatures, m_destroyedCreatures}},
        {"Things", {m_createdThings, m_destroyedThings}},
    };

    std::string out;
    auto it = std::back_inserter(out);
    if (pretty) {
        fmt::format_to(it, "Widgets: {} ({}/{}/{})\n", createdWidgets - destroyedWidgets, destroyedWidgets,
                       createdWidgets, unusedCount);
        for (const auto& [name, counts] : objects)
            fmt::format_to(it, "{}: {} ({}/{})\n", name, counts.first - counts.second, counts.second, counts.first);
    } else {
        fmt::format_to(it, "{}|{}|{}|{}\n", createdWidgets - destroyedWidgets, destroyedWidgets, createdWidgets,
                       unusedCount);
        for (const auto& [name, counts] : objects)
            fmt::format_to(it, "{}|{}|{}\n", counts.first - counts.second, counts.second, counts.first);
    }

    out += "Active widgets (Widget|Childerns)\n";
    // Here limit bounds the depth of the tree, while in the two lists below it bounds the rows.
    if (reading.tree)
        printNode(out, *reading.tree, 0, limit);

    out += pretty ? "\n\nAll Widgets (Source|Widgets|UseCount)\n\n" : "AllWidgets|Source|Widgets|UseCount\n";
    // printSources takes an inclusive minimum, so one is added to list sources with 21 widgets or
    // more. The unused list passes 0 and leaves no source out for its size.
    printSources(out, all, kReportedSourceSize + 1, limit);
    out += pretty ? "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n" : "UnusedWidgets|Source|Widgets|UseCount\n";
    printSources(out, unused, 0, limit);
    return out;
}

AutoStat::AutoStat(int type, std::string_view name, std::string_view description) : m_type(type)
{
    // With m_stat left empty the destructor does nothing, even if the pause has ended by then. A
    // stat begun before a pause and finished during it is dropped by add.
    if (g_stats.isPaused())
        return;
    // The names are copied, so the caller's text need not outlive this call. The clock is read
    // afterwards to keep the copying out of the measured time.
    m_stat.emplace(Stat{0, std::string(name), std::string(description)});
    m_start = stdext::micros();
}

AutoStat::~AutoStat()
{
    if (!m_stat)
        return;
    const int64_t elapsed = stdext::micros() - m_start;
    // Should the clock step back, the duration becomes 0 instead of wrapping to a huge unsigned
    // value that would pass for a slow record.
    m_stat->duration = uint64_t(std::max<int64_t>(elapsed, 0));
    g_stats.add(m_type, std::move(*m_stat));
}
