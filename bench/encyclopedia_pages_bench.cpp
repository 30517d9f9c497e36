// The character encyclopedia's offence, defence and miscellaneous statistics
// pages at client version 1521, with full lists, read through the game
// protocol's dispatcher, each beside a loop that reads the same fields with
// the message's getters alone. The parser adds what filling the records and
// handing them to the session costs.

#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "game/protocol/session/protocol_game.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game_session_bench.h"
#include "net/input_message.h"

namespace {

// Times three server pages, each read once by the protocol's parser and once by plain getter
// calls. A builder makes the page's bytes before the timed loop, and dispatch or readOnly loads
// them into one reused message for each iteration. A page's layout is written down twice, in its
// builder and in its read function, so a field added to one must be added to the other. Only
// dispatch checks that a page is read to its end.
constexpr uint16_t kVersion = 1521;
constexpr uint8_t kOpcode = 0xDA;
// Entries of each list of the pages.
constexpr uint8_t kListEntries = 16;

using benchsupport::QuietProtocol;

using Bytes = testsupport::ServerMessageBuilder;

// Passes count consecutive values starting at 1000, so a count of 27 gives 1000 to 1026. Like the
// list helpers it returns the builder it was given, which lets a page go on chaining after the
// call.
Bytes& decimals(Bytes& bytes, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.decimal(1000 + i, 2);
    return bytes;
}

// The count byte tells readElementList how many entries to take. In each entry bytes.u8(i) is an
// argument, so the id is already written when decimals adds the value behind it.
Bytes& elementList(Bytes& bytes)
{
    bytes.u8(kListEntries);
    for (uint8_t i = 0; i < kListEntries; ++i)
        decimals(bytes.u8(i), 1);
    return bytes;
}

Bytes& skillList(Bytes& bytes)
{
    bytes.u8(kListEntries);
    for (uint8_t i = 0; i < kListEntries; ++i)
        decimals(bytes.u8(i), 2);
    return bytes;
}

std::string offencePage()
{
    Bytes bytes;
    // The second byte tells the three pages apart: 13 here, 14 for defence and 15 for the
    // miscellaneous page.
    bytes.u8(kOpcode).u8(13).u8(0);
    decimals(bytes, 27);
    for (int i = 0; i < 7; ++i)
        bytes.u16(uint16_t(i));
    bytes.u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u8(7).u16(8).u16(9).u8(10);
    decimals(bytes, 1).u8(11);
    elementList(bytes);
    // This list has a 16-bit count, unlike the others on the page, and its entries start with a
    // string in place of the id byte.
    decimals(bytes, 1).u16(kListEntries);
    for (uint8_t i = 0; i < kListEntries; ++i)
        decimals(bytes.string("Dragon Lord"), 1);
    elementList(bytes);
    decimals(bytes, 2);
    elementList(bytes);
    decimals(bytes, 2).u16(1).u16(2).u16(3).u16(4);
    skillList(bytes);
    skillList(bytes);
    skillList(bytes);
    decimals(bytes, 3);
    elementList(bytes);
    return bytes.bytes();
}

std::string defencePage()
{
    Bytes bytes;
    bytes.u8(kOpcode).u8(14).u8(0);
    decimals(bytes, 5).u32(100000).u16(500);
    decimals(bytes, 1).u16(1).u16(2).u16(3).u16(4).u8(5).u16(6).u16(7).u16(8);
    decimals(bytes, 6).u8(kListEntries);
    for (uint8_t i = 0; i < kListEntries; ++i) {
        // Entries have two shapes: a lone 1, or a 4 followed by an id and a decimal. Of the 16
        // entries, i = 0, 4, 8 and 12 take the short shape and the other 12 the long one.
        if (i % 4 == 0)
            bytes.u8(1);
        else
            decimals(bytes.u8(4).u8(i), 1);
    }
    return bytes.bytes();
}

std::string miscPage()
{
    Bytes bytes;
    bytes.u8(kOpcode).u8(15).u8(0);
    decimals(bytes, 12).u8(5).u8(8);
    for (int list = 0; list < 2; ++list) {
        bytes.u8(kListEntries);
        for (uint8_t i = 0; i < kListEntries; ++i)
            bytes.u16(i).u8(1).u8(2).u32(3600);
    }
    for (int list = 0; list < 3; ++list) {
        bytes.u8(kListEntries);
        for (uint8_t i = 0; i < kListEntries; ++i)
            decimals(bytes.u16(i).u8(1), 1);
    }
    return bytes.bytes();
}

void dispatch(benchmark::State& state, const std::string& bytes)
{
    benchsupport::startGameSession(kVersion);
    const auto protocol = std::make_shared<QuietProtocol>();
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(bytes);
    // One untimed parse checks that the parser gets through the whole page. With bytes left over,
    // the timing would cover less work than the reference does, so the benchmark reports an error
    // instead.
    protocol->parseMessage(message);
    if (!message->eof()) {
        state.SkipWithError("the page was not read to its end");
        return;
    }
    for (auto _ : state) {
        // Parsing uses the message up, so the buffer is set again before each parse. That cost is
        // in the time here and in readOnly alike.
        message->setBuffer(bytes);
        protocol->parseMessage(message);
    }
    benchmark::DoNotOptimize(message->getReadSize());
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

// ---- the references: the same fields read with the getters alone ----------

double readDecimals(InputMessage& msg, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += msg.getDouble();
    return sum;
}

double readElementList(InputMessage& msg)
{
    double sum = 0;
    for (uint8_t n = msg.getU8(); n > 0; --n)
        sum += msg.getU8() + msg.getDouble();
    return sum;
}

double readSkillList(InputMessage& msg)
{
    double sum = 0;
    for (uint8_t n = msg.getU8(); n > 0; --n)
        sum += msg.getU8() + msg.getDouble() + msg.getDouble();
    return sum;
}

double readOffence(InputMessage& msg)
{
    double sum = msg.getU8() + msg.getU8() + msg.getU8() + readDecimals(msg, 27);
    for (int i = 0; i < 7; ++i)
        sum += msg.getU16();
    for (int i = 0; i < 6; ++i)
        sum += msg.getU16();
    sum += msg.getU8() + msg.getU16() + msg.getU16() + msg.getU8() + msg.getDouble() + msg.getU8();
    sum += readElementList(msg) + msg.getDouble();
    for (uint16_t n = msg.getU16(); n > 0; --n)
        sum += double(msg.getString().size()) + msg.getDouble();
    sum += readElementList(msg) + readDecimals(msg, 2) + readElementList(msg) + readDecimals(msg, 2);
    sum += msg.getU16() + msg.getU16() + msg.getU16() + msg.getU16();
    sum += readSkillList(msg) + readSkillList(msg) + readSkillList(msg) + readDecimals(msg, 3) + readElementList(msg);
    return sum;
}

double readDefence(InputMessage& msg)
{
    double sum = msg.getU8() + msg.getU8() + msg.getU8() + readDecimals(msg, 5);
    sum += msg.getU32() + msg.getU16() + msg.getDouble();
    for (int i = 0; i < 4; ++i)
        sum += msg.getU16();
    sum += msg.getU8() + msg.getU16() + msg.getU16() + msg.getU16() + readDecimals(msg, 6);
    for (uint8_t n = msg.getU8(); n > 0; --n) {
        // The test itself consumes the kind byte. Only kind 4 has an id and a decimal behind it;
        // after the 1 that defencePage writes, nothing more may be read, or the next entry would
        // start in the wrong place.
        if (msg.getU8() == 4)
            sum += msg.getU8() + msg.getDouble();
    }
    return sum;
}

double readMisc(InputMessage& msg)
{
    double sum = msg.getU8() + msg.getU8() + msg.getU8() + readDecimals(msg, 12) + msg.getU8() + msg.getU8();
    for (int list = 0; list < 2; ++list) {
        for (uint8_t n = msg.getU8(); n > 0; --n)
            sum += msg.getU16() + msg.getU8() + msg.getU8() + msg.getU32();
    }
    for (int list = 0; list < 3; ++list) {
        for (uint8_t n = msg.getU8(); n > 0; --n)
            sum += msg.getU16() + msg.getU8() + msg.getDouble();
    }
    return sum;
}

// Takes the page's reader as a function pointer, so the three references share one loop. The sum
// runs on over all iterations and goes to DoNotOptimize at the end, which keeps the compiler from
// dropping the reads as unused.
void readOnly(benchmark::State& state, const std::string& bytes, double (*read)(InputMessage&))
{
    auto message = std::make_shared<InputMessage>();
    double sum = 0;
    for (auto _ : state) {
        message->setBuffer(bytes);
        sum += read(*message);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

void BM_DispatchOffencePage(benchmark::State& state)
{
    dispatch(state, offencePage());
}

void BM_ReadOffencePageOnly(benchmark::State& state)
{
    readOnly(state, offencePage(), &readOffence);
}

void BM_DispatchDefencePage(benchmark::State& state)
{
    dispatch(state, defencePage());
}

void BM_ReadDefencePageOnly(benchmark::State& state)
{
    readOnly(state, defencePage(), &readDefence);
}

void BM_DispatchMiscPage(benchmark::State& state)
{
    dispatch(state, miscPage());
}

void BM_ReadMiscPageOnly(benchmark::State& state)
{
    readOnly(state, miscPage(), &readMisc);
}

BENCHMARK(BM_DispatchOffencePage);
BENCHMARK(BM_ReadOffencePageOnly);
BENCHMARK(BM_DispatchDefencePage);
BENCHMARK(BM_ReadDefencePageOnly);
BENCHMARK(BM_DispatchMiscPage);
BENCHMARK(BM_ReadMiscPageOnly);

} // namespace
BENCHMARK_MAIN();
