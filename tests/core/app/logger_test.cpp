/*
 * Drives g_logger from outside and checks what reaches the history, the log files, the callback
 * and the fatal-error display. The callback does not run inside the logging call but on a later
 * g_dispatcher.poll(), so tests poll by hand and compare the state before and after. Once
 * g_eventThreadId is set, messages logged on a different thread wait for that poll as well. The
 * history carries over from test to test, so messages are told apart by unique texts, while the
 * fixture resets level, callback, thread id and script context. Fatal and exit behaviour is tried
 * in child processes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/app/seams/script_context.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"
#include "core/test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

size_t countOf(const std::string& haystack, const std::string& needle)
{
    size_t count = 0;
    // Moving on by one character lets overlapping matches count: "aa" is found twice in "aaa", at
    // 0 and 1. An empty needle also matches at the end, so a text of 3 characters gives 4.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

size_t historyCount(const std::string& message)
{
    // The whole message must be equal, so an origin or stack trace appended by the logger has to
    // be part of the text searched for.
    const auto history = g_logger.getHistory();
    return size_t(std::count_if(history.begin(), history.end(),
                                [&](const LogMessage& entry) { return entry.message == message; }));
}

// A message no other test logs.
std::string uniqueText(const std::string& text)
{
    // Atomic, so two threads cannot draw the same number. If the first two calls both pass "a",
    // they give "a #0" and "a #1".
    static std::atomic<int> counter{0};
    return text + " #" + std::to_string(counter++);
}

struct Received
{
    Fw::LogLevel level;
    std::string text;
    int64_t time;
};

// g_logger is shared by the whole test program: every test leaves it as it
// found it, and no callback of a test outlives it.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedLevel = g_logger.getLevel();
        g_logger.setOnLog(nullptr);
        g_dispatcher.poll(); // callbacks posted by earlier tests run now, not during ours
    }

    void TearDown() override
    {
        // Without an event thread id, logging calls write to the history at once, which tests that
        // set none rely on. The callback goes before the poll, because a delivery still queued
        // would otherwise reach a lambda whose captured locals ended with the test body.
        g_eventThreadId = stdext::kNoThreadId;
        g_logger.setOnLog(nullptr);
        g_dispatcher.poll();
        g_logger.setLevel(m_savedLevel);
        g_scriptContext = nullptr;
    }

    Fw::LogLevel m_savedLevel = Fw::LogDebug;
};

using LoggerDeathTest = LoggerTest;

TEST_F(LoggerTest, LevelFilter)
{
    constexpr auto kAboveFatal = Fw::LogLevel(6);
    struct Case
    {
        Fw::LogLevel threshold;
        Fw::LogLevel level;
        bool kept;
        Fw::LogLevel storedAs;
    };
    // From info upwards, being at the threshold is enough, as the warning/warning row shows, yet
    // fine and debug are dropped even when the threshold is their own level. In the last row 6
    // counts as error before it is compared; error is below the fatal threshold, so nothing is
    // stored.
    const Case cases[] = {
        {Fw::LogFine, Fw::LogFine, false, Fw::LogFine},
        {Fw::LogFine, Fw::LogDebug, false, Fw::LogDebug},
        {Fw::LogDebug, Fw::LogDebug, false, Fw::LogDebug},
        {Fw::LogDebug, Fw::LogInfo, true, Fw::LogInfo},
        {Fw::LogWarning, Fw::LogInfo, false, Fw::LogInfo},
        {Fw::LogWarning, Fw::LogWarning, true, Fw::LogWarning},
        {Fw::LogWarning, Fw::LogError, true, Fw::LogError},
        {Fw::LogError, Fw::LogWarning, false, Fw::LogWarning},
        // A level above fatal from a script is an error: kept as one, and
        // filtered as one; it never ends the process.
        {Fw::LogDebug, kAboveFatal, true, Fw::LogError},
        {Fw::LogFatal, kAboveFatal, false, Fw::LogError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << int(c.threshold) << ", level " << int(c.level));
        g_logger.setLevel(c.threshold);
        const std::string text = uniqueText("filter");
        g_logger.log(c.level, text);
        ASSERT_EQ(historyCount(text), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(g_logger.getHistory().back().level, c.storedAs);
        }
    }

    // The format wrappers go through the same filter.
    g_logger.setLevel(Fw::LogFine);
    const std::string tag = uniqueText("wrapped");
    g_logger.fine("{} fine", tag);
    g_logger.debug("{} debug", tag);
    g_logger.info("{} info {}", tag, 42);
    EXPECT_EQ(historyCount(tag + " fine"), 0u);
    EXPECT_EQ(historyCount(tag + " debug"), 0u);
    EXPECT_EQ(historyCount(tag + " info 42"), 1u);
}

TEST_F(LoggerTest, HistoryKeepsLastThousandAndReplaysThemInOrder)
{
    const std::string tag = uniqueText("history");
    // One message more than the history holds: number 1 drops out and 2 to 1001 remain, which is
    // 1000 entries.
    for (int i = 1; i <= 1001; ++i)
        g_logger.info(fmt::format("{} {}", tag, i));

    const auto history = g_logger.getHistory();
    ASSERT_EQ(history.size(), Logger::kMaxHistory);
    EXPECT_EQ(history.front().message, tag + " 2");
    EXPECT_EQ(history.back().message, tag + " 1001");

    std::vector<std::string> replayed;
    bool loggedDuringReplay = false;
    g_logger.setOnLog([&](Fw::LogLevel level, std::string_view text, int64_t) {
        EXPECT_EQ(level, Fw::LogInfo);
        replayed.emplace_back(text);
        // Joins the history, but this replay does not pick it up.
        if (!loggedDuringReplay) {
            loggedDuringReplay = true;
            // The history is full, so this entry pushes out the oldest one while the replay is
            // under way. The replay must still deliver the 1000 texts it started with, as the loop
            // below checks from 2 to 1001.
            g_logger.warning(tag + " during replay");
        }
    });
    g_logger.fireOldMessages();
    // fireOldMessages() has called the callback directly, with no poll. Removing it now keeps the
    // delivery queued by the warning from reaching these locals later.
    g_logger.setOnLog(nullptr);

    ASSERT_EQ(replayed.size(), Logger::kMaxHistory);
    for (size_t i = 0; i < replayed.size(); ++i)
        ASSERT_EQ(replayed[i], fmt::format("{} {}", tag, i + 2)) << "at " << i;
    EXPECT_EQ(g_logger.getHistory().back().message, tag + " during replay");
}

TEST_F(LoggerTest, CallbackRunsOnLaterPollInLoggingOrder)
{
    std::vector<Received> received;
    g_logger.setOnLog([&](Fw::LogLevel level, std::string_view text, int64_t time) {
        received.push_back({level, std::string(text), time});
    });

    // Each message must carry the time of its logging call, not of the poll. The bounds are
    // inclusive because the clock may not move on between two calls.
    const int64_t before = stdext::time();
    const std::string a = uniqueText("first"), b = uniqueText("second"), c = uniqueText("third");
    g_logger.warning(a);
    g_logger.info(b);
    g_logger.error(c);
    const int64_t after = stdext::time();
    EXPECT_TRUE(received.empty()) << "the callback ran inside log()";

    g_dispatcher.poll();
    ASSERT_EQ(received.size(), 3u);
    const std::tuple<Fw::LogLevel, std::string> expected[] = {{Fw::LogWarning, a}, {Fw::LogInfo, b}, {Fw::LogError, c}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].level, std::get<0>(expected[i]));
        EXPECT_EQ(received[i].text, std::get<1>(expected[i]));
        EXPECT_GE(received[i].time, before);
        EXPECT_LE(received[i].time, after);
    }

    // A callback removed before the poll is not called.
    g_logger.warning(uniqueText("unheard"));
    g_logger.setOnLog(nullptr);
    g_dispatcher.poll();
    EXPECT_EQ(received.size(), 3u);
}

TEST_F(LoggerTest, FileLinesHaveTimestampLevelAndMessage)
{
    testsupport::TempDir dir("corvanth-logger");
    // The name is used as given: UTF-8 bytes on this system.
    const fs::path file = dir / "journal-\xc3\xa9t\xc3\xa9.log";
    g_logger.setLogFile(file.string());
    const std::string info = uniqueText("plain info"), warning = uniqueText("a warning");
    // The info line may still sit in a buffer; the warning after it flushes both, so the file can
    // be read while the logger has it open.
    g_logger.info(info);
    g_logger.warning(warning); // flushes

    ASSERT_TRUE(fs::exists(file));
    const std::string content = readFile(file);
    // Matches a stamp such as "[2021-01-01 00:00:00.123] ". The patterns below begin at a line
    // start and end with the newline, so nothing may stand before or after. The texts go in
    // unescaped, which works because uniqueText() adds just a blank, "#" and digits.
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )";
    EXPECT_TRUE(std::regex_search(content, std::regex("(^|\n)" + stamp + R"(\[info\] )" + info + "\n"))) << content;
    EXPECT_TRUE(std::regex_search(content, std::regex("(^|\n)" + stamp + R"(\[warning\] )" + warning + "\n")))
        << content;
}

TEST_F(LoggerTest, SecondLogFileReplacesFirstAndIsTruncated)
{
    testsupport::TempDir dir("corvanth-logger");
    const fs::path first = dir / "first.log", second = dir / "second.log";
    // Both files start with content, so that truncating on open can be told from appending.
    writeFile(first, "old junk in first\n");
    writeFile(second, "old junk in second\n");

    g_logger.setLogFile(first.string());
    const std::string before = uniqueText("before the switch");
    g_logger.warning(before);
    g_logger.setLogFile(second.string());
    const std::string afterSwitch = uniqueText("after the switch");
    g_logger.warning(afterSwitch);

    const std::string firstContent = readFile(first), secondContent = readFile(second);
    EXPECT_EQ(countOf(firstContent, "old junk"), 0u) << firstContent;
    EXPECT_EQ(countOf(firstContent, before), 1u) << firstContent;
    EXPECT_EQ(countOf(firstContent, afterSwitch), 0u) << firstContent;
    EXPECT_EQ(countOf(secondContent, "old junk"), 0u) << secondContent;
    EXPECT_EQ(countOf(secondContent, before), 0u) << secondContent;
    EXPECT_EQ(countOf(secondContent, afterSwitch), 1u) << secondContent;
}

TEST_F(LoggerTest, UnwritableLogFileIsReported)
{
    testsupport::TempDir dir("corvanth-logger");
    // A regular file where a directory should be: neither spdlog (which
    // creates missing directories) nor the fallback stream can open the path.
    writeFile(dir / "not-a-dir", "");
    const std::string path = (dir / "not-a-dir" / "x.log").string();

    g_logger.setLogFile(path);

    const auto history = g_logger.getHistory();
    ASSERT_GE(history.size(), 2u);
    // The failure is reported twice, in this order: first with spdlog's own reason, then for the
    // plain stream tried after it. Indexing from the end keeps entries of earlier tests out of the
    // way.
    const auto& viaSpdlog = history[history.size() - 2];
    const auto& fallback = history.back();
    const std::string spdlogPrefix = "Unable to save log to '" + path + "' using spdlog: ";
    EXPECT_EQ(viaSpdlog.level, Fw::LogError);
    EXPECT_EQ(viaSpdlog.message.rfind(spdlogPrefix, 0), 0u) << viaSpdlog.message;
    EXPECT_GT(viaSpdlog.message.size(), spdlogPrefix.size()) << "spdlog's reason is missing";
    EXPECT_EQ(fallback.level, Fw::LogError);
    EXPECT_EQ(fallback.message, "Unable to save log to '" + path + "'");

    // Logging goes on.
    const std::string text = uniqueText("still logging");
    g_logger.warning(text);
    EXPECT_EQ(historyCount(text), 1u);
}

// What a script engine reports while a native function called from a script runs.
class RunningScript : public ScriptContext
{
public:
    int getNativeCallDepth() const override { return 1; }
    // The level is written into the result so that the test can see which stack level the logger
    // asked for.
    std::string traceback(std::string_view message, int level) override
    {
        return std::string(message) + "\nstack traceback:\n\t[Lua]: level " + std::to_string(level);
    }
    std::string getCurrentSourcePath(int level) override { return {}; }
    void releaseFieldsTable(int, uint64_t) override {}
    bool collectGarbageStep() override { return false; }
};

TEST_F(LoggerTest, LogFuncAppendsOrigin)
{
    const std::string native = "\nat:\n\t[C++]: ";
    const std::string text = uniqueText("careful");

    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    // The place is cut from the function signature: "void Logger::traceWarning(std::string_view)"
    // loses its return type and parameters and leaves "Logger::traceWarning", "main()" leaves
    // "main", and an empty signature leaves the message with no suffix at all.
    const Case cases[] = {
        {"traceWarning", [&] { g_logger.traceWarning(text); }, text + native + "Logger::traceWarning"},
        {"traceError", [&] { g_logger.traceError(text); }, text + native + "Logger::traceError"},
        {"traceError format", [&] { g_logger.traceError("{}", text); }, text + native + "Logger::traceError"},
        {"explicit signature",
         [&] { g_logger.logFunc(Fw::LogWarning, text, "void Logger::traceWarning(std::string_view)"); },
         text + native + "Logger::traceWarning"},
        {"no return type", [&] { g_logger.logFunc(Fw::LogWarning, text, "main()"); }, text + native + "main"},
        {"no function", [&] { g_logger.logFunc(Fw::LogWarning, text, ""); }, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(g_logger.getHistory().back().message, c.expected);
    }

    // Debug stays dropped.
    const size_t before = historyCount(text + native + "Logger::traceDebug");
    g_logger.traceDebug("{}", text);
    EXPECT_EQ(historyCount(text + native + "Logger::traceDebug"), before);

    // Inside a script call the script stack comes between message and native place.
    RunningScript script;
    g_scriptContext = &script;
    g_logger.traceWarning(text);
    g_scriptContext = nullptr;
    EXPECT_EQ(g_logger.getHistory().back().message,
              text + "\nstack traceback:\n\t[Lua]: level 1" + native + "Logger::traceWarning");
}

TEST_F(LoggerTest, WorkerThreadLogsAreMovedToEventThread)
{
    g_eventThreadId = stdext::getThreadId();
    const std::string plain = uniqueText("from worker"), traced = uniqueText("traced from worker");
    std::thread worker([&] {
        g_logger.warning(plain);
        g_logger.traceWarning(traced);
    });
    // Joining before the checks makes sure that both messages are queued by then, and that the
    // worker is done with the locals it uses by reference.
    worker.join();

    // The origin names the function the worker called, not the dispatcher that wrote the message
    // later.
    const std::string tracedText = traced + "\nat:\n\t[C++]: Logger::traceWarning";
    EXPECT_EQ(historyCount(plain), 0u);
    EXPECT_EQ(historyCount(tracedText), 0u);

    g_dispatcher.poll();
    EXPECT_EQ(historyCount(plain), 1u);
    EXPECT_EQ(historyCount(tracedText), 1u);
    const auto history = g_logger.getHistory();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2].message, plain);
    EXPECT_EQ(history.back().message, tracedText);

    g_dispatcher.poll();
    EXPECT_EQ(historyCount(plain), 1u);

    // The event thread's own calls are not moved.
    const std::string own = uniqueText("from event thread");
    g_logger.warning(own);
    EXPECT_EQ(historyCount(own), 1u);
}

// Prints what the fatal-error dialog is given, and what the history holds by then.
class DialogToStderr : public FatalErrorDisplay
{
public:
    void displayFatalError(std::string_view message) override
    {
        // The view carries a length and need not end in a zero byte, hence %.*s. Printing the
        // newest history entry beside it lets the parent see that the message was stored before
        // the dialog was shown.
        std::fprintf(stderr, "dialog [%.*s] history [%s]\n", int(message.size()), message.data(),
                     g_logger.getHistory().back().message.c_str());
        std::fflush(stderr);
    }
};

TEST_F(LoggerDeathTest, FatalShowsDialogWritesFileAndExitsWithMinusOne)
{
    // The child starts afresh: a fork of this process could inherit a lock
    // that one of its threads (the pool's) held at that moment.
    // The child runs this body again, so it takes the file's name from the
    // parent instead of making a directory of its own.
    constexpr const char* kFileVariable = "CORVANTH_TEST_FATAL_LOG";
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<testsupport::TempDir> dir;
    fs::path file;
    // A set variable means this is the child. The parent finds it unset, makes the path and
    // exports it, and the child started afresh takes the same path from here.
    if (const char* inherited = std::getenv(kFileVariable)) {
        file = inherited;
    } else {
        dir.emplace("corvanth-logger");
        file = *dir / "fatal.log";
        ::setenv(kFileVariable, file.c_str(), 1);
    }
    // An exit status keeps the low eight bits, so minus one arrives as 255. The pattern is matched
    // against the child's stderr, where DialogToStderr writes; its square brackets are escaped
    // because they are regex syntax.
    EXPECT_EXIT(
        {
            static DialogToStderr window;
            g_fatalErrorDisplay = &window;
            g_logger.setLogFile(file.string());
            g_logger.fatal("it is over");
        },
        ::testing::ExitedWithCode(255), "dialog \\[it is over\\] history \\[it is over\\]");
    GTEST_FLAG_SET(death_test_style, savedStyle);
    ::unsetenv(kFileVariable);

    const std::string content = readFile(file);
    EXPECT_NE(content.find("] [critical] it is over\n"), std::string::npos) << content;
}

// Opens its gate when destroyed, during the process's exit.
struct GateOpenedAtExit
{
    std::promise<void> gate;
    ~GateOpenedAtExit() { gate.set_value(); }
};

TEST_F(LoggerDeathTest, LoggingStillWorksWhileProcessGlobalsAreDestroyed)
{
    // A fresh process, in which the first message comes after the thread pool
    // exists: the pool's destructor, at exit, runs a task that logs.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static GateOpenedAtExit opener;
            g_asyncDispatcher->detach([gate = opener.gate.get_future().share()] {
                // Holds the task back until static objects are destroyed. The opener is built
                // after the pool, so it goes first and the task can finish while the pool shuts
                // down. The shared_future keeps the shared state alive after the promise is gone.
                gate.wait();
                g_logger.warning("logged by the last task");
            });
            g_logger.info("first message of the process");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

} // namespace

TEST_F(LoggerTest, MovedMessageIsWrittenWhereverItRuns)
{
    // The logic loop's thread is set but another thread polls (start-up or
    // shut-down): the moved message must be written once, not moved again.
    g_eventThreadId = stdext::getThreadId() + 1000;
    const std::string text = uniqueText("moved");
    g_logger.warning(text);
    EXPECT_EQ(historyCount(text), 0u);
    // This poll runs on a thread other than the event thread. Choosing by thread id again at this
    // point would queue the message once more and leave the count at 0.
    g_dispatcher.poll();
    EXPECT_EQ(historyCount(text), 1u);
    g_dispatcher.poll();
    EXPECT_EQ(historyCount(text), 1u);
}

TEST_F(LoggerTest, FailingCallbackDoesNotFeedItself)
{
    int calls = 0;
    g_logger.setOnLog([&](Fw::LogLevel, std::string_view, int64_t) {
        ++calls;
        // If this failure were logged and delivered to the same callback, each poll would cause
        // another throw, and the five polls below would give several calls instead of one.
        throw std::runtime_error("bad callback");
    });
    g_logger.warning(uniqueText("once"));
    for (int i = 0; i < 5; ++i)
        g_dispatcher.poll();
    EXPECT_EQ(calls, 1);
}
