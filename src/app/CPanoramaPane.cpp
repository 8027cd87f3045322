#include "app/CPanoramaPane.h"

#include "imageops/CFilterImage.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CSeam.h"

bool CPanoramaPane::IsFilterImage(const CImage* pImage) const {
    return dynamic_cast<const CFilterImage*>(pImage) != nullptr;
}

bool CPanoramaPane::IsAlignImage(const CImage* pImage) const {
    return dynamic_cast<const CAlignImage*>(pImage) != nullptr;
}

bool CPanoramaPane::IsSeam(const CDecoration* pDecoration) const {
    return dynamic_cast<const CSeam*>(pDecoration) != nullptr;
}

void CPanoramaPane::OnAlignDecorationDeleted() {
    auto* pPair = dynamic_cast<CAlignImage*>(GetImage());
    if (!pPair) return;
    if (auto* pFirst = dynamic_cast<CAlignableImage*>(pPair->m_pFirstImage)) pFirst->FreeGrid();
}
