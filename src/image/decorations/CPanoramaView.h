#pragma once
#include <memory>
#include <vector>

#include "image/decorations/CDecoration.h"
#include "image/decorations/CPreviewRect.h"
#include "image/decorations/VirtualKeys.h"
#include "platform/CPoint.h"
#include "platform/CRect.h"
#include "platform/CSize.h"

class CImage;
class CPanoramaDoc;

// The engine's side of the image pane: the shown image, the target image
// being prepared from it, and the decorations of the target's recipe, front
// first (the front one is active: drawn last, hit-tested first). The list
// rules live here; the GUI derives from it and supplies the window
// operations (focus, key state, scrolling, repainting), and tests use a fake.
// The view owns every decoration in its list except m_previewRect.
class CPanoramaView {
public:
    CPanoramaView();
    CPanoramaView(const CPanoramaView&) = delete;
    CPanoramaView& operator=(const CPanoramaView&) = delete;
    virtual ~CPanoramaView();

    virtual CImage* GetImage() const { return m_pImage; }
    virtual CImage* GetTarget() const { return m_pTarget; }
    // Shows an image: tells the project, and unless it is the shown image at
    // an unchanged scroll size, forgets the target and the preview's image,
    // swaps the previous image out and sets the scroll sizes.
    virtual void SetImage(CImage* pImage);
    // Scroll size for an image: its size at its zoom, 1 x 1 without one.
    static CSize ScrollSizeFor(const CImage* pImage);
    virtual void SetTarget(CImage* pImage);
    // After a change of the project's images: a shown image or a target that
    // is no longer among them is forgotten, with all decorations.
    void ForgetImagesNotIn(const std::vector<CImage*>& images);

    virtual void AddDecoration(CDecoration* pDecoration);       // to the front
    virtual void AddDecorationTail(CDecoration* pDecoration);   // to the back
    CDecorationList* GetDecorations() { return &m_decorations; }
    const CDecorationList* GetDecorations() const { return &m_decorations; }
    CDecoration* GetFrontDecoration() const;
    bool HasDecoration(const CDecoration* pDecoration) const;
    virtual void RemoveDecoration(CDecoration* pDecoration);    // not deleted
    // Removes one of the view's own decorations and deletes it once the
    // mouse event that dropped it is handled (its callers still hold it).
    void DiscardDecoration(CDecoration* pDecoration);
    // Removes and deletes all but the preview rectangle, which stays in front
    // when it was in the list.
    virtual void RemoveAllDecorations();
    // A drag ended (NotifyChanged): tells the target (or a shown alignment
    // image) and marks the decorations changed.
    virtual void OnDecorationChanged(CDecoration* pDecoration);
    // Puts the preview rectangle in the list (at the back) or takes it out.
    virtual void ShowPreview(bool bShow);
    bool IsPreviewShown() const { return HasDecoration(&m_previewRect); }

    // Window operations, supplied by the GUI.
    virtual bool HasFocus() const = 0;
    virtual bool IsKeyDown(unsigned vk) const = 0;      // VK_CONTROL, VK_SHIFT, VK_MENU
    virtual CPoint GetScrollPosition() const = 0;       // image coordinates of the client origin
    virtual void InvalidateRect(const CRect& clientRect) = 0;  // repaint that area later
    virtual void InvalidateAll() = 0;                   // repaint everything later
    virtual void UpdateWindow() = 0;                    // carry out pending repaints now
    virtual CSize GetClientSize() const { return {}; }  // size of the client area
    virtual void SetScrollSizes(CSize size) { m_sizeScroll = size; }
    virtual CPanoramaDoc* GetProject() const { return nullptr; }   // the view's document

    // Mouse capture and the cursor; a GUI without class cursors shows the
    // cursor while the mouse rests over the view.
    virtual void SetCapture() {}
    virtual void ReleaseCapture() {}
    virtual void SetCursor(CursorId cursor) { m_nCursor = cursor; }   // current and resting cursor
    virtual CursorId GetCursor() const { return m_nCursor; }

    // Kinds of images and decorations the pane treats specially. Found here
    // by class name, so that the engine's view needs none of those classes;
    // the application's pane checks the classes themselves.
    virtual bool IsFilterImage(const CImage* pImage) const;
    virtual bool IsAlignImage(const CImage* pImage) const;
    virtual bool IsSeam(const CDecoration* pDecoration) const;

    // Hooks for what only the GUI or a later part knows; nothing by default.
    virtual void OnPreviewChanged() {}                  // the histogram panel refreshes
    virtual void OnSeamChanged(CDecoration* pSeam) { (void)pSeam; }
    // A decoration of a shown alignment image was deleted: its first image frees its grid.
    virtual void OnAlignDecorationDeleted() {}

    // Routing of the window's input to the decorations and the images, in
    // client coordinates; mouse flags are the message's (MK_LBUTTON = 1,
    // MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8). Each sets the cursor.
    void OnMouseMove(unsigned nFlags, CPoint client);
    void OnLButtonDown(unsigned nFlags, CPoint client);
    void OnLButtonUp(unsigned nFlags, CPoint client);
    void OnRButtonDown(unsigned nFlags, CPoint client);
    void OnRButtonUp(unsigned nFlags, CPoint client);
    void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    void OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    // The menu resource for a right click at an image point, 0 for none.
    int GetContextMenuAt(void* pWindow, CPoint imagePoint);
    // Draws the decorations from the back to the front, so the front one is on top.
    void DrawDecorations(CDC* pDC);
    // Paints the view on a device in image coordinates: the shown image (on
    // a printer the print image, centred on the page), white margins on the
    // screen, then the decorations.
    void OnDraw(CDC* pDC);

    // A print job on a page of pageWidth x pageHeight device pixels: the
    // shown image fitted to the page width or height, whichever is tighter.
    // At a scale of 1 or more, and always in a preview, the shown image is
    // printed through its zoom; otherwise a reduced copy fitted to the page
    // is made for the job (the shown image when the copy cannot be made).
    // Returns the print image, null without a shown image.
    CImage* PreparePrint(int pageWidth, int pageHeight, bool bPreview);
    // The job ended: the zoom is put back and a reduced copy deleted.
    void EndPrint();
    bool OwnsPrintImage() const { return m_pPrintImage && m_pPrintImage != m_pImage; }

    // Image coordinates of a client point.
    CPoint ClientToImage(CPoint client) const;
    // Repaints an area given in image coordinates (moved by the scroll position).
    void InvalidateImageRect(const CRect& imageRect);

    CDecorationList m_decorations;
    std::vector<std::unique_ptr<CDecoration>> m_discarded;
    CImage* m_pImage = nullptr;
    CImage* m_pPrintImage = nullptr;
    short m_nOrientation = 0;
    CPreviewRect m_previewRect;
    CDecoration* m_pGrabbed = nullptr;
    CImage* m_pTarget = nullptr;
    CPoint m_ptLast{-10000, -10000};
    int m_nButtonMask = -4;
    bool m_bChanged = false;
    CursorId m_nCursor = kCursorArrow;
    CSize m_sizeScroll{1, 1};
    float m_fZoomBeforePrint = 1.0f;

private:
    CursorId HoverTest(unsigned nFlags);
    bool ShowsAlignImage() const;
};
