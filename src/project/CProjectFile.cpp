#include "project/CProjectFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "image/CImage.h"
#include "image/CRegularFile.h"
#include "image/decorations/CDecoration.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CHost.h"

const char* const CProjectFile::kNewerVersion = "newer version";
int CProjectFile::s_nSaveLockWaitMs = 5000;

namespace {
struct Ownership {
    const CRuntimeClass* pClass;
    CProjectFile::ListOwnedFn pfnList;
    CProjectFile::DisownFn pfnDisown;
};

// The table is a function-local static, so it is constructed on first use and a registration made
// by another source file's static initializer finds it ready whatever the initialization order.
std::vector<Ownership>& Ownerships() {
    static std::vector<Ownership> list;
    return list;
}

// An image owns its thumbnail and its decorations.
void ListImageOwned(const CObject* pObj, std::vector<CObject*>& owned) {
    const CImage* p = static_cast<const CImage*>(pObj);
    if (p->m_pThumbnail) owned.push_back(p->m_pThumbnail);
    for (CDecoration* d : p->m_decorations) owned.push_back(d);
}

// Also forgets the document and the pixel file, so that destroying the
// image neither queues nor deletes any file.
void DisownImage(CObject* pObj) {
    CImage* p = static_cast<CImage*>(pObj);
    // Pointers are dropped, not deleted: DiscardLoaded deletes the thumbnail and decorations from
    // the archive's own list, and a pointer left here could lead to a second deletion.
    p->m_pThumbnail = nullptr;
    p->m_decorations.clear();
    p->m_pSource = nullptr;
    p->m_strPixelFile.clear();
    p->m_pDoc = nullptr;
    p->m_pCorrection = nullptr;
}

// The registration runs as the initializer of this constant, during static initialization.
const bool s_imageOwnership = CProjectFile::RegisterOwnership(RUNTIME_CLASS(CImage), ListImageOwned, DisownImage);


void Report(const std::string& text) {
    CHost::Get()->MessageBox(text, "Alert", EMessageIcon::Error, EMessageButtons::OK);
}
}  // namespace

// An object can match several entries, because IsKindOf also accepts base classes; each matching
// callback then appends its share. pObj must not be null.
void CProjectFile::ListOwnedObjects(const CObject* pObj, std::vector<CObject*>& owned) {
    for (const Ownership& o : Ownerships())
        if (pObj->IsKindOf(o.pClass)) o.pfnList(pObj, owned);
}

bool CProjectFile::RegisterOwnership(const CRuntimeClass* pClass, ListOwnedFn pfnList, DisownFn pfnDisown) {
    Ownerships().push_back({pClass, pfnList, pfnDisown});
    return true;
}

// Builds a map from each owned object to its owner, then tests the lists, the ownership chains and
// the source chains against it. Images are appended to unowned only after every test has passed,
// so a throw leaves that list as it was.
void CProjectFile::CheckGraph(const CArchive& ar, const CImageList& imported, const CImageList& working,
                              CImageList& unowned) {
    (void)s_imageOwnership;
    const std::vector<CObject*>& loaded = ar.GetLoadedObjects();
    std::map<const CObject*, const CObject*> owner;
    std::vector<CObject*> owned;
    for (const CObject* p : loaded) {
        owned.clear();
        ListOwnedObjects(p, owned);
        for (const CObject* c : owned) {
            // emplace refuses a key it already has. If images A and B both list thumbnail T, A
            // records T under A, B's emplace fails and the file is rejected. An owner that lists
            // the same object twice fails the same way.
            if (!owner.emplace(c, p).second || c == p)
                throw CArchiveException("An object belongs to two owners");
        }
    }
    std::set<const CObject*> listed(imported.begin(), imported.end());
    listed.insert(working.begin(), working.end());
    for (const CObject* p : listed)
        if (owner.count(p)) throw CArchiveException("An image that belongs to another one is listed");
    // Each object has at most one owner, so a walk up longer than the
    // number of objects has gone round a cycle.
    for (const CObject* p : loaded) {
        // With three loaded objects, a chain from C to B to A takes two steps; a cycle reaches a
        // fourth step and throws.
        size_t steps = 0;
        for (auto it = owner.find(p); it != owner.end(); it = owner.find(it->second))
            if (++steps > loaded.size()) throw CArchiveException("Objects own each other");
    }
    for (const CObject* p : loaded) {
        if (!p->IsKindOf(RUNTIME_CLASS(CImage))) continue;
        size_t steps = 0;
        // Being a source is not ownership, so the walk above cannot find a loop of m_pSource
        // pointers; this one would otherwise never end.
        for (const CImage* s = static_cast<const CImage*>(p)->m_pSource; s; s = s->m_pSource)
            if (++steps > loaded.size()) throw CArchiveException("Images are derived from each other");
    }
    // What remains are images neither owned nor listed, for example one reachable only as another
    // image's source.
    for (CObject* p : loaded)
        if (p->IsKindOf(RUNTIME_CLASS(CImage)) && !owner.count(p) && !listed.count(p))
            unowned.push_back(static_cast<CImage*>(p));
}

// Works in two passes over a copy of the list: every object gives up what it owns before the first
// one is deleted, so no destructor reaches an object that is also deleted from the list.
void CProjectFile::DiscardLoaded(const CArchive& ar) {
    std::vector<CObject*> loaded = ar.GetLoadedObjects();
    for (CObject* p : loaded)
        for (const Ownership& o : Ownerships())
            if (p && p->IsKindOf(o.pClass)) o.pfnDisown(p);
    for (CObject* p : loaded) delete p;
}

bool CProjectFile::ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    // Only a regular file is read: a named pipe would block the open.
    FILE* f = nullptr;
    switch (CRegularFile::Open(path, &f)) {
    case CRegularFile::kCannotOpen: reason = "cannot be read"; return false;
    case CRegularFile::kNotRegular: reason = "is not a regular file"; return false;
    case CRegularFile::kOpened: break;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + n > kMaxFileSize) {
            reason = "is too large to be a project file";
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (ok && std::ferror(f)) {
        reason = "cannot be read";
        ok = false;
    }
    std::fclose(f);
    return ok;
}

bool CProjectFile::WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    CGeneratedFiles::Step();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;   // on disk before it replaces the previous file
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

CProjectFile::EResult CProjectFile::ReadBytes(CPanoramaDoc& doc, const std::string& path, std::vector<uint8_t> bytes,
                                              std::string& reason) {
    std::vector<uint8_t> snapshot = doc.SnapshotSettings();
    CColorCorrection correction;
    correction.CopyFrom(&doc.m_colorCorrection);
    std::string projectDir = doc.m_strProjectDir, archivePath = doc.m_strArchivePath;
    int nFileVersion = doc.m_nFileVersion;
    // The document carries the path being read only while Serialize runs; its former value returns
    // on success and on failure alike.
    doc.m_strArchivePath = path;
    CArchive ar(CArchive::load, std::move(bytes));
    EResult result = ok;
    try {
        doc.Serialize(ar);
    } catch (const CArchiveException& e) {
        reason = e.what();
        // Compares text, not pointers: the exception must carry exactly the kNewerVersion string
        // to count as newer.
        result = reason == kNewerVersion ? newer : damaged;
        DiscardLoaded(ar);
        doc.RestoreSettings(snapshot);
        // The colour tables are rebuilt only when the failed read changed the correction.
        if (!correction.IsEqual(&doc.m_colorCorrection)) {
            doc.m_colorCorrection.CopyFrom(&correction);
            doc.m_colorCorrection.BuildTables();
        }
        doc.m_strProjectDir = projectDir;
        doc.m_nFileVersion = nFileVersion;
    }
    doc.m_strArchivePath = archivePath;
    return result;
}

std::string CProjectFile::AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return path;
    return abs.lexically_normal().string();
}

void CProjectFile::RemoveStaleFiles(CProjectLock& lock, const std::string& path) {
    if (!lock.IsSoleOwner()) return;   // another process may be using them
    const std::string folder = CGeneratedFiles::Folder(path);
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = folder + it->path().filename().string();
        if (name.empty() || name.back() != '$') continue;
        if (name != path + "$" && !CGeneratedFiles::IsGenerated(name, path)) continue;
        bool bInUse = false;   // a swap file of this process
        for (const CImage* p : CImage::LiveImages())
            if (p->m_strPixelFile == name) bInUse = true;
        if (!bInUse && it->is_regular_file(ec)) CGeneratedFiles::RemoveFile(name);
    }
}

bool CProjectFile::Read(CPanoramaDoc& doc, const std::string& pathIn) {
    const std::string path = AbsolutePath(pathIn);
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadFileBytes(path, bytes, reason)) {
        Report(path + "\n" + reason + ".\nThe project is not opened.");
        return false;
    }
    switch (ReadBytes(doc, path, std::move(bytes), reason)) {
    case ok:
        doc.SetPathName(path);
        doc.SetModifiedFlag(false);
        // A folder that cannot hold the lock file is read only: nothing to clean.
        if (doc.m_projectLock.Hold(path)) RemoveStaleFiles(doc.m_projectLock, path);
        return true;
    case newer:
        Report(path + "\nwas created with a newer version of Vistaloom.\nThis version cannot read it.");
        return false;
    case damaged:
        break;
    }
    Report(path + "\nis damaged or is not a Vistaloom project (" + reason + ").\nThe project is not opened.");
    return false;
}

namespace {
std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

bool CProjectFile::Write(CPanoramaDoc& doc, const std::string& pathIn) {
    const std::string path = AbsolutePath(pathIn);
    // The document's own lock when it is saved to its project, another one
    // for Save As and archives; a folder where no lock file can be made
    // cannot take the project either, and the save says why below.
    CProjectLock otherLock;
    CProjectLock& lock = doc.m_projectLock.GetProject() == path ? doc.m_projectLock : otherLock;
    const bool bLocked = lock.Hold(path);
    if (bLocked && !lock.LockForSave(s_nSaveLockWaitMs)) {
        Report("The project could not be saved as\n" + path +
               "\n(another program is saving it).\nThe previous version of the project is unchanged.");
        return false;
    }
    if (bLocked) RemoveStaleFiles(lock, path);
    bool ok = WriteLocked(doc, path);
    if (bLocked) lock.UnlockSave();
    return ok;
}

// The generated pixel files the project now at path names, as found beside
// it (where the search for moved files finds them first).
std::vector<std::string> CProjectFile::NamedPixelFiles(const std::string& path) {
    std::vector<std::string> files;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!CGeneratedFiles::FileExists(path) || !ReadFileBytes(path, bytes, reason)) return files;
    CPanoramaDoc previous;
    previous.m_bInspecting = true;   // names only: no file is opened
    if (ReadBytes(previous, path, std::move(bytes), reason) != ok) return files;
    const std::string folder = CGeneratedFiles::Folder(path);
    for (const CImage* p : CImage::LiveImages()) {
        if (p->m_pDoc != &previous || p->m_strPixelFile.empty()) continue;
        std::string name = folder + p->m_strPixelFile.substr(CGeneratedFiles::Folder(p->m_strPixelFile).size());
        if (CGeneratedFiles::IsGenerated(name, path) && name.back() != '$') files.push_back(name);
    }
    return files;
}

bool CProjectFile::WriteLocked(CPanoramaDoc& doc, const std::string& path) {
    // Files of the previous save that this one no longer names go once it is
    // committed; until then the previous project may still need them.
    const std::vector<std::string> previousFiles = NamedPixelFiles(path);
    std::vector<std::string> pendingDeletes = doc.m_pendingDeletes;
    std::string archivePath = doc.m_strArchivePath;
    doc.m_strArchivePath = path;
    doc.m_saveJournal = CSaveJournal();
    CArchive ar(CArchive::store);
    std::string reason;
    try {
        doc.Serialize(ar);
    } catch (const CArchiveException& e) {
        reason = e.what();
    }
    if (reason.empty() && !doc.m_saveJournal.GetFailure().empty())
        reason = doc.m_saveJournal.GetFailure() + " could not be written";
    // The new project file gets its final name only once it is complete, and
    // after its pixel files have theirs (names the previous project does not
    // use): at any moment the project on disk pairs with its own files.
    const std::string temp = path + "$";
    if (reason.empty() && !WriteFileBytes(temp, ar.GetBuffer())) reason = ErrorText("the file could not be written");
    if (reason.empty() && !doc.PlaceSavedFiles()) reason = ErrorText("a pixel file could not be renamed");
    if (reason.empty() && !CGeneratedFiles::RenameFile(temp, path)) reason = ErrorText("the file could not be replaced");
    doc.m_strArchivePath = archivePath;
    if (!reason.empty()) {
        CGeneratedFiles::RemoveFile(temp);
        doc.m_saveJournal.Rollback();
        doc.m_pendingDeletes = pendingDeletes;
        doc.m_pendingRenames.clear();
        doc.m_fileCounters.clear();
        Report("The project could not be saved as\n" + path + "\n(" + reason +
               ").\nThe previous version of the project is unchanged.");
        return false;
    }
    doc.m_pendingDeletes.insert(doc.m_pendingDeletes.end(), previousFiles.begin(), previousFiles.end());
    doc.CommitSavedFiles(path);
    doc.m_saveJournal.Commit(&doc);
    return true;
}
