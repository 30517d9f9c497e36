/*
 * Scripts a short game session and turns it into a record text and a Lua profile. bundledScene
 * lays out the tiles, then drives a Script that encodes messages through MessageWriter, stamps
 * them with a running clock and notes the matching events and the creatures' state. The Scene thus
 * holds both what is replayed and what should be true at its end, and recordText and profileLua
 * read the finished Scene. The steps depend on order: profile and tiles come before the script,
 * creatures are registered before they act, and time does not run backwards.
 */
#include "packet_records/bundled_scene.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <span>
#include <stdexcept>
#include <utility>

#include "asset_fixtures/fixture_things.h"
#include "core/cvml/cvml_document.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game_config.h"
#include "net/record_line.h"

namespace scene {

namespace {

constexpr uint16_t kBundledVersion = 1521;
constexpr uint16_t kServerBeat = 50;
constexpr uint8_t kSessionEndLogout = 0;
// A step every this many milliseconds, a little slower than a walk at the
// scene's speeds takes on grass.
constexpr int64_t kStepMillis = 900;

// The fixture things by name.
class Things
{
public:
    Things() : m_things(fixtures::describeThings()) {}

    // Looks the item up by name and throws if it is missing, so a misspelt name stops the
    // generator instead of leaving a gap in the scene. A stackable item gets a count of at least
    // 1, while other items get 0 whatever the caller passes.
    TileItem item(std::string_view name, uint8_t count = 0) const
    {
        for (const auto& thing : m_things) {
            if (thing.category == ThingCategoryItem && thing.name == name)
                return {thing.id, thing.stackable ? std::max<uint8_t>(count, 1) : uint8_t(0), thing.stackable};
        }
        throw std::logic_error("the fixture things have no item named " + std::string(name));
    }

    uint16_t idOf(ThingCategory category, std::string_view name) const
    {
        // Both category and name have to match, so an item sharing a creature's name is not
        // returned for it.
        for (const auto& thing : m_things) {
            if (thing.category == category && thing.name == name)
                return thing.id;
        }
        throw std::logic_error("the fixture things have no " + std::string(name));
    }

private:
    std::vector<fixtures::FixtureThing> m_things;
};

// The square next to the given one. y grows to the south, so a step north from (1000, 1000) gives
// (1000, 999). The floor stays the same, and diagonal directions throw.
Position offset(const Position& at, Crv::Direction direction)
{
    switch (direction) {
        case Crv::North:
            return {at.x, at.y - 1, at.z};
        case Crv::East:
            return {at.x + 1, at.y, at.z};
        case Crv::South:
            return {at.x, at.y + 1, at.z};
        case Crv::West:
            return {at.x - 1, at.y, at.z};
        default:
            throw std::logic_error("the scene walks in the four main directions only");
    }
}

// Writes the scene's messages in time order and keeps where each creature is.
class Script
{
public:
    // The writer is built from the scene's profile, so the profile must be filled in before this
    // runs. The scene is held by reference and has to outlive the script.
    explicit Script(Scene& scene) : m_scene(scene), m_writer(scene.profile) {}

    MessageWriter& writer() { return m_writer; }

    // Moves the clock to an absolute time in milliseconds. The same time again is allowed, and
    // messages sent without a call in between share one time.
    void at(int64_t time)
    {
        if (time < m_time)
            throw std::logic_error("the scene goes back in time");
        m_time = time;
    }
    void send(std::string payload)
    {
        // The opening message of the session is wrapped by firstMessage. An empty list marks it,
        // so whatever is sent first gets this treatment.
        if (m_scene.messages.empty())
            payload = m_writer.firstMessage(payload);
        m_scene.messages.push_back({m_time, std::move(payload)});
    }
    void event(std::string name, std::string speaker = {}, std::string text = {})
    {
        m_scene.events.push_back({std::move(name), std::move(speaker), std::move(text)});
    }

    // Starts tracking a creature without sending anything, for those the map description already
    // shows. The methods that move, turn, light or quote a creature look it up with map::at, which
    // throws std::out_of_range for an id that was not registered here or through appear.
    void known(const CreatureLook& creature, const Position& at)
    {
        m_creatures[creature.id] = {creature.id,        creature.name,           at,
                                    creature.direction, creature.outfit,         creature.health,
                                    creature.speed,     creature.lightIntensity, creature.lightColor};
    }
    void light(uint32_t id, uint8_t intensity, uint8_t color)
    {
        CreatureAtEnd& creature = m_creatures.at(id);
        creature.lightIntensity = intensity;
        creature.lightColor = color;
        send(m_writer.creatureLight(id, intensity, color));
    }
    // The scene keeps the values of the latest call, so after the whole script they are those of
    // the last change, 40 and 215.
    void worldLight(uint8_t intensity, uint8_t color)
    {
        m_scene.worldLightIntensity = intensity;
        m_scene.worldLightColor = color;
        send(m_writer.worldLight(intensity, color));
        event("onWorldLightChange");
    }
    // Also the index the next message will get, so a caller that wants to refer to a message must
    // read this before sending it.
    size_t sent() const { return m_scene.messages.size(); }
    void appear(const CreatureLook& creature, const Position& at)
    {
        send(m_writer.creatureAppears(at, creature));
        known(creature, at);
    }
    // Steps one square at a time, one step every kStepMillis from now.
    void walk(uint32_t id, std::initializer_list<Crv::Direction> steps)
    {
        // The clock also advances after the last step. Six steps from 2600 go out at 2600, 3500
        // and so on to 7100 and leave the clock at 8000, so the next call of at must not name an
        // earlier time.
        for (const Crv::Direction direction : steps) {
            CreatureAtEnd& creature = m_creatures.at(id);
            creature.position = offset(creature.position, direction);
            creature.direction = direction;
            send(m_writer.creatureMoves(id, creature.position));
            at(m_time + kStepMillis);
        }
    }
    void turn(uint32_t id, Crv::Direction direction)
    {
        m_creatures.at(id).direction = direction;
        send(m_writer.creatureTurns(id, direction));
    }
    void say(uint32_t id, uint32_t statement, uint16_t level, std::string_view text)
    {
        // Name and position come from the tracked state, so the words are spoken where the
        // creature stands after its steps so far.
        const CreatureAtEnd& creature = m_creatures.at(id);
        send(m_writer.creatureSays(statement, creature.name, level, Crv::MessageSay, creature.position, text));
        event("onTalk", creature.name, std::string(text));
    }
    void text(Crv::MessageMode mode, std::string_view text)
    {
        send(m_writer.textMessage(mode, text));
        event("onTextMessage", {}, std::string(text));
    }
    Position where(uint32_t id) const { return m_creatures.at(id).position; }

    // Copies the tracked creatures into the scene in ascending id order. Call it once, after the
    // last change: later changes would be missing, and a second call would append the creatures
    // again.
    void finish()
    {
        for (const auto& [id, creature] : m_creatures)
            m_scene.creatures.push_back(creature);
    }

private:
    Scene& m_scene;
    MessageWriter m_writer;
    int64_t m_time = 0;
    std::map<uint32_t, CreatureAtEnd> m_creatures;
};

// The ground, walls and things of the patch, floor 7 only.
std::vector<TileContent> describeTiles(const Things& things, const Position& centre, const AwareRange& range)
{
    // Tiles are made column by column, west to east and north to south within a column, and the
    // first item of each is its ground.
    std::vector<TileContent> tiles;
    const int left = centre.x - range.left, right = centre.x + range.right;
    const int top = centre.y - range.top, bottom = centre.y + range.bottom;
    // The house: walls around a wooden floor, its door on the south side.
    const int houseLeft = centre.x + 3, houseRight = centre.x + 7;
    // Around (1000, 1000) the house covers x 1003 to 1007 and y 995 to 998, which leaves a room of
    // 3 x 2 squares inside the walls.
    const int houseTop = centre.y - 5, houseBottom = centre.y - 2;
    const auto inHouse = [&](int x, int y) {
        return x >= houseLeft && x <= houseRight && y >= houseTop && y <= houseBottom;
    };
    for (int x = left; x <= right; ++x) {
        for (int y = top; y <= bottom; ++y) {
            TileContent tile;
            tile.position = Position(x, y, centre.z);
            const int dx = x - centre.x, dy = y - centre.y;
            if (inHouse(x, y)) {
                tile.items.push_back(things.item("wooden floor"));
                const bool border = x == houseLeft || x == houseRight || y == houseTop || y == houseBottom;
                // The gap in the south wall is at (1005, 998). Mira starts one square north of it
                // and walks south through it, so moving the door means changing her path as well.
                const bool door = y == houseBottom && x == houseLeft + 2;
                if (border && !door)
                    tile.items.push_back(things.item(y == houseBottom ? "brick wall" : "stone wall"));
            } else if (dy == 0) {
                tile.items.push_back(things.item("cobbles"));
            } else if (dx >= -7 && dx <= -5 && dy >= 3 && dy <= 5) {
                tile.items.push_back(things.item("water"));
            } else {
                // A fixed pattern from the absolute position, so repeated runs give the same map.
                // At (1001, 1001) the sum is 7007 + 3003 = 10010, which 5 divides, so the grass
                // there is dark.
                tile.items.push_back(things.item((x * 7 + y * 3) % 5 == 0 ? "dark grass" : "grass"));
                if (dy == 6 && dx >= -3 && dx <= 0)
                    tile.items.push_back(things.item("hedge"));
            }
            tiles.push_back(std::move(tile));
        }
    }
    // Adds an item on top of what the tile already holds. The squares used below need a range of
    // at least 4 left, 6 right, 4 up and 2 down; with a smaller one this throws.
    const auto put = [&](int dx, int dy, TileItem item) {
        for (TileContent& tile : tiles) {
            if (tile.position == Position(centre.x + dx, centre.y + dy, centre.z)) {
                tile.items.push_back(item);
                return;
            }
        }
        throw std::logic_error("no tile to put a thing on");
    };
    put(4, -4, things.item("table"));
    put(6, -4, things.item("torch"));
    put(5, -3, things.item("bag"));
    put(-2, 2, things.item("apple"));
    put(1, 1, things.item("gold coins", 7));
    put(-4, -1, things.item("sword"));
    return tiles;
}

// Sets the fields the scene varies. Health and light keep the defaults of CreatureLook, and
// Script::known copies those into the tracked state.
CreatureLook look(uint8_t type, uint32_t id, std::string name, Crv::Direction direction, Outfit outfit, uint16_t speed)
{
    CreatureLook creature;
    creature.type = type;
    creature.id = id;
    creature.name = std::move(name);
    creature.direction = direction;
    creature.outfit = outfit;
    creature.speed = speed;
    return creature;
}

} // namespace

Profile bundledProfile()
{
    // One number serves as both client and protocol version. The features steer bundledScene too,
    // where the pending-game message depends on kFeatureLoginPending, and profileLua prints them
    // in this order.
    return {kBundledVersion,
            kBundledVersion,
            {Crv::kFeatureLoginPending, Crv::kFeatureLooktypeU16, Crv::kFeaturePlayerAddons, Crv::kFeaturePlayerMounts,
             Crv::kFeatureMessageStatements, Crv::kFeatureMessageLevel, Crv::kFeatureFormatCreatureName,
             Crv::kFeatureDoubleHealth, Crv::kFeatureFreeCapacityU32, Crv::kFeatureExperienceU64, Crv::kFeatureLevelU16,
             Crv::kFeatureSoul, Crv::kFeatureStamina, Crv::kFeatureBaseSkills, Crv::kFeatureSkillsU16,
             Crv::kFeatureBaseSkillsU16}};
}

void readSetup(const std::filesystem::path& file, GameConfig& setup)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the setup file " + file.string());
    try {
        // Errors from parsing and from loading are both rethrown with the file's path in front, so
        // the caller sees which setup was rejected.
        setup.loadDocument(CVMLDocument::parse(in, file.string()));
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot read the setup file " + file.string() + ": " + e.what());
    }
}

Scene bundledScene(const Profile& profile, const GameConfig& setup)
{
    Scene scene;
    scene.profile = profile;
    scene.playerId = 0x10000001;
    scene.centre = Position(1000, 1000, 7);
    // The range comes from the setup's view port, so it decides how many tiles are described and
    // sent.
    scene.range = AwareRange::forViewPort(setup.getMapViewPort());

    const Things things;
    scene.tiles = describeTiles(things, scene.centre, scene.range);
    const uint16_t citizen = things.idOf(ThingCategoryCreature, "citizen");
    const uint16_t ratLook = things.idOf(ThingCategoryCreature, "rat");
    const uint16_t sparkles = things.idOf(ThingCategoryEffect, "sparkles");
    const uint16_t arrow = things.idOf(ThingCategoryMissile, "arrow");

    const uint32_t brannocId = 0x10000002, miraId = 0x80000010, ratId = 0x40000020;
    const CreatureLook player = look(0, scene.playerId, "Player", Crv::South, {citizen, 78, 69, 58, 76}, 220);
    const CreatureLook mira = look(2, miraId, "Mira", Crv::South, {citizen, 114, 94, 0, 115}, 180);
    const CreatureLook brannoc = look(0, brannocId, "Brannoc", Crv::East, {citizen, 2, 86, 21, 95}, 240);
    const CreatureLook rat = look(1, ratId, "Rat", Crv::West, {ratLook, 0, 0, 0, 0}, 150);
    const Position miraStart(scene.centre.x + 5, scene.centre.y - 3, scene.centre.z);
    // The creatures have to stand on their tiles before the map description is encoded, since it
    // introduces these two. The others arrive later through appear. Mira's square is the one with
    // the bag, so describeTiles has already thrown if the range leaves it out.
    for (TileContent& tile : scene.tiles) {
        if (tile.position == scene.centre)
            tile.creatures.push_back(player);
        if (tile.position == miraStart)
            tile.creatures.push_back(mira);
    }

    Script script(scene);
    MessageWriter& out = script.writer();
    // The login: the player's id, the pending game, and the game entered.
    script.send(out.login(scene.playerId, kServerBeat));
    script.event("onLogin");
    // Message and event are skipped together when the profile lacks the feature, which keeps the
    // event list in step with the messages.
    if (profile.has(Crv::kFeatureLoginPending)) {
        script.send(out.pendingGame());
        script.event("onPendingGame");
    }
    script.at(100);
    script.send(out.enterGame());
    script.event("onEnterGame");
    script.event("onGameStart");
    script.at(150);
    script.send(out.mapDescription(scene.centre, scene.range, setup, scene.tiles));
    script.event("onTeleport");
    // Registers the two creatures the map description has just shown. Without this the player's
    // turn and Mira's words would throw further down.
    script.known(player, scene.centre);
    script.known(mira, miraStart);
    MessageWriter::Stats stats;
    stats.health = stats.maxHealth = 185;
    stats.freeCapacity = 470;
    stats.experience = 4200;
    stats.level = 8;
    stats.levelPercent = 35;
    stats.mana = 40;
    stats.maxMana = 90;
    stats.soul = 100;
    stats.stamina = 2520;
    stats.baseSpeed = 220;
    // Kept in the scene because the stats and the skills message both carry the magic level and
    // must agree.
    scene.magicLevel = 3;
    stats.magicLevel = scene.magicLevel;
    scene.stats = stats;
    scene.skillLevel = 12;
    script.send(out.playerStats(stats));
    script.send(out.playerSkills(scene.magicLevel, scene.skillLevel));
    script.worldLight(215, 215);
    // Posted by the map description, these come once the messages of this
    // moment are read.
    script.event("onMapKnown");
    script.event("onMapDescription");

    script.at(1000);
    script.text(Crv::MessageLogin, "Welcome to Aldmoor. This is a recorded scene: sit back and watch.");

    script.at(2000);
    // Brannoc enters on the cobbled row seven squares west of the player. His six steps east end
    // at (999, 1000), right beside the player.
    script.appear(brannoc, Position(scene.centre.x - 7, scene.centre.y, scene.centre.z));
    script.at(2600);
    script.walk(brannocId, {Crv::East, Crv::East, Crv::East, Crv::East, Crv::East, Crv::East});
    script.turn(brannocId, Crv::North);
    script.at(8300);
    script.say(brannocId, 1, 23, "Hail, traveller! Quiet day in Aldmoor.");

    script.at(9000);
    script.appear(rat, Position(scene.centre.x + 8, scene.centre.y + 4, scene.centre.z));
    script.at(9400);
    // Four steps from 9400 leave the clock at exactly 13000, the time of the next line. One more
    // step here would make that call throw, unless the later times move too.
    script.walk(ratId, {Crv::West, Crv::West, Crv::West, Crv::West});

    script.at(13000);
    script.say(miraId, 2, 1, "Fresh apples, two gold each!");
    script.turn(scene.playerId, Crv::East);
    script.at(13600);
    script.walk(miraId, {Crv::South, Crv::South});
    script.turn(miraId, Crv::West);
    script.at(16000);
    script.say(scene.playerId, 3, 8, "Hello there!");

    script.at(17000);
    // The index is taken before the message goes out, so it points at the missile itself. The two
    // ends are read from the tracked positions: Brannoc at (999, 1000) and the rat at (1004,
    // 1004).
    scene.missile = {script.sent(), script.where(brannocId), script.where(ratId), arrow};
    script.send(out.missile(script.where(brannocId), script.where(ratId), arrow));
    script.at(17400);
    // Start and end are both the rat's square, as an effect does not travel. The later sparkles at
    // the centre are sent without being noted here.
    scene.effect = {script.sent(), script.where(ratId), script.where(ratId), sparkles};
    script.send(out.magicEffect(script.where(ratId), sparkles));
    script.text(Crv::MessageStatus, "Brannoc shoots an arrow at the rat.");
    script.at(18000);
    script.walk(ratId, {Crv::East, Crv::East, Crv::South});

    script.at(21000);
    script.worldLight(120, 215);
    script.light(scene.playerId, 6, 206);
    script.at(22000);
    script.walk(brannocId, {Crv::North, Crv::West, Crv::West});
    script.at(25000);
    script.say(miraId, 4, 1, "Come back tomorrow!");
    script.at(26000);
    script.worldLight(40, 215);
    script.at(27000);
    script.send(out.magicEffect(scene.centre, sparkles));
    script.at(29000);
    script.text(Crv::MessageStatus, "The recorded scene ends here. Farewell!");
    // The server ends the session; a watch screen answers with the client's
    // logout, which ends the replay. Left unanswered, the record's last line
    // (the player's light burning low) comes and the record's end closes it.
    script.at(29400);
    script.send(out.sessionEnd(kSessionEndLogout));
    script.event("onSessionEnd");
    script.at(29800);
    // Comes before finish so that the player's final light in the scene is 3 and not the 6 set at
    // 21000.
    script.light(scene.playerId, 3, 206);
    script.event("onGameEnd");
    script.finish();
    return scene;
}

// Turns the messages into record lines in the order they were sent, each with its own time. Since
// Script::at refuses to go back, the times in the text do not decrease.
std::string recordText(const Scene& scene)
{
    std::string text;
    for (const TimedMessage& message : scene.messages) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(message.payload.data());
        text += records::formatLine('<', message.time, std::span<const uint8_t>(bytes, message.payload.size()));
    }
    return text;
}

std::string profileLua(const Scene& scene)
{
    std::string features;
    // Joins the features as numbers, with the separator before every one but the first, so the Lua
    // list has no trailing comma.
    for (const Crv::GameFeature feature : scene.profile.features)
        features += (features.empty() ? "" : ", ") + std::to_string(int(feature));
    // The length is the time of the last message, 29800 for the bundled scene. An empty scene
    // gives 0, as back must not be called on an empty vector.
    const int64_t length = scene.messages.empty() ? 0 : scene.messages.back().time;
    // Versions, features and length follow the scene, but endsWithSessionEnd is fixed text. It has
    // to be changed by hand if bundledScene stops sending the session's end.
    return "-- Written by packet_record_generator: the session the bundled record replays.\n"
           "return {\n"
           "  record = \"" +
           std::string(kBundledRecordName) +
           "\",\n"
           "  things = \"" +
           std::string(kBundledThingsFolder) +
           "\",\n"
           "  clientVersion = " +
           std::to_string(scene.profile.clientVersion) +
           ",\n"
           "  protocolVersion = " +
           std::to_string(scene.profile.protocolVersion) +
           ",\n"
           "  features = { " +
           features +
           " },\n"
           "  lengthMillis = " +
           std::to_string(length) +
           ",\n"
           "  -- The server ends the session shortly before the record's end:\n"
           "  -- answer \"onSessionEnd\" with the client's logout, which ends the replay.\n"
           "  endsWithSessionEnd = true,\n}\n";
}

} // namespace scene
