// Paper dolls as scripts configure them, the registry that hands them out,
// and a creature wearing them: priority order, directions and the attach
// and detach events through a real script engine.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/logger.h"
#include "game/animator_test_support.h"
#include "game/assets/animator.h"
#include "game/client.h"
#include "game/world/creature_test_support.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"
#include "game/world/paperdoll_manager.h"

namespace {

using testsupport::TypeBuilder;

// Exercises paper dolls as plain objects, as registry entries and as things a creature wears. The
// event tests build dolls with recorded(), whose Lua handlers append to one script-side list that
// events() reads and empties. Attach events wait for g_dispatcher.poll(), while detach events are
// recorded within the detaching call, so the place of a poll decides what a test sees. Phase tests
// move time by hand with setClock. The registry and the script globals outlive a single test body,
// so they are emptied again afterwards.
constexpr uint16_t kDollLook = 140;
// The first of the looks the phase cases make, one each.
constexpr uint16_t kPhaseLooks = 150;

// The errors logged while it lives.
class ErrorLog
{
public:
    ErrorLog()
    {
        // The handler keeps the address of this object, and copies the text because a string_view
        // does not own what it points at. Messages of other levels are dropped, so a test can
        // compare the whole list.
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view message, int64_t) {
            if (level == Fw::LogError)
                errors.emplace_back(message);
        });
    }
    // Unhooking here keeps the logger from calling into a destroyed object. No earlier handler is
    // put back: the hook is simply empty afterwards.
    ~ErrorLog() { g_logger.setOnLog(nullptr); }
    // The handler would still point at the first object after a copy, and the copy's destructor
    // would unhook it too early.
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    std::vector<std::string> errors;
};

class PaperdollTest : public testsupport::CreatureTest
{
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        // Lua has to know the class before recorded() can push a doll and write handler fields on
        // it.
        g_lua.registerClass<Paperdoll>();
        // The temporary builder is dropped at once; building it is what makes look 140 known, so
        // that later lookups by kDollLook find a type.
        TypeBuilder(ThingCategoryCreature, kDollLook);
    }

    void TearDown() override
    {
        // The registry is global, so its entries would otherwise take ids from the next test. The
        // poll then runs attach events still waiting, before the base class ends what their
        // handlers need.
        g_paperdolls.clear();
        g_dispatcher.poll();
        CreatureTest::TearDown();
    }

    // A paper doll whose attach and detach events are recorded as
    // "<event> <doll id>", with " elsewhere" when they name another creature
    // than the global "creature".
    static PaperdollPtr recorded(uint16_t id, uint8_t priority)
    {
        auto paperdoll = std::make_shared<Paperdoll>(id, kDollLook);
        paperdoll->setPriority(priority);
        // The chunk below takes no arguments, so the doll and its id reach it through two globals,
        // which it sets to nil at its end.
        push_luavalue(paperdoll);
        g_lua.setGlobal("doll");
        push_luavalue(int(id));
        g_lua.setGlobal("dollId");
        // The id is copied to a local because the global changes with the next recorded() call;
        // the closures keep their own. The name "creature" is looked up when the event fires, not
        // when the handler is made.
        testsupport::runLua(R"lua(
local id = dollId
for _, name in ipairs({'onAttach', 'onDetach'}) do
    doll[name] = function(self, wearer)
        table.insert(events, name .. ' ' .. id .. (wearer == creature and '' or ' elsewhere'))
    end
end
doll = nil
dollId = nil
)lua");
        return paperdoll;
    }

    // Reads the ids in the order the creature holds its dolls, which is what the priority tests
    // compare.
    std::vector<uint16_t> wornIds() const
    {
        std::vector<uint16_t> ids;
        for (const PaperdollPtr& paperdoll : m_creature->getPaperdolls())
            ids.push_back(paperdoll->getId());
        return ids;
    }
};

} // namespace

TEST_F(PaperdollTest, SpeedAndOpacityAreHeldToTheHundredthsTheyStore)
{
    struct Case
    {
        float given;
        float read;
    };
    // Values are cut, not rounded: 0.257 is 25.7 hundredths and is stored as 25. Negative input
    // stops at 0. Speed and opacity follow the same table.
    const std::vector<Case> cases = {
        {1.0f, 1.0f},
        {0.5f, 0.5f},
        {0.257f, 0.25f},
        {2.55f, 2.55f},
        // Past what 8 bits hold: the fastest pace, not its low bits (0.44).
        {3.0f, 2.55f},
        {-1.0f, 0.0f},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Paperdoll paperdoll(1, 0);
        paperdoll.setSpeed(c.given);
        paperdoll.setOpacity(c.given);
        EXPECT_FLOAT_EQ(paperdoll.getSpeed(), c.read);
        EXPECT_FLOAT_EQ(paperdoll.getOpacity(), c.read);
    }
}

TEST_F(PaperdollTest, AddonBitsAreSetClearedAndAskedAsMasks)
{
    Paperdoll paperdoll(1, 0);
    paperdoll.setAddon(1);
    // A mask is met only if its bits are all set: with addons 1, asking for 3 finds 1 & 3 = 1 and
    // fails. After setAddon(2) the bits are 3 and it succeeds.
    EXPECT_FALSE(paperdoll.hasAddon(3));
    paperdoll.setAddon(2);
    EXPECT_TRUE(paperdoll.hasAddon(3));
    paperdoll.setAddons(0);
    // setAddon adds to what is there while setAddons replaces it, hence the 0 first. 5 is binary
    // 101; removing 1 leaves 100, which is 4.
    paperdoll.setAddon(5);
    paperdoll.removeAddon(1);
    EXPECT_EQ(paperdoll.getAddons(), 4u);
    EXPECT_TRUE(paperdoll.hasAddon(0)) << "an empty mask asks for nothing";
}

TEST_F(PaperdollTest, DirectionSettingsTakeTheFourMainDirectionsOnly)
{
    Paperdoll paperdoll(1, 0);
    // -300 does not fit in a signed byte, so a narrower offset field would fail here. This call
    // fills the directions for a wearer on foot; the mounted offsets are a separate set.
    paperdoll.setOffset(-300, 7);
    paperdoll.setMountOffset(1, 2);
    // Sets the offset and the on-top flag together, for West on foot only. The mounted West offset
    // therefore still reads (1, 2) further down.
    paperdoll.setDirOffset(Crv::West, -5, 6, false);
    paperdoll.setMountOnTopByDir(Crv::East, false);
    // A diagonal is no place of its own: nothing changes.
    paperdoll.setDirOffset(Crv::NorthEast, 9, 9, false);
    paperdoll.setOnTopByDir(Crv::SouthWest, false);
    // Catches a diagonal folded onto a neighbour: NorthEast taken as North or East would show (9,
    // 9), and SouthWest taken as South would clear its on-top flag.
    for (Crv::Direction direction : {Crv::North, Crv::East, Crv::South}) {
        EXPECT_EQ(paperdoll.getOffset(direction, false), Point(-300, 7));
        EXPECT_TRUE(paperdoll.isOnTop(direction, false));
    }
    EXPECT_EQ(paperdoll.getOffset(Crv::West, false), Point(-5, 6));
    EXPECT_FALSE(paperdoll.isOnTop(Crv::West, false));
    EXPECT_EQ(paperdoll.getOffset(Crv::West, true), Point(1, 2));
    EXPECT_FALSE(paperdoll.isOnTop(Crv::East, true));
    EXPECT_TRUE(paperdoll.isOnTop(Crv::East, false));
    // Without a direction the flag goes to both sets at once, which is why one check is on foot
    // and the other mounted.
    paperdoll.setOnTop(false);
    EXPECT_FALSE(paperdoll.isOnTop(Crv::North, false));
    EXPECT_FALSE(paperdoll.isOnTop(Crv::South, true));
}

TEST_F(PaperdollTest, ResetKeepsColoursPriorityPaceAndMountFlags)
{
    Paperdoll paperdoll(1, 0);
    Outfit outfit;
    // Four different numbers, so that two colours swapped on the way would be noticed.
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    paperdoll.setColorByOutfit(outfit);
    paperdoll.setPriority(9);
    paperdoll.setSpeed(2.0f);
    paperdoll.setOpacity(0.5f);
    paperdoll.setUseMountPattern(true);
    paperdoll.setShowOnMount(false);
    // The settings from here on get values unlike those a reset leaves, so an untouched field
    // cannot pass for a reset one.
    paperdoll.setOnlyAddon(true);
    paperdoll.setCanDrawOnUI(false);
    paperdoll.setAddons(6);
    paperdoll.setSizeFactor(2.0f);
    paperdoll.setMountDirOffset(Crv::South, 3, 4, false);

    paperdoll.reset();
    EXPECT_FALSE(paperdoll.isOnlyAddon());
    EXPECT_TRUE(paperdoll.canDrawOnUI());
    EXPECT_EQ(paperdoll.getAddons(), 0u);
    EXPECT_FLOAT_EQ(paperdoll.getSizeFactor(), 1.0f);
    // setMountDirOffset turned this flag off and moved the offset, so both halves of a direction's
    // setting have to come back.
    EXPECT_TRUE(paperdoll.isOnTop(Crv::South, true));
    EXPECT_EQ(paperdoll.getOffset(Crv::South, true), Point(0, 0));
    EXPECT_EQ(std::vector<int>({paperdoll.getHeadColor(), paperdoll.getBodyColor(), paperdoll.getLegsColor(),
                                paperdoll.getFeetColor(), paperdoll.getPriority()}),
              std::vector<int>({1, 2, 3, 4, 9}));
    EXPECT_FLOAT_EQ(paperdoll.getSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(paperdoll.getOpacity(), 0.5f);
    EXPECT_TRUE(paperdoll.isUseMountPattern());
    EXPECT_FALSE(paperdoll.isShowOnMount());
}

TEST_F(PaperdollTest, AClonesFieldsAreItsOwnButItsScriptFieldsAreShared)
{
    const PaperdollPtr original = g_paperdolls.set(5, kDollLook);
    // The lookup comes before the clone because it is what resolves the type: a doll with an
    // unknown look can be registered and is only refused here. The type comparison below then has
    // a real type to compare.
    ASSERT_NE(g_paperdolls.getById(5), nullptr);
    original->setPriority(3);
    original->setAddons(1);
    setClock(1'000'500);
    const PaperdollPtr copy = original->clone();
    EXPECT_EQ(copy->getId(), 5);
    EXPECT_EQ(copy->getPriority(), 3);
    EXPECT_EQ(copy->getThingType(), original->getThingType()) << "the resolved type is shared";

    // Writes go to the copy and the original is read, which would expose fields held in common.
    copy->setPriority(4);
    copy->setAddons(2);
    copy->setOffset(8, 8);
    EXPECT_EQ(original->getPriority(), 3);
    EXPECT_EQ(original->getAddons(), 1u);
    EXPECT_EQ(original->getOffset(Crv::North, false), Point(0, 0));

    // A handler set on the registered paper doll after the clone reaches it.
    push_luavalue(original);
    g_lua.setGlobal("template");
    push_luavalue(copy);
    g_lua.setGlobal("copy");
    // The tag is written through the original and read through the copy, after the clone was made.
    // A table copied at clone time would give nil here.
    testsupport::runLua("template.tag = 'gold' results = copy.tag template = nil copy = nil");
    EXPECT_EQ(testsupport::evalString("results"), "gold");
    testsupport::runLua("results = nil");
}

TEST_F(PaperdollTest, TheRegistryRefusesTakenIdsAndUnknownTypes)
{
    ErrorLog log;
    const PaperdollPtr first = g_paperdolls.set(1, kDollLook);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_paperdolls.set(1, 7), nullptr);
    EXPECT_EQ(g_paperdolls.getById(1), first) << "the first registration stays";
    EXPECT_EQ(g_paperdolls.getById(2), nullptr);
    // Registering does not check the look, so this succeeds; the error comes from the getById that
    // follows. Look 0 is different: it stands for no type and is handed out.
    ASSERT_NE(g_paperdolls.set(3, 60000), nullptr);
    EXPECT_EQ(g_paperdolls.getById(3), nullptr);
    ASSERT_NE(g_paperdolls.set(4, 0), nullptr);
    const PaperdollPtr shapeless = g_paperdolls.getById(4);
    ASSERT_NE(shapeless, nullptr) << "a paper doll without type is handed out";
    EXPECT_EQ(shapeless->getThingType(), nullptr);
    g_dispatcher.poll();
    // The whole list is compared, so it also proves that the doll with look 0 logged nothing.
    EXPECT_EQ(log.errors, std::vector<std::string>({"PaperdollManager::register(1, 7): has already been registered.",
                                                    "PaperdollManager::getById(2): not found.",
                                                    "PaperdollManager::getById(3): invalid thing with id 60000."}));

    EXPECT_EQ(first->getThingType()->getId(), kDollLook);
    g_paperdolls.remove(1);
    // Removing an id that is no longer there does nothing.
    g_paperdolls.remove(1);
    // Ids 1, 3 and 4 were registered and 1 is gone. Id 3 still counts although its lookup failed.
    EXPECT_EQ(g_paperdolls.size(), 2u);
    g_paperdolls.clear();
    EXPECT_EQ(g_paperdolls.size(), 0u);
}

TEST_F(PaperdollTest, EqualPrioritiesKeepTheirAttachmentOrder)
{
    struct Worn
    {
        uint16_t id;
        uint8_t priority;
    };
    // A doll goes in after those of equal or lower priority. The list grows as 1; 2 1; 3 2 1; 3 2
    // 4 1; 5 3 2 4 1; 5 3 2 4 1 6.
    const std::vector<Worn> attached = {{1, 4}, {2, 3}, {3, 2}, {4, 3}, {5, 1}, {6, 4}};
    for (const Worn& worn : attached)
        m_creature->attachPaperdoll(recorded(worn.id, worn.priority));
    // A null doll is ignored: it adds no entry to the list and no event.
    m_creature->attachPaperdoll(nullptr);
    EXPECT_EQ(wornIds(), std::vector<uint16_t>({5, 3, 2, 4, 1, 6}));
    EXPECT_EQ(events(), "") << "attaching tells on the dispatcher's next pass";
    g_dispatcher.poll();
    // Events come in the order of the attach calls, not in the priority order of the list.
    EXPECT_EQ(events(), "onAttach 1,onAttach 2,onAttach 3,onAttach 4,onAttach 5,onAttach 6");
}

TEST_F(PaperdollTest, DetachingRaisesOnDetachOnEachPaperdollItRemoves)
{
    for (const auto& [id, priority] : std::vector<std::pair<uint16_t, uint8_t>>{{1, 1}, {2, 2}, {3, 2}, {4, 5}})
        m_creature->attachPaperdoll(recorded(id, priority));
    g_dispatcher.poll();
    // The result is thrown away; the call empties the list so that the checks below see detach
    // events alone.
    events();

    EXPECT_FALSE(m_creature->detachPaperdollByPriority(9));
    EXPECT_FALSE(m_creature->detachPaperdollById(9));
    EXPECT_EQ(events(), "");
    // Removes both dolls of priority 2 in one call and tells them before it returns, with no poll
    // between. Doll 4 has another priority and stays.
    EXPECT_TRUE(m_creature->detachPaperdollByPriority(2));
    EXPECT_EQ(events(), "onDetach 2,onDetach 3");
    EXPECT_TRUE(m_creature->hasPaperdoll(4));
    EXPECT_TRUE(m_creature->detachPaperdollById(4));
    EXPECT_FALSE(m_creature->hasPaperdoll(4));
    EXPECT_EQ(m_creature->getPaperdollById(4), nullptr);
    EXPECT_EQ(events(), "onDetach 4");
    // Doll 5 shares priority 1 with doll 1 and so stands behind it, which gives the order of the
    // two detach events. It is cleared before its own attach event has run.
    m_creature->attachPaperdoll(recorded(5, 1));
    m_creature->clearPaperdolls();
    EXPECT_EQ(events(), "onDetach 1,onDetach 5");
    EXPECT_TRUE(m_creature->getPaperdolls().empty());
    // The creature still lives: the pending attach of 5 still tells.
    g_dispatcher.poll();
    EXPECT_EQ(events(), "onAttach 5");
}

TEST_F(PaperdollTest, APaperdollAttachedToACreatureThatEndsTellsNothing)
{
    auto creature = std::make_shared<Creature>();
    creature->attachPaperdoll(recorded(1, 1));
    // The last owner goes while the attach event is still queued. Had the event kept the creature
    // alive and fired, the list would hold "onAttach 1 elsewhere", as this is not the global
    // creature.
    creature.reset();
    g_dispatcher.poll();
    EXPECT_EQ(events(), "");
}

TEST_F(PaperdollTest, PaperdollsFaceTheDrawnDirectionOnceTheirTypeIsKnown)
{
    m_creature->setDirection(Crv::SouthWest);
    const PaperdollPtr resolved = recorded(1, 1);
    // Dolls from recorded() carry a look number but no resolved type. Only this one gets its type,
    // so the two differ in nothing else that matters here.
    resolved->setThingType(g_things.getThingType(kDollLook, ThingCategoryCreature));
    const PaperdollPtr unresolved = recorded(2, 1);
    m_creature->attachPaperdoll(resolved);
    m_creature->attachPaperdoll(unresolved);
    EXPECT_EQ(resolved->getDirection(), Crv::West);
    EXPECT_EQ(unresolved->getDirection(), Crv::West) << "attaching turns every paper doll";
    // Diagonals are shown sideways: SouthWest as West, NorthEast as East. A later turn reaches
    // only the doll whose type is known, so the other keeps the West it got when attached.
    m_creature->setDirection(Crv::NorthEast);
    EXPECT_EQ(resolved->getDirection(), Crv::East);
    EXPECT_EQ(unresolved->getDirection(), Crv::West);
}

TEST_F(PaperdollTest, TheClientsEndForgetsEveryRegisteredPaperdoll)
{
    Client client;
    g_paperdolls.set(1, kDollLook);
    g_paperdolls.set(2, 0);
    client.terminate();
    EXPECT_EQ(g_paperdolls.size(), 0u);
}

TEST_F(PaperdollTest, APaperdollAHandlerAttachesWhileTheOthersAreClearedStays)
{
    const PaperdollPtr spare = recorded(9, 1);
    // The function holds the spare doll and this test object, so the global is set to nil before
    // the test ends.
    g_lua.bindGlobalFunction("attachSpare", [this, spare] { m_creature->attachPaperdoll(spare); });
    const PaperdollPtr first = recorded(1, 1);
    m_creature->attachPaperdoll(first);
    g_dispatcher.poll();
    events();
    push_luavalue(first);
    g_lua.setGlobal("doll");
    // The recording handler is kept in a local and called first, so the event is still noted
    // before the spare is attached in the middle of the clearing.
    testsupport::runLua(R"lua(
local record = doll.onDetach
doll.onDetach = function(self, wearer) record(self, wearer) attachSpare() end
doll = nil
)lua");
    m_creature->clearPaperdolls();
    EXPECT_EQ(events(), "onDetach 1") << "the spare was told nothing of the clearing";
    // Clearing covers the dolls worn when it began. One attached from inside a handler is neither
    // removed nor told; its own attach event is still waiting for a poll.
    EXPECT_EQ(wornIds(), std::vector<uint16_t>({9}));
    testsupport::runLua("attachSpare = nil");
}

TEST_F(PaperdollTest, ItsOwnClockPicksThePhaseTheTypesAnimationGives)
{
    enum class Animation : uint8_t { NoType, Idle, Animator, Phases };
    struct Case
    {
        const char* name;
        Animation animation;
        ThingCategory category;
        bool animateAlways;
        int phases;
        float speed;
        int64_t elapsed;
        int phase;
    };
    // Animators of four phases of 100 ms on the doll's own clock; the
    // type's own phases on the shared clock, which starts at 1'000'000 ms.
    const std::vector<Case> cases = {
        {"no type", Animation::NoType, ThingCategoryCreature, true, 2, 1.0f, 600, 0},
        {"idle animator", Animation::Idle, ThingCategoryCreature, true, 4, 1.0f, 120, 1},
        {"idle animator at double speed", Animation::Idle, ThingCategoryCreature, true, 4, 2.0f, 120, 2},
        {"idle animator, not always animated", Animation::Idle, ThingCategoryCreature, false, 4, 1.0f, 120, 1},
        {"animator", Animation::Animator, ThingCategoryCreature, true, 4, 1.0f, 120, 1},
        {"animator at double speed", Animation::Animator, ThingCategoryCreature, true, 4, 2.0f, 120, 2},
        {"animator, not always animated", Animation::Animator, ThingCategoryCreature, false, 4, 1.0f, 120, 0},
        {"two phases of 500 ms, the first", Animation::Phases, ThingCategoryCreature, true, 2, 1.0f, 250, 0},
        {"two phases of 500 ms, the second", Animation::Phases, ThingCategoryCreature, true, 2, 1.0f, 600, 1},
        {"two phases at speed 2: 250 ms", Animation::Phases, ThingCategoryCreature, true, 2, 2.0f, 250, 1},
        {"two phases at speed 2, round again", Animation::Phases, ThingCategoryCreature, true, 2, 2.0f, 500, 0},
        {"three phases of 333 ms", Animation::Phases, ThingCategoryCreature, true, 3, 1.0f, 700, 2},
        {"phases, not always animated", Animation::Phases, ThingCategoryCreature, false, 2, 1.0f, 600, 0},
        {"no phases", Animation::Phases, ThingCategoryCreature, true, 0, 1.0f, 600, 0},
        {"speed 0", Animation::Phases, ThingCategoryCreature, true, 2, 0.0f, 600, 0},
        {"an item's phases", Animation::Phases, ThingCategoryItem, true, 2, 1.0f, 600, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Set back before the doll is made, because the doll's own clock starts at its
        // construction.
        setClock(1'000'000);
        // A look of its own for each case, 150 to 165, keeps an animator set in one case out of
        // the next.
        const auto look = uint16_t(kPhaseLooks + i);
        const ThingTypePtr type = TypeBuilder(c.category, look).type();
        type->setAnimationPhasesCount(uint8_t(c.phases));
        type->setAttr(ThingAttrAnimateAlways, c.animateAlways);
        if (c.animation == Animation::Idle)
            type->setIdleAnimator(testsupport::idleAnimator(c.phases));
        if (c.animation == Animation::Animator)
            type->setAnimator(testsupport::idleAnimator(c.phases));
        Paperdoll paperdoll(1, look);
        if (c.animation != Animation::NoType)
            paperdoll.setThingType(type);
        paperdoll.setSpeed(c.speed);
        setClock(1'000'000 + c.elapsed);
        EXPECT_EQ(paperdoll.getCurrentAnimationPhase(), c.phase);
    }
}

TEST_F(PaperdollTest, ACloneRunsOnTheClockItWasClonedWith)
{
    const ThingTypePtr type = TypeBuilder(ThingCategoryCreature, kPhaseLooks).type();
    type->setIdleAnimator(testsupport::idleAnimator(4));
    // Made at the fixture's starting time, 150 ms before the clone, so that the two possible
    // starting points lead to different phases.
    auto original = std::make_shared<Paperdoll>(1, kPhaseLooks);
    original->setThingType(type);
    setClock(1'000'150);
    const PaperdollPtr copy = original->clone();
    // 100 ms phases: a clock started at the clone would show phase 1 at
    // 250 ms and 2 at 350 ms.
    for (const auto& [millis, phase] : std::vector<std::pair<int64_t, int>>{{1'000'250, 2}, {1'000'350, 3}}) {
        SCOPED_TRACE(millis);
        setClock(millis);
        EXPECT_EQ(original->getCurrentAnimationPhase(), phase);
        EXPECT_EQ(copy->getCurrentAnimationPhase(), phase);
    }
}
