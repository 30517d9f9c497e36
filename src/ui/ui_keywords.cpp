/*
 * Turns style words into enum values: a translator takes its word by value, normalises that copy
 * in place, then scans a constexpr table through lookUpWord, which compares whole words and
 * returns the fallback when none matches. The tables hold lower-case words, so lowering the word
 * first is what makes the match ignore case. The translators share no changing state, so they can
 * be called in any order.
 */
#include "ui/ui_keywords.h"

#include <string_view>
#include <utility>

#include "core/stdext/string.h"

namespace Fw {

WidgetState translateState(std::string word)
{
    static constexpr std::pair<std::string_view, WidgetState> kStates[] = {
        {"active", StateActive},   {"focus", StateFocus},         {"hover", StateHover},
        {"pressed", StatePressed}, {"disabled", StateDisabled},   {"checked", StateChecked},
        {"on", StateOn},           {"first", StateFirst},         {"middle", StateMiddle},
        {"last", StateLast},       {"alternate", StateAlternate}, {"dragging", StateDragging},
        {"hidden", StateHidden},   {"mobile", StateMobile},
    };
    stdext::tolower(word);
    stdext::trim(word);
    // Trimming leaves inner spaces alone: " Hover " gives StateHover, but "ho ver" gives
    // StateInvalid.
    return lookUpWord(kStates, word, StateInvalid);
}

AlignmentFlag translateAlignment(std::string word)
{
    // A word for one edge also centres on the other axis, so "left" carries AlignLeft and
    // AlignVerticalCenter together. The casts turn the combined bits back into the enum type.
    static constexpr std::pair<std::string_view, AlignmentFlag> kAlignments[] = {
        {"left", AlignmentFlag(AlignLeft | AlignVerticalCenter)},
        {"right", AlignmentFlag(AlignRight | AlignVerticalCenter)},
        {"top", AlignmentFlag(AlignTop | AlignHorizontalCenter)},
        {"bottom", AlignmentFlag(AlignBottom | AlignHorizontalCenter)},
        {"center", AlignCenter},
        {"topleft", AlignTopLeft},
        {"topright", AlignmentFlag(AlignTop | AlignRight)},
        {"bottomleft", AlignmentFlag(AlignBottom | AlignLeft)},
        {"bottomright", AlignmentFlag(AlignBottom | AlignRight)},
    };
    stdext::tolower(word);
    // "Top Left" becomes "topleft" and matches; "top-left" keeps its hyphen and gives AlignNone.
    stdext::eraseWhiteSpace(word);
    return lookUpWord(kAlignments, word, AlignNone);
}

AlignmentFlag translatePlacement(std::string word)
{
    // Both orders of a centred pair are listed because the lookup does not split words at the
    // hyphen. A bare "left" has no entry and so gives AlignTopLeft.
    static constexpr std::pair<std::string_view, AlignmentFlag> kPlacements[] = {
        {"auto", AlignNone},
        {"", AlignNone},
        {"top-left", AlignTopLeft},
        {"top-right", AlignmentFlag(AlignTop | AlignRight)},
        {"bottom-left", AlignmentFlag(AlignBottom | AlignLeft)},
        {"bottom-right", AlignmentFlag(AlignBottom | AlignRight)},
        {"left-center", AlignmentFlag(AlignLeft | AlignVerticalCenter)},
        {"center-left", AlignmentFlag(AlignLeft | AlignVerticalCenter)},
        {"right-center", AlignmentFlag(AlignRight | AlignVerticalCenter)},
        {"center-right", AlignmentFlag(AlignRight | AlignVerticalCenter)},
        {"top-center", AlignmentFlag(AlignTop | AlignHorizontalCenter)},
        {"center-top", AlignmentFlag(AlignTop | AlignHorizontalCenter)},
        {"bottom-center", AlignmentFlag(AlignBottom | AlignHorizontalCenter)},
        {"center-bottom", AlignmentFlag(AlignBottom | AlignHorizontalCenter)},
        {"center", AlignCenter},
        {"middle", AlignCenter},
    };
    stdext::tolower(word);
    return lookUpWord(kPlacements, word, AlignTopLeft);
}

AnchorEdge translateAnchorEdge(std::string word)
{
    static constexpr std::pair<std::string_view, AnchorEdge> kEdges[] = {
        {"top", AnchorTop},
        {"bottom", AnchorBottom},
        {"left", AnchorLeft},
        {"right", AnchorRight},
        {"verticalcenter", AnchorVerticalCenter},
        {"horizontalcenter", AnchorHorizontalCenter},
    };
    stdext::tolower(word);
    // "Vertical Center" becomes "verticalcenter" and so finds AnchorVerticalCenter.
    stdext::eraseWhiteSpace(word);
    return lookUpWord(kEdges, word, AnchorNone);
}

AutoFocusPolicy translateAutoFocusPolicy(std::string word)
{
    static constexpr std::pair<std::string_view, AutoFocusPolicy> kPolicies[] = {
        {"first", AutoFocusPolicyFirst},
        {"last", AutoFocusPolicyLast},
    };
    stdext::tolower(word);
    stdext::trim(word);
    return lookUpWord(kPolicies, word, AutoFocusPolicyNone);
}

} // namespace Fw
