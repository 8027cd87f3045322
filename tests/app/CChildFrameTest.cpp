/*
 * Drives CChildFrame without windows: fake strips, a fake pane and a fake frame take the place of
 * the widgets and record what the frame asks of them, while a fixture supplies a project with
 * three overlapping photographs. A test runs commands or shows images, then checks the mode, the
 * shown image, the target and the project's lists. Requests that the frame posts wait in a vector
 * until a test hands them to OnRequest, so the state in between can be checked too. Table-driven
 * tests share one project between rows, so their loops drop the frame and undo what the former row
 * left.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/CChildFrame.h"
#include "app/CPanoramaPane.h"
#include "app/CThumbView.h"
#include "app/CWorkflow.h"
#include "image/decorations/CCorner.h"
#include "imageops/CCropImage.h"
#include "imageops/CFilterImage.h"
#include "imageops/CResampledImage.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"
#include "support/TestProject.h"

namespace {
using F = CChildFrame;

// Answers the strip's geometry queries with constants, an unscrolled client area of 800 x 200, so
// that selection and layout code runs without a window.
struct CFakeStrip : CThumbView {
    using CThumbView::CThumbView;
    CPoint GetScrollPosition() const override { return {}; }
    CSize GetClientSize() const override { return {800, 200}; }
};

// A pane that has the focus and sees no key held down, so a test can call OnKeyDown directly and
// get the plain, unmodified action. Its 60 x 40 client area is smaller than the fixture's 100 x 80
// photographs, and its scroll position is a plain field that CFakeFrame::ScrollTo writes and the
// tests read.
struct CFakePane : CPanoramaPane {
    using CPanoramaPane::CPanoramaPane;
    bool HasFocus() const override { return true; }
    bool IsKeyDown(unsigned) const override { return false; }
    CPoint GetScrollPosition() const override { return m_ptScroll; }
    void InvalidateRect(const CRect&) override {}
    void InvalidateAll() override {}
    void UpdateWindow() override {}
    CSize GetClientSize() const override { return {60, 40}; }
    CPoint m_ptScroll;
};

// The frame with fake panes: the lower pane is replaced as the window would.
struct CFakeFrame : CChildFrame {
    explicit CFakeFrame(CPanoramaDoc* pDoc) : CChildFrame(pDoc), m_upper(pDoc) { pDoc->AddView(&m_upper); }
    // The project was given raw pointers to the strips, so they are taken out here, before the
    // members that own them are destroyed. The image pane is not added to the project by this
    // class and so needs no removal.
    ~CFakeFrame() override {
        GetProject()->RemoveView(&m_upper);
        if (m_pLower) GetProject()->RemoveView(m_pLower.get());
    }
    // In a const method the by-value member is const, while the interface returns a mutable strip,
    // hence the cast. The lower strip needs none, because a const unique_ptr still hands out a
    // mutable pointer.
    CThumbView* GetUpperStrip() const override { return const_cast<CFakeStrip*>(&m_upper); }
    CThumbView* GetLowerStrip() const override { return m_pLower.get(); }
    CPanoramaView* GetImagePane() const override { return m_pPane.get(); }
    bool ReplaceLowerPane(EPane kind) override {
        if (m_bFailPanes) return false;
        // The old strip leaves the project before it is freed, or the project would keep a
        // dangling view. Both panes are then released, so at most one of m_pLower and m_pPane is
        // set afterwards; LowerKind depends on that.
        if (m_pLower) GetProject()->RemoveView(m_pLower.get());
        m_pLower.reset();
        m_pPane.reset();
        if (kind == EPane::Strip) {
            m_pLower = std::make_unique<CFakeStrip>(GetProject());
            GetProject()->AddView(m_pLower.get());
        } else {
            m_pPane = std::make_unique<CFakePane>(GetProject());
        }
        // The active strip may be the lower one that was just freed. A test that needs an active
        // strip therefore sets m_pActive after the mode change, not before it.
        m_pActive = nullptr;
        return true;
    }
    CThumbView* GetActiveStrip() const override { return m_pActive; }
    bool IsImagePaneActive() const override { return m_bPaneActive; }
    void ActivateImagePane() override { m_bPaneActive = true, m_pActive = nullptr; }
    // Records the request and runs nothing. The frame stays in its waiting state until a test
    // passes the entry to OnRequest, which stands in for the event loop.
    void Post(ERequest request, int param) override { m_posted.push_back({request, param}); }
    void ShowFilterPanel(bool bShow) override { m_bFilterPanel = bShow; }
    // The resize dialog's answer: the test's function stores the sizes it would; none cancels.
    bool RunResizeDialog(CImage* pImage) override { return m_resizeDialog && m_resizeDialog(pImage); }
    // Needs an image pane: call it in a mode whose lower pane shows an image, since in strip mode
    // m_pPane is null.
    void ScrollTo(CPoint p) override { m_pPane->m_ptScroll = p; }
    // Counts nesting rather than storing a flag, so a test that finds 0 after a command knows that
    // the begin and end calls were balanced.
    void BeginWaitCursor() override { m_nWait++; }
    void EndWaitCursor() override { m_nWait--; }
    void SetTitle(const std::string& title) override { m_strTitle = title; }

    EPane LowerKind() const { return m_pPane ? EPane::Image : m_pLower ? EPane::Strip : EPane::None; }
    CFakePane* Pane() const { return m_pPane.get(); }

    CFakeStrip m_upper;
    std::unique_ptr<CFakeStrip> m_pLower;
    std::unique_ptr<CFakePane> m_pPane;
    // Not owned: points to m_upper or to the strip in m_pLower. Tests assign it by hand where a
    // user would click into a strip.
    CThumbView* m_pActive = nullptr;
    bool m_bPaneActive = false, m_bFailPanes = false, m_bFilterPanel = false;
    std::vector<std::pair<ERequest, int>> m_posted;
    std::function<bool(CImage*)> m_resizeDialog;
    int m_nWait = 0;
    std::string m_strTitle;
};

// A project that records what it is asked to stitch and stitches for real
// only when told.
struct CStitchRecordingDoc : CPanoramaDoc {
    // The list is recorded before the decision, so a refused call is logged as well. With
    // m_bStitch false the result is null, which lets a test see the frame's choice of images
    // without a panorama being made.
    CPanoramaImage* Stitch(const CImageList& images) override {
        m_stitched.push_back(images);
        return m_bStitch ? CPanoramaDoc::Stitch(images) : nullptr;
    }
    std::vector<CImageList> m_stitched;
    bool m_bStitch = true;
};

// The canvas's 8-bit pixels, rows top-down.
std::vector<uint8_t> Canvas(CImage* p) {
    // A dirty image is recomputed first, so that the bytes describe its present state and two
    // snapshots can be compared.
    if (p->m_bDirty) p->Update(0);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < p->GetHeight(); y++) {
        const uint8_t* row = p->GetDisplayRow(y);
        // Copies width * 4 bytes of each row and no padding, so pixel (x, y) starts at (y * width
        // + x) * 4 in the result. The seam drop test indexes its snapshots by that formula.
        bytes.insert(bytes.end(), row, row + size_t(p->GetWidth()) * 4);
    }
    return bytes;
}

bool Contains(const CImageList& list, const CImage* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

// A repeatable pattern: a slope that wraps at 128 plus seven hash bits. Both terms are at most
// 127, so the sum is at most 254 and fits a byte. For (1, 0, 0) the slope gives 7 and the hash
// 73856093 >> 13 = 9015, whose low seven bits are 55, so the value is 62. The hash makes positions
// distinguishable, which matching overlaps needs.
uint8_t Texture(int x, int y, int k) {
    unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(k) * 83492791u;
    return uint8_t(((x * 7 + y * 3) & 0x7f) + ((h >> 13) & 0x7f));
}

class ChildFrameTest : public ::testing::Test {
public:
    ChildFrameTest() {
        m_doc.OnNewDocument();
        m_doc.m_nTrimLeft = m_doc.m_nTrimRight = m_doc.m_nTrimTop = m_doc.m_nTrimBottom = 0;
        m_doc.m_dFocalLength = 1000;   // nearly flat: overlaps stay translations
        // Each photograph is a window 100 pixels wide into one texture, 60 pixels further on than
        // the one before. Neighbours thus share 100 - 60 = 40 columns: column 60 of the first
        // holds the same values as column 0 of the second.
        for (int offset : {0, 60, 120}) {
            auto* p = new CImage;
            p->SetDocument(&m_doc);
            p->SetCorrection(&m_doc.m_colorCorrection);
            FillImage8(p, 100, 80, [offset](int x, int y, int k) { return Texture(x + offset, y, k); });
            m_doc.AddImage(p, m_doc.m_importedImages);
            // Kept in import order as plain pointers. The images were handed to the project
            // through AddImage, and the fixture does not delete them.
            m_photos.push_back(p);
        }
        // Cleared after the setup, so that a modified flag seen later comes from the test's own
        // steps.
        m_doc.SetModifiedFlag(false);
    }
    // The frame's destructor takes its views out of the project, so it has to run while m_doc is
    // still alive.
    ~ChildFrameTest() override { m_pFrame.reset(); }

    // Creates and activates the frame on first use; activation leads to imported mode with a strip
    // below. After m_pFrame.reset() the next call makes a new frame on the same project, so
    // settings such as m_nTrimTool can be changed while no frame exists.
    CFakeFrame& Frame() {
        if (!m_pFrame) {
            m_pFrame = std::make_unique<CFakeFrame>(&m_doc);
            m_pFrame->OnActivate();
        }
        return *m_pFrame;
    }
    // Marks the target's region by corners at the given indices, as a user's clicks leave them.
    void PlaceCorners(std::initializer_list<int> corners, int l = 10, int t = 10, int r = 70, int b = 50) {
        CFakePane* pPane = Frame().Pane();
        // Corners from an earlier call go first, so exactly the listed ones remain. Passing fewer
        // than four indices is how a test makes an incomplete region.
        pPane->RemoveAllDecorations();
        // Index 0 is the top left corner and the rest follow clockwise. The defaults span 70 - 10
        // = 60 by 50 - 10 = 40 pixels.
        const CPoint at[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        for (int i : corners) pPane->AddDecoration(new CCorner(at[i].x, at[i].y, i));
        // The corners were added without a click, so the pane is told by hand that its target was
        // changed. An unchanged target is dropped without a question, and the tests about leaving
        // a target need the question.
        pPane->m_bChanged = true;
    }
    // Shows a photograph for corner trimming and approves it with a region.
    CImage* TrimWithCorners(CImage* pPhoto, int r = 70, int b = 50) {
        Frame().ShowImage(pPhoto, nullptr);
        PlaceCorners({0, 1, 2, 3}, 10, 10, r, b);
        // Read before approving: approval moves this image to the working list and gives the frame
        // a fresh target, so asking afterwards would return a different image.
        CImage* pTarget = Frame().GetTarget();
        Frame().Run(F::cmdApprove);
        return pTarget;
    }
    // Goes to the workflow directly and so needs no frame. Afterwards the working list holds one
    // trimmed image for each of the three photographs.
    void TrimAllAsIs() { CWorkflow(&m_doc).TrimAsIs(); }
    // The three photographs as windows of one picture whose overlaps differ
    // in their low bits (so that a blend shows), stitched and shown.
    CPanoramaImage* StitchDistinct() {
        for (int i = 0; i < 3; i++)
            FillImage8(m_photos[size_t(i)], 100, 80, [i](int x, int y, int k) {
                // The exclusive or touches the low four bits alone, so overlapping pixels differ
                // by at most 15 and the overlap can still be matched. Column 60 of photograph 0 in
                // row 0 is masked with 660 & 15 = 4, and the same scene point in column 0 of
                // photograph 1 with 37 & 15 = 5: the two differ in the last bit.
                return uint8_t(Texture(x + 60 * i, y, k) ^ ((i * 37 + x * 11 + y * 5) & 15));
            });
        TrimAllAsIs();
        Frame().Run(F::cmdStitch);
        // Null if the stitch did not end with a panorama on show; callers assert on that before
        // going on.
        return dynamic_cast<CPanoramaImage*>(Frame().GetShownImage());
    }
    // The pane's copy of the seam between two neighbours.
    CSeam* ViewSeam(const CImage* a, const CImage* b) {
        // The order of the pair matters: a must be the left image and b the right one, and a
        // swapped pair finds nothing. Needs a mode with an image pane.
        for (CDecoration* d : *Frame().Pane()->GetDecorations())
            if (auto* p = dynamic_cast<CSeam*>(d); p && p->m_pLeftImage == a && p->m_pRightImage == b) return p;
        return nullptr;
    }
    // A click on the edit handle of the seam between a and b, and the posted mode change.
    void OpenSeam(CPanoramaImage* pPanorama, int k) {
        // Pair k joins images k and k + 1 of the panorama, so with three images k may be 0 or 1.
        CSeam* pSeam = ViewSeam(pPanorama->m_listImages[size_t(k)], pPanorama->m_listImages[size_t(k) + 1]);
        // A failed ASSERT leaves this helper, not the calling test, so callers check the resulting
        // mode or image themselves.
        ASSERT_NE(pSeam, nullptr);
        // Hits the middle of the seam's top edge, then reports the change as the pane would. The
        // frame answers by posting a mode change and stays in modeNone until that has run.
        pSeam->HitTest(pSeam->m_x + pSeam->m_cx / 2, pSeam->m_y);
        Frame().Pane()->OnDecorationChanged(pSeam);
        EXPECT_EQ(Frame().GetMode(), F::modeNone);
        RunPostedModeChange();
    }
    void RunPostedModeChange() {
        ASSERT_FALSE(Frame().m_posted.empty());
        // The structured binding copies the entry, so clearing the vector does not invalidate it.
        // Clearing comes before OnRequest so that anything posted while it runs is kept for the
        // test to see.
        const auto [request, mode] = Frame().m_posted.back();
        Frame().m_posted.clear();
        ASSERT_EQ(request, F::ERequest::Mode);
        Frame().OnRequest(request, mode);
    }
    // Counts the pair images that seam editing adds to the project. One exists while a pair is
    // open, and 0 shows that committing or leaving has removed it.
    int AlignImages() const {
        return int(std::count_if(m_doc.m_allImages.begin(), m_doc.m_allImages.end(),
                                 [](CImage* p) { return dynamic_cast<CAlignImage*>(p) != nullptr; }));
    }
    // A w x h image of the working list, shown in view mode.
    CImage* ShowWorkingImage(int w, int h) {
        auto* p = new CImage;
        p->SetDocument(&m_doc);
        p->SetCorrection(&m_doc.m_colorCorrection);
        FillImage8(p, w, h, [](int x, int y, int k) { return Texture(x, y, k); });
        // Goes straight into the working list, so that ShowImage treats it as a plain image and
        // opens it in view mode, whatever trimming tool is set.
        m_doc.AddImage(p, m_doc.m_workingImages);
        Frame().ShowImage(p, nullptr);
        return p;
    }

    // Declared first, so the host is there before the project and the frame are built and is
    // destroyed after both.
    CTestProject m_project;   // the scripted host
    CStitchRecordingDoc m_doc;
    CImageList m_photos;
    std::unique_ptr<CFakeFrame> m_pFrame;
};

// A row's setUp builds the starting state, its event is the one step under test, and the mode and
// the kind of lower pane are checked together, since a mode change that left the wrong pane would
// break later commands.
TEST_F(ChildFrameTest, ModeTransitions) {
    struct Row {
        const char* name;
        std::function<void(ChildFrameTest&)> setUp, event;
        int mode;
        F::EPane pane;
    };
    auto trimming = [](ChildFrameTest& t) { t.Frame().ShowImage(t.m_photos[0], nullptr); };
    auto viewing = [](ChildFrameTest& t) {
        t.TrimAllAsIs();
        t.Frame().ShowImage(t.m_doc.m_workingImages[0], nullptr);
    };
    auto stitched = [](ChildFrameTest& t) {
        t.TrimAllAsIs();
        t.Frame().Run(F::cmdStitch);
    };
    // In the activation row neither function touches the frame, so it is first created, and
    // activated, by the Frame() call in the checks after the loop's two steps.
    auto none = [](ChildFrameTest&) {};
    const Row rows[] = {
        {"activation", none, none, F::modeImported, F::EPane::Strip},
        {"a photograph shown with the corners tool", none, trimming, F::modeTrimCorners, F::EPane::Image},
        {"show imported images", trimming, [](ChildFrameTest& t) { t.Frame().Run(F::cmdShowImported); },
         F::modeImported, F::EPane::Strip},
        {"trim rectangle in a trimming mode", trimming,
         [](ChildFrameTest& t) { t.Frame().Run(F::cmdTrimRectangle); }, F::modeTrimFixedRect, F::EPane::Image},
        {"trim as-is from imported mode", none, [](ChildFrameTest& t) { t.Frame().Run(F::cmdTrimAsIs); },
         F::modeImported, F::EPane::Strip},
        {"trim rectangle outside the trimming modes", none,
         [](ChildFrameTest& t) { t.Frame().Run(F::cmdTrimRectangle); }, F::modeImported, F::EPane::Strip},
        {"approve while trimming", trimming,
         [](ChildFrameTest& t) {
             // Approval needs a complete region. The mode stays the same because a fresh target
             // for the same photograph is prepared.
             t.PlaceCorners({0, 1, 2, 3});
             t.Frame().Run(F::cmdApprove);
         },
         F::modeTrimCorners, F::EPane::Image},
        {"approve in view mode", viewing, [](ChildFrameTest& t) { t.Frame().Run(F::cmdApprove); },
         F::modeImported, F::EPane::Strip},
        {"stitch", [](ChildFrameTest& t) { t.TrimAllAsIs(); }, stitched, F::modePanorama, F::EPane::Image},
        {"approve a panorama", stitched, [](ChildFrameTest& t) { t.Frame().Run(F::cmdApprove); }, F::modeCrop,
         F::EPane::Image},
        {"delete the shown image", viewing,
         [](ChildFrameTest& t) {
             // No widget hands out the focus here, so the upper strip is made active by hand for
             // the delete command to act on.
             t.Frame().m_pActive = &t.Frame().m_upper;
             t.Frame().Run(F::cmdDeleteSelected);
         },
         F::modeImported, F::EPane::Strip},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChildFrameTest& t = *this;
        m_pFrame.reset();
        // The frame is gone by now, so no image is removed while on show. A copy is passed because
        // removing images changes m_workingImages itself.
        m_doc.RemoveImages(CImageList(m_doc.m_workingImages));
        // Tool 3 opens a photograph in modeTrimCorners. It is set again for every row because the
        // trim rectangle row changes it.
        m_doc.m_nTrimTool = 3;
        row.setUp(t);
        row.event(t);
        EXPECT_EQ(Frame().GetMode(), row.mode);
        EXPECT_EQ(Frame().LowerKind(), row.pane);
    }
}

TEST_F(ChildFrameTest, ApprovingWhileTrimmingPreparesAFreshImageOfTheSamePhotograph) {
    CImage* pFirst = TrimWithCorners(m_photos[0]);
    ASSERT_EQ(m_doc.m_workingImages.size(), 1u);
    EXPECT_EQ(m_doc.m_workingImages[0], pFirst);
    // Approving does not move on to the next photograph: the same one stays on show with a new
    // target, so that another region of it can be trimmed.
    EXPECT_EQ(Frame().GetShownImage(), m_photos[0]);
    ASSERT_NE(Frame().GetTarget(), nullptr);
    EXPECT_NE(Frame().GetTarget(), pFirst);
    EXPECT_EQ(Frame().Pane()->GetTarget(), Frame().GetTarget());
    // Alt+Right: the fresh one was never changed, so it goes without a question.
    Frame().Run(F::cmdNext);
    // Only the new photograph's target is left unapproved (an address may be reused).
    CImageList unapproved;
    // A crop image outside the working list is a target still waiting for approval. If the
    // unchanged one had survived the move to the next photograph, two entries would be found.
    for (CImage* p : m_doc.m_allImages)
        if (dynamic_cast<CCropImage*>(p) && !Contains(m_doc.m_workingImages, p)) unapproved.push_back(p);
    EXPECT_EQ(unapproved, CImageList{Frame().GetTarget()});
    EXPECT_EQ(Frame().GetShownImage(), m_photos[1]);
    EXPECT_TRUE(m_project.m_host.m_messages.empty());
    Frame().Run(F::cmdPrevious);
    Frame().Run(F::cmdPrevious);
    EXPECT_EQ(Frame().GetShownImage(), m_photos[2]);   // the last before the first
}

TEST_F(ChildFrameTest, ShowImageChoosesTheMode) {
    TrimAllAsIs();
    CImage* pWorking = m_doc.m_workingImages[0];
    struct Row {
        const char* name;
        int tool;
        std::function<CImage*(ChildFrameTest&)> image, derived;
        int mode;
        bool bResizeRequest;
    };
    auto photo = [](ChildFrameTest& t) { return t.m_photos[0]; };
    auto working = [pWorking](ChildFrameTest&) { return pWorking; };
    auto nothing = [](ChildFrameTest&) -> CImage* { return nullptr; };
    auto trimmed = [pWorking](ChildFrameTest&) { return pWorking; };
    // Returns a function that adds the prepared image to the project when its row runs. The loop
    // calls image and derived once per row, which matters: a second call would add the same
    // pointer again.
    auto make = [](auto* p) {
        return [p](ChildFrameTest& t) {
            t.m_doc.AddImage(p, t.m_doc.m_allImages);
            return static_cast<CImage*>(p);
        };
    };
    auto* pCropped = new CCropImage(pWorking);
    // The crop command gives its targets this same name, which the crop test checks, so the row
    // looks like a crop that is being revisited.
    pCropped->SetName("cropped");
    auto* pPanorama = new CPanoramaImage;
    auto* pEnhanced = new CFilterImage(pWorking);
    auto* pResized = new CResampledImage(pWorking, 50, 40, true, 1, "resized", 0, 0);
    // For a photograph without a derived image the tool decides: 0 views it, 1 and 2 trim by
    // rectangle, 4 by corners, and 7 leaves the frame in imported mode. In the later rows the tool
    // stays at 3, and the kind of image or derived image makes the difference. A resized image
    // opens in view mode with a queued request for its dialog.
    const Row rows[] = {
        {"photograph, tool 0", 0, photo, nothing, F::modeView, false},
        {"photograph, tool 1", 1, photo, nothing, F::modeTrimCropRect, false},
        {"photograph, tool 2", 2, photo, nothing, F::modeTrimFixedRect, false},
        {"photograph, tool 4", 4, photo, nothing, F::modeTrimCorners, false},
        {"photograph, tool 7", 7, photo, nothing, F::modeImported, false},
        {"photograph with its trimmed image", 3, photo, trimmed, F::modeTrimCorners, false},
        {"cropped", 3, working, make(pCropped), F::modeCrop, false},
        {"plain", 3, working, nothing, F::modeView, false},
        {"panorama", 3, make(pPanorama), nothing, F::modePanorama, false},
        {"enhanced", 3, working, make(pEnhanced), F::modeEnhance, false},
        {"resized", 3, working, make(pResized), F::modeView, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_pFrame.reset();
        m_doc.m_nTrimTool = row.tool;
        // Called before ShowImage, so that the derived image already belongs to the project when
        // the frame takes it as its target.
        CImage* pDerived = row.derived(*this);
        Frame().ShowImage(row.image(*this), pDerived);
        EXPECT_EQ(Frame().GetMode(), row.mode);
        EXPECT_EQ(Frame().PendingRequests(F::ERequest::Resize), row.bResizeRequest ? 1 : 0);
        if (pDerived) {
            EXPECT_EQ(Frame().GetTarget(), pDerived);
        }
    }
}

TEST_F(ChildFrameTest, LeavingATargetFollowsTheAnswer) {
    struct Row {
        const char* name;
        int tool;
        std::initializer_list<int> corners;
        int answer;
        const char* question;
        bool bLeft, bTargetKept, bApproved;
    };
    // Two things choose the question: four corners ask about cropping, while three corners under
    // tool 3 ask about discarding them. Under tool 4 three corners still lead to the crop
    // question, and Yes cannot be carried out, so the frame stays where it is.
    const Row rows[] = {
        {"No discards", 3, {0, 1, 2, 3}, IDNO, "Crop image?", true, false, false},
        {"Yes approves", 3, {0, 1, 2, 3}, IDYES, "Crop image?", true, true, true},
        {"Cancel stays", 3, {0, 1, 2, 3}, IDCANCEL, "Crop image?", false, true, false},
        {"Yes with an incomplete region stays", 4, {0, 1, 2}, IDYES, "Crop image?", false, true, false},
        {"three corners: OK discards", 3, {0, 1, 2}, IDOK, "Discard corners?", true, false, false},
        {"three corners: Cancel stays", 3, {0, 1, 2}, IDCANCEL, "Discard corners?", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_pFrame.reset();
        m_doc.RemoveImages(CImageList(m_doc.m_workingImages));
        m_doc.m_nTrimTool = row.tool;
        // An approving row leaves its size in the project; zeroing it gives every row the same
        // start.
        m_doc.m_nTrimWidth = m_doc.m_nTrimHeight = 0;
        // Taken before ShowImage creates the target. One more image afterwards therefore means
        // that the target was kept, either unapproved or as a working image.
        const size_t imagesBefore = m_doc.m_allImages.size();
        Frame().ShowImage(m_photos[0], nullptr);
        PlaceCorners(row.corners);
        CImage* pTarget = Frame().GetTarget();
        // Emptied just before the mode change, so the first message found afterwards is the
        // question asked on leaving, and the scripted answer belongs to it.
        m_project.m_host.m_messages.clear();
        m_project.m_host.m_answers = {row.answer};
        const bool bLeft = Frame().SetMode(F::modeImported);
        ASSERT_FALSE(m_project.m_host.m_messages.empty());
        EXPECT_EQ(m_project.m_host.m_messages[0].text, row.question);
        EXPECT_EQ(bLeft, row.bLeft);
        // Tools 3 and 4 both open modeTrimCorners, so one expected mode serves all rows that stay.
        EXPECT_EQ(Frame().GetMode(), row.bLeft ? F::modeImported : F::modeTrimCorners);
        // Counted, not looked up: a freed target's address may come back.
        EXPECT_EQ(m_doc.m_allImages.size(), imagesBefore + (row.bTargetKept ? 1 : 0));
        EXPECT_EQ(m_doc.m_workingImages.size(), row.bApproved ? 1u : 0u);
        if (!row.bLeft) {
            EXPECT_EQ(Frame().Pane()->GetTarget(), pTarget);
        }
    }
}

TEST_F(ChildFrameTest, TrimmedSizesCascadeInListOrder) {
    m_doc.m_nTrimWidth = 33, m_doc.m_nTrimHeight = 33;   // stale: no trimmed image yet
    // With no trimmed image yet the stored 33 x 33 is ignored, and the region decides: 70 - 10 =
    // 60 wide and 50 - 10 = 40 high.
    CImage* pFirst = TrimWithCorners(m_photos[0], 70, 50);
    EXPECT_EQ(pFirst->GetWidth(), 60);
    EXPECT_EQ(pFirst->GetHeight(), 40);
    // Later ones take the size of the one before, whatever their region.
    CImage* pSecond = TrimWithCorners(m_photos[1], 90, 70);
    EXPECT_EQ(pSecond->GetWidth(), 60);
    EXPECT_EQ(pSecond->GetHeight(), 40);
    EXPECT_EQ(m_doc.m_nTrimWidth, 60);

    // Reordered: the second is now recomputed first, its rectangle keeping the
    // region it had (80 x 60), and the other one takes that size.
    m_doc.m_workingImages.insert(m_doc.m_workingImages.begin(), m_doc.m_workingImages.back());
    // The insertion and this removal together move the last image to the front: first, second
    // becomes second, first, second and then second, first.
    m_doc.m_workingImages.pop_back();
    Frame().Run(F::cmdTrimRectangle);
    EXPECT_EQ(m_doc.m_nTrimTool, 2);
    EXPECT_EQ(Frame().GetMode(), F::modeTrimFixedRect);
    EXPECT_EQ(pSecond->GetWidth(), 80);
    EXPECT_EQ(pSecond->GetHeight(), 60);
    EXPECT_EQ(pFirst->GetWidth(), 80);
    EXPECT_EQ(pFirst->GetHeight(), 60);
    EXPECT_EQ(m_doc.m_nTrimWidth, 80);
    EXPECT_TRUE(m_doc.IsModified());
}

// The trimming settings dialog has stored a size, edges and a tool: the
// mode follows the tool and the first trimmed image takes the stored size.
TEST_F(ChildFrameTest, StoredTrimmingSettingsReachTheTrimmedImages) {
    CImage* pFirst = TrimWithCorners(m_photos[0], 70, 50);
    CImage* pSecond = TrimWithCorners(m_photos[1], 90, 70);
    ASSERT_EQ(Frame().GetMode(), F::modeTrimCorners);
    m_doc.SetModifiedFlag(false);
    // Written as the dialog would, before the frame is told. 50 x 30 matches neither region, 60 x
    // 40 or 80 x 60, so the expected size cannot come from recomputing a region.
    m_doc.m_nTrimWidth = 50, m_doc.m_nTrimHeight = 30;
    m_doc.m_nTrimTool = 2;
    Frame().OnTrimmingPropertiesApplied();
    EXPECT_EQ(Frame().GetMode(), F::modeTrimFixedRect);
    for (CImage* p : {pFirst, pSecond}) {
        EXPECT_EQ(p->GetWidth(), 50);
        EXPECT_EQ(p->GetHeight(), 30);
    }
    EXPECT_EQ(m_doc.m_nTrimWidth, 50);
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(ChildFrameTest, StitchTakesTheFirstNonEmptyChoice) {
    // Stitching is recorded but yields no panorama, so the working list and the mode stay as the
    // row set them.
    m_doc.m_bStitch = false;
    TrimAllAsIs();
    // A copy, since two rows empty the project's list and each row needs the full one back.
    const CImageList working = m_doc.m_workingImages;
    struct Row {
        const char* name;
        std::function<void(ChildFrameTest&)> setUp;
        CImageList expected;
    };
    const Row rows[] = {
        {"upper selection in strip order",
         [&](ChildFrameTest& t) {
             // Picked in reverse, yet expected in strip order, so the frame must not pass on the
             // order of selection. The lower strip gets a selection as well, to show that the
             // upper one comes first.
             CImageList picked{working[2], working[0]};
             t.Frame().m_upper.SelectImages(&picked);
             t.Frame().m_pLower->SelectImage(t.m_photos[1]);
         },
         {working[0], working[2]}},
        {"lower selection in imported mode",
         [&](ChildFrameTest& t) {
             // Reversed again: the lower strip's selection also has to arrive in strip order. With
             // nothing picked above, it outranks the three working images.
             CImageList picked{t.m_photos[2], t.m_photos[1]};
             t.Frame().m_pLower->SelectImages(&picked);
         },
         {m_photos[1], m_photos[2]}},
        {"all working images", [](ChildFrameTest&) {}, working},
        {"all imported images when nothing else",
         [](ChildFrameTest& t) { t.m_doc.m_workingImages.clear(); }, m_photos},
        {"outside imported mode the lower strip does not count",
         [&](ChildFrameTest& t) {
             t.m_doc.m_workingImages.clear();
             // With an image pane below there is no lower strip to ask, and the working list is
             // empty. Stitch is still called once, with an empty list.
             t.Frame().ShowImage(t.m_photos[0], nullptr);   // tool 0: view mode
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_pFrame.reset();
        m_doc.m_workingImages = working;
        m_doc.m_stitched.clear();
        row.setUp(*this);
        Frame().Run(F::cmdStitch);
        ASSERT_EQ(m_doc.m_stitched.size(), 1u);
        EXPECT_EQ(m_doc.m_stitched[0], row.expected);
    }
    // The last row emptied the list; the project gets its working images back before it is
    // destroyed.
    m_doc.m_workingImages = working;
}

TEST_F(ChildFrameTest, StitchingFewerThanTwoImagesKeepsTheMode) {
    TrimAllAsIs();
    Frame().ShowImage(m_doc.m_workingImages[0], nullptr);
    CImageList one{m_doc.m_workingImages[0]};
    // The selection of one outranks the three working images, so a single image reaches the
    // stitcher and is refused. The unchanged count of three shows that no panorama was added.
    Frame().m_upper.SelectImages(&one);
    Frame().Run(F::cmdStitch);
    EXPECT_TRUE(m_project.m_host.HasMessage("You must select at least two images to stitch."));
    EXPECT_EQ(Frame().GetMode(), F::modeView);
    EXPECT_EQ(m_doc.m_workingImages.size(), 3u);
}

TEST_F(ChildFrameTest, ACompleteStitchShowsThePanoramaWithItsSeams) {
    TrimAllAsIs();
    Frame().Run(F::cmdStitch);
    // Three trimmed images and the panorama, which is appended last. A chain of three images has
    // two seams.
    ASSERT_EQ(m_doc.m_workingImages.size(), 4u);
    auto* pPanorama = dynamic_cast<CPanoramaImage*>(m_doc.m_workingImages.back());
    ASSERT_NE(pPanorama, nullptr);
    EXPECT_EQ(Frame().GetShownImage(), pPanorama);
    EXPECT_EQ(Frame().Pane()->GetDecorations()->size(), 2u);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(Frame().m_nWait, 0);
}

TEST_F(ChildFrameTest, CommandsByMode) {
    // Columns: imported, trimming, view, panorama (with a strip selection where it matters).
    struct Row {
        F::ECommand command;
        // One character per column, '1' for enabled: "1001" means enabled in imported and in
        // panorama mode, where the states select an image in an active strip, and disabled in the
        // two between, where no strip is active.
        const char* enabled;
    };
    const Row rows[] = {
        {F::cmdImport, "1000"},          {F::cmdShowImported, "1111"}, {F::cmdTrimCorners, "1100"},
        {F::cmdTrimRectangle, "1100"},   {F::cmdTrimAsIs, "1100"},     {F::cmdStitch, "1110"},
        {F::cmdCrop, "0111"},            {F::cmdResize, "0111"},       {F::cmdApprove, "1111"},      {F::cmdShowSource, "0010"},
        {F::cmdNext, "0111"},            {F::cmdPrevious, "0111"},     {F::cmdDeleteSelected, "1001"},
        {F::cmdDuplicateSelected, "1001"}, {F::cmdFineTune, "0001"},   {F::cmdClearFineTune, "0001"},
        {F::cmdRestitch, "0001"},
    };
    TrimAllAsIs();
    std::function<void()> states[] = {
        [&] { Frame().m_pActive = Frame().m_pLower.get(), Frame().m_pLower->SelectImage(m_photos[0]); },
        [&] { Frame().ShowImage(m_photos[0], nullptr); },
        [&] { m_doc.m_nTrimTool = 0, Frame().ShowImage(m_doc.m_workingImages[0], nullptr); },
        [&] {
            // Stitching comes first because the new lower pane clears m_pActive; a strip made
            // active before it would be forgotten.
            Frame().Run(F::cmdStitch);
            Frame().m_pActive = &Frame().m_upper;
            Frame().m_upper.SelectImage(m_doc.m_workingImages[0]);
        },
    };
    for (int column = 0; column < 4; column++) {
        m_pFrame.reset();
        // Reset for every column, as the view column sets the tool to 0. The last pass leaves 3,
        // which the check marks tested after the loop rely on.
        m_doc.m_nTrimTool = 3;
        states[column]();
        for (const Row& row : rows) {
            SCOPED_TRACE("column " + std::to_string(column) + ", command " + std::to_string(row.command));
            EXPECT_EQ(Frame().IsEnabled(row.command), row.enabled[column] == '1');
        }
    }
    m_pFrame.reset();
    Frame();
    EXPECT_TRUE(Frame().IsChecked(F::cmdTrimCorners));
    EXPECT_FALSE(Frame().IsChecked(F::cmdTrimAsIs));
}

TEST_F(ChildFrameTest, QueuedRequestsAreCountedUntilTheyRun) {
    TrimAllAsIs();
    CImage* pWorking = m_doc.m_workingImages[0];
    auto* pResized = new CResampledImage(pWorking, 50, 40, true, 1, "resized", 0, 0);
    m_doc.AddImage(pResized, m_doc.m_allImages);
    EXPECT_FALSE(Frame().HasQueuedModeOrResize());
    Frame().ShowImage(pWorking, pResized);   // queues the resize dialog
    ASSERT_EQ(Frame().m_posted.size(), 1u);
    EXPECT_EQ(Frame().m_posted[0].first, F::ERequest::Resize);
    EXPECT_TRUE(Frame().HasQueuedModeOrResize());   // an automatic save waits
    // No dialog function is set, so the dialog reports a cancel. The frame's own count drops all
    // the same, although m_posted still holds the entry, and the target stays: a count that
    // survived a cancel would hold back automatic saves for good.
    Frame().OnRequest(F::ERequest::Resize, 0);      // the dialog is cancelled
    EXPECT_FALSE(Frame().HasQueuedModeOrResize());
    EXPECT_EQ(Frame().GetTarget(), pResized);
}

TEST_F(ChildFrameTest, CropInsetsItsRectangleAndApprovesIntoViewMode) {
    // A starting rectangle is offered when both sides have at least 100 pixels: 99 x 150 and 150 x
    // 99 get none, 100 x 100 does. The rectangle takes 50 pixels off each dimension, so 160 x 120
    // becomes 110 x 70.
    const struct {
        int w, h;
        bool bRectangle;
    } rows[] = {{99, 150, false}, {150, 99, false}, {100, 100, true}, {160, 120, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        m_pFrame.reset();
        CImage* pShown = ShowWorkingImage(row.w, row.h);
        const size_t working = m_doc.m_workingImages.size();
        Frame().Run(F::cmdCrop);
        EXPECT_EQ(Frame().GetMode(), F::modeCrop);
        auto* pCropped = dynamic_cast<CCropImage*>(Frame().GetTarget());
        ASSERT_NE(pCropped, nullptr);
        EXPECT_EQ(pCropped->GetName(), "cropped");
        const CDecorationList* pList = Frame().Pane()->GetDecorations();
        ASSERT_EQ(pList->size(), row.bRectangle ? 1u : 0u);
        Frame().Run(F::cmdApprove);
        if (!row.bRectangle) {   // nothing to crop to: the user must draw a rectangle first
            EXPECT_EQ(Frame().GetMode(), F::modeCrop);
            EXPECT_EQ(m_doc.m_workingImages.size(), working);
            continue;
        }
        EXPECT_EQ(Frame().GetMode(), F::modeView);
        EXPECT_EQ(Frame().GetShownImage(), pCropped);
        EXPECT_EQ(m_doc.m_workingImages.back(), pCropped);
        EXPECT_EQ(pCropped->m_pSource, pShown);
        // The crop is computed by Update, so its size is read after that call.
        pCropped->Update(0);
        EXPECT_EQ(pCropped->GetWidth(), row.w - 50);
        EXPECT_EQ(pCropped->GetHeight(), row.h - 50);
    }
}

TEST_F(ChildFrameTest, ApprovedEnhancementBecomesTheProjectsDefaults) {
    CImage* pShown = ShowWorkingImage(60, 40);
    Frame().Run(F::cmdEnhance);
    EXPECT_EQ(Frame().GetMode(), F::modeEnhance);
    EXPECT_TRUE(Frame().m_bFilterPanel);
    auto* pEnhanced = dynamic_cast<CFilterImage*>(Frame().GetTarget());
    ASSERT_NE(pEnhanced, nullptr);
    EXPECT_EQ(pEnhanced->m_pSource, pShown);
    // A new enhancement starts from the project's stored amount; approving it writes the settings
    // back the other way.
    EXPECT_DOUBLE_EQ(pEnhanced->GetAmount(), m_doc.m_dFilterAmount);
    double kernel[25] = {};
    // The 25 values are the rows of a 5 x 5 kernel one after another, so index 12 = 2 * 5 + 2 is
    // the centre and comes back as m_dKernel[2][2]. Entry [1][1] is index 6 and stays 0.
    kernel[12] = 5;
    pEnhanced->SetKernel(kernel);
    pEnhanced->SetFilterType(1);
    pEnhanced->SetAmount(2.5);
    pEnhanced->SetNormalize(false);
    // Queues the approval instead of performing it; the mode and the panel change when OnRequest
    // runs.
    Frame().RequestApprove();   // Enter in the filter panel
    ASSERT_EQ(Frame().m_posted.back().first, F::ERequest::Approve);
    Frame().OnRequest(F::ERequest::Approve, 0);
    EXPECT_EQ(Frame().GetMode(), F::modeView);
    EXPECT_FALSE(Frame().m_bFilterPanel);
    EXPECT_EQ(Frame().GetShownImage(), pEnhanced);
    EXPECT_EQ(m_doc.m_workingImages.back(), pEnhanced);
    EXPECT_EQ(m_doc.m_nFilterType, 1);
    EXPECT_DOUBLE_EQ(m_doc.m_dFilterAmount, 2.5);
    EXPECT_FALSE(m_doc.m_bFilterNormalize);
    EXPECT_DOUBLE_EQ(m_doc.m_dKernel[2][2], 5);
    EXPECT_DOUBLE_EQ(m_doc.m_dKernel[1][1], 0);
}

TEST_F(ChildFrameTest, ResizeMakesAResizedImageAndShowSourceChangesItsSize) {
    CImage* pShown = ShowWorkingImage(100, 80);
    Frame().m_resizeDialog = [this](CImage* p) {
        EXPECT_EQ(p->GetWidth(), 100);
        // Aspect 1 lets the width decide, so the height of 1 is ignored: a 100 x 80 source at
        // width 50 gives 80 * 50 / 100 = 40.
        m_doc.m_nResizeWidth = 50, m_doc.m_nResizeHeight = 1, m_doc.m_nResizeAspect = 1;
        return true;
    };
    Frame().Run(F::cmdResize);
    auto* pResized = dynamic_cast<CResampledImage*>(m_doc.m_workingImages.back());
    ASSERT_NE(pResized, nullptr);
    EXPECT_EQ(pResized->GetName(), "resized");
    EXPECT_EQ(pResized->m_pSource, pShown);
    EXPECT_EQ(Frame().GetMode(), F::modeView);
    EXPECT_EQ(Frame().GetShownImage(), pResized);
    pResized->Update(0);
    EXPECT_EQ(pResized->GetWidth(), 50);
    EXPECT_EQ(pResized->GetHeight(), 40);   // the height follows the width

    // Show source: the source with the resized image as target, the dialog
    // opened afterwards on the resized image's own settings.
    Frame().Run(F::cmdShowSource);
    EXPECT_EQ(Frame().GetShownImage(), pShown);
    EXPECT_EQ(Frame().GetTarget(), pResized);
    // Filler values and a cleared flag: when the dialog function then finds 50, 40 and 1, they
    // must have been loaded from the resized image, and the modified flag must come from the
    // change.
    m_doc.m_nResizeWidth = m_doc.m_nResizeHeight = m_doc.m_nResizeAspect = 7;
    m_doc.SetModifiedFlag(false);
    Frame().m_resizeDialog = [this](CImage* p) {
        EXPECT_EQ(m_doc.m_nResizeWidth, 50);
        EXPECT_EQ(m_doc.m_nResizeHeight, 40);
        EXPECT_EQ(m_doc.m_nResizeAspect, 1);
        EXPECT_EQ(p->GetWidth(), 100);
        // Aspect 2 lets the height decide, so the width of 99 is ignored: 100 * 20 / 80 = 25.
        m_doc.m_nResizeWidth = 99, m_doc.m_nResizeHeight = 20, m_doc.m_nResizeAspect = 2;
        return true;
    };
    ASSERT_EQ(Frame().PendingRequests(F::ERequest::Resize), 1);
    Frame().OnRequest(F::ERequest::Resize, 0);
    EXPECT_EQ(Frame().GetShownImage(), pResized);
    EXPECT_EQ(Frame().GetMode(), F::modeView);
    EXPECT_EQ(pResized->m_nAspectMode, 2);
    EXPECT_TRUE(m_doc.IsModified());
    // The existing resized image was changed in place; approving it must not enter it in the
    // working list a second time.
    EXPECT_EQ(std::count(m_doc.m_workingImages.begin(), m_doc.m_workingImages.end(), pResized), 1);
    pResized->Update(0);
    EXPECT_EQ(pResized->GetWidth(), 25);   // the width follows the height
    EXPECT_EQ(pResized->GetHeight(), 20);

    // Cancelled, nothing is made.
    const size_t working = m_doc.m_workingImages.size();
    // An empty function makes the fake dialog report a cancel.
    Frame().m_resizeDialog = nullptr;
    Frame().Run(F::cmdResize);
    EXPECT_EQ(m_doc.m_workingImages.size(), working);
    EXPECT_EQ(Frame().m_nWait, 0);
}

TEST_F(ChildFrameTest, RotateNeedsImagesReadFromFiles) {
    Frame().m_pActive = Frame().m_pLower.get();
    Frame().m_pLower->SelectImage(m_photos[0]);
    EXPECT_FALSE(Frame().IsEnabled(F::cmdRotateRight));
    // Rotation depends on two fields of the selected image, a name for its pixel file and
    // m_bRotatable. The test sets them one at a time, so each is seen to disable the command
    // alone.
    m_photos[0]->m_strPixelFile = "photo.bmp";
    EXPECT_TRUE(Frame().IsEnabled(F::cmdRotateRight));
    m_photos[0]->m_bRotatable = false;
    EXPECT_FALSE(Frame().IsEnabled(F::cmdRotate180));
    m_photos[0]->m_strPixelFile.clear();
    m_photos[0]->m_bRotatable = true;
}

TEST_F(ChildFrameTest, ASeamDropStaysInItsOverlapAndRedrawsOnlyThatPair) {
    struct Row {
        const char* name;
        int left, right;                 // dropped edges, from the overlap's left edge
        int expectLeft, expectRight;
        bool bModified;
    };
    // Edges count from the left of an overlap 40 pixels wide, in which the panorama keeps the band
    // 20 to 40. A drop from -30 to 60 is cut to 0 to 40; one from 5 to 8 is widened on the right
    // to the minimum of 10, giving 5 to 15. A drop on the kept band itself must neither redraw nor
    // mark the project.
    const Row rows[] = {
        {"past the overlap's edges", -30, 60, 0, 40, true},   // the band was not the whole overlap
        {"narrower than 10 pixels", 5, 8, 5, 15, true},
        {"as the panorama keeps it", 20, 40, 20, 40, false},
        {"moved inside the overlap", 10, 30, 10, 30, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_pFrame.reset();
        m_doc.RemoveImages(CImageList(m_doc.m_workingImages));
        CPanoramaImage* pPanorama = StitchDistinct();
        ASSERT_NE(pPanorama, nullptr);
        CImage *a = pPanorama->m_listImages[0], *b = pPanorama->m_listImages[1];
        const CRect overlap = pPanorama->GetPairRect(a, b);
        ASSERT_EQ(overlap.Width(), 40);
        // The band the panorama keeps: the overlap's right half.
        CSeam* pKept = pPanorama->FindSeam(a, b);
        pKept->SetRect(overlap.left + 20, pKept->m_y, overlap.right, pKept->m_y + pKept->m_cy);
        // Moving the kept band does not repaint by itself in this setup, so the pair is blended
        // again before the snapshot; otherwise a later difference could come from this
        // preparation.
        pPanorama->ReblendPair(a, b);
        // The pane works on copies of the seams, so the panorama is shown again for the copies to
        // take over the new band.
        Frame().DisplayImage(pPanorama, nullptr);
        m_doc.SetModifiedFlag(false);
        const std::vector<uint8_t> before = Canvas(pPanorama);

        CSeam* pSeam = ViewSeam(a, b);
        // Edits the pane's copy as a drag would and then reports the drop. The frame corrects that
        // copy and carries the result to the seam the panorama keeps, so both are checked.
        pSeam->SetRect(overlap.left + row.left, pSeam->m_y, overlap.left + row.right, pSeam->m_y + pSeam->m_cy);
        Frame().Pane()->OnDecorationChanged(pSeam);
        EXPECT_EQ(pSeam->m_x, overlap.left + row.expectLeft);
        EXPECT_EQ(pSeam->m_x + pSeam->m_cx, overlap.left + row.expectRight);
        EXPECT_EQ(m_doc.IsModified(), row.bModified);
        const CSeam* pNowKept = pPanorama->FindSeam(a, b);
        EXPECT_EQ(pNowKept->m_x, pSeam->m_x);
        EXPECT_EQ(pNowKept->m_cx, pSeam->m_cx);

        const std::vector<uint8_t> after = Canvas(pPanorama);
        ASSERT_EQ(after.size(), before.size());
        int inside = 0, outside = 0;
        for (int y = 0; y < pPanorama->GetHeight(); y++)
            for (int x = 0; x < pPanorama->GetWidth(); x++) {
                const size_t i = (size_t(y) * size_t(pPanorama->GetWidth()) + size_t(x)) * 4;
                // Compares the first three of a pixel's four bytes; a difference in the fourth
                // does not count as a redraw.
                if (std::equal(&before[i], &before[i] + 3, &after[i])) continue;
                const bool bInOverlap = x >= overlap.left && x < overlap.right && y >= overlap.top && y < overlap.bottom;
                (bInOverlap ? inside : outside)++;
            }
        // A change outside the overlap would mean that more than this pair was redrawn. Inside,
        // pixels must differ exactly when the band moved, which works because StitchDistinct gives
        // the two images different low bits.
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(inside > 0, row.bModified);
    }
}

TEST_F(ChildFrameTest, EditingASeamCommitsThePairAndKeepsTheView) {
    CPanoramaImage* pPanorama = StitchDistinct();
    ASSERT_NE(pPanorama, nullptr);
    CAlignableImage *a = pPanorama->m_listImages[1], *b = pPanorama->m_listImages[2];
    const CPoint offset{b->m_nOffsetX, b->m_nOffsetY};
    // Where the left image lies on the panorama's canvas. The pair view starts at that image, so
    // its scroll position is the panorama's minus this origin.
    const CPoint origin = pPanorama->GetImageOrigin(a);
    Frame().ScrollTo({100, 20});
    m_doc.SetModifiedFlag(false);

    OpenSeam(pPanorama, 1);
    EXPECT_EQ(Frame().GetMode(), F::modeSeam);
    auto* pPair = dynamic_cast<CAlignImage*>(Frame().GetShownImage());
    ASSERT_NE(pPair, nullptr);
    EXPECT_EQ(pPair->m_pFirstImage, a);
    // The pair opens with the offset the panorama holds, so approving without a move would leave
    // the images where they were.
    EXPECT_EQ(pPair->m_nOffsetX, offset.x);
    EXPECT_EQ(Frame().Pane()->m_ptScroll, CPoint(100 - origin.x, 20 - origin.y));   // the same content
    EXPECT_EQ(Frame().IsEnabled(F::cmdCrop), false);
    EXPECT_EQ(Frame().IsEnabled(F::cmdRestitch), true);

    // One pixel to the right, and the pair fine-tuned there.
    Frame().Pane()->OnKeyDown(VK_RIGHT, 1, 0);
    // The key moves the pair image's own offset. The panorama's image follows on approval, which
    // is what lets the edit be dropped.
    EXPECT_EQ(pPair->m_nOffsetX, offset.x + 1);
    EXPECT_EQ(b->m_nOffsetX, offset.x);   // not yet committed
    Frame().Run(F::cmdFineTune);
    EXPECT_FALSE(Frame().Pane()->GetDecorations()->empty());

    Frame().Run(F::cmdApprove);
    EXPECT_EQ(Frame().GetMode(), F::modePanorama);
    EXPECT_EQ(Frame().GetShownImage(), pPanorama);
    EXPECT_EQ(b->m_nOffsetX, offset.x + 1);
    // Rectangles are counted under the index of the pair's second image: b is image 2, so pair 1
    // is asked for with 2. Image 0 has no left neighbour, hence the later loop from 1.
    EXPECT_GT(pPanorama->FineTuneRectCount(2), 0);
    // Back in the panorama the scroll position of before the edit returns, although the pair view
    // had its own.
    EXPECT_EQ(Frame().Pane()->m_ptScroll, CPoint(100, 20));
    EXPECT_EQ(AlignImages(), 0);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(Frame().GetSeamImageA(), nullptr);

    // Clearing the panorama's fine tuning takes every pair's rectangles.
    Frame().Run(F::cmdClearFineTune);
    for (int k = 1; k < 3; k++) EXPECT_EQ(pPanorama->FineTuneRectCount(k), 0);
    EXPECT_EQ(Frame().GetMode(), F::modePanorama);
}

TEST_F(ChildFrameTest, NextAndPreviousSeamCommitEachPairAndWrap) {
    CPanoramaImage* pPanorama = StitchDistinct();
    ASSERT_NE(pPanorama, nullptr);
    const auto& chain = pPanorama->m_listImages;
    OpenSeam(pPanorama, 1);   // the last pair
    const CPoint before{chain[2]->m_nOffsetX, chain[2]->m_nOffsetY};
    // Moves the pair by one pixel and leaves it unapproved, so that the first step below has
    // something to commit.
    Frame().Pane()->OnKeyDown(VK_LEFT, 1, 0);
    struct Step {
        F::ECommand command;
        int first;   // the pair shown afterwards
    };
    // With two pairs, starting at pair 1, the steps go 1 to 0 (wrapping forwards), 0 to 1, 1 to 0,
    // and 0 to 1 (wrapping backwards).
    for (const Step& step : {Step{F::cmdNext, 0}, Step{F::cmdNext, 1}, Step{F::cmdPrevious, 0},
                             Step{F::cmdPrevious, 1}}) {
        Frame().Run(step.command);
        EXPECT_EQ(AlignImages(), 0);   // committed in full before the next pair opens
        // The next pair does not open at once: the command commits the current one and posts a
        // mode change, which has to be run by hand here.
        EXPECT_EQ(Frame().GetMode(), F::modeNone);
        RunPostedModeChange();
        auto* pPair = dynamic_cast<CAlignImage*>(Frame().GetShownImage());
        ASSERT_NE(pPair, nullptr);
        EXPECT_EQ(pPair->m_pFirstImage, chain[size_t(step.first)]);
        EXPECT_EQ(pPair->m_pSecondImage, chain[size_t(step.first) + 1]);
        EXPECT_EQ(AlignImages(), 1);
    }
    // Exactly one pixel, although the pair was opened and committed again on the way: committing
    // an unmoved pair must not add to its offset.
    EXPECT_EQ(chain[2]->m_nOffsetX, before.x - 1);   // the first pair's move was kept
    Frame().Run(F::cmdShowImported);
    EXPECT_EQ(AlignImages(), 0);
}

TEST_F(ChildFrameTest, ACancelledRestitchPutsThePanoramaBack) {
    CPanoramaImage* pPanorama = StitchDistinct();
    ASSERT_NE(pPanorama, nullptr);
    // Fine tuning first, so that there are rectangles which a failed rollback would lose.
    Frame().Run(F::cmdFineTune);
    struct CState {
        std::vector<int> offsets;
        std::vector<float> gains;
        std::vector<int> rects, seams;
        std::vector<uint8_t> pixels;
        int curved;
        // Compares the members one by one, so a field added to the snapshot takes part in the
        // check without further code.
        bool operator==(const CState&) const = default;
    };
    // Captures what a restitch can alter: positions, gains, fine-tuning rectangles, seams, pixels
    // and the film kind. Pixels alone would miss a wrong offset that has not been drawn yet.
    auto state = [pPanorama] {
        CState s;
        for (size_t k = 0; k < pPanorama->m_listImages.size(); k++) {
            CAlignableImage* e = pPanorama->m_listImages[k];
            s.offsets.insert(s.offsets.end(), {e->m_nOffsetX, e->m_nOffsetY});
            s.gains.insert(s.gains.end(), {e->m_fGainRatio, e->m_fReferenceGain, e->m_fGain});
            s.rects.push_back(pPanorama->FineTuneRectCount(int(k)));
        }
        for (CDecoration* d : pPanorama->m_decorations) s.seams.insert(s.seams.end(), {d->m_x, d->m_y, d->m_cx, d->m_cy});
        s.pixels = Canvas(pPanorama);
        s.curved = pPanorama->m_bCurvedFilm;
        return s;
    };
    const CState before = state();
    ASSERT_GT(before.rects[1], 0);
    // Two seams with four numbers each.
    ASSERT_EQ(before.seams.size(), 8u);
    const size_t images = m_doc.m_allImages.size();
    m_doc.SetModifiedFlag(false);
    // The other film kind and a new focal length make sure that a restitch would give a different
    // result, so an equal state proves a rollback and not a repeat.
    m_doc.m_nFilmPlane = before.curved ? 0 : 1;   // a new chain of the other kind
    m_doc.m_dFocalLength = 500;

    // Set to the number of polls made so far, so that the scripted Escape falls into the command
    // that follows and not into the stitching before it.
    m_project.m_host.m_nEscapeAfterPolls = m_project.m_host.m_nPolls;
    Frame().Run(F::cmdRestitch);
    // The abort request and the pressed key outlast the command. Both have to be cleared, or the
    // second restitch would be cancelled as well.
    CVistaloomApp::Get()->m_nAbortRequest = 0;   // the application went idle
    m_project.m_host.m_keys.clear();
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(m_doc.m_allImages.size(), images);
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_TRUE(m_project.m_host.m_messages.empty());
    EXPECT_EQ(Frame().Pane()->GetDecorations()->size(), 2u);   // the restored seams are shown
    // The restored copies must belong to this panorama and not to a temporary one used during the
    // attempt.
    EXPECT_EQ(ViewSeam(pPanorama->m_listImages[0], pPanorama->m_listImages[1])->m_pPanorama, pPanorama);

    // Not cancelled: stitched again with the project's film plane.
    Frame().Run(F::cmdRestitch);
    EXPECT_NE(pPanorama->m_bCurvedFilm, before.curved);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(pPanorama->m_decorations.size(), 2u);
    // The panorama is stitched again in place, so the number of images in the project stays the
    // same.
    EXPECT_EQ(m_doc.m_allImages.size(), images);
}

TEST_F(ChildFrameTest, EscapeInterruptsFineTuningAndKeepsWhatItHas) {
    CPanoramaImage* pPanorama = StitchDistinct();
    ASSERT_NE(pPanorama, nullptr);
    m_doc.SetModifiedFlag(false);
    m_project.m_host.m_nEscapeAfterPolls = m_project.m_host.m_nPolls;
    Frame().Run(F::cmdFineTune);
    // Image 0 has no left neighbour, so the counts of images 1 and 2 cover both pairs.
    const int interrupted = pPanorama->FineTuneRectCount(1) + pPanorama->FineTuneRectCount(2);
    EXPECT_NE(std::find(m_project.m_host.m_titles.begin(), m_project.m_host.m_titles.end(),
                        "Interrupting fine tuning"),
              m_project.m_host.m_titles.end());
    CVistaloomApp::Get()->m_nAbortRequest = 0;
    m_project.m_host.m_keys.clear();
    EXPECT_EQ(Frame().GetMode(), F::modePanorama);
    EXPECT_EQ(Frame().GetShownImage(), pPanorama);
    // Unlike a cancelled restitch, interrupted fine tuning is not rolled back, so the project
    // counts as modified.
    EXPECT_TRUE(m_doc.IsModified());
    Frame().Run(F::cmdFineTune);
    // A full run must find more rectangles than the interrupted one, which shows that Escape
    // really cut the first run short.
    EXPECT_LT(interrupted, pPanorama->FineTuneRectCount(1) + pPanorama->FineTuneRectCount(2));
}

}  // namespace
