#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "project/CPanoramaDoc.h"

class CArchive;
class CObject;
struct CRuntimeClass;

// Reading and writing ".pan" files as a whole: the file's bytes, the checks
// that a read object graph is sound before the document takes it over, the
// clean-up after a file that cannot be read, and a save that replaces the
// previous project file only once the new one is complete.
class CProjectFile {
public:
    static constexpr uint32_t kMagic = 0xFF060699u;
    static constexpr uint32_t kVersion = 13;
    // Projects hold recipes, not pixels: anything larger is not a project.
    static constexpr size_t kMaxFileSize = size_t(256) << 20;
    // Reason given by the reader for a file of a later version.
    static const char* const kNewerVersion;

    enum EResult { ok, newer, damaged };

    // Reads the project file at path into doc, telling the user why when it
    // cannot be opened; the document is then left as it was.
    static bool Read(CPanoramaDoc& doc, const std::string& path);
    // The same on bytes already in memory, without telling anyone.
    static EResult ReadBytes(CPanoramaDoc& doc, const std::string& path, std::vector<uint8_t> bytes,
                             std::string& reason);
    // Writes doc to path (pixel files included), telling the user when it
    // fails; the previous project file and its pixel files are then intact.
    static bool Write(CPanoramaDoc& doc, const std::string& path);
    // How long a save waits for another process's save of the same project.
    static int s_nSaveLockWaitMs;

    // path made absolute against the current folder, so that the project
    // folder is known whatever folder the process works in later.
    static std::string AbsolutePath(const std::string& path);
    // Removes the "$" files of the project at path (unfinished saves, swap
    // files) when no other process has it open and no image here uses them.
    static void RemoveStaleFiles(CProjectLock& lock, const std::string& path);

    // Objects a class owns (deletes with itself), and how to make an object
    // give them up without deleting them. Classes that own other objects of
    // the file register here once, next to their IMPLEMENT_SERIAL.
    using ListOwnedFn = void (*)(const CObject* pObj, std::vector<CObject*>& owned);
    using DisownFn = void (*)(CObject* pObj);
    static bool RegisterOwnership(const CRuntimeClass* pClass, ListOwnedFn pfnList, DisownFn pfnDisown);
    // Appends what pObj owns, as the registered classes say.
    static void ListOwnedObjects(const CObject* pObj, std::vector<CObject*>& owned);

    // Throws CArchiveException when the graph read by ar cannot be owned
    // safely (an object owned twice, ownership or source cycles, a thumbnail
    // in a list). Fills unowned with the images nothing else owns.
    static void CheckGraph(const CArchive& ar, const CImageList& imported, const CImageList& working,
                           CImageList& unowned);
    // Deletes every object ar created, each exactly once.
    static void DiscardLoaded(const CArchive& ar);

    static bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);
    static bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

private:
    static std::vector<std::string> NamedPixelFiles(const std::string& path);
    static bool WriteLocked(CPanoramaDoc& doc, const std::string& path);
};
