#pragma once
#include <string>

// Swap files need a project folder: a stitch without --project gets a
// private one in the temporary folder. It is removed when the run ends,
// also through exit() (as after "Out of memory!"); the folder of a run that
// was killed is removed by the next run, which finds it unlocked.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // "" when no folder could be made.
    std::string ProjectPath() const;
    const std::string& GetPath() const { return m_path; }
    bool Exists() const { return !m_path.empty(); }
    // The folder it was made in (or could not be made in).
    const std::string& Parent() const { return m_parent; }

    static constexpr const char* kPrefix = "vistaloom-";
    // Removes the scratch folders in dir that no running process holds.
    static void RemoveStale(const std::string& dir);
    // The folder scratch folders are made in ($TMPDIR when it is a folder).
    static std::string TempDir();

private:
    void Remove();
    static void RemoveAtExit();
    std::string m_path, m_parent;
    int m_fd = -1;
};
