#include "project/CGeneratedFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

namespace {
// Start of the file name: after the last separator of either style, since
// projects made on Windows carry backslashes.
size_t FileNameStart(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? 0 : p + 1;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

std::string CGeneratedFiles::StripExtension(const std::string& path) {
    size_t start = FileNameStart(path);
    size_t dot = path.rfind('.');
    // A dot in a folder name is no extension, so /a.b/c comes back unchanged.
    if (dot == std::string::npos || dot < start) return path;
    return path.substr(0, dot);
}

std::string CGeneratedFiles::ExtensionIgnoringDollar(const std::string& path) {
    // One trailing dollar sign is dropped first: x.jpg$ gives .jpg.
    std::string p = EndsWith(path, "$") ? path.substr(0, path.size() - 1) : path;
    size_t start = FileNameStart(p);
    size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot < start) return "";
    return p.substr(dot);
}

std::string CGeneratedFiles::Folder(const std::string& path) {
    return path.substr(0, FileNameStart(path));
}

std::string CGeneratedFiles::MakeName(std::map<std::string, std::string>& counters,
                                      const std::string& projectPath, const std::string& kind,
                                      const std::string& ext) {
    // Returns before the counter is touched, so no number is used up.
    if (projectPath.empty()) return "";
    int counter = 1;
    auto it = counters.find(kind);
    // Text that is not a number reads as 0, so counting begins again at 1.
    if (it != counters.end()) counter = std::atoi(it->second.c_str()) + 1;
    counters[kind] = std::to_string(counter);
    std::string name = kind;
    for (char& c : name)
        if (c == ' ') c = '_';
    // For project /p/tour.x, kind "left eye", stored counter 2 and ext .jpg this gives
    // /p/tour_left_eye_3.jpg. The map key keeps its space.
    return StripExtension(projectPath) + "_" + name + "_" + std::to_string(counter) + ext;
}

namespace {
// The kinds of image whose pixels are ever written next to a project.
bool IsKnownKind(const std::string& kind) {
    static const char* const kinds[] = {"imported", "trimmed", "warped",  "stitched",
                                        "cropped",  "enhanced", "resized", "alignable"};
    for (const char* k : kinds)
        if (kind == k) return true;
    return false;
}

// The tail after the counter: a pixel file's extension, as saved (".bmp"),
// while being written (".bmp$") or as a swap file ("$.bmp$").
bool IsPixelFileTail(const std::string& tail) {
    for (const char* t : {".bmp", ".tiff", ".bmp$", ".tiff$", "$.bmp$", "$.tiff$"})
        if (tail == t) return true;
    return false;
}

// A counter as "%d" writes it: decimal digits without a leading zero.
bool IsCounter(const std::string& s) {
    if (s.empty() || s[0] == '0') return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}
}  // namespace

// Only a name this system could have made counts: a photograph that merely
// looks like one ("trip_IMG_1.jpg" beside "trip.pan") is never taken for a
// file of the project, so no save renames or deletes it.
bool CGeneratedFiles::IsGenerated(const std::string& path, const std::string& projectPath) {
    if (path.empty() || projectPath.empty()) return false;
    const std::string base = StripExtension(projectPath) + "_";
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return false;
    std::string rest = path.substr(base.size());   // kind [_thumbnail] _ counter tail
    size_t us = rest.rfind('_');
    if (us == std::string::npos) return false;
    std::string kind = rest.substr(0, us), tail = rest.substr(us + 1);
    size_t digits = 0;
    while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9') digits++;
    if (!IsCounter(tail.substr(0, digits)) || !IsPixelFileTail(tail.substr(digits))) return false;
    if (EndsWith(kind, "_thumbnail")) kind.erase(kind.size() - 10);
    return IsKnownKind(kind);
}

void (*CGeneratedFiles::s_pfnBeforeStep)() = nullptr;

bool CGeneratedFiles::FileExists(const std::string& path) {
    struct stat st;
    // Folders count as existing too.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// unlink, not remove: a folder that happens to carry the name stays.
bool CGeneratedFiles::RemoveFile(const std::string& path) {
    Step();
    return ::unlink(path.c_str()) == 0;
}

bool CGeneratedFiles::RenameFile(const std::string& from, const std::string& to) {
    // POSIX rename replaces an existing target in one step.
    Step();
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CGeneratedFiles::SyncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void CSaveJournal::NoteImage(CImage* pImage) {
    for (const Saved& s : m_images)
        if (s.pImage == pImage) return;
    m_images.push_back({pImage, pImage->m_strPixelFile, pImage->m_nRotation});
}

void CSaveJournal::Commit(CPanoramaDoc* pDoc) {
    CImage* pCurrent = pDoc ? pDoc->m_pCurrentImage : nullptr;
    for (CImage* p : m_release) {
        // Buffers stay for thumbnail sources, for the current image, and for its source while the
        // current image is not dirty. Without a document all listed images are freed.
        bool keep = (pDoc && pDoc->IsThumbnailSource(p)) || p == pCurrent ||
                    (pCurrent && pCurrent->m_pSource == p && !pCurrent->m_bDirty);
        if (!keep) p->FreeBuffers();
    }
    *this = CSaveJournal();
}

void CSaveJournal::Rollback() {
    for (auto it = m_placed.rbegin(); it != m_placed.rend(); ++it) CGeneratedFiles::RenameFile(*it, *it + "$");
    for (auto it = m_renames.rbegin(); it != m_renames.rend(); ++it)
        CGeneratedFiles::RenameFile(it->second, it->first);
    for (const std::string& w : m_written) CGeneratedFiles::RemoveFile(w);
    for (const Saved& s : m_images) {
        s.pImage->m_strPixelFile = s.strFile;
        s.pImage->m_nRotation = s.nRotation;
    }
    *this = CSaveJournal();
}
