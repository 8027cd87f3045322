#include <algorithm>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"

// Which images save their pixels with the project or an archive, the commit
// of the files a save wrote, and the ways a project is written besides Save.

namespace {
// Index of a kind among the seven save flags (thumbnail is 6), or -1.
int KindIndex(const std::string& kind) {
    static const char* const kinds[] = {"trimmed", "warped", "stitched", "cropped", "enhanced", "resized"};
    for (int i = 0; i < 6; i++)
        if (kind == kinds[i]) return i;
    return -1;
}

bool SavesPixels(const CPanoramaDoc& doc, const CImage* pImage, const bool flags[7], bool bImported) {
    if (doc.IsThumbnailSource(pImage) && flags[6]) return true;
    if (pImage->GetName() == "imported") return bImported;
    int k = KindIndex(pImage->GetName());
    return k >= 0 && flags[k];
}
}  // namespace

bool CPanoramaDoc::IsThumbnailSource(const CImage* pImage) const {
    if (pImage->GetName().find("thumbnail") != std::string::npos) return true;
    bool bListed = std::find(m_importedImages.begin(), m_importedImages.end(), pImage) != m_importedImages.end() ||
                   std::find(m_workingImages.begin(), m_workingImages.end(), pImage) != m_workingImages.end();
    return bListed && !pImage->m_pThumbnail;
}

bool CPanoramaDoc::ProjectSavesPixels(const CImage* pImage) const {
    return SavesPixels(*this, pImage, m_bProjectSave, m_bCopyImported);
}

// An archive carries copies of its photographs whatever the flags say.
bool CPanoramaDoc::ArchiveSavesPixels(const CImage* pImage) const {
    return SavesPixels(*this, pImage, m_bArchiveSave, true);
}

bool CPanoramaDoc::IsGeneratedFileName(const std::string& path, const std::string& projectPath) {
    return CGeneratedFiles::IsGenerated(path, projectPath);
}

void CPanoramaDoc::CommitSavedFiles(const std::string& path) {
    m_fileCounters.clear();
    for (const std::string& n : m_pendingRenames) {
        // rename replaces the previous file of that name in one step.
        CGeneratedFiles::RenameFile(n + "$", n);
        m_pendingDeletes.erase(std::remove(m_pendingDeletes.begin(), m_pendingDeletes.end(), n),
                               m_pendingDeletes.end());
    }
    for (const std::string& d : m_pendingDeletes) {
        if (!IsGeneratedFileName(d, path)) continue;   // a photograph or another project's file
        bool bInUse = false;
        for (const CImage* p : CImage::LiveImages())
            if (p->m_pDoc == this && p->m_strPixelFile == d) bInUse = true;
        if (!bInUse) CGeneratedFiles::RemoveFile(d);
    }
    m_pendingRenames.clear();
    m_pendingDeletes.clear();
}

bool CPanoramaDoc::PlaceSavedFiles() {
    for (const std::string& n : m_pendingRenames) {
        // On disk before the project file that names it replaces the previous one.
        if (!CGeneratedFiles::SyncFile(n + "$") || !CGeneratedFiles::RenameFile(n + "$", n)) return false;
        m_saveJournal.NotePlaced(n);
        m_pendingDeletes.erase(std::remove(m_pendingDeletes.begin(), m_pendingDeletes.end(), n),
                               m_pendingDeletes.end());
    }
    m_pendingRenames.clear();
    return true;
}

bool CPanoramaDoc::OnSaveDocument(const std::string& path) {
    if (!CProjectFile::Write(*this, path)) return false;
    SetModifiedFlag(false);
    return true;
}

bool CPanoramaDoc::OnOpenDocument(const std::string& path) { return CProjectFile::Read(*this, path); }

bool CPanoramaDoc::SaveAs(const std::string& pathIn) {
    const std::string path = CProjectFile::AbsolutePath(pathIn);
    if (!OnSaveDocument(path)) return false;
    SetPathName(path);
    m_projectLock.Hold(path);
    m_strBaseTitle = GetTitle();
    SetTitle(MakeTitle());
    return true;
}

// The project itself is not saved by an archive: a change since its last
// save keeps the project modified, so closing still asks.
bool CPanoramaDoc::SaveArchiveTo(const std::string& path) {
    const bool bModified = m_bModified;
    m_bArchiving = true;
    bool ok = OnSaveDocument(path);
    m_bArchiving = false;
    m_bModified = bModified;
    return ok;
}

bool CPanoramaDoc::SaveArchive() {
    CFileDialogRequest request = GetProjectFileDialog(GetTitle());
    request.m_strTitle = "Save Archive";
    std::vector<std::string> paths;
    if (!CHost::Get()->FileDialog(request, paths) || paths.empty()) return false;
    return SaveArchiveTo(paths.front());
}

bool CPanoramaDoc::AutoSave() {
    if (!IsModified() || GetPathName().empty()) return false;   // untitled projects are not auto-saved
    return OnSaveDocument(GetPathName());
}
