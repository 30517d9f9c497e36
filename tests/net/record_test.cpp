/*
 * Checks recording of a session's messages to text lines and their replay with the recorded
 * timing. Records lie in a "records" folder under a temporary current directory. The clock moves
 * only when a test calls advance(), which then polls the dispatcher so that the player's due runs
 * happen inside that call. What the player hands out or reports lands in the fixture's vectors, so
 * results can be checked right after a step without waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <asio/error.hpp>

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "net/message_buffer.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "net/record_line.h"
#include "net/session_versions.h"
#include "net_test_support.h"

namespace {

namespace fs = std::filesystem;
using nettest::bytes;

// Each test works in a fresh current directory with a settable clock that
// drives both the replay clock and the dispatcher.
class RecordTest : public ::testing::Test
{
protected:
    // The fixture's members exist before SetUp() runs, so this update already takes the time from
    // the manual source.
    void SetUp() override { g_clock.update(); }
    void TearDown() override { g_clock.update(); }

    // The order matters: the source moves, the clock copies it, and only then does the dispatcher
    // look for due events. There is one poll per call, so a big jump is not the same as many small
    // ones.
    void advance(int64_t millis)
    {
        m_time.advanceMillis(millis);
        g_clock.update();
        g_dispatcher.poll();
    }

    static void writeRecord(const std::string& name, const std::string& text)
    {
        fs::create_directories("records");
        // Binary mode keeps "\r\n" as written. The stream is a temporary, so the file is closed
        // and complete before the next statement, and an older file of the name is replaced.
        std::ofstream(fs::path("records") / name, std::ios::binary) << text;
    }

    static std::string readRecord(const std::string& name) { return testsupport::readFile(fs::path("records") / name); }

    // A player started on the record, collecting what it hands out.
    PacketPlayerPtr play(const std::string& name)
    {
        auto player = std::make_shared<PacketPlayer>(name);
        player->start(
            [this](const PacketPlayer::Packet& packet) {
                m_delivered.emplace_back(packet->begin(), packet->end());
                // Notes the clock at delivery, which is exact to the step used with advance().
                m_deliveredAt.push_back(g_clock.millis());
            },
            [this](const std::error_code& error) { m_disconnects.push_back(error); });
        return player;
    }

    testsupport::TempCurrentDir m_dir{"corvanth-records"};
    stdext::ManualTimeSource m_time{5'000'000};
    // Declared after m_time so that it is destroyed first and the source is uninstalled before it
    // goes away.
    stdext::ScopedTimeSource m_installed{m_time};
    std::vector<std::string> m_delivered;
    std::vector<int64_t> m_deliveredAt;
    std::vector<std::error_code> m_disconnects;
};

InputMessagePtr received(const std::string& payload)
{
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(payload);
    return message;
}

OutputMessagePtr sent(const std::string& payload)
{
    auto message = std::make_shared<OutputMessage>();
    message->addBytes(payload);
    return message;
}

TEST_F(RecordTest, RecorderWritesTimedHexLinesButNotTheFirstSentMessage)
{
    {
        PacketRecorder recorder("session.rec");
        // The first message sent is left out of the record, but the second one below is written.
        recorder.addOutputPacket(sent("login"));
        m_time.advanceMillis(1500);
        g_clock.update();
        recorder.addInputPacket(received(bytes({0x0A, 0xFF})));
        recorder.addOutputPacket(sent(bytes({0x14})));
        // Both lines say 1500 because the clock moved once, before either message. Read while the
        // recorder is still open, they show that nothing waits in a buffer.
        EXPECT_EQ(readRecord("session.rec"), "< 1500 0aff\n> 1500 14\n") << "each line is on disk when it comes";
    }
    EXPECT_EQ(readRecord("session.rec"), "< 1500 0aff\n> 1500 14\n");
}

TEST_F(RecordTest, RecorderTakesOnlyPlainNamesAndNeverReplacesARecord)
{
    // Parent paths, absolute paths, either kind of slash, the dot names and the empty name are
    // refused. The recorder then stays usable as an object but records nothing.
    for (const std::string name : {"../escape.rec", "/tmp/abs.rec", "a/b.rec", "a\\b.rec", "..", ".", ""}) {
        PacketRecorder recorder(name);
        EXPECT_FALSE(recorder.isRecording()) << name;
        recorder.addOutputPacket(sent("first"));
        // A second message is needed, since the first sent one would be missing from a working
        // record too.
        recorder.addOutputPacket(sent("second"));
    }
    EXPECT_FALSE(fs::exists("escape.rec"));
    // Joining an absolute path to "records" yields the absolute path, so this reads /tmp itself.
    // Such a file may be there for other reasons, so it only counts when it holds the hex digits
    // of "second".
    EXPECT_FALSE(fs::exists("/tmp/abs.rec") && readRecord("/tmp/abs.rec").find("7365636f6e64") != std::string::npos);

    writeRecord("kept.rec", "< 1 aa\n");
    {
        // A record of that name exists, so the recorder refuses instead of opening it, and the old
        // content must survive.
        PacketRecorder recorder("kept.rec");
        EXPECT_FALSE(recorder.isRecording());
        recorder.addInputPacket(received("x"));
    }
    EXPECT_EQ(readRecord("kept.rec"), "< 1 aa\n");
}

TEST_F(RecordTest, MalformedRecordsAddNothing)
{
    writeRecord("good.rec", "< 10 0A0b\n");
    auto player = std::make_shared<PacketPlayer>("good.rec");
    ASSERT_EQ(player->getPendingCount(), 1u);
    // The limit is 65536 - 8 = 65528 bytes at two digits each; two more digits make it one byte
    // too long.
    const std::string tooLong = std::string(2 * (65536 - 8) + 2, 'a');
    for (const std::string& line :
         std::vector<std::string>{"< 20 aa extra", "< -1 aa", "< 20 abc", "< 20 zz", "<< 20 aa", "! 20 aa", "< 20",
                                  "< 20 ", "< x aa", "< 99999999999999999999 aa", "< 5 aa", "< 20 " + tooLong}) {
        // A valid line comes first, so the unchanged count proves that a refused file adds nothing
        // at all, not even its good lines. That line's time of 30 is also what makes "< 5 aa" go
        // backwards.
        writeRecord("bad.rec", "< 30 01\n" + line + "\n");
        EXPECT_FALSE(player->append("bad.rec")) << line;
        EXPECT_EQ(player->getPendingCount(), 1u) << line;
    }
    // A file without received messages is refused even though its lines are well formed.
    writeRecord("sent_only.rec", "> 5 14\n");
    EXPECT_FALSE(player->append("sent_only.rec"));
    EXPECT_FALSE(player->append("missing.rec"));
    EXPECT_FALSE(player->append("../good.rec"));

    // Blank lines, carriage returns, tabs and equal times are fine; sent lines carry any time.
    writeRecord("more.rec", "\n< 10\t01\r\n> 3 ff\n< 10 02\n\n");
    EXPECT_TRUE(player->append("more.rec"));
    // One message from good.rec and two from here: the sent line is read but not queued. The time
    // 10 equals the last one queued, which is allowed.
    EXPECT_EQ(player->getPendingCount(), 3u);
}

// The error lines logged since the watch began that start with `start`.
size_t errorsStarting(const testsupport::LogWatch& log, const std::string& start)
{
    const auto errors = log.errors();
    // Searching backwards from position 0 can only match at the start of the line.
    return size_t(std::count_if(errors.begin(), errors.end(),
                                [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// A record that plays nothing says why, naming the record and the line: the
// refused append only through lastError(), a player built on it once in the
// log.
TEST_F(RecordTest, ARecordThatPlaysNothingSaysWhy)
{
    // Computed from the current client version, because the header room taken from the buffer
    // depends on it.
    const size_t limit = netmsg::kBufferSize - netmsg::headerReserveFor(currentClientVersion());
    writeRecord("good.rec", "< 1 01\n");
    writeRecord("bad.rec", "< 10 01\n\n< 20 abc\n");
    writeRecord("backwards.rec", "< 10 01\n< 5 02\n");
    writeRecord("sent_only.rec", "> 5 14\n");
    writeRecord("long.rec", "< 10 01\n< 20 " + std::string(2 * (limit + 1), 'a') + "\n");
    const struct
    {
        const char* name;
        std::string error;
    } cases[] = {
        {"bad.rec", "Packet record bad.rec: line 3 is malformed"},
        {"backwards.rec", "Packet record backwards.rec: line 2 goes back in time"},
        {"sent_only.rec", "Packet record sent_only.rec: holds no received message"},
        {"missing.rec", "Packet record missing.rec: cannot be opened"},
        {"../bad.rec", "Packet record ../bad.rec: not a plain file name"},
        {"long.rec", "Packet record long.rec: line 2 holds " + std::to_string(limit + 1) +
                         " bytes of data, more than a message takes (" + std::to_string(limit) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The watch begins before the player is built, because the constructor is what logs
            // here.
            const testsupport::LogWatch log;
            const auto player = std::make_shared<PacketPlayer>(c.name);
            EXPECT_EQ(player->getPendingCount(), 0u);
            EXPECT_EQ(errorsStarting(log, c.error), 1u);
            EXPECT_EQ(log.errors().size(), 1u) << "one line, the reason";
        }
        const auto player = std::make_shared<PacketPlayer>("good.rec");
        // Begun after the player is built, so that only append() is watched.
        const testsupport::LogWatch log;
        EXPECT_FALSE(player->append(c.name));
        // Compares the beginning only, as the message may add detail after it.
        EXPECT_EQ(player->lastError().rfind(c.error, 0), 0u) << player->lastError();
        EXPECT_EQ(player->getPendingCount(), 1u);
        EXPECT_EQ(log.errors().size(), 0u) << "append says nothing itself";
        // Appending the same record again works because its time of 1 is not earlier than the last
        // one queued.
        EXPECT_TRUE(player->append("good.rec"));
        EXPECT_EQ(player->lastError(), "") << "a success forgets the refusal";
    }
}

// A streaming replay asks again and again for a part not written yet: each
// refusal is quiet, and the part is taken once it is there.
TEST_F(RecordTest, PollingForAPartNotYetWrittenLogsNothing)
{
    writeRecord("part1.rec", "< 100 01\n");
    auto player = play("part1.rec");
    // Without streaming the empty queue would end the replay during the polls below, which cover
    // 250 ms while the only message is due at 100.
    player->setStreaming(true);
    const testsupport::LogWatch log;
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_FALSE(player->append("part2.rec"));
        advance(50);
    }
    EXPECT_EQ(log.errors().size(), 0u);
    EXPECT_EQ(player->lastError(), "Packet record part2.rec: cannot be opened");
    writeRecord("part2.rec", "< 150 02\n");
    EXPECT_TRUE(player->append("part2.rec"));
    advance(50);
    EXPECT_EQ(m_delivered.size(), 2u);
}

TEST_F(RecordTest, PlaysMessagesWithTheirRecordedTiming)
{
    // The sent line is there to show that the player skips it: only the two received messages are
    // handed out.
    writeRecord("timed.rec", "< 10 0A0b\n> 20 14\n< 1010 02\n");
    auto player = play("timed.rec");
    advance(49);
    EXPECT_TRUE(m_delivered.empty()) << "the first run comes 50 ms after the start";
    advance(1);
    EXPECT_EQ(m_delivered, std::vector<std::string>{bytes({0x0A, 0x0B})});
    // The replay clock stands at 50 now, not at 10, so 1010 - 50 = 960 record milliseconds remain,
    // which take 480 at speed 2.
    player->setSpeed(2);
    // Steps of 1 ms keep the noted delivery time exact; the bound stops the loop if the message
    // never comes.
    for (int i = 0; i < 600 && m_delivered.size() < 2; ++i)
        advance(1);
    ASSERT_EQ(m_delivered.size(), 2u);
    // 1,000 record milliseconds at speed 2, counted from the time it was at.
    EXPECT_NEAR(double(m_deliveredAt[1] - m_deliveredAt[0]), 480.0, 2.0);
    advance(50);
    EXPECT_EQ(m_disconnects, std::vector<std::error_code>{asio::error::eof}) << "the empty queue ends the replay";
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(RecordTest, SpeedsOutsideTheRangeAreIgnored)
{
    // The message lies far beyond the times reached here, so neither a delivery nor the end of the
    // replay disturbs the clock.
    writeRecord("speed.rec", "< 100000 01\n");
    auto player = play("speed.rec");
    player->setSpeed(64);
    advance(10);
    // 64 is still accepted: 10 ms at that speed make 640.
    EXPECT_DOUBLE_EQ(player->getTime(), 640.0);
    for (const double speed : {65.0, 64.5, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        player->setSpeed(speed);
        advance(10);
    }
    // Five refused values, each followed by 10 ms at the old speed of 64, add 5 * 640 to the first
    // 640.
    EXPECT_DOUBLE_EQ(player->getTime(), 640.0 * 6);
    player->setSpeed(0);
    advance(100);
    EXPECT_DOUBLE_EQ(player->getTime(), 640.0 * 6) << "speed 0 pauses";
}

TEST_F(RecordTest, ABacklogIsDeliveredOverSeveralRuns)
{
    std::string text;
    // A hundred messages each at the times 0, 1 and 2, all of them due by the first run at 50 ms.
    for (int i = 0; i < 300; ++i)
        text += "< " + std::to_string(i / 100) + " 01\n";
    writeRecord("backlog.rec", text);
    auto player = play("backlog.rec");
    advance(50);
    // One run stops at the limit, which keeps a long backlog from blocking the dispatcher. The
    // clock is held at 2 instead of going on to 50, and the next run, due within a millisecond,
    // delivers the rest.
    EXPECT_EQ(m_delivered.size(), PacketPlayer::kMaxPacketsPerRun);
    EXPECT_DOUBLE_EQ(player->getTime(), 2.0) << "the clock is held at the last message delivered";
    advance(1);
    EXPECT_EQ(m_delivered.size(), 300u);
}

TEST_F(RecordTest, TheClientsLogoutEndsTheReplay)
{
    writeRecord("logout.rec", "< 0 01\n< 100000 02\n");
    auto player = play("logout.rec");
    advance(50);
    player->onOutputPacket(sent(bytes({0x1E})));
    EXPECT_TRUE(m_disconnects.empty()) << "other client messages are swallowed";
    // The opcode 0x14 ends the replay inside the call, with no advance() needed; 0x1E did not.
    player->onOutputPacket(sent(bytes({0x14})));
    EXPECT_EQ(m_disconnects, std::vector<std::error_code>{asio::error::eof});
    EXPECT_FALSE(player->isPlaying());
    // Goes past the time of the second message, which must not come any more.
    advance(200000);
    EXPECT_EQ(m_delivered.size(), 1u);
}

TEST_F(RecordTest, AMessageTheReceiverRefusesEndsTheReplay)
{
    writeRecord("refused.rec", "< 0 01\n< 0 02\n");
    // Built by hand instead of with play(), as the receiver has to throw.
    auto player = std::make_shared<PacketPlayer>("refused.rec");
    int calls = 0;
    player->start(
        [&](const PacketPlayer::Packet&) {
            ++calls;
            throw stdext::exception("InputMessage max buffer size reached");
        },
        [this](const std::error_code& error) { m_disconnects.push_back(error); });
    nettest::LogCapture log;
    advance(50);
    advance(50);
    // Both messages were due in the same run, so one call proves that the exception stopped that
    // run as well. It must not escape through the dispatcher either, or advance() would throw.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_disconnects, std::vector<std::error_code>{std::make_error_code(std::errc::protocol_error)});
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(log.hasError("Dropped a replayed message: InputMessage max buffer size reached"));
}

TEST_F(RecordTest, StreamingWaitsAtTheEndForMore)
{
    writeRecord("part1.rec", "< 100 01\n");
    auto player = play("part1.rec");
    player->setStreaming(true);
    advance(1000);
    EXPECT_EQ(m_delivered.size(), 1u);
    EXPECT_TRUE(m_disconnects.empty());
    // The clock waits at the last message, 100, although 1000 ms have passed. Otherwise the gap up
    // to a part appended later would be lost.
    EXPECT_DOUBLE_EQ(player->getTime(), 100.0);

    writeRecord("part2.rec", "< 150 02\n");
    EXPECT_TRUE(player->append("part2.rec"));
    advance(50);
    advance(50);
    EXPECT_EQ(m_delivered.size(), 2u);
    writeRecord("older.rec", "< 120 03\n");
    // The queue is empty by now, so the time is compared with the last message taken, at 150, and
    // 120 is too early.
    EXPECT_FALSE(player->append("older.rec")) << "a part older than what is queued";
}

TEST(RecordLineTest, FormatsLowerCaseAndParsesBack)
{
    const std::vector<uint8_t> data{0x00, 0xAB, 0xFF};
    const std::string line = records::formatLine('<', 1500, data);
    EXPECT_EQ(line, "< 1500 00abff\n");
    // The limit counts data bytes, not characters: these three bytes fit 3 and are refused at 2.
    // The line's own newline does not disturb parsing.
    const auto parsed = records::parseLine(line, 3);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->time, 1500);
    EXPECT_EQ(parsed->data, data);
    EXPECT_FALSE(records::parseLine(line, 2)) << "longer than the limit";
}

} // namespace
