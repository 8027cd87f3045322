#include "image/CImage.h"

// Provisional bodies so that the engine links; the image model replaces them.
IMPLEMENT_SERIAL(CImage, CObject, 1, false)

CImage::CImage() {}
CImage::~CImage() {}
CImage* CImage::Clone() const { return nullptr; }
void CImage::CopyFrom(const CImage*) {}
void CImage::RenderDisplay(int, int, int, int) {}
void CImage::RenderDisplayAll() {}
void CImage::EnsureRect(int, int, int, int) {}
const uint16_t* CImage::GetCorrectedRow(int, int, int) { return nullptr; }
bool CImage::IsDerivedFrom(const CImage*) const { return false; }
void CImage::FreeBuffers() {}
bool CImage::HasDependents() const { return false; }
void CImage::InvalidateDependents() {}
void CImage::Invalidate() {}
void CImage::MarkDependents() {}
void CImage::OnRecipeChanged() {}
void CImage::PropagateRecipeChange() {}
void CImage::InvalidateDisplay() {}
void CImage::InvalidateComputed() {}
uint8_t* CImage::GetDisplayRow(int) { return nullptr; }
void CImage::Rotate(int) {}
uint16_t* CImage::GetPixel16(int, int) { return nullptr; }
uint16_t* CImage::GetRow16(int) { return nullptr; }
void CImage::ClearMark() {}
void CImage::SetCorrection(CColorCorrection*) {}
void CImage::SetDocument(CPanoramaDoc*) {}
void CImage::SetHeight(int) {}
void CImage::SetWidth(int) {}
void CImage::SetArchiveSaveFlag(bool) {}
void CImage::SetArchiveSaveMode(int) {}
void CImage::SetProjectSaveFlag(bool) {}
void CImage::SetProjectSaveMode(int) {}
void CImage::ShowDecorations(CPanoramaView*) {}
void CImage::SetDecorations(const CDecorationList*) {}
void CImage::RemoveDecoration(CDecoration*) {}
bool CImage::ApplyDecorations(const CDecorationList*) { return true; }
bool CImage::ApplyViewDecorations(CPanoramaView*) { return true; }
void CImage::ApplyOwnDecorations() {}
int CImage::QueryApply(CPanoramaView*) { return 1; }
int CImage::GetViewContextMenu(void*, int, int, CImage*) { return 0; }
void CImage::OnViewDecorationChanged(CPanoramaView*, CDecoration*) {}
CursorId CImage::OnViewKeyDown(CPanoramaView*, unsigned, unsigned, unsigned, CPoint) { return kNoCursor; }
CursorId CImage::OnViewKeyUp(CPanoramaView*, unsigned, unsigned, unsigned, CPoint) { return kNoCursor; }
CDecoration* CImage::OnViewLButtonDown(CPanoramaView*, unsigned, int, int) { return nullptr; }
CursorId CImage::OnViewMouseMove(CPanoramaView*, unsigned, CPoint) { return kNoCursor; }
void CImage::EnsureDisplayBuffer() {}
void CImage::ComputeRect(int, int, int, int) {}
void CImage::Decimate(const void*, bool, int, int, uint16_t*) {}
void CImage::Sample16(float, float, uint16_t*) {}
void CImage::Sample8(float, float, uint8_t*) {}
void CImage::Update(int) {}
void CImage::AllocatePixels() {}
void CImage::SwapOut() {}
bool CImage::Uses48BitStore() const { return false; }
void CImage::Touch() {}
uint16_t CImage::Background() const { return 0xffff; }
void CImage::DetachMarkedImages() {}
void CImage::ClearAllMarks() {}
const std::vector<CImage*>& CImage::LiveImages() { static std::vector<CImage*> v; return v; }
