#pragma once
#include "image/decorations/Cursors.h"
#include "platform/CDC.h"
#include "platform/CDocument.h"
#include "platform/CPoint.h"
#include "platform/CRect.h"
#include "platform/CSize.h"
#include "project/CPanoramaDoc.h"

// The thumbnail strip without its window: one of the project's image lists
// laid out left to right with a caption above each thumbnail, selection by
// click, Shift range and Ctrl toggle around an anchor and a caret, and
// reordering by dragging the selection to a gap. Positions are client
// points unless named otherwise; the window services are the toolkit's.
class CThumbView : public CView {
public:
    // Mouse flags of the platform's messages.
    static constexpr unsigned MK_LBUTTON = 1, MK_SHIFT = 4, MK_CONTROL = 8;
    static constexpr int kCaptionHeight = 34;
    static constexpr int kSpacing = 10;
    static constexpr int kThumbnailMenu = 186;

    explicit CThumbView(CPanoramaDoc* pDoc = nullptr) : m_pDoc(pDoc) {}
    CThumbView(const CThumbView&) = delete;
    CThumbView& operator=(const CThumbView&) = delete;

    // Empties the selection, selects the image when it is shown and scrolls it into view.
    virtual void SelectImage(CImage* pImage);
    // The same for several images; null just empties the selection.
    virtual void SelectImages(const CImageList* pImages);
    CImageList* GetSelection() { return &m_selection; }
    // The selection in the order of the displayed list.
    CImageList* GetOrderedSelection();
    virtual void SetImageList(CImageList* pImages);
    virtual void SetThumbnailBox(int width, int height, int orient);
    CImageList* GetImageList() const { return m_pImages; }
    CPanoramaDoc* GetProject() const { return m_pDoc; }

    // Layout, in image coordinates (client point plus scroll position).
    int GetCount() const { return m_pImages ? int(m_pImages->size()) : 0; }
    int ItemWidth(int index) const;
    int ItemLeft(int index) const;
    CSize GetTotalSize() const;
    int ItemAt(int x) const;   // -1: none
    int GapAt(int x) const;    // 0 .. count: where a drop at x goes; -1 without a list
    bool IsSelected(const CImage* pImage) const;

    // Input from the window.
    void OnLButtonDown(unsigned nFlags, CPoint client);
    void OnMouseMove(unsigned nFlags, CPoint client);
    void OnLButtonUp(unsigned nFlags, CPoint client);
    void OnLButtonDblClk(unsigned nFlags, CPoint client);
    // Right click: selects the item under the point and answers the menu to
    // track there (0 when not on an item).
    int OnContextMenu(CPoint client);

    void OnInitialUpdate();
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;
    // Paints the strip in image coordinates.
    void OnDraw(CDC* pDC);
    // Computes the images and thumbnails of the items within the visible
    // area, so that painting needs no computation; true when one was computed.
    bool PrepareVisible();
    bool NeedsPreparing() const;

    // Window services.
    virtual CPoint GetScrollPosition() const = 0;
    virtual CSize GetClientSize() const = 0;
    virtual void SetScrollSizes(CSize size) { m_sizeScroll = size; }
    virtual void ScrollToPosition(CPoint position) { (void)position; }
    virtual void InvalidateAll() {}
    virtual void SetCapture() {}
    virtual void ReleaseCapture() {}
    virtual void SetCursor(CursorId cursor) { m_nCursor = cursor; }
    virtual bool HasFocus() const { return false; }
    // False while painting on a window: dirty images are shown white then.
    virtual bool CanComputeWhileDrawing() const { return true; }

    // The project window's side.
    virtual void OnOtherStripDeselect() {}          // only one strip holds a selection
    virtual void OnShowImage(CImage* pImage) { (void)pImage; }   // a double click
    virtual void OnSelectionDone() {}               // the histogram panel refreshes

    int m_nBoxWidth = 100, m_nBoxHeight = 150, m_nBoxOrient = 0;
    int m_nAnchorFirst = 0, m_nAnchorLast = 0;
    int m_nCaret = 0;
    int m_nPressItem = -1, m_nPressGap = -1;
    int m_nDropGap = -1;
    CursorId m_nCursor = kCursorArrow;
    CSize m_sizeScroll{1, 1};

protected:
    CImage* ImageAt(int index) const { return (*m_pImages)[index]; }
    CPoint ToImage(CPoint client) const;
    void SetSelected(int index, bool bSelected);
    void SelectOnly(int index);
    void MoveCaret(int to);
    void MakeVisible(int index);
    bool ItemVisible(int index) const;
    void DropSelection();
    void DrawItem(CDC* pDC, int index, int left, const CRect& clip, int& prevRight);
    void DrawCaption(CDC* pDC, CImage* pImage, int left);
    void OutlineRun(CDC* pDC, int runStart, int right);
    void DrawDropMark(CDC* pDC, int x);
    CPen OutlinePen() const;

    CPanoramaDoc* m_pDoc;
    CImageList* m_pImages = nullptr;
    CImageList m_selection;
};
