/*
 * Tests the model behind the resize dialog, which holds two size texts and an aspect mode: 0 keeps
 * no ratio, 1 lets the width lead, 2 the height. Start loads the source size and the last values,
 * OnEdited and OnKeepClicked apply the user's steps, and Check judges the texts before Store
 * writes them to the project.
 */
#include "app/CResizeDialogModel.h"

#include <gtest/gtest.h>

#include <functional>

#include "project/CPanoramaDoc.h"

namespace {
using M = CResizeDialogModel;

// A 640 x 480 source opened with the project's values, then the user's
// steps; the fields, the box and the mode that result.
TEST(CResizeDialogModel, TheAspectRuleFollowsTheFieldTheUserTyped) {
    struct Row {
        const char* name;
        int width, height, aspect;   // the project's last values
        std::function<void(M&)> steps;
        const char* w;
        const char* h;
        bool bKeep;
        int mode;
    };
    auto none = [](M&) {};
    // The source ratio is 4 : 3, so a width of 320 gives 320 * 480 / 640 = 240 and a height of 300
    // gives 300 * 640 / 480 = 400. A width of 321 gives 240.75, shown as 241. Under modes 1 and 2
    // the stored value of the other side, such as 999, is replaced on opening.
    const Row rows[] = {
        {"opening by width recomputes the height", 320, 999, 1, none, "320", "240", true, 1},
        {"opening by height recomputes the width", 999, 120, 2, none, "160", "120", true, 2},
        {"opening without the rule keeps both", 333, 111, 0, none, "333", "111", false, 0},
        {"W 320 gives 240, kept by width", 100, 100, 1, [](M& m) { m.OnEdited(M::kWidth, "320"); }, "320", "240",
         true, 1},
        {"editing H switches to keeping by height", 100, 100, 1, [](M& m) { m.OnEdited(M::kHeight, "300"); },
         "400", "300", true, 2},
        {"rounded half up", 100, 100, 1, [](M& m) { m.OnEdited(M::kWidth, "321"); }, "321", "241", true, 1},
        {"unchecked keeps the sizes as typed", 320, 240, 1,
         [](M& m) {
             m.OnKeepClicked(false);
             m.OnEdited(M::kWidth, "50");
             m.OnEdited(M::kHeight, "70");
         },
         "50", "70", false, 0},
        {"checking again: the width leads", 320, 240, 2,
         [](M& m) {
             // The height typed while the box is clear does not make the height lead again:
             // checking the box restores 240 from the width of 320 and turns mode 2 into 1.
             m.OnKeepClicked(false);
             m.OnEdited(M::kHeight, "60");
             m.OnKeepClicked(true);
         },
         "320", "240", true, 1},
        {"a field being typed leaves the other alone", 320, 240, 1, [](M& m) { m.OnEdited(M::kWidth, ""); }, "",
         "240", true, 1},
        {"0 is a size", 320, 240, 1, [](M& m) { m.OnEdited(M::kWidth, "0"); }, "0", "0", true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        M model;
        model.Start(640, 480, row.width, row.height, row.aspect);
        row.steps(model);
        EXPECT_EQ(model.Text(M::kWidth), row.w);
        EXPECT_EQ(model.Text(M::kHeight), row.h);
        EXPECT_EQ(model.IsKept(), row.bKeep);
        EXPECT_EQ(model.Aspect(), row.mode);
    }
}

TEST(CResizeDialogModel, OkTakesUnsignedNumbersOnlyAndStoresThemInTheProject) {
    CPanoramaDoc doc;
    // The stored height of 1 is deliberately out of ratio, so that 240 below can only come from
    // the width.
    doc.m_nResizeWidth = 320, doc.m_nResizeHeight = 1, doc.m_nResizeAspect = 1;
    M model;
    model.Start(640, 480, doc);
    EXPECT_EQ(model.Text(M::kHeight), "240");
    const struct {
        const char* w;
        const char* h;
        bool ok;
        M::EField bad;
        const char* message;
    } cases[] = {
        {"0", "0", true, M::kWidth, ""},
        {"12", "-3", false, M::kHeight, "Please enter a positive integer."},
        {"1.5", "3", false, M::kWidth, "Please enter a positive integer."},
        {"7", "", false, M::kHeight, "Please enter a positive integer."},
        {"99999999999", "3", false, M::kWidth, "Please enter an integer between 0 and 2147483647."},
    };
    // With the ratio kept, typing the second field would rewrite the first: a height of 3 would
    // turn the overflowing width into 4 before Check saw it.
    model.OnKeepClicked(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.w) + " x " + c.h);
        model.OnEdited(M::kWidth, c.w);
        model.OnEdited(M::kHeight, c.h);
        std::string message;
        M::EField bad = M::kWidth;
        EXPECT_EQ(model.Check(message, bad), c.ok);
        // For a row that passes, the bad field and the message in the table are mere fillers and
        // are not compared.
        if (!c.ok) {
            EXPECT_EQ(bad, c.bad);
            EXPECT_EQ(message, c.message);
        }
    }
    // Blanks around a number are accepted and do not reach the stored value; mode 0 is stored
    // because the box was cleared above.
    model.OnEdited(M::kWidth, " 500 ");
    model.OnEdited(M::kHeight, "20");
    model.Store(doc);
    EXPECT_EQ(doc.m_nResizeWidth, 500);
    EXPECT_EQ(doc.m_nResizeHeight, 20);
    EXPECT_EQ(doc.m_nResizeAspect, 0);
}

}  // namespace
