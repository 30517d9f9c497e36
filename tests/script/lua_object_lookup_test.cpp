// The order in which a field read or assignment on an object finds its
// answer, and that every lookup sees the class tables as they are now: no
// answer of an earlier lookup may be reused once a script changed them.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "script/lua_interface.h"
#include "script/lua_test_support.h"

// Declared outside the anonymous namespace because the scripts reach the class through the globals
// LookupTestWidget, LookupTestWidget_fieldmethods and LookupTestWidget_mt. Renaming it means
// changing the script strings too, which no compiler checks.
class LookupTestWidget : public LuaObject
{
};

// Adds nothing of its own, so whatever b reads differently from w comes from the class tables a
// script filled, not from native members.
class LookupTestButton : public LookupTestWidget
{
};

namespace {

using testsupport::evalBool;
using testsupport::evalInt;

// One script and the condition that must hold after it. Both run in the same Lua state, so globals
// such as first or taken carry what the script saw midway into the expectation.
struct LookupCase
{
    const char* name;
    const char* script;
    // A Lua expression, not a statement. Its reads of w and b are lookups in their own right,
    // usually the ones made after the class tables changed.
    const char* expectation;
};

// Gives each script two live objects, w of the base class and b of the derived one, plus native
// helpers that change fields tables without going through a script assignment.
class LuaObjectLookupTest : public testsupport::LuaTest
{
protected:
    // Called by the test framework and then again for each case after a TearDown, so everything a
    // script relies on has to be registered here rather than once in a constructor.
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<LookupTestWidget>();
        g_lua.registerClass<LookupTestButton, LookupTestWidget>();
        g_lua.pushObject(m_widget);
        g_lua.setGlobal("w");
        g_lua.pushObject(m_button);
        g_lua.setGlobal("b");
        // Lets a script register a class halfway through its run, between two reads of the same
        // method. The 0 returned is the number of results given to Lua.
        g_lua.registerGlobalFunction("register_late", [](LuaInterface* lua) {
            lua->registerClass("LateClass");
            return 0;
        });
        // The native ways a fields table changes hands: share_fields(a, b)
        // gives a the fields of b; release_fields(o); native_store(o, key, value).
        g_lua.registerGlobalFunction("share_fields", [](LuaInterface* lua) {
            // Arguments come off the stack last first: for share_fields(b, w) the first pop gives
            // w and the second gives b, so b ends up using the fields of w.
            const auto other = lua->popObject();
            lua->popObject()->shareLuaFieldsOf(*other);
            return 0;
        });
        g_lua.registerGlobalFunction("release_fields", [](LuaInterface* lua) {
            lua->popObject()->releaseLuaFieldsTable();
            return 0;
        });
        g_lua.registerGlobalFunction("native_store", [](LuaInterface* lua) {
            // The stack holds object, key, value. The key is copied out and removed so that the
            // value stays on top, where luaSetField takes it from; the last pop then drops the
            // object, the only argument left.
            const std::string key = lua->toString(2);
            lua->remove(2);
            const auto object = lua->toObject(1);
            object->luaSetField(key);
            lua->pop();
            return 0;
        });
    }

    // Each case runs on fresh objects and fresh class tables.
    void expectCases(std::initializer_list<LookupCase> cases) { expectCaseRange(cases); }
    // A template so that cases holding plain literals and cases holding assembled std::string
    // scripts share one loop. The element type only needs the members name, script and
    // expectation.
    template<typename Range>
    void expectCaseRange(const Range& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The framework has already called SetUp before the test body, so the loop starts by
            // undoing that. It ends each round with a SetUp, which leaves one for the framework's
            // own TearDown to match.
            TearDown();
            // Both objects must be replaced before SetUp, which pushes them into w and b. Reusing
            // them would carry fields or remembered names from one case into the next.
            m_widget = std::make_shared<LookupTestWidget>();
            m_button = std::make_shared<LookupTestButton>();
            SetUp();
            run(c.script);
            EXPECT_TRUE(evalBool(c.expectation)) << c.script << "\nexpected: " << c.expectation;
        }
    }

    // Created with the fixture because the first SetUp runs before any test body could assign the
    // pointers.
    std::shared_ptr<LookupTestWidget> m_widget = std::make_shared<LookupTestWidget>();
    std::shared_ptr<LookupTestButton> m_button = std::make_shared<LookupTestButton>();
};

// The order is getter, own field, method, and within getters and methods the derived class comes
// before its base. The class order does not cut across the kinds: with a derived method, a stored
// field and a base getter all named v, b.v gives 'base accessor'. A found nil or false ends the
// search just as any other value does.
TEST_F(LuaObjectLookupTest, ReadsFindAccessorThenOwnFieldThenMethod)
{
    // In the zero byte case the doubled backslash hands the escape on to Lua instead of ending the
    // C++ literal. A lookup that cut the key at the zero byte would take it for x and return the
    // getter's 'x' instead of 'whole'.
    expectCases({
        {"a getter giving nil hides the stored field and the method",
         "LookupTestWidget.v = function() end w.v = 'field' "
         "LookupTestWidget_fieldmethods.get_v = function() return nil end",
         "w.v == nil"},
        {"a getter giving false is the value", "LookupTestWidget_fieldmethods.get_v = function() return false end",
         "w.v == false"},
        {"a stored false hides the method", "LookupTestWidget.v = function() end w.v = false", "w.v == false"},
        {"the derived getter comes first",
         "LookupTestWidget_fieldmethods.get_v = function() return 'base' end "
         "LookupTestButton_fieldmethods.get_v = function() return 'derived' end",
         "b.v == 'derived' and w.v == 'base'"},
        {"a base getter comes before the derived object's field and method",
         "LookupTestButton.v = 'derived method' b.v = 'field' "
         "LookupTestWidget_fieldmethods.get_v = function() return 'base accessor' end",
         "b.v == 'base accessor'"},
        {"the derived method comes first", "LookupTestWidget.v = 'base' LookupTestButton.v = 'derived'",
         "b.v == 'derived' and w.v == 'base'"},
        {"the getter has the object as its only argument",
         "LookupTestWidget_fieldmethods.get_v = function(...) return select('#', ...) == 1 and (...) == w end",
         "w.v == true"},
        {"keys other than strings and numbers name the empty field", "w[true] = 'empty'",
         "w[''] == 'empty' and w[{}] == 'empty' and w[false] == 'empty'"},
        {"a key with a zero byte is the whole key",
         "LookupTestWidget_fieldmethods.get_x = function() return 'x' end w['x\\0y'] = 'whole'",
         "w['x\\0y'] == 'whole' and w.x == 'x'"},
    });
}

// Assignments look only for a setter, derived class first, and otherwise store in the object's own
// table. Getters and methods play no part, which is why w.v can read 'got' while the fields table
// holds 'stored'.
TEST_F(LuaObjectLookupTest, AssignmentsFindASetterBeforeStoring)
{
    // The expectations look into the fields table directly, since reading b.v would also find
    // accessors and methods. The "or {}" is there because getFieldsTable gives nil for an object
    // on which nothing was stored.
    expectCases({
        {"a base setter takes the value and nothing is stored",
         "LookupTestWidget_fieldmethods.set_v = function(self, value) taken = value end b.v = 7",
         "taken == 7 and rawget(b:getFieldsTable() or {}, 'v') == nil"},
        {"the derived setter comes first",
         "LookupTestWidget_fieldmethods.set_v = function(self, value) base = value end "
         "LookupTestButton_fieldmethods.set_v = function(self, value) derived = value end b.v = 3",
         "derived == 3 and base == nil"},
        {"a getter alone does not stop the store",
         "LookupTestWidget_fieldmethods.get_v = function() return 'got' end w.v = 'stored'",
         "w.v == 'got' and w:getFieldsTable().v == 'stored'"},
        {"a method of the same name does not stop the store", "LookupTestWidget.v = 'method' w.v = 'stored'",
         "w:getFieldsTable().v == 'stored'"},
        {"number keys store their text", "w[5] = 'five'", "w:getFieldsTable()['5'] == 'five'"},
    });
}

// Class tables change while objects live: lookups must follow.
TEST_F(LuaObjectLookupTest, LookupsSeeTheClassTablesAsTheyAreNow)
{
    // Most scripts use the name once before changing the tables, so that an earlier answer exists
    // to go stale. With the late setter, w.v = 1 is stored and w.v = 2 goes to the setter, leaving
    // 1 in the table and 2 in taken. The cases that replace entries of LookupTestWidget_mt show
    // that lookups go through the metatable's methods and fieldmethods, not through the globals of
    // the same tables.
    expectCases({
        {"a getter added after a read",
         "first = b.v LookupTestWidget_fieldmethods.get_v = function() return 'late' end",
         "first == nil and b.v == 'late'"},
        {"a getter removed after a read",
         "w.v = 'field' LookupTestWidget_fieldmethods.get_v = function() return 'got' end first = w.v "
         "LookupTestWidget_fieldmethods.get_v = nil",
         "first == 'got' and w.v == 'field'"},
        {"a method removed after a call",
         "LookupTestWidget.m = function() return 1 end first = w:m() LookupTestWidget.m = nil",
         "first == 1 and w.m == nil"},
        {"a setter added after a store",
         "w.v = 1 LookupTestWidget_fieldmethods.set_v = function(self, value) taken = value end w.v = 2",
         "w:getFieldsTable().v == 1 and taken == 2"},
        {"another methods table in the metatable",
         "first = w.getClassName LookupTestWidget_mt.methods = {getClassName = 'replaced'}",
         "first ~= nil and w.getClassName == 'replaced' and b.getClassName ~= 'replaced'"},
        {"another accessor table in the metatable",
         "first = w.v LookupTestWidget_mt.fieldmethods = {get_v = function() return 'other' end, "
         "set_v = function(self, value) taken = value end} w.v = 4",
         "first == nil and w.v == 'other' and taken == 4"},
        {"no accessor table in the metatable", "LookupTestWidget_mt.fieldmethods = nil w.v = 'stored'",
         "w.v == 'stored' and w.getClassName ~= nil"},
        {"no methods table in the metatable", "LookupTestWidget_mt.methods = nil", "w.getClassName == nil"},
    });
}

// A read remembers what it found for the class; every change of the class
// tables after it must show in the next read.
TEST_F(LuaObjectLookupTest, RememberedReadsFollowEveryChangeOfTheClassTables)
{
    // The globals first and second keep what was read before each change, and the expectation
    // reads once more. Absence is an answer too: b.late gives nil, and defining late on LuaObject
    // must still reach both b and w. In the borrowed event case b runs the __index of the base
    // class yet gets 'button', so the class searched is that of the object, not that of the
    // function.
    expectCases({
        {"a method replaced in its table",
         "LookupTestWidget.m = function() return 1 end first = w:m() LookupTestWidget.m = function() return 2 end",
         "first == 1 and w:m() == 2"},
        {"a derived method added over a base method",
         "first = b:getClassName() LookupTestButton.getClassName = function() return 'mine' end",
         "first == 'LookupTestButton' and b:getClassName() == 'mine' and w:getClassName() == 'LookupTestWidget'"},
        {"a derived method taken out uncovers the base method",
         "LookupTestButton.getClassName = function() return 'mine' end first = b:getClassName() "
         "LookupTestButton.getClassName = nil",
         "first == 'mine' and b:getClassName() == 'LookupTestButton'"},
        {"the only method taken out and put back",
         "LookupTestWidget.m = function() return 1 end first = w:m() LookupTestWidget.m = nil second = w.m "
         "LookupTestWidget.m = function() return 3 end",
         "first == 1 and second == nil and w:m() == 3"},
        {"a missing name later defined at the root", "first = b.late LuaObject.late = 'root'",
         "first == nil and b.late == 'root' and w.late == 'root'"},
        {"a base getter over a derived method",
         "LookupTestButton.m = function() return 1 end first = b:m() "
         "LookupTestWidget_fieldmethods.get_m = function() return 'got' end",
         "first == 1 and b.m == 'got'"},
        {"a field stored over a method", "first = w.getClassName w.getClassName = 'own'",
         "first ~= 'own' and w.getClassName == 'own' and b.getClassName ~= 'own'"},
        {"a methods table replaced twice",
         "first = w.getClassName LookupTestWidget_mt.methods = {getClassName = 'one'} second = w.getClassName "
         "LookupTestWidget_mt.methods = {getClassName = 'two'}",
         "first ~= 'one' and second == 'one' and w.getClassName == 'two'"},
        {"a methods table put in is read again from itself",
         "first = w.getClassName LookupTestWidget_mt.methods = {m = 'new'} second = w.m",
         "first ~= nil and second == 'new' and w.m == 'new' and w.getClassName == nil"},
        {"a key added to a plain table put in as methods",
         "LookupTestWidget_mt.methods = {} first = w.extra LookupTestWidget_mt.methods.extra = 5",
         "first == nil and w.extra == 5"},
        {"a number key and its text are one name",
         "LookupTestWidget['7'] = 'seven' first = w[7] LookupTestWidget['7'] = 'SEVEN'",
         "first == 'seven' and w[7] == 'SEVEN' and w['7'] == 'SEVEN'"},
        {"an event borrowed from another class reads the object's own class",
         "LookupTestWidget.who = 'widget' LookupTestButton.who = 'button' first = b.who "
         "LookupTestButton_mt.__index = LookupTestWidget_mt.__index",
         "first == 'button' and b.who == 'button' and w.who == 'widget'"},
        {"a class registered later changes nothing it should not",
         "LookupTestWidget.m = function() return 1 end first = w:m() register_late()", "first == 1 and w:m() == 1"},
    });
}

// A read skips the object's own fields table where the key was never stored
// through the object; a key that reached the table any other way must still
// hide the method. Eight names, so that no one pair of keys sharing the
// skip's bit can hide a fault.
TEST_F(LuaObjectLookupTest, OwnFieldsHideMethodsHoweverTheyReachedTheTable)
{
    // Owns its text, unlike LookupCase, because the scripts below are concatenated at run time and
    // pointers into the temporaries would dangle.
    struct TextCase
    {
        std::string name;
        std::string script;
        std::string expectation;
    };
    // Puts m1 to m8 on the base class, so both w and b inherit them, and defines allOwn, which is
    // false as soon as one of the eight names still reads as the method.
    const std::string methods = "for i = 1, 8 do LookupTestWidget['m' .. i] = 'method' end "
                                "function allOwn(o) for i = 1, 8 do if o['m' .. i] ~= 'own' then return false end "
                                "end return true end ";
    // Reads all eight names on both objects before any of them is stored, so that whatever a read
    // remembers about a missing own field is in place when the store happens.
    const std::string readAll = "for i = 1, 8 do local _ = w['m' .. i] local _ = b['m' .. i] end ";
    // The early w.x = 1 makes sure a fields table exists before it is fetched, shared or released.
    // After share_fields(b, w) b has lost its own y and sees x of w. In the last case first == nil
    // shows that the old table was really dropped, and b, which received nothing, must still read
    // the methods.
    const TextCase cases[] = {
        {"stored into the table a script holds",
         methods + "w.x = 1 t = w:getFieldsTable() " + readAll + "for i = 1, 8 do t['m' .. i] = 'own' end",
         "allOwn(w) and w.x == 1"},
        {"stored by the object whose table another takes",
         methods + "w.x = 1 b.y = 1 " + readAll + "for i = 1, 8 do w['m' .. i] = 'own' end share_fields(b, w)",
         "allOwn(b) and b.y == nil and b.x == 1"},
        {"stored by the other of two sharing one table",
         methods + "w.x = 1 b.y = 1 share_fields(b, w) " + readAll + "for i = 1, 8 do b['m' .. i] = 'own' end",
         "allOwn(b) and allOwn(w)"},
        {"stored natively into a table released and made again",
         methods + "w.x = 1 " + readAll + "release_fields(w) first = w.x " +
             "for i = 1, 8 do native_store(w, 'm' .. i, 'own') end",
         "first == nil and allOwn(w) and not allOwn(b)"},
    };
    expectCaseRange(cases);
}

// Native code raising an event reads the handler as a script would, also
// after the handler's name was remembered for the class.
TEST_F(LuaObjectLookupTest, EventsRaisedFromNativeCodeFindTheHandlerAScriptWould)
{
    // Needs its own loop below instead of expectCaseRange, because the native raise has to happen
    // twice, once on each side of the change.
    struct RaiseCase
    {
        const char* name;
        const char* before; // run, then the event is raised once
        const char* change; // run, then the event is raised again
        const char* expectation;
    };
    // Each raise passes 1 as n, so the first case, with no change between the raises, counts 1 + 1
    // = 2. The last case replaces __index with a function that returns a handler for whatever key
    // is asked, and k being 'onPing' shows that the native read went through it.
    const RaiseCase cases[] = {
        {"a handler stored on the object", "w.onPing = function(self, n) count = (count or 0) + n end", "",
         "count == 2"},
        {"a getter added after the first raise comes first", "w.onPing = function(self, n) stored = n end",
         "LookupTestWidget_fieldmethods.get_onPing = function() return function(self, n) got = n end end",
         "stored == 1 and got == 1"},
        {"a handler taken off the object falls back to the method",
         "w.onPing = function(self, n) stored = n end LookupTestWidget.onPing = function(self, n) method = n end",
         "w.onPing = nil", "stored == 1 and method == 1"},
        {"a class event replaced by a script", "w.onPing = function(self, n) stored = n end",
         "LookupTestWidget_mt.__index = function(o, k) return function(self, n) replaced = k end end",
         "stored == 1 and replaced == 'onPing'"},
    };
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_widget = std::make_shared<LookupTestWidget>();
        m_button = std::make_shared<LookupTestButton>();
        SetUp();
        run(c.before);
        m_widget->luaCallLuaField("onPing", 1);
        // luaCallLuaField leaves the handler's results for its caller to remove. Emptying the
        // stack lets the second raise start from the same point as the first.
        g_lua.pop(g_lua.getTop());
        run(c.change);
        m_widget->luaCallLuaField("onPing", 1);
        g_lua.pop(g_lua.getTop());
        EXPECT_TRUE(evalBool(c.expectation)) << c.expectation;
    }
}

// Raising an event leaves nothing behind on the stack, whether the handler
// is missing, reading it fails, or it runs and fails.
TEST_F(LuaObjectLookupTest, RaisingAnEventLeavesNothingOnTheStack)
{
    // Besides the outcomes named above, the list has a table of handlers whose function fails and
    // a plain number, which is found as a field but cannot be called.
    const char* const scripts[] = {
        "",
        "LookupTestWidget_mt.__index = function() error('refused') end",
        "w.onPing = function() error('failed') end",
        "w.onPing = {function() error('failed') end}",
        "w.onPing = 5",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TearDown();
        m_widget = std::make_shared<LookupTestWidget>();
        m_button = std::make_shared<LookupTestButton>();
        SetUp();
        run(script);
        // Taken after the script has run, so only what the raises add or remove is measured.
        const int top = g_lua.getTop();
        // A missing handler gives -1 and a failed read or call gives 0. A positive number would
        // mean results waiting on the stack, which none of these scripts may produce.
        EXPECT_LE(m_widget->luaCallLuaField("onPing", 1), 0);
        EXPECT_EQ(g_lua.getTop(), top);
        m_widget->callLuaField("onPing", 1);
        EXPECT_EQ(g_lua.getTop(), top);
    }
}

// Events raised in turn by names of one length and one start each reach
// their own handler, in one state and again in the next.
TEST_F(LuaObjectLookupTest, EventNamesRaisedInTurnReachTheirOwnHandlers)
{
    // The second round gets a new state, in which a string kept for a name in the first round no
    // longer means anything and has to be made again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        m_widget = std::make_shared<LookupTestWidget>();
        m_button = std::make_shared<LookupTestButton>();
        SetUp();
        run("w.onPing = function(self, n) pings = (pings or 0) + n end "
            "w.onPong = function(self, n) pongs = (pongs or 0) + n end");
        // Alternating the names makes each raise follow one of the other name. The amounts tell
        // the handlers apart: three raises each give 3 and 30, while a single onPong landing in
        // the onPing handler would give 13 and 20.
        for (int i = 0; i < 3; ++i) {
            m_widget->callLuaField("onPing", 1);
            m_widget->callLuaField("onPong", 10);
        }
        EXPECT_TRUE(evalBool("pings == 3 and pongs == 30")) << "pings and pongs";
    }
}

// More event names than the engine keeps strings for: names that land on
// one kept string each still reach their own handler, in every round.
TEST_F(LuaObjectLookupTest, EventNamesBeyondTheKeptOnesReachTheirOwnHandlers)
{
    // Has to equal the 600 written in both scripts of this test, which cannot see the constant.
    constexpr int kNames = 600;
    run("hits = {} for i = 1, 600 do w['onEvent' .. i] = function(self, n) hits[i] = (hits[i] or 0) + n end end");
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i <= kNames; ++i)
            m_widget->callLuaField("onEvent" + std::to_string(i), i);
    // Event i passes i in both rounds, so hits[i] must be 2 * i: hits[7] is 7 + 7 = 14. A raise
    // that reached another name's handler puts two entries off or leaves one nil, and either
    // counts as wrong.
    run("wrong = 0 for i = 1, 600 do if hits[i] ~= 2 * i then wrong = wrong + 1 end end");
    EXPECT_EQ(evalInt("wrong"), 0);
}

// Far more distinct field names than any class has: each still finds its
// own accessor or field, before and after the others.
TEST_F(LuaObjectLookupTest, ManyDistinctNamesEachFindTheirOwnAnswer)
{
    // All 5000 values are stored before the accessors exist. The getter then hides the stored 17,
    // so i == 17 is the one exception in the loop. The setter takes 'set' without storing it, and
    // as k4999 has no getter, reading it still gives 4999.
    run(R"(
        for i = 1, 5000 do w['k' .. i] = i end
        LookupTestWidget_fieldmethods.get_k17 = function() return 'accessor' end
        LookupTestWidget_fieldmethods.set_k4999 = function(self, value) taken = value end
        w.k4999 = 'set'
        mismatches = 0
        for i = 1, 5000 do
            local expected = i == 17 and 'accessor' or i
            if w['k' .. i] ~= expected then mismatches = mismatches + 1 end
        end
    )");
    EXPECT_EQ(evalInt("mismatches"), 0);
    EXPECT_TRUE(evalBool("taken == 'set' and w.k4999 == 4999"));
}

// Native accessors called from a coroutine work on that coroutine's stack.
TEST_F(LuaObjectLookupTest, NativeAccessorsRunOnTheCallingCoroutine)
{
    int stored = 0;
    g_lua.registerClassMemberField(
        "LookupTestWidget", "arguments",
        [](LuaInterface* lua) {
            // Reports how many values the getter sees. Only the object should be there, so the
            // script gets 1, although the coroutine was started with three arguments.
            lua->pushInteger(lua->getTop());
            return 1;
        },
        [&stored](LuaInterface* lua) {
            // Packs the assigned value and the stack height into one number: value 4 at index 2
            // and a height of 2, object and value, give 4 * 10 + 2 = 42.
            stored = lua->castValue<int>(2) * 10 + lua->getTop();
            return 0;
        });
    run(R"(
        co = coroutine.wrap(function(a, b, c)
            w.arguments = 4
            return w.arguments
        end)
        result = co(1, 2, 3)
    )");
    EXPECT_EQ(evalInt("result"), 1);
    EXPECT_EQ(stored, 42);
}

// What a script-given "__index" of a class table raises reaches the script as
// it was raised, whatever its type.
TEST_F(LuaObjectLookupTest, ErrorValuesOfLookupsReachTheScriptUnchanged)
{
    // Each metatable is taken off again before the next step, so the two failures stay apart. The
    // write fails while its setter is being looked up, before anything is stored. Level 0 keeps
    // error() from putting a position in front of the 7, which has to arrive as a number.
    run(R"(
        setmetatable(LookupTestWidget, {__index = function(_, k) error({refused = k}) end})
        readOk, readError = pcall(function() return w.missing end)
        setmetatable(LookupTestWidget, nil)
        setmetatable(LookupTestWidget_fieldmethods, {__index = function(_, k) error(7, 0) end})
        writeOk, writeError = pcall(function() w.missing = 1 end)
        setmetatable(LookupTestWidget_fieldmethods, nil)
    )");
    EXPECT_TRUE(evalBool("not readOk and type(readError) == 'table' and readError.refused == 'missing'"));
    EXPECT_TRUE(evalBool("not writeOk and writeError == 7"));
}

// The second push makes another userdata for the same object, so w == again depends on __eq
// comparing what the two hold. Calling __eq by hand reaches operands that Lua's == would not hand
// to it, such as 5. A file handle is not even equal to itself here, because neither side holds an
// object.
TEST_F(LuaObjectLookupTest, EqualityHoldsOnlyBetweenObjects)
{
    g_lua.pushObject(m_widget);
    g_lua.setGlobal("again");
    EXPECT_TRUE(evalBool("w == again and w ~= b"));
    EXPECT_TRUE(evalBool("LookupTestWidget_mt.__eq(w, again) == true"));
    EXPECT_TRUE(evalBool("LookupTestWidget_mt.__eq(w, b) == false"));
    EXPECT_TRUE(evalBool("LookupTestWidget_mt.__eq(w, 5) == false"));
    EXPECT_TRUE(evalBool("LookupTestWidget_mt.__eq(io.stdout, io.stdout) == false"));
}

} // namespace
