#pragma once
#include <map>
#include <string>
#include <vector>

class CImage;
class CPanoramaDoc;

// Pixel files written next to a project: their generated names, and the
// journal of one save, so that nothing of the previous save is replaced
// before the whole new save (project file included) is on disk, and so that
// a failed save can be undone.
class CGeneratedFiles {
public:
    // Drive, folder and file name of path, without the extension.
    static std::string StripExtension(const std::string& path);
    // Extension of the file name of path (".bmp"), after dropping one trailing "$".
    static std::string ExtensionIgnoringDollar(const std::string& path);
    // Drive and folder of path, with its trailing separator ("" when none).
    static std::string Folder(const std::string& path);

    // projectBase + "_" + kind (blanks -> "_") + "_" + counter + ext, with the
    // kind's counter in counters advanced; "" when projectPath is "".
    static std::string MakeName(std::map<std::string, std::string>& counters,
                                const std::string& projectPath, const std::string& kind,
                                const std::string& ext);
    // True when path has the form of a name made by MakeName for projectPath.
    static bool IsGenerated(const std::string& path, const std::string& projectPath);

    // Called before every file operation of a save (tests stop a save
    // there to see what a crash at that point leaves).
    static void (*s_pfnBeforeStep)();
    static void Step() { if (s_pfnBeforeStep) s_pfnBeforeStep(); }

    // File operations, quiet; true on success.
    static bool FileExists(const std::string& path);
    static bool RemoveFile(const std::string& path);
    static bool RenameFile(const std::string& from, const std::string& to);
    // Waits until the file's contents are on disk.
    static bool SyncFile(const std::string& path);
};

// What one save changed, so that a save that fails before its commit can be
// rolled back: images get their previous pixel file and rotation back, files
// renamed to "$" names get their old names back, new "$" files are removed.
class CSaveJournal {
public:
    // Before an image's pixel reference is changed by the save.
    void NoteImage(CImage* pImage);
    // A file renamed on disk (from -> to, to ends in "$").
    void NoteRename(const std::string& from, const std::string& to) { m_renames.push_back({from, to}); }
    // A file written as name + "$" renamed to its final name.
    void NotePlaced(const std::string& name) { m_placed.push_back(name); }
    // A new "$" file written.
    void NoteWritten(const std::string& path) { m_written.push_back(path); }
    // An image whose buffers may be released once the save is committed.
    void NoteRelease(CImage* pImage) { m_release.push_back(pImage); }
    // A file that had to be written and could not be: the save fails.
    void NoteFailure(const std::string& path) { if (m_strFailure.empty()) m_strFailure = path; }
    const std::string& GetFailure() const { return m_strFailure; }

    // The save succeeded: release the buffers of the images noted.
    void Commit(CPanoramaDoc* pDoc);
    // The save failed: undo everything noted.
    void Rollback();

private:
    struct Saved { CImage* pImage; std::string strFile; int nRotation; };
    std::vector<Saved> m_images;
    std::vector<std::pair<std::string, std::string>> m_renames;
    std::vector<std::string> m_written;
    std::vector<std::string> m_placed;
    std::vector<CImage*> m_release;
    std::string m_strFailure;
};
