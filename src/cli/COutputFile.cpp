#include "cli/COutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/CCommand.h"
#include "cli/CInterruptGuard.h"
#include "cli/CWriteAhead.h"
#include "image/CImage.h"
#include "image/CImageReader.h"
#include "platform/CThreadCount.h"

namespace fs = std::filesystem;

namespace {
// The file written first: its name keeps the extension the writers read
// (one trailing "$" aside), beside the output, and is not the output.
std::string TemporaryName(const std::string& path) {
    if (path.empty() || path.back() != '$') return path + "$";
    return FolderOf(path) + "." + FileNameOf(path);
}

// An existing target that is not a regular file (a device, a pipe, a folder).
bool ExistsButIsNotRegular(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The file's data on the disk before it replaces what the target held.
bool SyncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Writes text into f and closes it: the number of the first error, 0 when
// everything (with bSync, down to the disk) went well.
int WriteAndClose(std::FILE* f, const std::string& text, bool bSync) {
    int error = 0;
    auto note = [&error](bool ok) {
        if (!ok && error == 0) error = errno ? errno : EIO;
    };
    errno = 0;
    note(std::fwrite(text.data(), 1, text.size(), f) == text.size());
    note(std::fflush(f) == 0);
    if (bSync) note(::fsync(fileno(f)) == 0);
    note(std::fclose(f) == 0);
    return error;
}
}  // namespace

COutputFile::COutputFile(const std::string& path) : m_strPath(path) {
    // A link to a device or a pipe (/dev/stdout) is written through as it is.
    std::error_code ec;
    if (!ExistsButIsNotRegular(path) && fs::is_symlink(path, ec)) {
        fs::path target = fs::weakly_canonical(path, ec);
        if (!ec) m_strPath = target.string();
    }
    m_strTemp = TemporaryName(m_strPath);
}

COutputFile::~COutputFile() { Discard(); }

void COutputFile::SetPending(bool bPending) {
    if (bPending == m_bPending) return;
    m_bPending = bPending;
    if (bPending) CInterruptGuard::AddPendingFile(m_strTemp);
    else CInterruptGuard::RemovePendingFile(m_strTemp);
}

void COutputFile::Discard() {
    if (!m_bPending) return;
    std::error_code ec;
    fs::remove(m_strTemp, ec);
    SetPending(false);
}

bool COutputFile::CanWrite(const std::string& path) {
    // The engine's rule: the extension after the last dot, one trailing "$" removed.
    if (ImageFileKind(path) == CImageReader::kNone) {
        CCommand::Fail(path + ": cannot write this kind of file (use .tif, .tiff, .jpg or .bmp)");
        return false;
    }
    if (ExistsButIsNotRegular(path)) {
        CCommand::Fail(path + ": not a regular file; images are written to regular files only");
        return false;
    }
    return true;
}

int COutputFile::Write(CImage* pImage, const std::string& path) {
    COutputFile out(path);
    if (out.WriteImage(pImage) && out.Commit()) return CCommand::kExitOk;
    return CInterruptGuard::WasInterrupted() ? CCommand::kExitCancelled : CCommand::kExitFailed;
}

bool COutputFile::WriteImage(CImage* pImage) {
    // The writers take the format from the name with one trailing "$" removed.
    SetPending(true);
    bool ok;
    {
        // One thread: everything in order on it, the disk writes by the fsync.
        std::optional<CWriteAhead> ahead;
        if (CThreadCount::Get() > 1) ahead.emplace(m_strTemp);
        ok = pImage->WriteFile(m_strTemp.c_str());
    }
    ok = ok && !CInterruptGuard::WasInterrupted() && SyncFile(m_strTemp);
    if (CInterruptGuard::WasInterrupted()) {
        Discard();
        return false;
    }
    if (!ok) {
        Discard();
        CCommand::Fail("cannot write " + m_strPath);
    }
    return ok;
}

bool COutputFile::WriteText(const std::string& text) {
    const bool bStream = ExistsButIsNotRegular(m_strPath);
    const std::string& target = bStream ? m_strPath : m_strTemp;
    SetPending(!bStream);
    std::FILE* f = std::fopen(target.c_str(), "w");
    const int error = f ? WriteAndClose(f, text, !bStream) : errno;
    if (error == 0) return true;
    Discard();
    CCommand::Fail("cannot write " + m_strPath + ": " + std::strerror(error));
    return false;
}

bool COutputFile::Commit() {
    if (!m_bPending) return true;
    std::error_code ec;
    fs::rename(m_strTemp, m_strPath, ec);
    if (ec) {
        Discard();
        CCommand::Fail("cannot write " + m_strPath + ": " + ec.message());
        return false;
    }
    SetPending(false);
    return true;
}
