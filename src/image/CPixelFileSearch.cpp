/*
 * Turns an image's recorded pixel path into an open reader, which the caller must close. Open
 * tries candidate paths in turn and the first reader ends the search, with the image's path
 * rewritten if the file was found elsewhere. A folder the user picks is kept in the document, so
 * later missing files are looked for there before another dialog appears.
 */
#include "image/CPixelFileSearch.h"

#include "image/CImage.h"
#include "image/CImageReader.h"
#include "project/CPanoramaDoc.h"

namespace {
// Only a new name is written: a file found again where it was found before
// leaves the image untouched (other threads may be reading its name).
void Rename(CImage* pImage, const std::string& path) {
    if (pImage->m_strPixelFile != path) pImage->m_strPixelFile = path;
}

// Tries one candidate once: the same path is not opened (and reported) twice.
CImageReader* Try(const std::string& path, std::vector<std::string>& tried) {
    // A repeat counts as a miss and the search moves on: with project folder "/p/" and recorded
    // path "/p/a.bmp", both candidates are "/p/a.bmp" and the second returns null here.
    for (const std::string& t : tried)
        if (t == path) return nullptr;
    tried.push_back(path);
    return OpenImageReader(path);
}

CImageReader* AskUser(CImage* pImage, const std::string& name, CPanoramaDoc* pDoc) {
    CHost* host = CHost::Get();
    host->MessageBox("Cannot open file " + pImage->m_strPixelFile + ".", "Alert", EMessageIcon::Error,
                     EMessageButtons::OK);
    CFileDialogRequest request = CPixelFileSearch::ImportDialog();
    request.m_bMultiSelect = false;
    request.m_strTitle = "Open Alternate File";
    request.m_strInitialName = name;
    request.m_strInitialDir = pDoc ? pDoc->m_strProjectDir : std::string();
    std::vector<std::string> paths;
    if (!host->FileDialog(request, paths) || paths.empty() || paths.front().empty()) return nullptr;
    CImageReader* r = OpenImageReader(paths.front());
    if (!r) return nullptr;
    // Path and folder are stored only after the file has opened, so a cancelled or unusable choice
    // does not change the remembered folder.
    pImage->m_strPixelFile = paths.front();
    if (pDoc) pDoc->m_strAlternateDir = FolderOf(paths.front());
    return r;
}
}  // namespace

CFileDialogRequest CPixelFileSearch::ImportDialog() {
    CFileDialogRequest request;
    request.m_bMultiSelect = true;
    request.m_bMustExist = true;
    request.m_strFilter = kImportFilter;
    request.m_strDefaultExt = ".tiff";
    return request;
}

CImageReader* CPixelFileSearch::Open(CImage* pImage) {
    if (pImage->m_strPixelFile.empty()) return nullptr;
    CPanoramaDoc* pDoc = pImage->m_pDoc;
    const std::string name = FileNameOf(pImage->m_strPixelFile);
    std::vector<std::string> tried;
    CImageReader* r = nullptr;
    // Coming before the recorded path, this makes a project moved together with its files use the
    // copies beside it.
    if (pDoc && !pDoc->m_strProjectDir.empty()) {
        std::string path = JoinPath(pDoc->m_strProjectDir, name);
        if ((r = Try(path, tried))) {
            Rename(pImage, path);
            return r;
        }
    }
    if ((r = Try(pImage->m_strPixelFile, tried))) return r;
    if (pDoc && !pDoc->m_strAlternateDir.empty()) {
        std::string path = JoinPath(pDoc->m_strAlternateDir, name);
        if ((r = Try(path, tried))) {
            Rename(pImage, path);
            return r;
        }
    }
    if (!pImage->m_bHasRecipe) r = AskUser(pImage, name, pDoc);
    // With the path empty, the next call returns at the top, so the user is not asked again for
    // the same image.
    if (!r) pImage->m_strPixelFile.clear();
    return r;
}
