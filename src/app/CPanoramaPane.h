#pragma once
#include <functional>

#include "image/decorations/CPanoramaView.h"

class CPanoramaImage;

// The image pane as the application uses it: the engine's view with the
// kinds of images and decorations it treats specially checked by their
// classes (a renamed class is a compile error here, not a branch that
// silently stops running), the project it belongs to, and the grid mend of
// a deleted measuring rectangle. Still window-free: the window services
// stay for the toolkit's pane to supply.
class CPanoramaPane : public CPanoramaView {
public:
    explicit CPanoramaPane(CPanoramaDoc* pDoc = nullptr) : m_pDoc(pDoc) {}

    CPanoramaDoc* GetProject() const override { return m_pDoc; }
    void SetProject(CPanoramaDoc* pDoc) { m_pDoc = pDoc; }

    bool IsFilterImage(const CImage* pImage) const override;
    bool IsAlignImage(const CImage* pImage) const override;
    bool IsSeam(const CDecoration* pDecoration) const override;
    // A measuring rectangle of a shown pair was deleted: the pair's first
    // image frees its fine-tune grid, which that rectangle was part of.
    void OnAlignDecorationDeleted() override;
    // A seam of the shown panorama was dropped: kept inside its pair's
    // overlap and at least 10 pixels wide; when it then differs from the
    // seam the panorama keeps, the panorama takes the view's seams and only
    // that pair is drawn and blended again. A drop on the edit handle asks
    // for the pair to be edited instead.
    void OnSeamChanged(CDecoration* pSeam) override;
    // The edit handle of a seam was clicked: the project window edits the pair.
    virtual void RequestSeamEdit(CPanoramaImage* pPanorama, CImage* a, CImage* b);
    // Set by the project window that shows this pane.
    std::function<void(CPanoramaImage*, CImage*, CImage*)> m_onSeamEdit;

private:
    CPanoramaDoc* m_pDoc;
};
