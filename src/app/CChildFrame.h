#pragma once
#include <string>

#include "platform/CPoint.h"
#include "project/CPanoramaDoc.h"

class CImage;
class CPanoramaView;
class CPanoramaImage;
class CThumbView;
class CColorToolPanel;

// The project window without its window: the mode it is in, the derived
// image being prepared (the target), the requests it has posted to itself
// and not yet handled, and every command with the rule that enables it.
// The toolkit's window supplies the panes and the window services; the
// frame owns no image.
class CChildFrame {
public:
    enum EMode {
        modeNone, modeView, modeImported, modeTrimCropRect, modeTrimCorners, modeTrimFixedRect,
        modePanorama, modeSeam, modeEnhance, modeCrop
    };
    enum class EPane { None, Image, Strip };
    // Requests the window posts to itself, run after the current event.
    enum class ERequest { Mode, Resize, Approve };
    enum ECommand {
        cmdImport, cmdShowImported, cmdTrimCorners, cmdTrimRectangle, cmdTrimAsIs, cmdStitch,
        cmdCrop, cmdEnhance, cmdImproveQuality, cmdApprove, cmdShowSource, cmdNext, cmdPrevious,
        cmdDeleteSelected, cmdDuplicateSelected, cmdRotateRight, cmdRotateLeft, cmdRotate180,
        cmdHistogram,
        // The thumbnail menu's commands, on the strip that opened it.
        cmdStripShowImage, cmdStripShowSource,
        cmdResize,
        // A panorama's pairs, and the one pair being edited.
        cmdFineTune, cmdClearFineTune, cmdRestitch,
        // The colour tool's: its panel, and the toolbar's Positive/negative.
        cmdColorPanel, cmdPositiveNegative,
        cmdCount
    };

    explicit CChildFrame(CPanoramaDoc* pDoc) : m_pDoc(pDoc) {}
    virtual ~CChildFrame() = default;
    CChildFrame(const CChildFrame&) = delete;
    CChildFrame& operator=(const CChildFrame&) = delete;

    CPanoramaDoc* GetProject() const { return m_pDoc; }
    int GetMode() const { return m_nMode; }
    CImage* GetTarget() const { return m_pTarget; }
    // The trimming mode of a tool (0 and values outside 1..4: none, -1).
    static int ModeOfTool(int tool);
    static bool IsTrimmingMode(int mode) { return mode >= modeTrimCropRect && mode <= modeTrimFixedRect; }

    // Leaves the current mode and enters another, rebuilding the lower pane
    // when needed; false when the user cancelled or a pane was not made.
    bool SetMode(int mode);
    // Shows an image in the mode its relation to derived (may be null) calls for.
    void ShowImage(CImage* pImage, CImage* pDerived);
    // Puts an image into the image pane for the current mode, preparing the
    // derived image and its decorations where the mode needs one.
    void DisplayImage(CImage* pImage, CImage* pDerived);
    // Asks the view's target whether it may go: approves or discards it.
    bool CanLeaveTarget();
    // Applies the view's decorations to the target and adds it to the working list.
    bool ApproveTarget();
    // The edit handle of a seam was clicked: the pair is stored and seam
    // mode is entered through a posted mode change.
    void BeginSeamEdit(CPanoramaImage* pPanorama, CImage* a, CImage* b);
    // Carries the edited pair's alignment back into the panorama, renders
    // what changed and removes the alignment image; true when nothing is
    // being edited.
    bool CommitSeamEdit();
    CImage* GetSeamImageA() const { return m_pSeamImageA; }
    CImage* GetSeamImageB() const { return m_pSeamImageB; }
    CPanoramaView* GetImageView() const { return GetImagePane(); }
    CImage* GetShownImage() const;

    // Commands.
    bool IsEnabled(ECommand command) const;
    bool IsChecked(ECommand command) const;
    void Run(ECommand command);
    // After the trimming settings were edited and stored: the trimming mode
    // follows the tool, the trimmed images take the new settings (tool 0
    // trims every photograph as-is afresh), and the project is modified.
    void OnTrimmingPropertiesApplied();
    // "Focal length" edits the settings a stitch is made with: it is refused
    // while the pane shows an image that was not stitched (or, in seam mode,
    // the pair of a panorama without a recipe).
    bool IsFocalLengthEnabled() const;

    // The window was activated (the first time enters the imported images).
    void OnActivate();
    // A posted request arrives.
    void OnRequest(ERequest request, int param);
    int PendingRequests(ERequest request) const { return m_nPending[int(request)]; }
    // The filter panel's Enter: the Approve command runs after the key.
    void RequestApprove() { PostRequest(ERequest::Approve, 0); }
    // An automatic save waits while a mode change or the resize dialog is
    // still queued, so that a project is never saved between two seams.
    bool HasQueuedModeOrResize() const {
        return PendingRequests(ERequest::Mode) > 0 || PendingRequests(ERequest::Resize) > 0;
    }
    // The project's images changed: a target that left it is forgotten.
    void OnImagesChanged();

    // Window services.
    virtual CThumbView* GetUpperStrip() const = 0;
    virtual CThumbView* GetLowerStrip() const = 0;    // null unless the lower pane is a strip
    virtual CPanoramaView* GetImagePane() const = 0;  // null unless the lower pane is an image pane
    // Replaces the lower pane by a new one of the kind; false when it could not be made.
    virtual bool ReplaceLowerPane(EPane kind) = 0;
    // The strip that is the window's active view, or null.
    virtual CThumbView* GetActiveStrip() const = 0;
    virtual bool IsImagePaneActive() const = 0;
    virtual void ActivateImagePane() = 0;
    virtual void Post(ERequest request, int param) = 0;
    virtual void ShowFilterPanel(bool bShow) = 0;
    // The resize dialog on an image: false when cancelled.
    virtual bool RunResizeDialog(CImage* pImage) = 0;
    virtual void ScrollTo(CPoint position) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The mode, the shown image or a selection changed: command states follow.
    virtual void OnStateChanged() {}
    // The application's colour tool panel (null when there is none), and
    // showing it without activation bound to this window's active view.
    virtual CColorToolPanel* GetColorPanel() const { return nullptr; }
    virtual void ShowColorPanel() {}

    // The colour tool may be used: the project's is enabled and the colour
    // panel's view shows only images that keep 48-bit pixels.
    bool ColorToolMayBeUsed() const;
    // Where it may not be used on a view of this window, the panel hides.
    void UpdateColorPanel();
    // The histogram panel: shown without taking the focus, and whether it is shown.
    virtual void ShowHistogramPanel() {}
    virtual bool IsHistogramPanelVisible() const { return false; }

private:
    class CWait {
    public:
        explicit CWait(CChildFrame* p) : m_p(p) { m_p->BeginWaitCursor(); }
        ~CWait() { m_p->EndWaitCursor(); }
        CWait(const CWait&) = delete;
        CWait& operator=(const CWait&) = delete;
    private:
        CChildFrame* m_p;
    };

    void PostRequest(ERequest request, int param);
    void ShowLowerStrip();
    bool ShowLowerImagePane();
    void ShowUpperWorkingList();
    // Shows pImage on the pane; with a derived image of it already made,
    // that becomes the target with its decorations shown (true).
    bool ShowOnPane(CPanoramaView* pView, CImage* pImage, CImage* pDerived);
    void DisplayTrimmed(CPanoramaView* pView, CImage* pImage, CImage* pDerived);
    void DisplayCropped(CPanoramaView* pView, CImage* pImage, CImage* pDerived);
    void DisplayEnhanced(CPanoramaView* pView, CImage* pImage, CImage* pDerived);
    void RemoveStaleTarget(CPanoramaView* pView);
    void ScrollToTrimOrigin(CImage* pDerived);
    bool InWorking(const CImage* pImage) const;
    bool InImported(const CImage* pImage) const;
    bool SelectionRotatable() const;

    void OnApprove();
    void OnChangeTrimTool(int tool, int mode);
    // The pane's trimmed target, if any, takes the project's trimming settings.
    void RetrimTarget(int tool);
    void OnTrimAsIs();
    void OnStitch();
    void OnNextPrevious(int step);
    void OnDeleteSelected();
    void OnDuplicateSelected();
    void OnRotate(int quarterTurns);
    void OnModeCommand(int mode);
    void OnResize();
    void OnResizeRequest();
    void OnPositiveNegative();
    // A resized target approved from the view: it keeps the view's decorations and is shown.
    bool ApproveResized(CImage* pResized);
    // Seam editing.
    void HookImagePane();
    bool HasSeamPair() const;
    void EnterSeamMode();
    void OnApproveSeam();
    void OnNextPreviousSeam(int step);
    // A scroll position held inside the shown image (not past its right or
    // bottom edge, not below 0).
    CPoint LimitScroll(CPoint position) const;
    void ChangeAllPairs(void (CPanoramaImage::*change)());
    void OnFineTune();
    void OnClearFineTune();
    void OnRestitch();
    void RestitchPair();

    CPanoramaDoc* m_pDoc;
    CImage* m_pTarget = nullptr;
    CImage* m_pSeamImageA = nullptr;
    CImage* m_pSeamImageB = nullptr;
    CPanoramaImage* m_pSeamPanorama = nullptr;
    bool m_bOffsetChanged = false;
    bool m_bFineTuned = false;
    int m_nMode = modeNone;
    bool m_bActivated = false;
    int m_nPending[3] = {};
};
