#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/CPixelRect.h"
#include "image/SharedPixelBuffer.h"
#include "platform/CPixelRows.h"
#include "platform/CObject.h"
#include "platform/CPoint.h"
#include "platform/CursorId.h"

class CPanoramaDoc;
class CColorCorrection;
class CDecoration;
class CDC;
class CImageMetadata;
class CImageReader;
class CPanoramaView;
class CVistaloomApp;

using CDecorationList = std::vector<CDecoration*>;

// Base of every image: two pixel stores (the shared 48-bit store and the
// 32-bit display bitmap, both bottom-up, channels blue, green, red), lazy
// computation from a source by a recipe, swapping, files, drawing and
// thumbnails. Derived classes supply their computation by overriding
// Update/ComputeRect/Sample16/Sample8 and their own records.
class CImage : public CObject {
    DECLARE_SERIAL(CImage)
public:
    CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    ~CImage() override;

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;

    // Virtual operations, in the order of the class's table.
    virtual CImage* Clone() const;
    virtual void CopyFrom(const CImage* pSrc);
    virtual void RenderDisplay(int x, int y, int cx, int cy);
    virtual void RenderDisplayAll();
    virtual void EnsureRect(int x, int y, int cx, int cy);
    virtual const uint16_t* GetCorrectedRow(int row, int x, int count);
    virtual bool IsDerivedFrom(const CImage* pImage) const;
    // The photograph at the root of the source chain is missing or could not
    // be read: improving would recompute from its grey stand-in.
    bool HasLostSource() const;
    virtual void Draw(CDC* pDC, int bandMode);
    virtual void DrawScaled(CDC* pDC, float x, float y, float scale, int bandMode);
    virtual void FreeBuffers();
    virtual bool HasDependents() const;
    virtual void InvalidateDependents();
    virtual void Invalidate();
    virtual void MarkDependents();
    virtual void OnRecipeChanged();
    virtual void PropagateRecipeChange();
    virtual void InvalidateDisplay();
    virtual void InvalidateComputed();
    virtual bool AttachFile(const char* path);
    virtual uint8_t* GetDisplayRow(int row);
    virtual void Rotate(int quarterTurns);
    virtual bool WriteFile(const char* path);
    virtual uint16_t* GetPixel16(int row, int x);
    virtual uint16_t* GetRow16(int row);
    virtual CImage* GetThumbnail(int cx, int cy, int orient);
    virtual int ThumbnailHeight(int cx, int cy, int orient);
    virtual int ThumbnailWidth(int cx, int cy, int orient);
    virtual void ClearMark();
    virtual void SetCorrection(CColorCorrection* pCorrection);
    virtual void SetDocument(CPanoramaDoc* pDoc);
    virtual void SetHeight(int height);
    virtual void SetZoom(float zoom);
    virtual void SetWidth(int width);
    virtual void SetArchiveSaveFlag(bool b);
    virtual void SetArchiveSaveMode(int mode);
    virtual void SetProjectSaveFlag(bool b);
    virtual void SetProjectSaveMode(int mode);
    virtual void ShowDecorations(CPanoramaView* pView);
    virtual void SetDecorations(const CDecorationList* pList);
    virtual void RemoveDecoration(CDecoration* pDecoration);
    virtual bool ApplyDecorations(const CDecorationList* pList);
    virtual bool ApplyViewDecorations(CPanoramaView* pView);
    virtual void ApplyOwnDecorations();
    virtual int QueryApply(CPanoramaView* pView);
    virtual int GetViewContextMenu(void* pWindow, int x, int y, CImage* pShown);
    virtual void OnViewDecorationChanged(CPanoramaView* pView, CDecoration* pDecoration);
    virtual CursorId OnViewKeyDown(CPanoramaView* pView, unsigned nChar, unsigned nRepCnt,
                                   unsigned nFlags, CPoint point);
    virtual CursorId OnViewKeyUp(CPanoramaView* pView, unsigned nChar, unsigned nRepCnt,
                                 unsigned nFlags, CPoint point);
    virtual CDecoration* OnViewLButtonDown(CPanoramaView* pView, unsigned nFlags, int x, int y);
    virtual CursorId OnViewMouseMove(CPanoramaView* pView, unsigned nFlags, CPoint point);
    virtual void EnsureDisplayBuffer();
    virtual void ComputeRect(int x, int y, int cx, int cy);
    // Halves n rows of w source pixels (3 samples, or 4 display bytes) into dst.
    virtual void Decimate(const void* src, bool source16, int sourceWidth, int rows, uint16_t* dst);
    virtual void Sample16(float x, float y, uint16_t out[3]);
    virtual void Sample8(float x, float y, uint8_t out[4]);
    // Does now, on this thread, what the first samples of this image
    // (Sample16 when b48, else Sample8) would do lazily to it and to the
    // images they read (obtain pixels, render the display, which may read
    // files or ask the user): sampling it afterwards changes no image, so
    // that several threads may sample it at once.
    virtual void PrepareSampling(bool b48);
    // Whether this image's samples come from other images only, never from
    // its own store: then its improvement may sample by bands on the pool.
    virtual bool SamplesSources() const { return false; }
    virtual void Update(int quality);
    virtual bool ReadBMP(CImageReader& reader);
    virtual bool ReadJPEG(CImageReader& reader);
    virtual bool ReadTIFF(CImageReader& reader);
    virtual void AllocatePixels();
    virtual bool WriteBMP(const char* path);
    virtual bool WriteJPEG(const char* path);
    virtual bool WriteTIFF(const char* path);
    virtual void SwapOut();
    virtual std::string MakeFileName(const std::string& projectPath, const std::string& ext);
    // The images this one is computed from, in order (its source; a panorama's chain).
    virtual void GetSourceImages(std::vector<const CImage*>& sources) const;

    // Non-virtual members used across the system.
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetNotes() const { return m_strNotes; }
    void SetNotes(const std::string& notes) { m_strNotes = notes; }
    bool Uses48BitStore() const;
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    CPanoramaDoc* GetDocument() const { return m_pDoc; }
    // Touches an imported image (the document keeps the two most recent).
    void Touch();
    uint16_t Background() const;   // the document's background value (0xffff without one)
    // The 8-bit value of the light grey that stands in for pixels a file could not give.
    uint8_t LightGrey() const { return uint8_t((Background() & 0xff) ^ 0x1f); }
    // The rows of the current store (48-bit pixels, else the 24-bit display),
    // without any computation: the caller brings the pixels up to date.
    CPixelRows Rows(bool b48) const;
    // The same after preparing them as GetRow16 and GetDisplayRow do (the
    // image touched, its 48-bit store computed when stale).
    CPixelRows PreparedRows(bool b48);

    static void DetachMarkedImages();
    static void ClearAllMarks();
    static const std::vector<CImage*>& LiveImages();
    // SwapOut asked for on a worker thread is only noted (swap-file names and
    // the document's lists belong to the thread that runs the operation); the
    // task hands the images it noted to that thread when it ends.
    static std::vector<CImage*> TakeDeferredSwapOuts();
    // SwapOut would release the pixels (the project does not keep them all
    // and this image is computed and not one the document keeps at hand).
    bool IsSwappable() const;
    // SwapOut in three steps, for swap files written off the operation's
    // thread: the name, on it ("" when none can be named or nothing is to be
    // written); the write, anywhere (it only reads the pixels); taking the
    // file, on the operation's thread again (the pixels are freed, or a
    // failed write's file removed).
    std::string ReserveSwapFile();
    bool WriteSwapFile(const std::string& name);
    void AdoptSwapFile(const std::string& name, bool bWritten);
    // False for sizes no store may have (negative, or above the allocator's
    // largest store at 6 bytes per pixel): readers of sizes refuse them early.
    static bool IsAcceptableSize(int width, int height);

    // Helpers for derived classes.
    // Forgets m_strPixelFile: a swap file of this process is deleted at once,
    // any other file is queued on the document's pending deletes.
    void DiscardPixelFile();
    // The project's correction (m_pCorrection, else the document's), or null.
    CColorCorrection* ProjectCorrection() const;
    void CopyProjectCorrection();          // into m_pRenderedCorrection
    // InvalidateDisplay and copy when the project correction changed.
    void SyncRenderedCorrection();
    // Adds units to m_nProgressDone, stepping every 100 units when m_bProgress.
    void StepUnits(int units);
    // Takes over the source's resolution (unit and both densities).
    void CopyResolution(const CImage& source);
    // True when the image is one of a batch (m_nIndex of m_nCount).
    bool HasBatchNumbers() const { return m_nCount >= 1 && m_nIndex <= m_nCount; }
    // Progress title of a pass over this image: when it is one of a batch,
    // numbered formatted with (m_nIndex, m_nCount), or with bPair with
    // (m_nIndex - 1, m_nIndex, m_nCount) for a pass over it and its neighbour;
    // else plain.
    std::string BatchTitle(const char* plain, const char* numbered, bool bPair = false) const;

    // Fields, in declaration order.
    CPanoramaDoc* m_pDoc = nullptr;
    std::string m_strName = "?";
    int m_nIndex = 0, m_nCount = 0;
    SharedPixelBuffer* m_pPixels = nullptr;
    uint16_t* m_pRowBuffer = nullptr;
    uint8_t* m_pDisplay = nullptr;
    bool m_bFile16Bit = true;
    CPixelRect m_rcComputed;
    CPixelRect m_rcDisplayed;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nResolutionUnit = 0;
    float m_fXResolution = 1.0f, m_fYResolution = 1.0f;
    int m_nRotation = 0;
    CColorCorrection* m_pCorrection = nullptr;
    CColorCorrection* m_pRenderedCorrection = nullptr;
    float m_fZoom = 1.0f;
    CImage* m_pThumbnail = nullptr;
    CImage* m_pSource = nullptr;
    CDecorationList m_decorations;
    uint8_t m_bMark = 0;
    std::string m_strPixelFile;
    bool m_bHasRecipe = false;
    bool m_bDirty = false;
    // The pixels are the light-grey stand-in of a missing or unreadable
    // file, not the image's own: never saved or swapped out as its pixels.
    bool m_bStandIn = false;
    int m_nQuality = 0;
    bool m_bRotatable = true;
    int m_nProjectSaveMode = 2, m_nArchiveSaveMode = 2;
    bool m_bProjectSaveFlag = false, m_bArchiveSaveFlag = false;
    std::string m_strNotes;
    int m_nNotesWidth = 400, m_nNotesHeight = 300;
    int m_nProgressTotal = 0, m_nProgressDone = 0;
    CVistaloomApp* m_pApp = nullptr;
    bool m_bProgress = false;

    // Thumbnail box the cached thumbnail was made for.
    int m_nThumbBoxWidth = 0, m_nThumbBoxHeight = 0;
    // Size of m_pDisplay when AllocateDisplay made it (0: unknown, the next
    // allocation makes a new one); the bitmap is always width x height x 4.
    size_t m_nDisplayBytes = 0;
    // Set by a caller that writes every pixel of the stores it is about to
    // allocate (AllocatePixels, EnsureDisplayBuffer) and fills itself what it
    // leaves unwritten: the background fill would only be overwritten.
    bool m_bSkipFill = false;
    // Set when the pixels are not all the pixel file's: the last read was cut
    // short by damage (the rows before it kept), failed, or found no file,
    // and light grey stands in for the rest. Cleared by a read that got
    // every pixel; callers that must not pass a stand-in off as the picture
    // (the command-line tool) test it.
    bool m_bIncomplete = false;
    // A photograph's colour profile and EXIF, read from its file on first
    // use and kept for the session (CImageMetadata): a cache, not state.
    mutable std::shared_ptr<const CImageMetadata> m_pPhotoMetadata;

protected:
    void ReleasePixels();       // count - 1 on the 48-bit block, freed at 0
    void FreeDisplay();
    void FreeRowBuffer();
    void AllocateDisplay();     // width x height x 4 bytes (kept when already so), contents undefined
    void DeleteDecorations();
    void RenderSpan(int y, int xa, int xb, const CColorCorrection* pCorrection);
    void Improve(int quality);  // "Improve quality" sampling of the whole image
    void ImproveColumns(int x0, int x1, bool b48);   // rows top to bottom, columns x0 .. x1 - 1
    void FillLightGrey();       // the stand-in for pixels that cannot be had
    // Opens m_strPixelFile through the search for moved files and reads it;
    // false when no reader could be opened. A failed read leaves m_bDirty set.
    bool ReadPixelFile();
    std::string SwapFileName(); // "" when no swap file can be named
    static bool DeleteSwapFile(const std::string& path);
};
