#pragma once

#include <string>

// How wrapping may break a text; each widget keeps one from its style.
struct WrapOptions
{
    // 0 normal, 1 break-all, 2 keep-all (stored, wrapping treats it as normal).
    int wordBreak = 0;
    // 0 normal, 1 break-word, 2 anywhere.
    int overflowWrap = 1;
    // 0 none, 1 manual, 2 auto.
    int hyphens = 1;
    // U+00A0 does not allow a break.
    bool keepNoBreakSpace = true;
    // U+00AD is a break opportunity and is dropped from the text.
    bool breakAtSoftHyphen = true;
    // U+200B is a break opportunity and is dropped from the text.
    bool breakAtZeroWidthSpace = true;
    // U+2060 does not allow a break.
    bool keepWordJoiner = true;
    // CJK characters count as letters of a word when a break is forced.
    bool treatCjkAsLetters = false;
    // The style's "text-lang"; wrapping does not read it.
    std::string lang;
};
