// Map and floor descriptions over a 3 x 3 aware area: the tile loop with its
// end words and skips, the floors a centre sees, the strips of the map moves,
// the floors of a floor change, and the map events that run after the
// message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/protocol_world_test_support.h"

namespace {

using testsupport::kVersionProfiles;
using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
namespace ids = testsupport::ids;

// The high byte marks the end of a tile and the low byte says how many of the tiles after it carry
// no bytes of their own. 0xFF03 closes a tile and skips three more; a bare 0xFF00 with no item
// before it is a tile with nothing on it.
constexpr uint16_t kEnd = 0xFF00;

// One tile: its items, then the end word with the skip count.
std::string tileOf(const std::vector<uint16_t>& items, uint8_t skip = 0)
{
    Bytes bytes;
    for (const uint16_t id : items)
        bytes.u16(id);
    // The low byte of kEnd is zero, so the skip count can be or-ed in without touching the end
    // mark. As a byte it reaches 255 at most.
    return bytes.u16(uint16_t(kEnd | skip)).bytes();
}

// One ground in the first tile of each floor, the rest of the floor skipped.
std::string groundPerFloor(int floors)
{
    // A floor is 3 x 3 = 9 tiles, so one tile and a skip of 8 use it up exactly, and the next tile
    // of the string opens the next floor. The 8 is tied to the aware area: with another range the
    // grounds would land on other tiles.
    std::string bytes;
    for (int i = 0; i < floors; ++i)
        bytes += tileOf({ids::kGround}, 8);
    return bytes;
}

// As the scripts get it: the invalid position is nil.
std::string positionText(const Position& position)
{
    // A default Position() takes this way, so the expected text of a first description can name an
    // old centre that does not exist yet.
    if (!position.isValid())
        return "nil";
    return "{x=" + std::to_string(position.x) + ",y=" + std::to_string(position.y) +
           ",z=" + std::to_string(position.z) + "}";
}

// Fixes the floor limits and the tile limit that the expected numbers depend on, and gives the
// player a name in Lua. The tests build a message with tileOf, run one parser on it, then check
// the tiles through hasGround and thingCount and the script calls through the recorded events.
class MapDescriptionTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        // m_player belongs to the base fixture, so the base set-up runs before the player is
        // handed to Lua below.
        ProtocolWorldTest::SetUp();
        // The floors every case below is written for.
        m_savedFloors = {g_gameConfig.getMapMaxZ(), g_gameConfig.getMapSeaFloor(),
                         g_gameConfig.getMapUndergroundFloor(), g_gameConfig.getMapAwareUndergroundFloorRange()};
        // Floors run from 0 to 15, with 7 the lowest one on the surface and 8 the first below it.
        // Underground a centre sees two floors either way, so a centre on 8 sees 6 to 10.
        g_gameConfig.setMapMaxZ(15);
        g_gameConfig.setMapSeaFloor(7);
        g_gameConfig.setMapUndergroundFloor(8);
        g_gameConfig.setMapAwareUndergroundFloorRange(2);
        m_savedTileLimit = g_gameConfig.getTileMaxThings();
        // With a limit of ten, stack positions 0 to 10 pass without an error and position 11 is
        // the first to be logged.
        g_gameConfig.setTileMaxThings(10);
        // Recorded calls are compared as text. With the player entered in objectNames, the
        // expected string can say g_game.onTeleport(player, ...).
        g_lua.pushObject(m_player);
        g_lua.setGlobal("player");
        run("objectNames.player = player");
        // Tests compare the whole event list, so whatever the set-up recorded has to go first.
        m_events.clear();
    }
    void TearDown() override
    {
        // Drops the Lua references to the player and the names before the base fixture is torn
        // down.
        run("player = nil objectNames = {}");
        // The indexes follow the order of the list in SetUp: highest floor, sea floor, underground
        // floor, aware range. The configuration is global, so values left behind would reach tests
        // that run later.
        g_gameConfig.setMapMaxZ(m_savedFloors[0]);
        g_gameConfig.setMapSeaFloor(m_savedFloors[1]);
        g_gameConfig.setMapUndergroundFloor(m_savedFloors[2]);
        g_gameConfig.setMapAwareUndergroundFloorRange(m_savedFloors[3]);
        g_gameConfig.setTileMaxThings(m_savedTileLimit);
        ProtocolWorldTest::TearDown();
    }

    // False for a missing tile as well as for a tile without a ground, so a failure does not tell
    // which of the two it was.
    static bool hasGround(const Position& position)
    {
        const TilePtr& tile = g_map.getTile(position);
        return tile && tile->getGround() != nullptr;
    }
    // A missing tile counts as 0, the same as an empty one. The tests for cleaned tiles therefore
    // hold whether the map keeps the tile or drops it.
    static int thingCount(const Position& position)
    {
        const TilePtr& tile = g_map.getTile(position);
        return tile ? tile->getThingCount() : 0;
    }
    // The floors holding a ground at the top-left corner of the area, each
    // at the offset of its floor.
    static std::vector<int> floorsWithCornerGround(int cornerX, int cornerY, int centreZ)
    {
        std::vector<int> floors;
        for (int z = 0; z <= 15; ++z) {
            // Floors above the centre are shifted towards larger x and y, floors below towards
            // smaller. From a centre on 8 with its corner at 999, floor 6 is looked up at (1001,
            // 1001) and floor 10 at (997, 997).
            const int offset = centreZ - z;
            if (hasGround(Position(cornerX + offset, cornerY + offset, uint8_t(z))))
                floors.push_back(z);
        }
        return floors;
    }
    // Builds the text of the expected call, the new centre first and then the old one. It has to
    // match the recorded form to the letter, as the lists are compared as strings.
    static std::string teleport(const Position& centre, const Position& old)
    {
        return "g_game.onTeleport(player, " + positionText(centre) + ", " + positionText(old) + ")";
    }

    // Highest floor, sea floor, underground floor and aware underground range, in the order in
    // which SetUp fills them and TearDown reads them.
    std::array<uint8_t, 4> m_savedFloors{};
    uint8_t m_savedTileLimit = 0;
};

} // namespace

TEST_F(MapDescriptionTest, TilesEndsAndSkipsOfAFullDescription)
{
    const Position centre = kCentre;
    // Three tiles hold an item beforehand: the first is later sent as an empty tile and the other
    // two fall under skips. All three must end up with nothing on them.
    g_map.addThing(Item::create(ids::kCommon), Position(999, 1000, 7));
    g_map.addThing(Item::create(ids::kCommon), Position(1000, 1000, 7));
    g_map.addThing(Item::create(ids::kCommon), Position(1000, 1001, 6));
    // Column by column from (999, 999): an empty tile, a skip of three, and
    // a skip of two carried into floor 6, then one skip past the area's end.
    std::string bytes = Bytes().position(centre).bytes();
    // Tiles 1 to 3 are (999, 999), (999, 1000) and (999, 1001). The skip of three then passes over
    // the whole column of x = 1000, so the next tile read is (1001, 999).
    bytes += tileOf({ids::kGround}) + tileOf({}) + tileOf({ids::kGround, ids::kCommon}, 3);
    bytes += tileOf({ids::kGround}) + tileOf({ids::kGround}) + tileOf({ids::kGround}, 2);
    // This is tile 12 of 8 floors x 9 = 72. A skip of 255 is more than the 60 tiles left, so the
    // loop must stop at the end of the area and ask for no more bytes.
    bytes += tileOf({ids::kGround}, 255);
    parseAll(bytes, [&](const InputMessagePtr& msg) { gameprotocol::parseMapDescription(*m_protocol, msg); });

    EXPECT_TRUE(hasGround(Position(999, 999, 7)));
    EXPECT_EQ(thingCount(Position(999, 1000, 7)), 0) << "0xFF00 alone is an empty tile";
    EXPECT_EQ(thingCount(Position(999, 1001, 7)), 2);
    EXPECT_EQ(thingCount(Position(1000, 1000, 7)), 0) << "skipped tiles are cleaned";
    EXPECT_TRUE(hasGround(Position(1001, 1001, 7)));
    // Floor 6 lies one above the centre, so its corner is (1000, 1000). The two skipped tiles are
    // (1000, 1000) and (1000, 1001), and the ground after them belongs to (1000, 1002).
    EXPECT_EQ(thingCount(Position(1000, 1001, 6)), 0) << "the skip goes on into the next floor";
    EXPECT_TRUE(hasGround(Position(1000, 1002, 6)));
    EXPECT_EQ(g_map.getCentralPosition(), centre);
    EXPECT_EQ(m_player->getPosition(), centre) << "until the map is known the player goes to the centre";
    EXPECT_TRUE(m_protocol->isMapKnown());

    // The teleport call is made while the message is being parsed. The two map events wait for the
    // dispatcher, which is why they show up only after the poll.
    EXPECT_EQ(m_events.events(), (Events{teleport(centre, Position())}));
    m_events.clear();
    g_dispatcher.poll();
    EXPECT_EQ(m_events.events(), (Events{"g_game.onMapKnown()", "g_game.onMapDescription()"}));

    // Known now: the player stays where it is and only the description event follows.
    m_events.clear();
    const Position next(1010, 1010, 7);
    // One empty tile and 71 skipped ones make up the 72 tiles of the eight floors, so a single
    // word describes the whole area.
    parseAll(Bytes().position(next).u16(kEnd | 71).bytes(),
             [&](const InputMessagePtr& msg) { gameprotocol::parseMapDescription(*m_protocol, msg); });
    EXPECT_EQ(m_player->getPosition(), centre);
    g_dispatcher.poll();
    EXPECT_EQ(m_events.events(), (Events{teleport(next, centre), "g_game.onMapDescription()"}));
}

TEST_F(MapDescriptionTest, TheFloorsACentreSees)
{
    struct Case
    {
        uint8_t z;
        std::vector<int> floors;
    };
    // On the surface the centre's own floor makes no difference: 7 and 5 both see 0 to 7.
    // Underground the range is two either way, held to the lowest floor, so 14 sees 12 to 15 and
    // not 16.
    const std::vector<Case> cases = {
        {7, {0, 1, 2, 3, 4, 5, 6, 7}}, {5, {0, 1, 2, 3, 4, 5, 6, 7}}, {8, {6, 7, 8, 9, 10}}, {14, {12, 13, 14, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.z));
        // The cases share the same x and y, so grounds left from one case could be counted as
        // floors of the next.
        g_map.clean();
        const Position centre(1000, 1000, c.z);
        // The message holds as many floors as the case expects and nothing after them. A reader
        // that wants one floor more runs out of bytes, and one that wants fewer leaves some
        // unread.
        parseAll(Bytes().position(centre).raw(groundPerFloor(int(c.floors.size()))).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseMapDescription(*m_protocol, msg); });
        // Each floor carries the same bytes, so this shows which floors were read and at what
        // offset, but not the order in which they came.
        EXPECT_EQ(floorsWithCornerGround(999, 999, c.z), c.floors);
    }
}

TEST_F(MapDescriptionTest, MapMovesReadOneStrip)
{
    using Parser = void (*)(ProtocolGame&, const InputMessagePtr&);
    struct Case
    {
        const char* name;
        Parser parser;
        // The centre after the move. From (1000, 1000, 7) a step north gives (1000, 999, 7), and
        // the new row lies one further out, at y = 998.
        Position centre;
        std::vector<Position> strip;
    };
    const std::vector<Case> cases = {
        {"north", &gameprotocol::parseMapMoveNorth, {1000, 999, 7}, {{999, 998, 7}, {1000, 998, 7}, {1001, 998, 7}}},
        {"east", &gameprotocol::parseMapMoveEast, {1001, 1000, 7}, {{1002, 999, 7}, {1002, 1000, 7}, {1002, 1001, 7}}},
        {"south",
         &gameprotocol::parseMapMoveSouth,
         {1000, 1001, 7},
         {{999, 1002, 7}, {1000, 1002, 7}, {1001, 1002, 7}}},
        {"west", &gameprotocol::parseMapMoveWest, {999, 1000, 7}, {{998, 999, 7}, {998, 1000, 7}, {998, 1001, 7}}},
    };
    // Three grounds on floor 7, the seven floors above skipped.
    const std::string strip = tileOf({ids::kGround}) + tileOf({ids::kGround}) + tileOf({ids::kGround}, 21);
    // Both forms of the message must give the same tiles: the short one starts from the map's own
    // centre, the longer one from the position in front of the strip.
    for (const bool carried : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (carried ? " with the old centre" : ""));
            g_map.clean();
            g_game.setFeature(Crv::kFeatureMapMovePosition, carried);
            // With the feature the message's centre counts, not the map's.
            g_map.setCentralPosition(carried ? Position(500, 500, 7) : kCentre);
            // The position sent is the centre before the move; the parser still has to take the
            // step itself. A strip is 3 tiles on each of 8 floors, so three grounds and a skip of
            // 21 cover all 24.
            const std::string bytes = (carried ? Bytes().position(kCentre).bytes() : "") + strip;
            parseAll(bytes, [&](const InputMessagePtr& msg) { c.parser(*m_protocol, msg); });
            // In the carried form a parser that went by the map's (500, 500, 7) would end up near
            // there, and both this check and the grounds below would fail.
            EXPECT_EQ(g_map.getCentralPosition(), c.centre);
            for (const Position& position : c.strip)
                EXPECT_TRUE(hasGround(position)) << position.toString();
        }
    }
}

TEST_F(MapDescriptionTest, FloorChangesReadTheNewlyVisibleFloors)
{
    using Parser = void (*)(ProtocolGame&, const InputMessagePtr&);
    struct Case
    {
        const char* name;
        Parser parser;
        // The floor of the centre before the change. The parser works out the new one, one less
        // for up and one more for down.
        uint8_t from;
        std::vector<int> floors;
        // The corner offset of each floor read, in reading order.
        std::vector<int> offsets;
    };
    const Parser up = &gameprotocol::parseFloorChangeUp;
    const Parser down = &gameprotocol::parseFloorChangeDown;
    // A change sends the floors that the new centre sees and the old one did not. From 8 (6 to 10)
    // up to 7 (0 to 7) that is 5 to 0; from 9 (7 to 11) down to 10 (8 to 12) it is 12. Up from 6
    // adds nothing, as all surface floors are seen already, and down from 13 adds nothing below
    // 15.
    const std::vector<Case> cases = {
        {"up 8 to 7", up, 8, {5, 4, 3, 2, 1, 0}, {3, 4, 5, 6, 7, 8}},
        {"up 10 to 9", up, 10, {7}, {3}},
        {"up 6 to 5", up, 6, {}, {}},
        {"down 7 to 8", down, 7, {8, 9, 10}, {-1, -2, -3}},
        {"down 9 to 10", down, 9, {12}, {-3}},
        {"down 13 to 14", down, 13, {}, {}},
    };
    for (const bool carried : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (carried ? " with the old centre" : ""));
            g_map.clean();
            g_game.setFeature(Crv::kFeatureMapMovePosition, carried);
            const Position old(1000, 1000, c.from);
            g_map.setCentralPosition(carried ? Position(500, 500, 3) : old);
            const std::string bytes =
                (carried ? Bytes().position(old).bytes() : "") + groundPerFloor(int(c.floors.size()));
            m_events.clear();
            parseAll(bytes, [&](const InputMessagePtr& msg) { c.parser(*m_protocol, msg); });
            for (size_t i = 0; i < c.floors.size(); ++i) {
                // Offsets count from the old centre: old floor less the floor read. Up from 8,
                // floor 5 has offset 3 and its corner at (1002, 1002).
                const int offset = c.offsets[i];
                EXPECT_TRUE(hasGround(Position(999 + offset, 999 + offset, uint8_t(c.floors[i]))))
                    << "floor " << c.floors[i];
            }
            const int nz = c.parser == up ? c.from - 1 : c.from + 1;
            // Going up moves the centre by +1 in x and y, going down by -1, which keeps it in line
            // with the shift between neighbouring floors.
            const int step = c.parser == up ? 1 : -1;
            const Position centre(1000 + step, 1000 + step, uint8_t(nz));
            EXPECT_EQ(g_map.getCentralPosition(), centre);
            // The old position in the call keeps the former x and y but already has the new floor.
            // For up 8 to 7 it reads from (1000, 1000, 7) to (1001, 1001, 7).
            EXPECT_EQ(m_events.events(), (Events{teleport(centre, Position(1000, 1000, uint8_t(nz)))}));
        }
    }
}

TEST_F(MapDescriptionTest, AFloorChangesSkipRunsOnAcrossFloors)
{
    // Up from 8 reads floors 5 to 0, corner at 999 plus 8 less the floor.
    g_map.setCentralPosition(Position(1000, 1000, 8));
    // Six floors are 54 tiles. Tile 0 and a skip of 12 lead to tile 13, the fifth of floor 4,
    // whose corner is (1003, 1003); counted by columns that is (1004, 1004). The skip of 40 ends
    // on tile 53, the last one.
    parseAll(tileOf({ids::kGround}, 12) + tileOf({ids::kGround}, 40),
             [&](const InputMessagePtr& msg) { gameprotocol::parseFloorChangeUp(*m_protocol, msg); });
    EXPECT_TRUE(hasGround(Position(1002, 1002, 5)));
    EXPECT_FALSE(hasGround(Position(1003, 1003, 4))) << "the first tiles of floor 4 are skipped";
    EXPECT_TRUE(hasGround(Position(1004, 1004, 4))) << "its fifth tile is read";
    EXPECT_EQ(g_map.getCentralPosition(), Position(1001, 1001, 7));

    // Down from 7 reads floors 8 to 10, corner at 999 less the floor's depth below 7.
    g_map.clean();
    g_map.setCentralPosition(Position(1000, 1000, 7));
    // Three floors are 27 tiles. Tile 0 and a skip of 10 lead to tile 11, the third of floor 9,
    // whose corner is (997, 997). The skip of 15 ends on tile 26, the last one.
    parseAll(tileOf({ids::kGround}, 10) + tileOf({ids::kGround}, 15),
             [&](const InputMessagePtr& msg) { gameprotocol::parseFloorChangeDown(*m_protocol, msg); });
    EXPECT_TRUE(hasGround(Position(998, 998, 8)));
    EXPECT_FALSE(hasGround(Position(997, 997, 9)));
    EXPECT_FALSE(hasGround(Position(997, 998, 9)));
    EXPECT_TRUE(hasGround(Position(997, 999, 9))) << "the third tile of floor 9 is read";
    EXPECT_EQ(g_map.getCentralPosition(), Position(999, 999, 8));
}

TEST_F(MapDescriptionTest, AFloorChangePastTheMapsFloorsIsRefused)
{
    nettest::LogCapture log;
    g_map.setCentralPosition(Position(1000, 1000, 0));
    // The message is empty, so the refusal has to come before any tile is read. The centre stays
    // and no script is called.
    parseAll("", [&](const InputMessagePtr& msg) { gameprotocol::parseFloorChangeUp(*m_protocol, msg); });
    EXPECT_TRUE(log.hasError("ProtocolGame::parseFloorChangeUp: no floor above 1000,1000,0"));
    EXPECT_EQ(g_map.getCentralPosition(), Position(1000, 1000, 0));
    g_map.setCentralPosition(Position(1000, 1000, 15));
    parseAll("", [&](const InputMessagePtr& msg) { gameprotocol::parseFloorChangeDown(*m_protocol, msg); });
    EXPECT_TRUE(log.hasError("ProtocolGame::parseFloorChangeDown: no floor below 1000,1000,15"));
    EXPECT_EQ(g_map.getCentralPosition(), Position(1000, 1000, 15));
    EXPECT_TRUE(m_events.events().empty());
}

TEST_F(MapDescriptionTest, ACentreOffTheMapsFloorsIsRefusedWhereverItIsRead)
{
    using Parser = void (*)(ProtocolGame&, const InputMessagePtr&);
    struct Case
    {
        Parser parser;
        // The position in front of the message body. With the move feature on, the map moves and
        // floor changes read one too, so one list serves all these parsers.
        Position sent;
        const char* log;
    };
    // For the floor changes the floor sent is checked as such before the step is looked at: 16
    // going up is refused with "no floor at", although 15 above it exists. "No floor above" and
    // "no floor below" belong to the real edge floors 0 and 15.
    const std::vector<Case> cases = {
        {&gameprotocol::parseMapDescription, {1000, 1000, 16}, "parseMapDescription: no floor at 1000,1000,16"},
        {&gameprotocol::parseMapDescription, {1000, 1000, 255}, "parseMapDescription: no floor at 1000,1000,255"},
        {&gameprotocol::parseFloorDescription, {1000, 1000, 16}, "parseFloorDescription: no floor at 1000,1000,16"},
        {&gameprotocol::parseMapMoveNorth, {1000, 1000, 16}, "parseMapMoveNorth: no floor at 1000,1000,16"},
        {&gameprotocol::parseMapMoveEast, {1000, 1000, 20}, "parseMapMoveEast: no floor at 1000,1000,20"},
        {&gameprotocol::parseMapMoveSouth, {1000, 1000, 16}, "parseMapMoveSouth: no floor at 1000,1000,16"},
        {&gameprotocol::parseMapMoveWest, {1000, 1000, 255}, "parseMapMoveWest: no floor at 1000,1000,255"},
        {&gameprotocol::parseFloorChangeUp, {1000, 1000, 0}, "parseFloorChangeUp: no floor above 1000,1000,0"},
        {&gameprotocol::parseFloorChangeUp, {1000, 1000, 16}, "parseFloorChangeUp: no floor at 1000,1000,16"},
        {&gameprotocol::parseFloorChangeUp, {1000, 1000, 200}, "parseFloorChangeUp: no floor at 1000,1000,200"},
        {&gameprotocol::parseFloorChangeDown, {1000, 1000, 15}, "parseFloorChangeDown: no floor below 1000,1000,15"},
        {&gameprotocol::parseFloorChangeDown, {1000, 1000, 16}, "parseFloorChangeDown: no floor at 1000,1000,16"},
    };
    g_game.enableFeature(Crv::kFeatureMapMovePosition);
    const Position centre(500, 500, 7);
    // What would follow the position: left unread.
    const std::string rest = Bytes().u8(7).raw(tileOf({ids::kGround}, 8)).bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        nettest::LogCapture log;
        g_map.setCentralPosition(centre);
        // The message is kept at hand so that its unread size can be checked after the parser has
        // returned.
        const InputMessagePtr msg = Bytes().position(c.sent).raw(rest).message();
        c.parser(*m_protocol, msg);
        EXPECT_TRUE(log.hasError(std::string("ProtocolGame::") + c.log));
        // Only the position may have been consumed. The rest is 5 bytes: one for a floor, two for
        // an item and two for the end word.
        EXPECT_EQ(msg->getUnreadSize(), int(rest.size()));
        EXPECT_EQ(g_map.getCentralPosition(), centre);
        EXPECT_TRUE(g_map.getTiles().empty());
        EXPECT_EQ(m_player->getPosition(), Position());
    }
    // Polling once after all cases shows that none of the refused messages left a map event
    // waiting in the dispatcher.
    g_dispatcher.poll();
    EXPECT_TRUE(m_events.events().empty());
    EXPECT_FALSE(m_protocol->isMapKnown());
}

TEST_F(MapDescriptionTest, AFloorDescriptionOfTheCentresFloorMovesTheCentre)
{
    const Position centre(1005, 1005, 8);
    // The byte after the position names the floor that is described. Here it equals the centre's
    // floor, so the message moves the centre and makes the map known, as a full description would.
    parseAll(Bytes().position(centre).u8(8).raw(tileOf({ids::kGround}, 8)).bytes(),
             [&](const InputMessagePtr& msg) { gameprotocol::parseFloorDescription(*m_protocol, msg); });
    EXPECT_EQ(g_map.getCentralPosition(), centre);
    EXPECT_TRUE(hasGround(Position(1004, 1004, 8)));
    g_dispatcher.poll();
    EXPECT_EQ(m_events.events(),
              (Events{teleport(centre, Position()), "g_game.onMapKnown()", "g_game.onMapDescription()"}));

    // Another floor: only its tiles, at that floor's offset.
    m_events.clear();
    parseAll(Bytes().position(Position(1020, 1020, 8)).u8(10).raw(tileOf({ids::kGround}, 8)).bytes(),
             [&](const InputMessagePtr& msg) { gameprotocol::parseFloorDescription(*m_protocol, msg); });
    EXPECT_EQ(g_map.getCentralPosition(), centre);
    // The offset is counted from the position in the message, not from the map's centre: corner
    // 1019 plus 8 - 10 gives 1017.
    EXPECT_TRUE(hasGround(Position(1017, 1017, 10)));
    g_dispatcher.poll();
    EXPECT_TRUE(m_events.events().empty());
}

TEST_F(MapDescriptionTest, ATileDescriptionIsReadWholeWhateverItHolds)
{
    for (const auto& p : kVersionProfiles) {
        SCOPED_TRACE(p.name);
        useProfile(p);
        const Position position(1000, 1000, 7);
        // Twelve things where ten are allowed: logged, read, and held to the limit.
        nettest::LogCapture log;
        std::vector<uint16_t> many(12, ids::kCommon);
        many.insert(many.begin(), ids::kGround);
        // The end word carries a skip of 7, which has nothing to skip when a single tile is sent.
        // Ground and twelve items take stack positions 0 to 12, so the first one over the limit is
        // 11, the position named in the log.
        parseAll(Bytes().position(position).raw(tileOf(many, 7)).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
        EXPECT_TRUE(log.hasError("ProtocolGame::setTileDescription: too many things, pos=1000,1000,7, stackpos=11"));
        // Items beyond the limit are still read, or the rest of the message would be taken for
        // something else, but the tile may hold eleven at most.
        EXPECT_LE(thingCount(position), g_gameConfig.getTileMaxThings() + 1);
        EXPECT_TRUE(hasGround(position));
    }
    // Eleven things are within the limit: stack positions 0 to 10.
    {
        nettest::LogCapture log;
        const Position position(1000, 1000, 7);
        std::vector<uint16_t> eleven(10, ids::kCommon);
        eleven.insert(eleven.begin(), ids::kGround);
        parseAll(Bytes().position(position).raw(tileOf(eleven)).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
        EXPECT_FALSE(log.hasError("ProtocolGame::setTileDescription: too many things"));
        // The environment word takes entry 0: the same things reach 11.
        g_game.enableFeature(Crv::kFeatureEnvironmentEffect);
        // The same log capture goes on. As it had no such error after the first read, the error
        // found now comes from this one.
        parseAll(Bytes().position(position).u16(0).raw(tileOf(eleven)).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
        EXPECT_TRUE(log.hasError("ProtocolGame::setTileDescription: too many things, pos=1000,1000,7, stackpos=11"));
        // Switched off again so that the first of the 256 entries below is read as an item and not
        // as the environment word.
        g_game.disableFeature(Crv::kFeatureEnvironmentEffect);
    }
    // 256 entries end the tile without an end word.
    const Position position(1000, 1000, 7);
    Bytes bytes;
    bytes.position(position);
    for (int i = 0; i < 256; ++i)
        bytes.u16(ids::kCommon);
    // The message ends right after entry 256, so a reader that went on looking for an end word
    // would run out of bytes.
    parseAll(bytes.bytes(), [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
    EXPECT_LE(thingCount(position), g_gameConfig.getTileMaxThings() + 1);
}

TEST_F(MapDescriptionTest, TheEnvironmentWordIsNoThing)
{
    g_game.enableFeature(Crv::kFeatureEnvironmentEffect);
    const Position position(1000, 1000, 7);
    g_map.addThing(Item::create(ids::kCommon), position);
    // The item put on the tile beforehand must go, although the message holds no thing. Without
    // the feature a word of 0 is an invalid thing id, so the feature has to match on both sides.
    parseAll(Bytes().position(position).u16(0).u16(kEnd).bytes(),
             [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
    EXPECT_EQ(thingCount(position), 0);
    // Even a word that names an item is the environment when it comes first.
    parseAll(Bytes().position(position).u16(ids::kCommon).u16(ids::kGround).u16(kEnd).bytes(),
             [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
    EXPECT_EQ(thingCount(position), 1);
    EXPECT_TRUE(hasGround(position));
}

TEST_F(MapDescriptionTest, AThingThatCannotBeReadAbandonsTheMessageKeepingWhatWasRead)
{
    std::string bytes = Bytes().position(kCentre).bytes();
    // The second tile starts with thing id 0, which no reader accepts. There is no rollback: the
    // tile finished before the throw stays on the map.
    bytes += tileOf({ids::kGround}) + Bytes().u16(0).bytes();
    const InputMessagePtr msg = Bytes().raw(bytes).message();
    EXPECT_THROW(gameprotocol::parseMapDescription(*m_protocol, msg), stdext::exception);
    EXPECT_TRUE(hasGround(Position(999, 999, 7)));
}

TEST_F(MapDescriptionTest, AnAwareAreaOfNoWidthReadsNoTile)
{
    // 128 + 127 + 1 tiles wide wraps to none.
    g_map.setAwareRange({128, 1, 127, 1});
    // The message is nothing but a position, so reading even one tile would run past its end. The
    // centre must move all the same.
    parseAll(Bytes().position(kCentre).bytes(),
             [&](const InputMessagePtr& msg) { gameprotocol::parseMapDescription(*m_protocol, msg); });
    EXPECT_EQ(g_map.getCentralPosition(), kCentre);
}
