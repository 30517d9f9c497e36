// What a window buffer of a given age lacks, from the changes of the frames
// presented since its picture was shown.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graphics/present_history.h"

namespace {

// A default-built Rect stands for a frame that changed nothing. It differs from std::nullopt,
// which stands for a frame whose changes are not known.
const Rect kNowhere;

// An age of n joins the current change with the n - 1 newest records. Age 4 takes (20, 0, 5, 5),
// kNowhere and (10, 10, 2, 2); age 5 also reaches the std::nullopt, and one unknown frame makes
// the whole answer unknown.
TEST(PresentHistoryTest, AnAgeAddsTheChangesOfTheFramesSinceItsPicture)
{
    // Newest last, as presented.
    const std::vector<std::optional<Rect>> presented = {Rect(0, 0, 4, 4), std::nullopt, Rect(10, 10, 2, 2), kNowhere,
                                                        Rect(20, 0, 5, 5)};
    const Rect change(30, 30, 1, 1);
    const struct
    {
        const char* what;
        int age;
        std::optional<Rect> area;
    } cases[] = {
        {"not known", 0, std::nullopt},
        {"the last picture lacks only this change", 1, change},
        {"one frame between", 2, change.united(Rect(20, 0, 5, 5))},
        {"a frame that changed nothing adds nothing", 3, change.united(Rect(20, 0, 5, 5))},
        {"three frames between", 4, change.united(Rect(20, 0, 5, 5)).united(Rect(10, 10, 2, 2))},
        {"a frame between that is not known", 5, std::nullopt},
        {"older than the history", int(PresentHistory::kDepth) + 2, std::nullopt},
    };
    PresentHistory history;
    for (const std::optional<Rect>& frame : presented)
        history.record(frame);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(history.areaFor(c.age, change), c.area);
    }
}

TEST(PresentHistoryTest, FramesBeforeTheFirstOrAForgetAreNotKnown)
{
    PresentHistory history;
    // Age 1 needs no earlier frame, so even an empty history answers with the change itself.
    EXPECT_EQ(history.areaFor(1, kNowhere), kNowhere);
    EXPECT_EQ(history.areaFor(2, kNowhere), std::nullopt);
    history.record(Rect(1, 1, 1, 1));
    EXPECT_EQ(history.areaFor(2, kNowhere), Rect(1, 1, 1, 1));
    // After this the record that answered age 2 a line earlier no longer counts.
    history.forget();
    EXPECT_EQ(history.areaFor(2, kNowhere), std::nullopt);
}

} // namespace
