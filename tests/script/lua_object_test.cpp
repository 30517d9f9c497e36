/*
 * Exercises script-visible objects from both sides: Lua reads and assigns fields through the class
 * tables, while native code uses the same fields and raises events, which are fields holding a
 * handler or a table of handlers. An object's own fields live in a Lua table behind a registry
 * reference, followed here through sharing, collection, engine restarts and destruction on another
 * thread. callLuaField remembers names without a handler and cleans up the results;
 * luaCallLuaField looks each time and leaves results to its caller. All tests work on the one
 * engine g_lua, and after a restart the classes must be registered again before an object is
 * pushed.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/event_dispatcher.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/test_support.h"
#include "script/lua_interface.h"
#include "script/lua_test_support.h"

// Script-visible classes of these tests. They live at namespace scope so that
// their registered names are their plain class names.
class ObjectTestWidget : public LuaObject
{
};

// Registered with ObjectTestWidget as its base, so it shows what a derived object inherits while
// still reporting its own class name.
class ObjectTestButton : public ObjectTestWidget
{
};

// Must stay out of registerClasses: the test of the fatal push depends on there being no metatable
// for it.
class ObjectTestUnbound : public LuaObject
{
};

// Also left unregistered, but with a registered base, to show that a push looks for the exact
// class and does not fall back to the parent's metatable.
class ObjectTestUnboundButton : public ObjectTestWidget
{
};

// Raises an event before any shared pointer owns it.
class ObjectTestEarlyCaller : public LuaObject
{
public:
    // Even std::make_shared takes ownership only after the constructor has returned, so at this
    // point the object cannot be handed to Lua as self and the call is refused with a warning.
    ObjectTestEarlyCaller() { callLuaField("onBorn"); }
};

// Tells when it is destroyed.
class ObjectTestTracked : public LuaObject
{
public:
    // The flag is kept by reference and written in the destructor, so it has to outlive the last
    // owner, which may be a userdata waiting to be collected.
    explicit ObjectTestTracked(bool& destroyed) : m_destroyed(destroyed) {}
    ~ObjectTestTracked() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::LogWatch;

// Logged when an accessor breaks its contract: a getter has to return exactly one value and a
// setter none.
constexpr std::string_view kCountError = "function call didn't return the expected number of results";

class LuaObjectTest : public testsupport::LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerClasses();
    }

    // Separate from SetUp because tests that terminate and restart the engine start with empty
    // class tables and must call it again themselves.
    static void registerClasses()
    {
        g_lua.registerClass<ObjectTestWidget>();
        g_lua.registerClass<ObjectTestButton, ObjectTestWidget>();
        g_lua.registerClass<ObjectTestEarlyCaller>();
        g_lua.registerClass<ObjectTestTracked>();
    }

    // Pushes the object (a new userdata each time) into the global.
    static void setGlobalObject(const std::string& name, const std::shared_ptr<LuaObject>& object)
    {
        // The userdata owns the object as well, so a global set here keeps the object alive after
        // the caller's pointer is gone, until the global is cleared and the garbage collected.
        g_lua.pushObject(object);
        g_lua.setGlobal(name);
    }

    // Whether the registry slot still holds a table (a released reference
    // holds the registry's free-list link instead).
    static bool refHoldsTable(int ref)
    {
        // The slot is judged by the type of its value, not by nil, so a released slot that holds a
        // link number counts as released.
        g_lua.getRef(ref);
        const bool table = g_lua.isTable();
        g_lua.pop();
        return table;
    }
};

// ---- fields of an object ------------------------------------------------------

TEST_F(LuaObjectTest, HasLuaFieldFollowsWhatLuaAssigns)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);

    EXPECT_FALSE(widget->hasLuaField("foo"));
    // -1 means that no fields table exists. Asking for a field does not make one; the first store
    // does.
    EXPECT_EQ(widget->getFieldsTableRef(), -1);

    run("w.foo = 1");
    EXPECT_TRUE(widget->hasLuaField("foo"));
    EXPECT_GE(widget->getFieldsTableRef(), 0);

    // Assigning nil takes the entry out, and a field that is nil counts as not there.
    run("w.foo = nil");
    EXPECT_FALSE(widget->hasLuaField("foo"));
}

TEST_F(LuaObjectTest, NativeAndLuaSeeTheSameFields)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);

    // luaGetField pushes exactly one value, nil for a missing field, so a pop has to follow each
    // call.
    widget->luaGetField("x");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    widget->luaGetFieldsTable();
    EXPECT_TRUE(g_lua.isNil()) << "no table before the first field";
    g_lua.pop();

    // luaSetField takes its value from the top of the stack and removes it, which is why nothing
    // is popped afterwards.
    g_lua.pushString("native");
    widget->luaSetField("x");
    EXPECT_TRUE(evalBool("w.x == 'native'"));
    EXPECT_TRUE(evalBool("w:getFieldsTable().x == 'native'"));

    run("w.y = 'lua'");
    widget->luaGetField("y");
    EXPECT_EQ(g_lua.popString(), "lua");

    widget->clearLuaField("x");
    EXPECT_TRUE(evalBool("w.x == nil"));
}

TEST_F(LuaObjectTest, ClearLuaFieldMakesTheTable)
{
    // Clearing works like storing nil: it creates the fields table even when the object never had
    // a field.
    const auto widget = std::make_shared<ObjectTestWidget>();
    widget->clearLuaField("x");
    EXPECT_GE(widget->getFieldsTableRef(), 0);
    EXPECT_FALSE(widget->hasLuaField("x"));

    // Saved before the release, which resets the object's own number to -1. The old number is
    // needed to see that the registry slot was really given back.
    const int ref = widget->getFieldsTableRef();
    widget->releaseLuaFieldsTable();
    EXPECT_EQ(widget->getFieldsTableRef(), -1);
    EXPECT_FALSE(refHoldsTable(ref));
}

TEST_F(LuaObjectTest, ReadingFindsAccessorThenOwnFieldThenMethod)
{
    // Two objects of one class, and only w gets a field named greet. That one hides the method for
    // w alone, while other still finds it. The assignment to w.shadowed is stored, there being no
    // setter, but the getter answers every read of it.
    const auto widget = std::make_shared<ObjectTestWidget>();
    const auto other = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    setGlobalObject("other", other);
    run(R"(
        ObjectTestWidget.greet = function() return 'method' end
        ObjectTestWidget_fieldmethods.get_shadowed = function(self) return 'accessor' end
        w.greet = 'field'
        w.shadowed = 'field'
    )");

    EXPECT_TRUE(evalBool("w.greet == 'field'"));
    EXPECT_TRUE(evalBool("other.greet() == 'method'"));
    EXPECT_TRUE(evalBool("w.shadowed == 'accessor'"));
    EXPECT_TRUE(evalBool("w.nothingHere == nil"));
    EXPECT_TRUE(evalBool("w:getClassName() == 'ObjectTestWidget'"));
}

TEST_F(LuaObjectTest, AccessorsOfABaseClassServeDerivedObjects)
{
    const auto button = std::make_shared<ObjectTestButton>();
    setGlobalObject("b", button);
    run(R"(
        stored = nil
        ObjectTestWidget_fieldmethods.get_size = function(self) return 42 end
        ObjectTestWidget_fieldmethods.set_size = function(self, value) stored = value end
    )");

    // Neither accessor is defined on the derived class, so both the read and the assignment have
    // to climb to the base. The value 7 ends up in the global stored, not in a field of the
    // button.
    EXPECT_EQ(evalInt("b.size"), 42);
    run("b.size = 7");
    EXPECT_EQ(evalInt("stored"), 7);
    EXPECT_FALSE(button->hasLuaField("size")) << "an accessor stores nothing on the object";
    EXPECT_TRUE(evalBool("b:getClassName() == 'ObjectTestButton'"));
}

TEST_F(LuaObjectTest, AccessorsWithTheWrongResultCountAreLoggedAndGiveNil)
{
    // The access is a separate script so that the log is watched only while the accessor runs, not
    // while it is installed.
    struct Case
    {
        const char* name;
        const char* accessors;
        const char* access;
    };
    const Case cases[] = {
        {"getter without result", "ObjectTestWidget_fieldmethods.get_v = function(self) end", "r = w.v"},
        {"getter with two results", "ObjectTestWidget_fieldmethods.get_v = function(self) return 1, 2 end", "r = w.v"},
        {"setter with a result", "ObjectTestWidget_fieldmethods.set_v = function(self, v) return true end",
         "w.v = 3; r = w:getFieldsTable() and w:getFieldsTable().v"},
    };
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one state, so the previous accessors have to go first. Starting r at
        // 'unset' makes the final nil prove that the access really completed and assigned it.
        run("ObjectTestWidget_fieldmethods.get_v = nil; ObjectTestWidget_fieldmethods.set_v = nil; r = 'unset'");
        run(c.accessors);
        const LogWatch log;
        run(c.access);
        // One failed access logs one line with both the general prefix and the count error. For
        // the setter r is nil because the value 3 was not stored on the object as a fallback.
        EXPECT_EQ(log.count(std::string("Protected lua call failed: ")), 1);
        EXPECT_EQ(log.count(kCountError), 1);
        EXPECT_TRUE(evalBool("r == nil"));
    }
}

TEST_F(LuaObjectTest, FieldsOfTheFieldsTableAreNotAnotherObjectsFields)
{
    const auto first = std::make_shared<ObjectTestWidget>();
    const auto second = std::make_shared<ObjectTestWidget>();
    setGlobalObject("a", first);
    setGlobalObject("b", second);
    // Both objects share their class tables but not their fields tables, so a store on one must
    // not show on the other, from Lua or from native code.
    run("a.name = 'first'");
    EXPECT_TRUE(evalBool("b.name == nil"));
    EXPECT_FALSE(second->hasLuaField("name"));
}

TEST_F(LuaObjectTest, NumberKeysAreTheirText)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    // Stored once by number and once by text, then read the other way round: w[1] lands under '1'
    // and w[2] finds '2'. Native code, which names fields by text only, sees the same entry.
    run("w[1] = 'one'; w['2'] = 'two'");
    EXPECT_TRUE(evalBool("w[1] == 'one' and w['1'] == 'one'"));
    EXPECT_TRUE(evalBool("w[2] == 'two'"));
    EXPECT_TRUE(widget->hasLuaField("1"));
}

TEST_F(LuaObjectTest, ObjectEventsCalledByHandCheckTheirObject)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    run("w.x = 5");

    // Calling the events by hand bypasses the check Lua itself makes by choosing the metatable, so
    // the first argument can be anything. An empty expectedError marks the call that has to
    // succeed.
    struct Case
    {
        const char* call;
        const char* expectedError;
    };
    const Case cases[] = {
        {"ObjectTestWidget_mt.__index(5, 'x')", "attempt to read the field of a number value as an object"},
        {"ObjectTestWidget_mt.__newindex({}, 'x', 1)", "attempt to set the field of a table value as an object"},
        {"ObjectTestWidget_mt.__index(w, 'x', 'surplus')", ""},
        {"ObjectTestWidget_mt.__index(io.stdout, 'x')", "attempt to read the field of a userdata value as an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run(std::string("ok, err = pcall(function() return ") + c.call + " end)");
        // Folds both outcomes of pcall into one string: empty on success, the error message
        // otherwise.
        const std::string error = eval<std::string>("ok and '' or err");
        if (*c.expectedError == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.expectedError), std::string::npos) << error;
    }
    // The third argument is ignored rather than mistaken for the key, so the stored 5 comes back.
    EXPECT_EQ(evalInt("ObjectTestWidget_mt.__index(w, 'x', 'surplus')"), 5);
}

// Called with a dot so that self can be a value without an object. The answer is nil, not an
// error, also for a userdata of another library.
TEST_F(LuaObjectTest, GetFieldsTableOfANonObjectIsNil)
{
    EXPECT_TRUE(evalBool("LuaObject.getFieldsTable(5) == nil"));
    EXPECT_TRUE(evalBool("LuaObject.getFieldsTable(nil) == nil"));
    EXPECT_TRUE(evalBool("LuaObject.getFieldsTable(io.stdout) == nil"));
}

// Script code that runs inside an object event (a class table a script gave a
// raising "__index") must fail only the script that caused it: the native
// frames of the event unwind normally, so the call depth and the served state
// come back as they were, here and inside a coroutine.
TEST_F(LuaObjectTest, ScriptErrorsInsideFieldLookupsReachOnlyTheScript)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    // While a coroutine runs native code the engine serves that coroutine's state, so the main one
    // is remembered here to check that it has been put back.
    lua_State* const mainState = g_lua.getLuaState();

    struct Case
    {
        const char* breakLookup;
        const char* access;
    };
    // The failing __index sits on the root class tables, which are reached only after the object's
    // own class has no answer. The second and third cases fail while looking for a getter and a
    // setter, the first while looking for a method. The last makes the accessor table a number, so
    // Lua itself raises the error.
    const Case cases[] = {
        {"setmetatable(LuaObject, {__index = function(_, k) error('lookup refused: ' .. k, 0) end})",
         "return w.missing"},
        {"setmetatable(LuaObject_fieldmethods, {__index = function(_, k) error('lookup refused: ' .. k, 0) end})",
         "return w.missing"},
        {"setmetatable(LuaObject_fieldmethods, {__index = function(_, k) error('lookup refused: ' .. k, 0) end})",
         "w.missing = 1"},
        {"ObjectTestWidget_mt.fieldmethods = 5", "return w.missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.breakLookup) + " / " + c.access);
        run(c.breakLookup);
        // The second form runs pcall inside the coroutine, so the error is caught there and the
        // coroutine ends normally, passing ok and err out.
        for (const char* wrap : {"ok, err = pcall(function() %s end)",
                                 "ok, err = coroutine.wrap(function() return pcall(function() %s end) end)()"}) {
            std::string code = wrap;
            code.replace(code.find("%s"), 2, c.access);
            run(code);
            EXPECT_FALSE(evalBool("ok"));
            const std::string error = eval<std::string>("err");
            EXPECT_TRUE(error.find("lookup refused: ") != std::string::npos ||
                        error.find("attempt to index a number value") != std::string::npos)
                << error;
            // Both values are checked after each failure, since an event frame that was skipped
            // instead of unwound would leave the depth above zero or the coroutine's state in
            // place.
            EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
            EXPECT_EQ(g_lua.getLuaState(), mainState);
        }
        // Undoes all the ways of breaking a lookup at once, because the next case runs in the same
        // state.
        run("setmetatable(LuaObject, nil) setmetatable(LuaObject_fieldmethods, nil) "
            "ObjectTestWidget_mt.fieldmethods = ObjectTestWidget_fieldmethods");
    }
    // The refused assignment failed before the store, so it left no field behind.
    EXPECT_FALSE(widget->hasLuaField("missing"));
}

// A lookup that runs script code may release the object the event works on;
// the event then finds no object rather than a freed one.
TEST_F(LuaObjectTest, AnObjectReleasedDuringItsOwnLookupIsNotTouched)
{
    bool destroyed = false;
    // The pointer passed in is a temporary, so once this line is done the userdata in t is the
    // only owner and running its __gc destroys the object.
    setGlobalObject("t", std::make_shared<ObjectTestTracked>(destroyed));
    // t.x = 1 first looks for set_x. No class has it, so the search reaches the root accessor
    // table, whose __index releases the object in the middle of the assignment. When the lookup
    // returns, the event must ask the userdata for its object again instead of using an earlier
    // pointer.
    run(R"(
        setmetatable(LuaObject_fieldmethods, {__index = function(_, k)
            if k == 'set_x' then ObjectTestTracked_mt.__gc(t) end
        end})
        t.x = 1
        setmetatable(LuaObject_fieldmethods, nil)
    )");
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(evalBool("t.x == nil"));
}

// Lookups through "__index" tables and functions still give what Lua gives.
TEST_F(LuaObjectTest, ClassTablesMayInheritFromScriptTables)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    // Two steps of inheritance behind the root class: fromTable is found in the inner table, and
    // other falls through to the function, giving 'computed other'. Names the classes do have,
    // such as getClassName, never get that far.
    run(R"(
        setmetatable(LuaObject, {__index = setmetatable({fromTable = 'table'},
                                                        {__index = function(_, k) return 'computed ' .. k end})})
    )");
    EXPECT_TRUE(evalBool("w.fromTable == 'table'"));
    EXPECT_TRUE(evalBool("w.other == 'computed other'"));
    EXPECT_TRUE(evalBool("w.getClassName ~= nil"));
}

// ---- identity and ownership ------------------------------------------------------

TEST_F(LuaObjectTest, TwoPushesAreEqualButNotTheSameUserdata)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("a", widget);
    setGlobalObject("b", widget);
    setGlobalObject("other", std::make_shared<ObjectTestWidget>());

    // == compares the objects held, through __eq, while rawequal compares the userdata themselves,
    // and each push made its own.
    EXPECT_TRUE(evalBool("a == b"));
    EXPECT_FALSE(evalBool("rawequal(a, b)"));
    EXPECT_FALSE(evalBool("a == other"));
    EXPECT_TRUE(evalBool("a ~= other"));
}

TEST_F(LuaObjectTest, ToObjectGivesTheHeldObjectOnly)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    g_lua.pushObject(widget);
    // toObject only looks and leaves the value on the stack; popObject then takes it off.
    EXPECT_EQ(g_lua.toObject(), widget);
    EXPECT_EQ(g_lua.popObject(), widget);

    // Other values, including userdata that are not objects, hold none.
    for (const char* expression : {"nil", "5", "'text'", "{}", "io.stdout", "newproxy(true)", "print"}) {
        SCOPED_TRACE(expression);
        g_lua.evaluateExpression(expression);
        // Measured with the value already pushed. popObject has to remove it even when it finds no
        // object, or each failed conversion would leave one value behind.
        const int top = g_lua.getTop();
        EXPECT_EQ(g_lua.popObject(), nullptr);
        EXPECT_EQ(g_lua.getTop(), top - 1);
    }
    // The address is that of a real object, but a light userdata is a bare pointer without
    // ownership, so it must not be turned into an object.
    g_lua.pushLightUserdata(widget.get());
    EXPECT_EQ(g_lua.popObject(), nullptr);
}

TEST_F(LuaObjectTest, PushingAnEmptyPointerPushesNil)
{
    // Even an empty pointer pushes one value, so a caller can pop or set a global without checking
    // first.
    g_lua.pushObject(nullptr);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

TEST_F(LuaObjectTest, UseCountCountsSharedOwners)
{
    // Lives on the stack and no shared pointer owns it, so the count is 0 instead of an error.
    ObjectTestWidget unowned;
    EXPECT_EQ(unowned.getUseCount(), 0);

    const auto widget = std::make_shared<ObjectTestWidget>();
    EXPECT_EQ(widget->getUseCount(), 1);
    g_lua.pushObject(widget);
    EXPECT_EQ(widget->getUseCount(), 2) << "the userdata owns the object too";
    g_lua.pop();
}

TEST_F(LuaObjectTest, CollectingTheLastUserdataDestroysTheObjectAndReleasesItsTable)
{
    bool destroyed = false;
    // A baseline, since the state may already hold handles; the checks below look only at the
    // difference.
    const int handles = g_lua.getLiveObjectHandles();
    int ref = -1;
    {
        auto tracked = std::make_shared<ObjectTestTracked>(destroyed);
        setGlobalObject("t", tracked);
        setGlobalObject("u", tracked);
        // Handles count userdata, not objects: one object pushed twice adds two.
        EXPECT_EQ(g_lua.getLiveObjectHandles(), handles + 2);
        run("t.payload = {}");
        ref = tracked->getFieldsTableRef();
        // The inner block ends after this, and with it the last native pointer, leaving only t and
        // u as owners.
        ASSERT_GE(ref, 0);
    }
    g_lua.collectGarbage();
    EXPECT_FALSE(destroyed) << "Lua still holds it";

    // Both globals must go, as either userdata alone keeps the object alive. Destroying the object
    // then also frees the registry slot noted in ref.
    run("t = nil; u = nil");
    g_lua.collectGarbage();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(g_lua.getLiveObjectHandles(), handles);
    EXPECT_FALSE(refHoldsTable(ref));
}

TEST_F(LuaObjectTest, NativeOwnerKeepsTheObjectAfterCollection)
{
    bool destroyed = false;
    const auto tracked = std::make_shared<ObjectTestTracked>(destroyed);
    g_lua.pushObject(tracked);
    g_lua.pop();
    // Collecting the userdata gives up only its own share of the ownership, so the count goes from
    // 2 back to 1.
    g_lua.collectGarbage();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(tracked->getUseCount(), 1);
}

TEST_F(LuaObjectTest, PushingAnObjectOfAnUnregisteredClassIsFatal)
{
    // The statement runs in a child process, so the fatal exit does not end the test program and
    // the replaced display does not reach other tests. The message is a regular expression, hence
    // the escaped plus and question marks.
    EXPECT_EXIT(
        {
            static testsupport::FatalToStderr display;
            g_fatalErrorDisplay = &display;
            g_lua.pushObject(std::make_shared<ObjectTestUnbound>());
        },
        ::testing::ExitedWithCode(255),
        "Metatable for class 'ObjectTestUnbound' not found, did you bind the C\\+\\+ class\\?");

    // The registration of a base class does not cover its subclasses.
    EXPECT_EXIT(
        {
            static testsupport::FatalToStderr display;
            g_fatalErrorDisplay = &display;
            g_lua.pushObject(std::make_shared<ObjectTestUnboundButton>());
        },
        ::testing::ExitedWithCode(255), "Metatable for class 'ObjectTestUnboundButton' not found");
}

// ---- events ------------------------------------------------------------------------

TEST_F(LuaObjectTest, CallLuaFieldPassesSelfAndArguments)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    // Defining w.onMove is an ordinary field assignment on the object, so the handler goes into
    // its fields table. Written with a dot, it has to name self explicitly.
    run(R"(
        function w.onMove(self, x, name) gotSelf = self; gotX = x; gotName = name end
    )");

    widget->callLuaField("onMove", 12, std::string("left"));
    // Compares the objects held, so it is true even where self arrives as a different userdata
    // than w.
    EXPECT_TRUE(evalBool("gotSelf == w"));
    EXPECT_EQ(evalInt("gotX"), 12);
    EXPECT_TRUE(evalBool("gotName == 'left'"));
}

TEST_F(LuaObjectTest, MissingHandlerIsCachedUntilLuaAssignsOne)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    run("hits = 0");

    // No handler exists on the object or its class, so this raise is what puts the name in the
    // cache.
    widget->callLuaField("onFoo");
    // Added to the class table behind the object's back: the cache says no.
    run("function ObjectTestWidget.onFoo(self) hits = hits + 1 end");
    widget->callLuaField("onFoo");
    EXPECT_EQ(evalInt("hits"), 0);

    run("function w.onFoo(self) hits = hits + 10 end");
    widget->callLuaField("onFoo");
    EXPECT_EQ(evalInt("hits"), 10);

    // Removed again: looked up each time, and the class's handler answers.
    run("w.onFoo = nil");
    widget->callLuaField("onFoo");
    // 10 from the object's own handler plus 1 from the class's. If the first miss still counted
    // after the field was removed, the sum would stay at 10.
    EXPECT_EQ(evalInt("hits"), 11);
}

TEST_F(LuaObjectTest, ObjectsSharingFieldsSeeHandlersEitherOneGains)
{
    const auto source = std::make_shared<ObjectTestWidget>();
    const auto copy = std::make_shared<ObjectTestWidget>();
    setGlobalObject("source", source);
    setGlobalObject("copy", copy);
    run("hits = 0");

    // The source has already been asked and remembers that it had none.
    source->callLuaField("onFoo");
    // From here on both objects use one fields table. onFoo was missed by source before the
    // sharing and onBar is missed by copy after it, so a store through either object must undo a
    // miss remembered by the other in both orders.
    copy->shareLuaFieldsOf(*source);
    copy->callLuaField("onBar");

    run("function copy.onFoo(self) hits = hits + 1 end");
    source->callLuaField("onFoo");
    EXPECT_EQ(evalInt("hits"), 1) << "a handler the copy gains is the source's too";

    run("function source.onBar(self) hits = hits + 10 end");
    copy->callLuaField("onBar");
    EXPECT_EQ(evalInt("hits"), 11) << "and the other way round";
}

TEST_F(LuaObjectTest, OnlyKeysBeginningWithOnReenableTheHandler)
{
    struct Case
    {
        const char* key;
        int expectedHits;
    };
    // Each key is raised once with no handler anywhere (cached as absent),
    // then the class gains a handler, then Lua assigns nil to the key on the
    // object, then the key is raised again.
    const Case cases[] = {{"o", 0}, {"x", 0}, {"xon", 0}, {"on", 1}, {"onX", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new object for each key, so no earlier miss is remembered when the key is first
        // raised.
        const auto widget = std::make_shared<ObjectTestWidget>();
        setGlobalObject("w", widget);
        run("hits = 0");
        widget->callLuaField(c.key);
        run(std::string("ObjectTestWidget['") + c.key + "'] = function(self) hits = hits + 1 end");
        run(std::string("w['") + c.key + "'] = nil");
        widget->callLuaField(c.key);
        EXPECT_EQ(evalInt("hits"), c.expectedHits);
        // The class table outlives the widget, so the handler is taken out before the next key is
        // tried.
        run(std::string("ObjectTestWidget['") + c.key + "'] = nil");
    }
}

TEST_F(LuaObjectTest, TableOfHandlersStopsAtTheFirstTrue)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    run(R"(
        calls = ''
        w.onKey = {
            function(self, key) calls = calls .. 'a' .. key end,
            function(self, key) calls = calls .. 'b' .. key; return true end,
            function(self, key) calls = calls .. 'c' .. key end,
        }
    )");

    // Handlers run in table order and each gets the object and the arguments. The second returns
    // true, which ends the run with 'a1b1' and becomes the result.
    EXPECT_TRUE(widget->callLuaField<bool>("onKey", 1));
    EXPECT_TRUE(evalBool("calls == 'a1b1'"));

    // Reading w.onKey gives the table itself, so this changes the list in place. Without a handler
    // returning true all three run and the result is false.
    run("calls = ''; w.onKey[2] = function(self, key) calls = calls .. 'b' .. key end");
    EXPECT_FALSE(widget->callLuaField<bool>("onKey", 2));
    EXPECT_TRUE(evalBool("calls == 'a2b2c2'"));
}

TEST_F(LuaObjectTest, ResultFormConvertsOrGivesTheDefault)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);

    // Without a handler the result is the default value of the asked type, here 0. A handler that
    // returns nothing, as below, gives the default in the same way.
    EXPECT_EQ(widget->callLuaField<int>("onAsk"), 0) << "no handler";
    run("function w.onAsk(self, a, b) return a + b end");
    EXPECT_EQ(widget->callLuaField<int>("onAsk", 2, 3), 5);
    run("function w.onAsk(self) end");
    EXPECT_EQ(widget->callLuaField<std::string>("onAsk"), "");
}

TEST_F(LuaObjectTest, ResultOfTheWrongKindThrowsAndLeavesNothingOnTheStack)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    // Of the two results the conversion takes the last, the table, so the error names 'table'
    // although the 1 before it would have converted.
    run("function w.onAsk(self) return 1, {} end");

    const int top = g_lua.getTop();
    // Caught by hand instead of with a throw assertion because the text of the message is checked
    // too.
    try {
        widget->callLuaField<int>("onAsk");
        ADD_FAILURE() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        EXPECT_NE(std::string(e.what()).find("attempt to cast a 'table' lua value to 'int'"), std::string::npos)
            << e.what();
    }
    // Both results are gone even though the exception left the call early; otherwise each failed
    // conversion would make the stack grow.
    EXPECT_EQ(g_lua.getTop(), top);
}

TEST_F(LuaObjectTest, HandlerErrorIsLoggedAndNeverReachesTheCaller)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    run("function w.onFail(self) error('handler broke') end");

    const LogWatch log;
    EXPECT_NO_THROW(widget->callLuaField("onFail"));
    EXPECT_EQ(widget->callLuaField<int>("onFail"), 0);
    // Two failing calls with two lines each that contain the text make 4, while the prefix counted
    // next appears once per call.
    EXPECT_EQ(log.count("handler broke"), 4) << "each failure logs the Lua error and the failed call";
    EXPECT_EQ(log.count("Protected lua call failed: "), 2);
}

TEST_F(LuaObjectTest, CallingDuringConstructionWarnsAndCachesNoHandler)
{
    // Has to exist before the object, because the warning is written from inside its constructor.
    const LogWatch log;
    const auto early = std::make_shared<ObjectTestEarlyCaller>();
    EXPECT_EQ(log.count("(ObjectTestEarlyCaller):luaCallLuaField: Calling lua during object construction is not "
                        "allowed."),
              1);

    setGlobalObject("e", early);
    run("born = 0; function ObjectTestEarlyCaller.onBorn(self) born = born + 1 end");
    early->callLuaField("onBorn");
    EXPECT_EQ(evalInt("born"), 0) << "cached as having no handler";
    // 0 is the number of results the handler returned, not a failure; a missing handler would have
    // given -1.
    EXPECT_EQ(early->luaCallLuaField("onBorn"), 0) << "the uncached call finds it";
    EXPECT_EQ(evalInt("born"), 1);
}

TEST_F(LuaObjectTest, UncachedCallReportsAMissingField)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    // Gives -1, not 0, so that a caller can tell a missing field from a handler that returned
    // nothing.
    EXPECT_EQ(widget->luaCallLuaField("onNothing"), -1);
    setGlobalObject("w", widget);
    run("function w.onTwo(self) return 1, 2 end");
    EXPECT_EQ(widget->luaCallLuaField("onTwo"), 2);
    // Both results are still on the stack, as the count of 2 says, and removing them is the
    // caller's task.
    g_lua.pop(2);
}

TEST_F(LuaObjectTest, EventsFromAnotherThreadWarnAndRunNothing)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    run("hits = 0; function w.onTick(self) hits = hits + 1; return 7 end");

    const LogWatch log;
    // Neither call returns -5, so the zeros checked below prove that the refused calls really gave
    // back a result.
    int result = -5;
    int uncached = -5;
    // Joined at once, so the thread has finished before the results are read and the two threads
    // never use the object at the same time.
    std::thread([&] {
        widget->callLuaField("onTick");
        result = widget->callLuaField<int>("onTick");
        uncached = widget->luaCallLuaField("onTick");
    }).join();

    EXPECT_EQ(evalInt("hits"), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(uncached, 0);
    EXPECT_EQ(log.count("LuaCallLuaField(onTick) is being called outside the context of the lua call."), 3);

    // Back on the Lua thread it runs: the refused calls left no cache entry.
    widget->callLuaField("onTick");
    EXPECT_EQ(evalInt("hits"), 1);
}

// Objects outlive the engine and exist in programs that never start one.
TEST_F(LuaObjectTest, EventsWithoutAStateRaiseNothingAndRememberNothing)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    // The widget is held natively and survives, but from here until init there is no Lua state to
    // look anything up in.
    g_lua.terminate();

    widget->callLuaField("onPing", 1);
    EXPECT_EQ(widget->callLuaField<int>("onAsk", 1), 0);
    // Without a state the answer is the same -1 as for a missing field.
    EXPECT_EQ(widget->luaCallLuaField("onPing", 1), -1);

    g_lua.init();
    registerClasses();
    run("hits = 0 function ObjectTestWidget.onPing(self, n) hits = hits + n end");
    widget->callLuaField("onPing", 2);
    // Only the raise made after the restart counts, with its argument of 2. Had the earlier raise
    // been remembered as a miss, hits would still be 0.
    EXPECT_EQ(evalInt("hits"), 2) << "the call without a state cached no missing handler";
}

// Raised from native code with no protected call around it: a field read
// that fails is logged like a failing handler, and the caller goes on.
TEST_F(LuaObjectTest, AFailingFieldReadOfAnEventIsLogged)
{
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    // Takes the place of the whole class lookup, so reading any field of the object now fails with
    // the name of the key.
    run("ObjectTestWidget_mt.__index = function(_, k) error('no reading ' .. k, 0) end");

    const LogWatch log;
    widget->callLuaField("onPing");
    EXPECT_FALSE(widget->callLuaField<bool>("onAsk"));
    // 0 and not -1: the read failed, so nothing is known about whether a handler exists.
    EXPECT_EQ(widget->luaCallLuaField("onAsk"), 0);
    EXPECT_EQ(log.count("Protected lua call failed: "), 3);
    EXPECT_EQ(log.count("no reading onPing"), 1);
    // onAsk was raised twice, once in each form, and the second raise read the field again instead
    // of relying on the first failure.
    EXPECT_EQ(log.count("no reading onAsk"), 2);

    // The failure was no proof of a missing handler: once reading works
    // again, the handler runs.
    run("ObjectTestWidget_mt.__index = ObjectTestWidget_mt.methods hits = 0 "
        "function ObjectTestWidget.onPing() hits = hits + 1 end");
    widget->callLuaField("onPing");
    EXPECT_EQ(evalInt("hits"), 1);
}

// ---- engine restarts and other threads ----------------------------------------------

TEST_F(LuaObjectTest, MetatablesAreLookedUpAgainInANewState)
{
    // The same native object is used in two states, so a metatable reference remembered for its
    // class in the first must not be used in the second.
    const auto widget = std::make_shared<ObjectTestWidget>();
    setGlobalObject("w", widget);
    EXPECT_TRUE(evalBool("w:getClassName() == 'ObjectTestWidget'"));

    g_lua.terminate();
    g_lua.init();
    registerClasses();

    setGlobalObject("w", widget);
    EXPECT_TRUE(evalBool("w:getClassName() == 'ObjectTestWidget'"));
    // Compares with the table registered in the new state, which a leftover reference from the old
    // one would not give.
    EXPECT_TRUE(evalBool("getmetatable(w) == ObjectTestWidget_mt"));
}

TEST_F(LuaObjectTest, FieldsTableOfAnEarlierStateIsNeitherReadNorReleased)
{
    auto widget = std::make_shared<ObjectTestWidget>();
    g_lua.pushString("old");
    widget->luaSetField("x");
    // Only a number, and after the restart the new registry hands out the same numbers for other
    // values.
    const int oldRef = widget->getFieldsTableRef();

    g_lua.terminate();
    g_lua.init();
    registerClasses();

    // Fill the new registry up to the old reference number.
    int newRef = -1;
    std::vector<int> refs;
    // Takes references one after another until the new state has given out the same number. The
    // assertion below stops the test if the numbers skipped it, since the checks would then prove
    // nothing.
    while (newRef < oldRef) {
        g_lua.newTable();
        newRef = g_lua.ref();
        refs.push_back(newRef);
    }
    ASSERT_EQ(newRef, oldRef);
    // The new state's table under that number has an x of its own.
    g_lua.getRef(newRef);
    g_lua.pushString("x");
    g_lua.pushString("new");
    // The table lies below key and value, hence index -3. Giving it an x is what makes a mix-up
    // visible: a stale reference would find 'new' instead of nothing.
    g_lua.rawSet(-3);
    g_lua.pop();

    EXPECT_FALSE(widget->hasLuaField("x"));
    widget->luaGetField("x");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    // The destructor still knows the old number, which now belongs to the table made above, and
    // must not release it.
    widget.reset();
    EXPECT_TRUE(refHoldsTable(newRef)) << "the new state's reference was released";
    for (int ref : refs)
        g_lua.unref(ref);
}

TEST_F(LuaObjectTest, DestroyedOnAnotherThreadReleasesItsTableOnTheLuaThread)
{
    auto widget = std::make_shared<ObjectTestWidget>();
    g_lua.pushInteger(1);
    widget->luaSetField("x");
    const int ref = widget->getFieldsTableRef();

    // The only owner is moved into the thread, so the destructor runs there. The lambda is mutable
    // because resetting a captured pointer changes it.
    std::thread([owned = std::move(widget)]() mutable { owned.reset(); }).join();
    EXPECT_TRUE(refHoldsTable(ref)) << "Lua was touched off its thread";

    // Runs what the destructor posted, on the thread that owns the Lua state. Until this call the
    // slot is still taken.
    g_dispatcher.poll();
    EXPECT_FALSE(refHoldsTable(ref));
}

TEST_F(LuaObjectTest, ReleasePostedBeforeARestartLeavesTheNewStateAlone)
{
    auto widget = std::make_shared<ObjectTestWidget>();
    g_lua.pushInteger(1);
    widget->luaSetField("x");
    const int ref = widget->getFieldsTableRef();
    // The release is now waiting in the dispatcher. It is left there on purpose while the engine
    // restarts below.
    std::thread([owned = std::move(widget)]() mutable { owned.reset(); }).join();

    g_lua.terminate();
    g_lua.init();
    std::vector<int> refs;
    int newRef = -1;
    // Fills the new registry up to the number named in the waiting release, so that carrying it
    // out blindly would hit a table of the new state.
    while (newRef < ref) {
        g_lua.newTable();
        newRef = g_lua.ref();
        refs.push_back(newRef);
    }
    ASSERT_EQ(newRef, ref);
    // The release runs only now and has to notice that its reference came from a state that no
    // longer exists.
    g_dispatcher.poll();
    EXPECT_TRUE(refHoldsTable(newRef));
    for (int r : refs)
        g_lua.unref(r);
}

} // namespace
