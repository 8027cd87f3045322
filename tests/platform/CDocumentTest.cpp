/*
 * Checks that a document passes updates to its registered views but not to the sender, and that
 * its modified flag, path and title follow one another. A recording view keeps the arguments of
 * its OnUpdate calls, so delivery is judged from what arrived. The later test ends with
 * OnNewDocument putting the flag and path back to their initial state.
 */
#include <gtest/gtest.h>

#include "platform/CDocument.h"

namespace {
class CRecordingView : public CView {
public:
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override {
        m_calls.push_back({pSender, lHint, pHint});
    }
    struct Call { CView* pSender; long lHint; CObject* pHint; };
    std::vector<Call> m_calls;
};
}  // namespace

TEST(CDocument, UpdateAllViewsSkipsTheSender) {
    CDocument doc;
    CRecordingView a, b;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&a);   // once only
    EXPECT_EQ(doc.GetViews().size(), 2u);
    CObject hint;
    doc.UpdateAllViews(&a, 1, &hint);
    EXPECT_TRUE(a.m_calls.empty());
    ASSERT_EQ(b.m_calls.size(), 1u);
    EXPECT_EQ(b.m_calls[0].pSender, &a);
    EXPECT_EQ(b.m_calls[0].lHint, 1);
    EXPECT_EQ(b.m_calls[0].pHint, &hint);
    // With no sender both views are told, so a gets its first call, and the omitted hint arrives
    // as 0.
    doc.UpdateAllViews(nullptr);
    EXPECT_EQ(a.m_calls.size(), 1u);
    EXPECT_EQ(a.m_calls[0].lHint, 0);
    doc.RemoveView(&b);
    doc.UpdateAllViews(nullptr, 3);
    // Still the two calls from before RemoveView; the update with hint 3 reached a alone.
    EXPECT_EQ(b.m_calls.size(), 2u);
    EXPECT_EQ(a.m_calls.size(), 2u);
}

TEST(CDocument, ModifiedFlagPathAndTitle) {
    CDocument doc;
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
    doc.SetPathName("/photos/trip/alps.pan");
    EXPECT_EQ(doc.GetPathName(), "/photos/trip/alps.pan");
    EXPECT_EQ(doc.GetTitle(), "alps.pan");
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_FALSE(doc.OnOpenDocument("/nowhere.pan"));   // no file format at this level
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CDocument)));
}
