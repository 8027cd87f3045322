#include <string>

#include "image/CImage.h"
#include "image/CImageReader.h"
#include "image/decorations/CDecoration.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "project/CGeneratedFiles.h"
#include "project/CPanoramaDoc.h"

// The image record of the project file, the saving rules that decide what
// its pixel reference names, and generated file names.

namespace {
const int kCurrentVersion = 13;

// The sizes a record may announce: -1 (not known yet) or any size the
// engine can store, so that every project it wrote opens again while a
// hostile file cannot make a later computation ask for an absurd block.
bool IsPlausibleSize(int w, int h) {
    if (w < -1 || h < -1) return false;
    if (w <= 0 || h <= 0) return true;
    return CImage::IsAcceptableSize(w, h);
}

int ReadRotation(CArchive& ar) {
    int32_t n;
    ar >> n;
    if (n < 0 || n > 3) throw CArchiveException("An image rotation of " + std::to_string(n) + " quarter turns");
    return n;
}

CPanoramaDoc* DocumentOf(CArchive& ar, CImage* pImage) {
    return ar.m_pDocument ? static_cast<CPanoramaDoc*>(ar.m_pDocument) : pImage->m_pDoc;
}

bool EndsWithDollar(const std::string& s) { return !s.empty() && s.back() == '$'; }


struct PixelHeader { int nWidth = -1, nHeight = -1, nUnit = 0; float fXResolution = 1, fYResolution = 1; };

// The header of the image's pixel file, found through the search for moved
// files (which may ask the user).
bool ReadPixelHeader(CImage& img, PixelHeader& h) {
    return ReadHeader(&img, h.nWidth, h.nHeight, h.nUnit, h.fXResolution, h.fYResolution);
}

void ReadDecorations(CImage& img, CArchive& ar);
void CheckPixelFile(CImage& img, bool bRecordHasResolution);
void WritePixelReference(CImage& img, CArchive& ar, CPanoramaDoc* pDoc);
void SavePixels(CImage& img, CPanoramaDoc* pDoc, const std::string& path, const std::string& ext);
}  // namespace

void CImage::Serialize(CArchive& ar) {
    CPanoramaDoc* pDoc = DocumentOf(ar, this);
    if (ar.IsStoring()) {
        ar << int32_t(m_nQuality) << int32_t(m_nWidth) << int32_t(m_nHeight);
        ar << int32_t(m_nResolutionUnit) << m_fXResolution << m_fYResolution;
        ar.WriteObject(m_pSource);
        ar << m_strName;
        ar << int32_t(m_nIndex) << int32_t(m_nCount);
        ar.WriteObject(m_pThumbnail);
        ar.WriteFlag(m_bArchiveSaveFlag);
        ar << int32_t(m_nArchiveSaveMode);
        ar.WriteFlag(m_bProjectSaveFlag);
        ar << int32_t(m_nProjectSaveMode);
        ar << m_strNotes << int32_t(m_nNotesWidth) << int32_t(m_nNotesHeight);
        ar.WriteFlag(m_bRotatable);
        ar << int32_t(m_nRotation);
        ar.WriteCount(static_cast<uint32_t>(m_decorations.size()));
        for (CDecoration* d : m_decorations) ar.WriteObject(d);
        WritePixelReference(*this, ar, pDoc);
        return;
    }

    m_pDoc = pDoc;
    if (pDoc) m_pCorrection = &pDoc->m_colorCorrection;
    int v = pDoc && pDoc->m_nFileVersion > 0 ? pDoc->m_nFileVersion : kCurrentVersion;
    int32_t n;
    m_nQuality = 0;
    if (v >= 8) { ar >> n; m_nQuality = n; }
    int32_t w, h;
    ar >> w >> h;
    if (!IsPlausibleSize(w, h))
        throw CArchiveException("An image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    m_nWidth = w;
    m_nHeight = h;
    m_nResolutionUnit = 0;
    m_fXResolution = m_fYResolution = 1.0f;
    if (v >= 13) { ar >> n >> m_fXResolution >> m_fYResolution; m_nResolutionUnit = n; }
    m_pSource = static_cast<CImage*>(ar.ReadObject(RUNTIME_CLASS(CImage)));
    ar >> m_strName;
    ar >> n >> n;   // batch position: meaningful only while an operation runs
    m_nIndex = m_nCount = 0;
    m_pThumbnail = static_cast<CImage*>(ar.ReadObject(RUNTIME_CLASS(CImage)));
    if (v >= 3) {
        m_bArchiveSaveFlag = ar.ReadFlag();
        ar >> n; m_nArchiveSaveMode = n;
        m_bProjectSaveFlag = ar.ReadFlag();
        ar >> n; m_nProjectSaveMode = n;
        int32_t nw, nh;
        ar >> m_strNotes >> nw >> nh;
        m_nNotesWidth = nw;
        m_nNotesHeight = nh;
    } else {
        m_bArchiveSaveFlag = m_bProjectSaveFlag = false;
        m_nArchiveSaveMode = m_nProjectSaveMode = 2;
        m_strNotes.clear();
        m_nNotesWidth = 400;
        m_nNotesHeight = 300;
    }
    m_nRotation = 0;
    if (v >= 7) { m_bRotatable = ar.ReadFlag(); m_nRotation = ReadRotation(ar); }
    ReadDecorations(*this, ar);
    if (v >= 5) m_bHasRecipe = ar.ReadFlag();
    if (v >= 11) m_nRotation = ReadRotation(ar);
    ar >> m_strPixelFile;
    if (!(pDoc && pDoc->m_bInspecting)) CheckPixelFile(*this, v >= 13);
    m_bDirty = true;
}

namespace {
void ReadDecorations(CImage& img, CArchive& ar) {
    img.m_decorations.clear();
    uint32_t count = ar.ReadCount(2);
    for (uint32_t i = 0; i < count; i++) {
        CObject* p = ar.ReadObject(RUNTIME_CLASS(CDecoration));
        // Never written, and every user of the list would dereference it.
        if (!p) throw CArchiveException("A decoration list holds a null entry");
        img.m_decorations.push_back(static_cast<CDecoration*>(p));
    }
}

// After reading: a pixel file of a derived image is used only when it is
// there and still has the image's size. A name ending in "$" is a swap or
// unfinished file that no save records; it is dropped so that closing the
// project (which deletes such files) cannot delete a file a project names.
void CheckPixelFile(CImage& img, bool bRecordHasResolution) {
    if (EndsWithDollar(img.m_strPixelFile)) img.m_strPixelFile.clear();
    if (img.m_strPixelFile.empty()) return;
    PixelHeader header;
    bool ok = ReadPixelHeader(img, header);
    if (img.m_bHasRecipe) {
        if (!ok || header.nWidth != img.m_nWidth || header.nHeight != img.m_nHeight) img.m_strPixelFile.clear();
    } else if (ok && IsPlausibleSize(header.nWidth, header.nHeight)) {
        // The size is the file's; the resolution stays the record's (the
        // user may have set it in the image's properties) once records hold one.
        img.m_nWidth = header.nWidth;
        img.m_nHeight = header.nHeight;
        if (!bRecordHasResolution) {
            img.m_nResolutionUnit = header.nUnit;
            img.m_fXResolution = header.fXResolution;
            img.m_fYResolution = header.fYResolution;
        }
    }
}

// Fields 22 to 24: the recipe flag, then the rotation and the pixel file
// that apply to this save (the pixels are written next to the project when
// the save mode says so).
void WritePixelReference(CImage& img, CArchive& ar, CPanoramaDoc* pDoc) {
    ar.WriteFlag(img.m_bHasRecipe);
    bool bArchiving = pDoc && pDoc->m_bArchiving;
    int mode = bArchiving ? img.m_nArchiveSaveMode : img.m_nProjectSaveMode;
    if (mode == 2)
        mode = pDoc && (bArchiving ? pDoc->ArchiveSavesPixels(&img) : pDoc->ProjectSavesPixels(&img)) ? 1 : 0;
    bool bImported = img.m_strName == "imported";
    const std::string path = pDoc ? pDoc->m_strArchivePath : std::string();
    bool bRecipeOnly = (bImported || img.m_bHasRecipe) && mode != 1;
    // Without a project path (or a document to count names) no file can be
    // named: the record keeps what it has.
    if (bRecipeOnly || path.empty() || !img.m_pDoc) {
        ar << int32_t(img.m_nRotation) << (bImported || !img.m_bHasRecipe ? img.m_strPixelFile : std::string());
        return;
    }
    SavePixels(img, pDoc, path, img.Uses48BitStore() ? ".tiff" : ".bmp");
    ar << int32_t(img.m_nRotation) << img.m_strPixelFile;
}

// True when name may not be given to new pixels: a file of that name exists
// (the previous save may name it, or it is not ours), or an image of the
// document or of this save already names it.
bool NameInUse(const std::string& name, const CPanoramaDoc* pDoc) {
    if (CGeneratedFiles::FileExists(name)) return true;
    for (const std::string& n : pDoc->m_pendingRenames)
        if (n == name) return true;
    for (const CImage* p : CImage::LiveImages())
        if (p->m_pDoc == pDoc && p->m_strPixelFile == name) return true;
    return false;
}

// The next generated name that no file and no image uses yet. New pixels
// never take a name the previous save may still name, so that whatever
// state a crash leaves, the project file on disk pairs with its own files.
std::string FreeName(CImage& img, const CPanoramaDoc* pDoc, const std::string& path, const std::string& ext) {
    std::string name;
    do name = img.MakeFileName(path, ext);
    while (NameInUse(name, pDoc));
    return name;
}

void SavePixels(CImage& img, CPanoramaDoc* pDoc, const std::string& path, const std::string& ext) {
    CSaveJournal& journal = pDoc->m_saveJournal;
    journal.NoteImage(&img);
    const std::string old = img.m_strPixelFile;
    const bool bGenerated = CPanoramaDoc::IsGeneratedFileName(old, path) &&
                            CGeneratedFiles::ExtensionIgnoringDollar(old) == ext;
    // A file saved for this project already holds these pixels: it keeps its
    // name (renaming it could pair the previous project with other pixels).
    if (bGenerated && !EndsWithDollar(old) && CGeneratedFiles::FileExists(old)) {
        journal.NoteRelease(&img);
        return;
    }
    // A swap file of this project becomes the saved file without a copy.
    if (bGenerated && EndsWithDollar(old)) {
        const std::string target = FreeName(img, pDoc, path, ext);
        if (CGeneratedFiles::RenameFile(old, target + "$")) {
            journal.NoteRename(old, target + "$");
            pDoc->m_pendingRenames.push_back(target);
            img.m_strPixelFile = target;
            journal.NoteRelease(&img);
            return;
        }
    }
    if (img.m_bDirty) {
        if (!img.m_strPixelFile.empty()) img.Update(0);
        if (img.m_bDirty) {
            // Nothing is computed only to be saved.
            if (img.m_bHasRecipe) img.m_strPixelFile.clear();
            return;
        }
    }
    if (img.m_bStandIn) return;   // a missing photograph's grey is not its copy
    const std::string target = FreeName(img, pDoc, path, ext);
    const std::string temp = target + "$";
    CGeneratedFiles::Step();
    const bool bWritten = img.WriteFile(temp.c_str());
    CGeneratedFiles::Step();
    if (bWritten) {
        journal.NoteWritten(temp);
        img.m_nRotation = 0;
        // A photograph is never deleted, whatever its name.
        const bool bPhotograph = !img.m_bHasRecipe && img.m_strName == "imported";
        if (!bPhotograph && CPanoramaDoc::IsGeneratedFileName(img.m_strPixelFile, path))
            pDoc->m_pendingDeletes.push_back(img.m_strPixelFile);
        img.m_strPixelFile = target;
        journal.NoteRelease(&img);
        pDoc->m_pendingRenames.push_back(target);
        return;
    }
    CGeneratedFiles::RemoveFile(temp);
    if (img.m_bHasRecipe) img.m_strPixelFile.clear();   // recomputed from the recipe next time
    // A file the settings ask for that cannot be written (a full disk) fails
    // the whole save: a project saved without a word but without its pixel
    // files would not be what the user asked for.
    journal.NoteFailure(target);
}

}  // namespace

std::string CImage::MakeFileName(const std::string& projectPath, const std::string& ext) {
    if (!m_pDoc) return "";
    return CGeneratedFiles::MakeName(m_pDoc->m_fileCounters, projectPath, m_strName, ext);
}
