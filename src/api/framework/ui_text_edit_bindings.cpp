// Class UITextEdit: the text-entry widget. It also answers every UIWidget
// name through the class chain; styles with "__class: UITextEdit" build it
// through create.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_text_edit.h"

namespace api {

// Adds the editing names to what UIWidget already offers: setters first, then the text offset and
// size readers, the editing actions, and the remaining readers. Registration comes before the
// names, and the base given there is what lets a text edit answer addChild or setId too.
void bindUITextEdit()
{
    using T = UITextEdit;
    registerClass<UITextEdit, UIWidget>();
    // The factory takes no parent, so placing the new widget in a tree is a separate step, for
    // example addChild on the parent.
    bindStatic("UITextEdit", "create", [] { return std::make_shared<UITextEdit>(); });
    // These are plain member pointers, so each must name a single overload; if a second
    // setCursorPos were added, this line would need a static_cast like the one UIWidget uses for
    // setOverflow.
    bindMethod<T>("setCursorPos", &T::setCursorPos);
    bindMethod<T>("setSelection", &T::setSelection);
    bindMethod<T>("setCursorVisible", &T::setCursorVisible);
    bindMethod<T>("setChangeCursorImage", &T::setChangeCursorImage);
    bindMethod<T>("setTextHidden", &T::setTextHidden);
    bindMethod<T>("setValidCharacters", &T::setValidCharacters);
    bindMethod<T>("setShiftNavigation", &T::setShiftNavigation);
    bindMethod<T>("setMultiline", &T::setMultiline);
    bindMethod<T>("setEditable", &T::setEditable);
    bindMethod<T>("setSelectable", &T::setSelectable);
    bindMethod<T>("setSelectionColor", &T::setSelectionColor);
    bindMethod<T>("setSelectionBackgroundColor", &T::setSelectionBackgroundColor);
    bindMethod<T>("setMaxLength", &T::setMaxLength);
    bindMethod<T>("setTextVirtualOffset", &T::setTextVirtualOffset);
    bindMethod<T>("getTextVirtualOffset", &T::getTextVirtualOffset);
    bindMethod<T>("getTextVirtualSize", &T::getTextVirtualSize);
    bindMethod<T>("getTextTotalSize", &T::getTextTotalSize);
    bindMethod<T>("moveCursorHorizontally", &T::moveCursorHorizontally);
    bindMethod<T>("moveCursorVertically", &T::moveCursorVertically);
    bindMethod<T>("appendText", &T::appendText);
    bindMethod<T>("wrapText", &T::wrapText);
    bindMethod<T>("removeCharacter", &T::removeCharacter);
    bindMethod<T>("blinkCursor", &T::blinkCursor);
    // The word delete is reserved in C++ and cannot name a member; the script name follows the
    // member's short form.
    bindMethod<T>("del", &T::del);
    bindMethod<T>("paste", &T::paste);
    bindMethod<T>("copy", &T::copy);
    bindMethod<T>("cut", &T::cut);
    bindMethod<T>("selectAll", &T::selectAll);
    bindMethod<T>("clearSelection", &T::clearSelection);
    bindMethod<T>("getDisplayedText", &T::getDisplayedText);
    bindMethod<T>("getSelection", &T::getSelection);
    bindMethod<T>("getTextPos", &T::getTextPos);
    bindMethod<T>("getCursorPos", &T::getCursorPos);
    bindMethod<T>("getMaxLength", &T::getMaxLength);
    bindMethod<T>("getSelectionStart", &T::getSelectionStart);
    bindMethod<T>("getSelectionEnd", &T::getSelectionEnd);
    bindMethod<T>("getSelectionColor", &T::getSelectionColor);
    bindMethod<T>("getSelectionBackgroundColor", &T::getSelectionBackgroundColor);
    bindMethod<T>("hasSelection", &T::hasSelection);
    bindMethod<T>("isEditable", &T::isEditable);
    bindMethod<T>("isSelectable", &T::isSelectable);
    bindMethod<T>("isCursorVisible", &T::isCursorVisible);
    // Reads what setChangeCursorImage sets. The two names differ in form, so search for both when
    // changing either.
    bindMethod<T>("isChangingCursorImage", &T::isChangingCursorImage);
    bindMethod<T>("isTextHidden", &T::isTextHidden);
    bindMethod<T>("isShiftNavigation", &T::isShiftNavigation);
    bindMethod<T>("isMultiline", &T::isMultiline);
}

} // namespace api
