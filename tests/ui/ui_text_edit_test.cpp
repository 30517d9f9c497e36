// The text edit without a display: the key bindings as a table of (text,
// cursor, selection, key) -> (text, cursor, selection), vertical moves that
// keep their column, word jumps, the insertion rules, hidden mode, the style
// keys, and the layout (displayed text and its maps, scrolling, the
// point-to-position query). Scripts drive it through its bound names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "graphics/input_event.h"
#include "ui/ui_manager.h"
#include "ui/ui_text_edit_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// These masks go straight into onKeyPress and onKeyDown as the modifier argument. Combined
// modifiers are bits ORed together, so a row can add Alt or a lock bit to a named mask without a
// new constant for each mix.
constexpr int kNone = Fw::KeyboardNoModifier;
constexpr int kShift = Fw::KeyboardShiftModifier;
constexpr int kCtrl = Fw::KeyboardCtrlModifier;
constexpr int kCtrlShift = Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier;
constexpr int kAlt = Fw::KeyboardAltModifier;
// A bit outside Shift, Ctrl, Alt and Meta, as a lock key would set.
constexpr int kLockBit = 0x100;

// One row of a key table: the state before the press, the key, whether the edit takes it, and the
// state after. Rows are brace-initialised by position, and neighbouring ints would swap without a
// compile error, so a new field has to be added to the rows in the same place.
struct KeyCase
{
    const char* name;
    std::string text;
    int cursor;
    // Byte positions with the end excluded; an equal pair, usually 0,0, stands for no selection.
    int selectionStart, selectionEnd;
    uint8_t key;
    int modifiers;
    // The value onKeyPress returns, which is separate from whether anything changed: Right at the
    // end of the text stays at 11 and is still consumed, while Up in a single-line edit is not.
    bool consumed;
    std::string expectedText;
    int expectedCursor;
    int expectedStart, expectedEnd;
};

// Fixture for the tests of this file. A test sets flags on the edit, then hands rows to checkKeys,
// which puts each row's state in place with prepare, presses the key and compares the outcome
// through state. The edit lives in the Lua global te, so edit() and scripts started with run work
// on the same object.
class TextEditModelTest : public testsupport::TextEditTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it registers the class, loads the grid font and creates te,
        // which edit() then reads.
        TextEditTest::SetUp();
        // Glyphs are at most 6 pixels wide plus one of spacing, so the eleven of "hello world"
        // need at most 77 of the 300 pixels. The lines break at their line feeds and not by
        // wrapping.
        edit()->setRect(Rect(10, 10, 300, 60));
    }

    // The edit in the case's starting state: text, cursor, then selection.
    void prepare(const std::string& text, int cursor, int start, int end)
    {
        // The order matters. Setting a text leaves the cursor at its end and clears the selection
        // of a selectable edit, so the cursor and the selection have to follow it.
        const auto te = edit();
        te->setText(text);
        te->setCursorPos(cursor);
        te->setSelection(start, end);
    }

    // Text, cursor and selection as one string, such as 'hello' 5 [0,2), so that a single failed
    // comparison shows the whole state. The closing parenthesis marks the excluded end.
    static std::string state()
    {
        const auto te = edit();
        return "'" + te->getText() + "' " + std::to_string(te->getCursorPos()) + " [" +
               std::to_string(te->getSelectionStart()) + "," + std::to_string(te->getSelectionEnd()) + ")";
    }

    // Runs the rows one after another on the same edit. Text, cursor and selection are reset for
    // each row, but flags such as editable, multiline or shift navigation stay as the test or an
    // earlier row left them.
    void checkKeys(const std::vector<KeyCase>& cases)
    {
        for (const KeyCase& c : cases) {
            // The rows share the two expectations below, so the trace is what tells which row
            // failed. A failed row does not stop the ones after it.
            SCOPED_TRACE(c.name);
            prepare(c.text, c.cursor, c.selectionStart, c.selectionEnd);
            // The press happens inside this expectation, so it has to stay ahead of the state
            // comparison.
            EXPECT_EQ(edit()->onKeyPress(c.key, c.modifiers, 0), c.consumed);
            EXPECT_EQ(state(), "'" + c.expectedText + "' " + std::to_string(c.expectedCursor) + " [" +
                                   std::to_string(c.expectedStart) + "," + std::to_string(c.expectedEnd) + ")");
        }
    }
};

// Covers the default flags: editable, selectable, one line, no shift navigation. Rows that are not
// consumed also check that the state is untouched, since such a key is left for someone else to
// handle.
TEST_F(TextEditModelTest, EveryBindingOfASingleLineEdit)
{
    // "hello" is 0..5, the blank is at 5 and "world" is 6..11. Ctrl+Right from 0 passes the word
    // and the blank and lands on 6; Ctrl+Left from 11 lands on 6 as well.
    const std::string t = "hello world";
    // A plain arrow with a selection drops it and goes to its edge instead of stepping from the
    // cursor: with the cursor at 5 and [1,3) selected, Left gives 1 and Right gives 3. With Shift,
    // the distance moved becomes the selection, so Left from 5 gives [4,5). Deleting with a
    // selection removes just that range, even with Ctrl: [1,4) leaves "ho world" and the cursor at
    // 1.
    checkKeys({
        {"left", t, 5, 0, 0, Fw::KeyLeft, kNone, true, t, 4, 0, 0},
        {"left onto the selection start", t, 5, 1, 3, Fw::KeyLeft, kNone, true, t, 1, 0, 0},
        {"right onto the selection end", t, 5, 1, 3, Fw::KeyRight, kNone, true, t, 3, 0, 0},
        {"right at the end", t, 11, 0, 0, Fw::KeyRight, kNone, true, t, 11, 0, 0},
        {"shift left", t, 5, 0, 0, Fw::KeyLeft, kShift, true, t, 4, 4, 5},
        {"shift right", t, 5, 0, 0, Fw::KeyRight, kShift, true, t, 6, 5, 6},
        {"ctrl right", t, 0, 0, 0, Fw::KeyRight, kCtrl, true, t, 6, 0, 0},
        {"ctrl left", t, 11, 0, 0, Fw::KeyLeft, kCtrl, true, t, 6, 0, 0},
        {"ctrl shift right", t, 0, 0, 0, Fw::KeyRight, kCtrlShift, true, t, 6, 0, 6},
        {"ctrl shift left", t, 11, 0, 0, Fw::KeyLeft, kCtrlShift, true, t, 6, 6, 11},
        {"alt left", t, 5, 0, 0, Fw::KeyLeft, kAlt, false, t, 5, 0, 0},
        {"a lock key never disables shift left", t, 5, 0, 0, Fw::KeyLeft, kShift | kLockBit, true, t, 4, 4, 5},
        {"home", t, 5, 2, 4, Fw::KeyHome, kNone, true, t, 0, 0, 0},
        {"end", t, 5, 0, 0, Fw::KeyEnd, kNone, true, t, 11, 0, 0},
        {"shift home", t, 5, 0, 0, Fw::KeyHome, kShift, true, t, 0, 0, 5},
        {"shift end", t, 5, 0, 0, Fw::KeyEnd, kShift, true, t, 11, 5, 11},
        {"ctrl home", t, 5, 0, 0, Fw::KeyHome, kCtrl, true, t, 0, 0, 0},
        {"ctrl end", t, 5, 0, 0, Fw::KeyEnd, kCtrl, true, t, 11, 0, 0},
        {"ctrl shift home", t, 5, 0, 0, Fw::KeyHome, kCtrlShift, true, t, 0, 0, 5},
        {"ctrl shift end", t, 5, 0, 0, Fw::KeyEnd, kCtrlShift, true, t, 11, 5, 11},
        {"up in a single-line edit", t, 5, 0, 0, Fw::KeyUp, kNone, false, t, 5, 0, 0},
        {"page up", t, 5, 0, 0, Fw::KeyPageUp, kNone, false, t, 5, 0, 0},
        {"delete", t, 5, 0, 0, Fw::KeyDelete, kNone, true, "helloworld", 5, 0, 0},
        {"delete at the end", t, 11, 0, 0, Fw::KeyDelete, kNone, true, t, 11, 0, 0},
        {"delete a selection", t, 5, 0, 6, Fw::KeyDelete, kNone, true, "world", 0, 0, 0},
        {"shift delete", t, 5, 0, 0, Fw::KeyDelete, kShift, false, t, 5, 0, 0},
        {"backspace", t, 5, 0, 0, Fw::KeyBackspace, kNone, true, "hell world", 4, 0, 0},
        {"backspace at the start", t, 0, 0, 0, Fw::KeyBackspace, kNone, true, t, 0, 0, 0},
        {"backspace in an empty edit", "", 0, 0, 0, Fw::KeyBackspace, kNone, false, "", 0, 0, 0},
        {"ctrl delete", t, 0, 0, 0, Fw::KeyDelete, kCtrl, true, "world", 0, 0, 0},
        {"ctrl backspace", t, 11, 0, 0, Fw::KeyBackspace, kCtrl, true, "hello ", 6, 0, 0},
        {"ctrl backspace with a selection", t, 11, 1, 4, Fw::KeyBackspace, kCtrl, true, "ho world", 1, 0, 0},
        {"ctrl a", t, 5, 0, 0, Fw::KeyA, kCtrl, true, t, 11, 0, 11},
        {"ctrl a on nothing", "", 0, 0, 0, Fw::KeyA, kCtrl, false, "", 0, 0, 0},
        {"plain a", t, 5, 0, 0, Fw::KeyA, kNone, false, t, 5, 0, 0},
        {"ctrl c without a selection", t, 5, 0, 0, Fw::KeyC, kCtrl, false, t, 5, 0, 0},
        {"ctrl c", t, 5, 0, 5, Fw::KeyC, kCtrl, true, t, 5, 0, 5},
        {"ctrl x", t, 6, 0, 6, Fw::KeyX, kCtrl, true, "world", 0, 0, 0},
        {"ctrl alt v", t, 5, 0, 0, Fw::KeyV, kCtrl | kAlt, false, t, 5, 0, 0},
        {"enter in a single-line edit", t, 5, 0, 0, Fw::KeyEnter, kNone, false, t, 5, 0, 0},
        {"tab without a parent", t, 5, 1, 3, Fw::KeyTab, kNone, true, t, 5, 0, 0},
        {"shift tab keeps the selection", t, 5, 1, 3, Fw::KeyTab, kShift, true, t, 5, 1, 3},
        {"ctrl tab", t, 5, 0, 0, Fw::KeyTab, kCtrl, false, t, 5, 0, 0},
        {"keypad left", t, 5, 0, 0, Fw::KeyNumpad4, kNone, true, t, 4, 0, 0},
        {"keypad right", t, 5, 0, 0, Fw::KeyNumpad6, kNone, true, t, 6, 0, 0},
        {"keypad home", t, 5, 0, 0, Fw::KeyNumpad7, kNone, true, t, 0, 0, 0},
        {"keypad shift end", t, 5, 0, 0, Fw::KeyNumpad1, kShift, true, t, 11, 5, 11},
        {"keypad clear", t, 5, 0, 0, Fw::KeyNumpad5, kNone, false, t, 5, 0, 0},
    });
}

// Three tables on one edit, each with a different flag switched. The flags outlive a table, so
// each one is put back before the next is changed.
TEST_F(TextEditModelTest, EditingBindingsFollowTheFlags)
{
    const std::string t = "hello world";
    // Plain Delete is passed on when the edit is not editable, whereas Ctrl+Delete is still
    // consumed but leaves the text alone. Copying needs no editing and keeps working; cutting is
    // refused and keeps the selection.
    edit()->setEditable(false);
    checkKeys({
        {"delete, not editable", t, 5, 0, 0, Fw::KeyDelete, kNone, false, t, 5, 0, 0},
        {"ctrl delete, not editable", t, 5, 0, 0, Fw::KeyDelete, kCtrl, true, t, 5, 0, 0},
        {"ctrl v, not editable", t, 5, 0, 0, Fw::KeyV, kCtrl, false, t, 5, 0, 0},
        {"ctrl x, not editable", t, 5, 0, 5, Fw::KeyX, kCtrl, false, t, 5, 0, 5},
        {"ctrl c, not editable", t, 5, 0, 5, Fw::KeyC, kCtrl, true, t, 5, 0, 5},
    });
    edit()->setEditable(true);
    // Shift+Left still moves the cursor, from 5 to 4, but no range comes of it. Ctrl+A has nothing
    // it may select and is passed on.
    edit()->setSelectable(false);
    checkKeys({
        {"shift left, not selectable", t, 5, 0, 0, Fw::KeyLeft, kShift, true, t, 4, 0, 0},
        {"ctrl a, not selectable", t, 5, 0, 0, Fw::KeyA, kCtrl, false, t, 5, 0, 0},
    });
    edit()->setSelectable(true);
    // Enter is consumed in multi-line mode and inserts a line feed at the cursor, or in place of
    // the selection: with [5,6) selected, the blank becomes the break and the cursor ends behind
    // it at 6.
    edit()->setMultiline(true);
    checkKeys({
        {"enter", t, 5, 0, 0, Fw::KeyEnter, kNone, true, "hello\n world", 6, 0, 0},
        {"enter at the start", t, 0, 0, 0, Fw::KeyEnter, kNone, true, "\nhello world", 1, 0, 0},
        {"enter over a selection", t, 5, 5, 6, Fw::KeyEnter, kNone, true, "hello\nworld", 6, 0, 0},
        {"shift enter", t, 5, 0, 0, Fw::KeyEnter, kShift, false, t, 5, 0, 0},
    });
}

TEST_F(TextEditModelTest, VerticalMovesKeepTheirColumnAndNeverPassTheLastGlyph)
{
    // Multi-line mode has to be on before the text is set. Up is not consumed in a single-line
    // edit, and the paste case further down shows such an edit turning a line break into a blank.
    edit()->setMultiline(true);
    // Lines: "abcdef" 0..6, "ab" 7..9, "abcd" 10..14.
    const std::string t = "abcdef\nab\nabcd";
    // Down from 2 would be the end of "ab", position 9, but a vertical move stops before the last
    // glyph, at 8; End does reach 9. Down on the last line goes to the end of the text, 14, and Up
    // on the first line goes to 0.
    checkKeys({
        {"down from the middle", t, 2, 0, 0, Fw::KeyDown, kNone, true, t, 8, 0, 0},
        {"down on the last line", t, 12, 0, 0, Fw::KeyDown, kNone, true, t, 14, 0, 0},
        {"up on the first line", t, 3, 0, 0, Fw::KeyUp, kNone, true, t, 0, 0, 0},
        {"shift down", t, 1, 0, 0, Fw::KeyDown, kShift, true, t, 8, 1, 8},
        {"ctrl down", t, 1, 0, 0, Fw::KeyDown, kCtrl, false, t, 1, 0, 0},
        {"keypad up", t, 12, 0, 0, Fw::KeyNumpad8, kNone, true, t, 8, 0, 0},
        {"home of the middle line", t, 9, 0, 0, Fw::KeyHome, kNone, true, t, 7, 0, 0},
        {"end of the middle line", t, 7, 0, 0, Fw::KeyEnd, kNone, true, t, 9, 0, 0},
    });
    // From the end of the long line: before the last glyph of the short one,
    // then on at the same column; the column holds on the way back.
    prepare(t, 6, 0, 0);
    // The position after each press is recorded, since the remembered column shows in the path and
    // not in the final position alone.
    std::vector<int> cursors;
    for (const uint8_t key : {Fw::KeyDown, Fw::KeyDown, Fw::KeyUp}) {
        edit()->onKeyPress(key, kNone, 0);
        cursors.push_back(edit()->getCursorPos());
    }
    // Position 6 lies beyond both lower lines, so the cursor stops before the last glyph of each:
    // 8, then 13. Had the second Down started from the column of 8, it would have landed on 11.
    EXPECT_EQ(cursors, (std::vector<int>{8, 13, 8}));
    // A horizontal move forgets the column.
    edit()->onKeyPress(Fw::KeyLeft, kNone, 0);
    // Left took the cursor from 8 to 7, the start of "ab".
    edit()->onKeyPress(Fw::KeyDown, kNone, 0);
    // Column 0 of the last line is 10; the old column would have given 13 again.
    EXPECT_EQ(edit()->getCursorPos(), 10);
}

// onKeyDown tells whether the edit claims a key, and onKeyPress carries it out. Both are tested,
// first with shift navigation on and then with it switched off by a press.
TEST_F(TextEditModelTest, ShiftNavigationLeavesArrowsToTheScreenUntilAShiftedMove)
{
    const std::string t = "hello world";
    const auto te = edit();
    te->setShiftNavigation(true);
    // Unshifted arrows are not claimed in this mode, on the main block or on the keypad, but Home
    // is. With Shift, the keypad arrow is claimed.
    EXPECT_FALSE(te->onKeyDown(Fw::KeyLeft, kNone));
    EXPECT_TRUE(te->onKeyDown(Fw::KeyHome, kNone));
    EXPECT_FALSE(te->onKeyDown(Fw::KeyNumpad4, kNone));
    EXPECT_TRUE(te->onKeyDown(Fw::KeyNumpad4, kShift));
    // Backspace still edits in this mode. Keypad Home is passed on here, although the separate
    // Home key was claimed above.
    checkKeys({
        {"left", t, 5, 0, 0, Fw::KeyLeft, kNone, false, t, 5, 0, 0},
        {"tab", t, 5, 0, 0, Fw::KeyTab, kNone, false, t, 5, 0, 0},
        {"shift tab", t, 5, 0, 0, Fw::KeyTab, kShift, false, t, 5, 0, 0},
        {"keypad home", t, 5, 0, 0, Fw::KeyNumpad7, kNone, false, t, 5, 0, 0},
        {"backspace", t, 5, 0, 0, Fw::KeyBackspace, kNone, true, "hell world", 4, 0, 0},
    });
    // Neither the claims nor the rows so far end the mode, not even the claimed Shift with keypad
    // 4; it takes a press that moves the cursor.
    EXPECT_TRUE(te->isShiftNavigation());
    checkKeys({{"shift left", t, 5, 0, 0, Fw::KeyLeft, kShift, true, t, 4, 4, 5}});
    EXPECT_FALSE(te->isShiftNavigation());
    // The same row was refused in the table above; the shifted press in between is what made it
    // work.
    checkKeys({{"left, afterwards", t, 5, 0, 0, Fw::KeyLeft, kNone, true, t, 4, 0, 0}});
    // Turned on again to show that End ends the mode as well, without Shift.
    te->setShiftNavigation(true);
    checkKeys({{"end switches it off", t, 5, 0, 0, Fw::KeyEnd, kNone, true, t, 11, 0, 0}});
    EXPECT_FALSE(te->isShiftNavigation());

    // Key claims without shift navigation; a script's true claims any key.
    EXPECT_TRUE(te->onKeyDown(Fw::KeyUp, kNone));
    EXPECT_FALSE(te->onKeyDown(Fw::KeyNumpad5, kNone));
    // A key that is not claimed here can still be consumed as a press: onKeyPress takes Ctrl+A in
    // the first table.
    EXPECT_FALSE(te->onKeyDown(Fw::KeyA, kCtrl));
    run("te.onKeyDown = function() return true end");
    EXPECT_TRUE(te->onKeyDown(Fw::KeyA, kCtrl));
    // Removing the script's function gives the decision back to the edit. Without this, the last
    // check would see the script's true.
    run("te.onKeyDown = nil");
    te->setEditable(false);
    te->setSelectable(false);
    // Left was claimed in the first table's setup of flags, but with neither editing nor selecting
    // allowed the edit has no claim to it.
    EXPECT_FALSE(te->onKeyDown(Fw::KeyLeft, kNone));
}

// An insertion is either taken as a whole or refused as a whole, and a refused one leaves text,
// cursor and selection as they were. The rows call the methods directly, without a key binding in
// between.
TEST_F(TextEditModelTest, InsertionsAreCheckedWholeBeforeTheSelectionIsReplaced)
{
    struct Case
    {
        const char* name;
        std::string script;
        // Written as text|cursor|start,end, the form the Lua expression below puts together.
        std::string expected;
    };
    // Escapes are doubled so that Lua reads them; a zero byte written for C++ would end the script
    // itself. In the first row the carriage return goes, the line feed becomes one blank and the
    // tab four, which makes 8 bytes. With a limit of 4 and two of four bytes selected, "xy" fits
    // because 4 - 2 + 2 = 4, while "xyz" would make 5 and is refused.
    const std::vector<Case> cases = {
        {"paste into a single line", "te:paste('a\\r\\nb\\tc')", "a b    c|8|0,0"},
        {"multi-line keeps line breaks", "te:setMultiline(true) te:appendText('a\\r\\nb')", "a\nb|3|0,0"},
        {"a zero byte ends the text", "te:appendText('ab\\0cd')", "ab|2|0,0"},
        {"at the start", "te:appendText('bc') te:setCursorPos(0) te:appendText('a')", "abc|1|0,0"},
        {"max length refuses whole", "te:setMaxLength(4) te:appendText('abcd') te:appendText('e')", "abcd|4|0,0"},
        {"max length counts the replaced selection",
         "te:setMaxLength(4) te:appendText('abcd') te:setSelection(1, 3) te:appendText('xy')", "axyd|3|0,0"},
        {"a refused insertion keeps the selection",
         "te:setMaxLength(4) te:appendText('abcd') te:setSelection(1, 3) te:appendText('xyz')", "abcd|4|1,3"},
        {"valid characters refuse whole", "te:setValidCharacters('0123456789') te:appendText('12a')", "|0|0,0"},
        {"valid characters accept", "te:setValidCharacters('0123456789') te:appendText('12')", "12|2|0,0"},
        {"an empty paste keeps the selection", "te:appendText('abc') te:setSelection(0, 2) te:paste('')", "abc|3|0,2"},
        {"remove right at the end", "te:appendText('abc') te:removeCharacter(true)", "abc|3|0,0"},
        {"remove left at the end", "te:appendText('abc') te:removeCharacter(false)", "ab|2|0,0"},
        {"remove left at the start", "te:appendText('abc') te:setCursorPos(0) te:removeCharacter(false)", "abc|0|0,0"},
        {"del deletes the selection", "te:appendText('abcd') te:setSelection(1, 3) te:del(true)", "ad|1|0,0"},
        {"cut without a selection", "te:appendText('abc') te:setCursorPos(2) assert(te:cut() == '')", "ac|1|0,0"},
        {"cut", "te:appendText('abcd') te:setSelection(1, 3) assert(te:cut() == 'bc')", "ad|1|0,0"},
        {"copy", "te:appendText('abcd') te:setSelection(1, 3) assert(te:copy() == 'bc')", "abcd|4|1,3"},
        {"copy without a selection", "te:appendText('abcd') assert(te:copy() == '')", "abcd|4|0,0"},
        {"remove on a non-editable edit", "te:appendText('abc') te:setEditable(false) te:removeCharacter(false)",
         "ab|2|0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new edit for each row, because limits, valid characters and flags set by one script
        // would otherwise act on the next.
        run("te = UITextEdit.create() te:setRect({x = 0, y = 0, width = 300, height = 40})");
        run(c.script);
        EXPECT_EQ(evalString("te:getText() .. '|' .. te:getCursorPos() .. '|' .. te:getSelectionStart() .. ',' .. "
                             "te:getSelectionEnd()"),
                  c.expected);
    }
}

// Checks how setSelection turns an arbitrary pair into a range within the text, then the calls
// that read, fill and clear it.
TEST_F(TextEditModelTest, SelectionsAreOrderedAndClamped)
{
    struct Case
    {
        int start, end;
        int expectedStart, expectedEnd;
    };
    // The pair is ordered first; -1 means the text end only if it is still
    // the end afterwards.
    const std::vector<Case> cases = {
        {5, -1, 0, 5}, {-1, -1, 0, 11}, {0, -1, 0, 0},  {-3, -1, 0, 11}, {-1, -5, 0, 11},
        {3, 3, 3, 3},  {7, 2, 2, 7},    {2, 99, 2, 11}, {-4, 3, 0, 3},   {11, -1, 0, 11},
    };
    // For {5,-1} ordering gives (-1,5): the -1 is now the start and is clamped to 0, so the range
    // is [0,5) and not [5,11). For {-3,-1} the -1 stays last and becomes 11.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.end));
        prepare("hello world", 0, 0, 0);
        edit()->setSelection(c.start, c.end);
        EXPECT_EQ(edit()->getSelectionStart(), c.expectedStart);
        EXPECT_EQ(edit()->getSelectionEnd(), c.expectedEnd);
        // An empty range such as {3,3} keeps its position but does not count as a selection.
        EXPECT_EQ(edit()->hasSelection(), c.expectedEnd > c.expectedStart);
    }
    run("te:setText('hello world') te:setSelection(2, 5)");
    EXPECT_EQ(evalString("te:getSelection()"), "llo");
    run("te:setSelection(5, -1)");
    EXPECT_EQ(evalString("te:getSelection()"), "hello");
    run("te:selectAll()");
    EXPECT_TRUE(evalBool("te:hasSelection() and te:getSelectionStart() == 0 and te:getSelectionEnd() == 11"));
    // Selecting everything also takes the cursor to the end of the text.
    EXPECT_EQ(evalInt("te:getCursorPos()"), 11);
    run("te:clearSelection()");
    EXPECT_FALSE(evalBool("te:hasSelection()"));
    // A text change clears the selection of a selectable edit only.
    run("te:setSelection(1, 4) te:setSelectable(false) te:setText('hi')");
    // The range stays 1,4 although "hi" has two bytes, so the stored end can lie beyond the text.
    // getSelection returns just the part that exists, the "i" at 1.
    EXPECT_EQ(evalString("te:getSelectionStart() .. ',' .. te:getSelectionEnd() .. ',' .. te:getSelection()"), "1,4,i");
}

// Pins down which bytes form a run: the underscore belongs to the word "foo_bar", "+=" is a run of
// its own, and the bytes \xe9 join with "t" into one word.
TEST_F(TextEditModelTest, WordBoundariesSkipARunThenSpace)
{
    // Positions: "foo_bar" 0..7, "  " 7..9, "+=" 9..11, " " 11, "\xe9t\xe9" 12..15.
    const std::string t = "foo_bar  += \xe9t\xe9";
    struct Case
    {
        int cursor;
        int forward, backward;
    };
    // Going forward, the run under the cursor is passed and then the blanks: from 3 to 9. On a
    // blank, only the blanks are passed: from 7 to 9. Going backward, the blanks come first and
    // then the run: from 12 over the blank and "+=" to 9. At either end of the text the position
    // stays put.
    const std::vector<Case> cases = {
        {0, 9, 0}, {3, 9, 0}, {7, 9, 0}, {8, 9, 0}, {9, 12, 0}, {10, 12, 9}, {12, 15, 9}, {15, 15, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        prepare(t, c.cursor, 0, 0);
        // The query must leave the cursor alone. From 9 the forward answer is 12; if the cursor
        // went there, the backward answer would be 9 instead of 0.
        EXPECT_EQ(edit()->getWordBoundary(true), c.forward);
        EXPECT_EQ(edit()->getWordBoundary(false), c.backward);
    }
}

// Hidden mode changes what is displayed and what may be copied, while getText keeps returning the
// real text, as the rows below check.
TEST_F(TextEditModelTest, HiddenTextShowsStarsAndKeepsItOffTheClipboard)
{
    const auto te = edit();
    te->setText("abc");
    // Set before the mode changes, so that there is a selection for the change to clear.
    te->setSelection(0, 2);
    te->setTextHidden(true);
    EXPECT_EQ(evalString("te:getDisplayedText()"), "***");
    EXPECT_TRUE(evalBool("te:isTextHidden()"));
    // The selection went with the change of mode.
    EXPECT_FALSE(te->hasSelection());
    checkKeys({
        {"ctrl right jumps to the end", "abc", 1, 0, 0, Fw::KeyRight, kCtrl, true, "abc", 3, 0, 0},
        {"ctrl left jumps to the start", "abc", 2, 0, 0, Fw::KeyLeft, kCtrl, true, "abc", 0, 0, 0},
        {"ctrl c is left to the screen", "abc", 3, 0, 2, Fw::KeyC, kCtrl, false, "abc", 3, 0, 2},
        {"ctrl x is left to the screen", "abc", 3, 0, 2, Fw::KeyX, kCtrl, false, "abc", 3, 0, 2},
    });
    // The last row left [0,2) selected, so the empty result comes from hidden mode and not from a
    // missing selection.
    EXPECT_EQ(te->copy(), "");
    te->setTextHidden(false);
    EXPECT_EQ(te->getDisplayedText(), "abc");
}

TEST_F(TextEditModelTest, StyleKeysSetTheEditUp)
{
    // The style node is built by hand, so the keys reach the edit without a parser in between.
    const auto style = CVMLNode::create("TextEdit");
    // A vector and not a map, since the keys have to keep this order: the selection needs its text
    // first, and hidden mode comes after the selection to show that it clears it.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"font-scale", "2"},
        {"multiline", "true"},
        {"text-align", "bottom"},
        {"text", "hello"},
        {"max-length", "9"},
        {"editable", "false"},
        {"selectable", "true"},
        {"shift-navigation", "true"},
        {"selection-color", "#ff0000"},
        {"selection-background-color", "#00ff00"},
        {"selection", "1 3"},
        {"cursor-visible", "false"},
        {"change-cursor-image", "false"},
        {"auto-scroll", "false"},
        {"placeholder", "type here"},
        {"placeholder-color", "#0000ff"},
        {"placeholder-align", "right"},
        {"text-hidden", "true"},
    };
    for (const auto& [tag, value] : keys)
        style->addChild(CVMLNode::create(tag, value));
    const auto te = edit();
    te->onStyleApply("TextEdit", style);
    // The listed scale of 2 is expected to leave the edit's scale at 1.
    EXPECT_EQ(te->getFontScale(), 1.0f);
    EXPECT_TRUE(te->isMultiline());
    // "bottom" is bottom and horizontal centre; the vertical part becomes top.
    EXPECT_EQ(te->getTextAlign(), Fw::AlignTop | Fw::AlignHorizontalCenter);
    EXPECT_EQ(te->getText(), "hello");
    // Setting the text by style puts the cursor at its end, as setText does.
    EXPECT_EQ(te->getCursorPos(), 5);
    EXPECT_EQ(te->getMaxLength(), 9u);
    EXPECT_FALSE(te->isEditable());
    EXPECT_TRUE(te->isShiftNavigation());
    EXPECT_EQ(te->getSelectionColor(), Color(255, 0, 0));
    EXPECT_EQ(te->getSelectionBackgroundColor(), Color(0, 255, 0));
    // Hidden mode came after the selection and cleared it.
    EXPECT_FALSE(te->hasSelection());
    EXPECT_TRUE(te->isTextHidden());
    EXPECT_FALSE(te->isCursorVisible());
    EXPECT_FALSE(te->isChangingCursorImage());
    EXPECT_FALSE(te->isAutoScroll());
    EXPECT_EQ(te->getPlaceholder(), "type here");
    EXPECT_EQ(te->getPlaceholderColor(), Color(0, 0, 255));
    // "right" is right and vertical centre, and unlike the text's own alignment the placeholder
    // keeps the vertical part.
    EXPECT_EQ(te->getPlaceholderAlign(), Fw::AlignRight | Fw::AlignVerticalCenter);
    // The selection key alone.
    const auto selection = CVMLNode::create("TextEdit");
    // Given backwards on purpose: the style key orders the pair just as setSelection does.
    selection->addChild(CVMLNode::create("selection", "3 1"));
    te->onStyleApply("TextEdit", selection);
    EXPECT_EQ(te->getSelectionStart(), 1);
    EXPECT_EQ(te->getSelectionEnd(), 3);
    // Defaults of a new edit.
    const auto fresh = std::make_shared<UITextEdit>();
    EXPECT_EQ(fresh->getTextAlign(), Fw::AlignTopLeft);
    EXPECT_EQ(fresh->getPlaceholderColor(), Color::gray);
    EXPECT_EQ(fresh->getPlaceholderAlign(), Fw::AlignLeft | Fw::AlignVerticalCenter);
    EXPECT_TRUE(fresh->isEditable() && fresh->isSelectable() && fresh->isCursorVisible() && fresh->isAutoScroll());
}

TEST_F(TextEditModelTest, ScriptsReachEveryName)
{
    // A name that is not bound is nil in Lua, and calling it raises an error, so this one script
    // goes through the setters and actions by simply calling them.
    run(R"lua(
        te:setRect({x = 0, y = 0, width = 200, height = 40})
        te:setCursorVisible(true) te:setChangeCursorImage(true) te:setTextHidden(false)
        te:setValidCharacters('') te:setShiftNavigation(false) te:setMultiline(false)
        te:setEditable(true) te:setSelectable(true) te:setMaxLength(0)
        te:setSelectionColor('#ffffff') te:setSelectionBackgroundColor('#000000')
        te:appendText('abcd') te:setCursorPos(1) te:moveCursorHorizontally(true) te:moveCursorVertically(false)
        te:blinkCursor() te:wrapText()
        te:setTextVirtualOffset({x = 5, y = 0})
    )lua");
    // Four glyphs take at most 28 of the 200 pixels, so there is nothing to scroll and the offset
    // of 5 reads back as 0.
    EXPECT_TRUE(evalBool("te:getTextVirtualOffset().x == 0 and te:getTextVirtualSize().width == 200 and "
                         "te:getTextTotalSize().height == 40"));
    // The cursor goes from 1 to 2 with the horizontal move. The vertical one goes down from what
    // is the last line, and so to the end at 4.
    EXPECT_TRUE(evalBool("te:getCursorPos() == 4 and te:getMaxLength() == 0 and not te:hasSelection()"));
    EXPECT_TRUE(evalBool("te:isEditable() and te:isSelectable() and te:isCursorVisible() and "
                         "te:isChangingCursorImage() and not te:isTextHidden() and not te:isShiftNavigation() and "
                         "not te:isMultiline()"));
    EXPECT_TRUE(evalBool("te:getSelectionColor().g == 255 and te:getSelectionBackgroundColor().g == 0"));
    // A point left of and above the text gives the first position.
    EXPECT_EQ(evalInt("te:getTextPos({x = -5, y = -5})"), 0);
    EXPECT_TRUE(evalBool("te:getSelectionStart() == 0 and te:getSelectionEnd() == 0"));
    // A UITextEdit answers the UIWidget names, and styles build one.
    EXPECT_EQ(evalString("te:getId()"), "te");
}

} // namespace

namespace {

// Follows a style from its text to a finished widget: the __class key picks UITextEdit although
// the style derives from UIWidget, and the remaining keys arrive through the edit's own style
// handling.
TEST_F(TextEditModelTest, StylesOfTheClassBuildTextEdits)
{
    api::bindUIManager();
    // Starts from an empty set of styles, so that the import below is the sole source of NameEdit.
    g_ui.clearStyles();
    g_ui.init();
    g_ui.importStyleFromCVML(CVMLDocument::parseText(
        "NameEdit < UIWidget\n  __class: UITextEdit\n  text: hi\n  max-length: 5\n", "/ui/edits.cvui"));
    run("made = g_ui.createWidget('NameEdit', g_ui.getRootWidget())");
    EXPECT_TRUE(evalBool("made:getCursorPos() == 2 and made:getMaxLength() == 5 and made:getDisplayedText() == 'hi'"));
    // Lua would otherwise keep the widget alive beyond the end of the UI.
    run("made = nil");
    g_ui.terminate();
    // Gives events still queued their turn here, before the fixture's TearDown shuts down the
    // fonts.
    g_dispatcher.poll();
    g_ui.clearStyles();
}

} // namespace
