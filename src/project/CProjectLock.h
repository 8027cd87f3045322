#pragma once
#include <string>

// Advisory locks in a small file beside a project (".name.pan.lock"), shared
// by every process that works on the project:
// - the presence lock (shared) is held for as long as a document is open on
//   the project: its swap and temporary files belong to a live process;
// - the save lock (exclusive) is held while one process saves, so that two
//   saves never mix their files.
// The lock file is removed by the last process that leaves.
class CProjectLock {
public:
    CProjectLock() = default;
    ~CProjectLock() { Release(); }
    CProjectLock(const CProjectLock&) = delete;
    CProjectLock& operator=(const CProjectLock&) = delete;

    static std::string LockFileName(const std::string& projectPath);

    // Takes the presence lock on projectPath (releasing any other project's).
    bool Hold(const std::string& projectPath);
    // Gives up both locks, removing the lock file when no one else holds it.
    void Release();
    const std::string& GetProject() const { return m_strProject; }

    // The save lock, waited for up to waitMs milliseconds.
    bool LockForSave(int waitMs);
    void UnlockSave();

    // True when no other process has the project open (this one may).
    bool IsSoleOwner();

private:
    bool OpenLockFile();
    int m_fd = -1;
    std::string m_strProject, m_strLockFile;
};
