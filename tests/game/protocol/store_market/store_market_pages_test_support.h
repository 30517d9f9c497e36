#pragma once

// What the tests of the store's and the market's pages share: a message as
// a fixture (the session it is read in, its bytes and the events it raises
// read whole), the fixture that reads it through the dispatcher with the
// test's clock on a fixed date, and the fixtures of each page, which the
// test of every strict prefix reads all of.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/event_form_test_support.h"
#include "game/protocol/store_market/store_market_features.h"
#include "game/protocol_world_test_support.h"

namespace storemarkettest {

using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
using Features = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;
using testsupport::event;
using testsupport::form;

constexpr Crv::GameFeature kStates = Crv::kFeatureStoreStates;
constexpr Crv::GameFeature kSixteenth = Crv::kFeatureMarketDetailSixteenth;
// No thing type has this id.
constexpr uint16_t kUnknownItem = 999;
// The calendar date the statistics are stamped against.
constexpr int64_t kDate = 1'700'000'000;

// One message: the session it is read in, its bytes (opcode first) and the
// events it raises read whole. The events are made in the session, as the
// script forms of some records follow its version.
struct Fixture
{
    const char* name;
    uint16_t version;
    Features features;
    std::string bytes;
    std::function<Events()> events;
};

class StoreMarketPagesTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        m_clock.setDate(kDate);
    }

    // The harness profile of the version, with the features on.
    void use(uint16_t version, const Features& features = {}) { useHarnessProfile(version, features); }

    Events parse(const std::string& bytes)
    {
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        return m_events.events();
    }

    void expectFixtures(const std::vector<Fixture>& fixtures)
    {
        for (const Fixture& f : fixtures) {
            SCOPED_TRACE(fmt::format("{} at {}", f.name, f.version));
            use(f.version, f.features);
            EXPECT_EQ(parse(f.bytes), f.events());
        }
    }

    testsupport::TempCurrentDir m_currentDir;
    testsupport::GameClock m_clock;
};

// The fixtures of each page.
std::vector<Fixture> browseFixtures();
std::vector<Fixture> detailFixtures();
std::vector<Fixture> categoryFixtures();
std::vector<Fixture> offerFixtures();

} // namespace storemarkettest
