#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

class UIWidget;

// One timed section: its duration in microseconds, the name it is summed under
// and free extra information.
struct Stat
{
    uint64_t duration = 0;
    std::string name;
    std::string description;
};

// The running sum of one section name within one stat type.
struct StatsData
{
    uint32_t count = 0;
    uint64_t total = 0;
    std::string description;
};

// What the stat types measure. Scripts name a type by its number; 0 and 5
// are unused.
namespace StatType {
constexpr int kPolling = 1;
constexpr int kDrawing = 2;
constexpr int kDispatcherEvents = 3;
constexpr int kScriptCalls = 4;
constexpr int kGameMessages = 6;
} // namespace StatType

// The program's measurements of itself: timed sections summed per type and
// name, the slow ones kept, and a census of live widgets, textures, things,
// creatures and map tiles.
class Stats
{
public:
    static constexpr int kTypes = 7;
    // Sections longer than this many microseconds are kept in the slow list.
    static constexpr uint64_t kSlowThreshold = 1000;
    // The slow list of a type never holds more than this many records.
    static constexpr size_t kMaxSlowRecords = 10'001;

    void add(int type, Stat stat);
    int types() const { return kTypes; }

    // Text reports for the scripts: pretty for people, compact ('|'-separated)
    // for programs. Both write up to limit + 1 rows.
    std::string get(int type, int limit, bool pretty);
    std::string getSlow(int type, int limit, uint32_t minMillis, bool pretty);
    void clear(int type);
    void clearSlow(int type);
    void clearAll();

    void pause() { m_paused.exchange(true); }
    void resume() { m_paused.exchange(false); }
    bool isPaused() const { return m_paused.load(std::memory_order_relaxed); }

    int64_t getSleepTime() const { return m_sleepTime.load(std::memory_order_relaxed); }
    void resetSleepTime() { m_sleepTime = 0; }

    // Census totals, the widget tree's large branches down to depth limit, and
    // live widgets by creating source, including those the root cannot reach.
    // Runs on the logic thread, which owns the widgets.
    std::string getWidgetsInfo(int limit, bool pretty);
    void addWidget(UIWidget* widget);
    void removeWidget(UIWidget* widget);

    void addTexture() { ++m_createdTextures; }
    void removeTexture() { ++m_destroyedTextures; }
    void addThing() { ++m_createdThings; }
    void removeThing() { ++m_destroyedThings; }
    void addCreature() { ++m_createdCreatures; }
    void removeCreature() { ++m_destroyedCreatures; }
    void addTile() { ++m_createdTiles; }
    void removeTile() { ++m_destroyedTiles; }

    // The census: how many of each live now (created less destroyed).
    int32_t getLiveWidgets() const { return m_createdWidgets - m_destroyedWidgets; }
    int32_t getLiveTextures() const { return m_createdTextures - m_destroyedTextures; }
    int32_t getLiveThings() const { return m_createdThings - m_destroyedThings; }
    int32_t getLiveCreatures() const { return m_createdCreatures - m_destroyedCreatures; }
    int32_t getLiveTiles() const { return m_createdTiles - m_destroyedTiles; }

private:
    struct TypeData
    {
        std::unordered_map<std::string, StatsData> sections;
        std::deque<Stat> slow;
        int64_t resetTime = 0;
    };

    static bool isValidType(int type) { return type >= 0 && type < kTypes; }

    std::atomic<int64_t> m_sleepTime{0};
    TypeData m_types[kTypes];
    std::set<UIWidget*> m_widgets;
    std::atomic<int32_t> m_createdWidgets{0};
    std::atomic<int32_t> m_destroyedWidgets{0};
    std::atomic<int32_t> m_createdTextures{0};
    std::atomic<int32_t> m_destroyedTextures{0};
    std::atomic<int32_t> m_createdThings{0};
    std::atomic<int32_t> m_destroyedThings{0};
    std::atomic<int32_t> m_createdCreatures{0};
    std::atomic<int32_t> m_destroyedCreatures{0};
    std::atomic<int32_t> m_createdTiles{0};
    std::atomic<int32_t> m_destroyedTiles{0};
    std::atomic<bool> m_paused{false};
    std::mutex m_mutex;
};

extern Stats g_stats;

// Times the stretch of code in which it lives and hands the record to g_stats
// when it ends. Created while statistics are paused, it records nothing and
// reads no clock.
class AutoStat
{
public:
    AutoStat(int type, std::string_view name, std::string_view description = {});
    ~AutoStat();
    AutoStat(const AutoStat&) = delete;
    AutoStat& operator=(const AutoStat&) = delete;

private:
    int m_type;
    std::optional<Stat> m_stat;
    int64_t m_start = 0;
};
