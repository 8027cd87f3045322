#include "image/CTiffFile.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "platform/CHost.h"

namespace {
// Per thread: libtiff reports on the thread of the failing call.
thread_local int g_nErrors = 0;
thread_local int g_nScopes = 0;
thread_local bool g_bShownInScope = false;
thread_local bool g_bQuiet = false;

void ShowError(const char* module, const char* fmt, va_list ap) {
    // Counted before the early return, so errors that are not shown still reach Errors and Close.
    g_nErrors++;
    if (g_bQuiet || (g_nScopes > 0 && g_bShownInScope)) return;
    if (g_nScopes > 0) g_bShownInScope = true;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::string title = std::string(module && *module ? module : "TIFF") + " Error";
    CHost::Get()->MessageBox(text, title, EMessageIcon::Error, EMessageButtons::OK);
}

}  // namespace

void CTiffFile::InstallHandlers() {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(ShowError);
}

// Every program that links the engine starts with the handlers in place,
// whether or not its start-up calls InstallImageFileHandlers.
static const bool s_bHandlersInstalled = (CTiffFile::InstallHandlers(), true);

int CTiffFile::ErrorCount() { return g_nErrors; }

CTiffFile::CErrorScope::CErrorScope(bool bQuiet) : m_nStart(g_nErrors), m_bWasQuiet(g_bQuiet) {
    // Only the outermost scope resets the flag: two nested scopes with one error each count 2 but
    // show one box.
    if (g_nScopes++ == 0) g_bShownInScope = false;
    // An inner scope cannot undo an outer scope's quiet.
    g_bQuiet = g_bQuiet || bQuiet;
}
CTiffFile::CErrorScope::~CErrorScope() {
    g_nScopes--;
    g_bQuiet = m_bWasQuiet;
}
int CTiffFile::CErrorScope::Errors() const { return g_nErrors - m_nStart; }

CRegularFile::EOpen CTiffFile::OpenRead(const std::string& path) {
    Close();
    InstallHandlers();
    // A missing file is the search's business, not an error to show.
    int fd = -1;
    const CRegularFile::EOpen r = CRegularFile::OpenDescriptor(path, &fd, &m_nFileBytes);
    if (r != CRegularFile::kOpened) return r;
    // The library keeps the descriptor and closes it in TIFFClose; a failed
    // open leaves it to the caller.
    m_pTiff = TIFFFdOpen(fd, path.c_str(), "r");
    if (m_pTiff) return CRegularFile::kOpened;
    ::close(fd);
    return CRegularFile::kCannotOpen;
}

bool CTiffFile::OpenWrite(const std::string& path) {
    Close();
    InstallHandlers();
    CErrorScope quiet(true);
    m_pTiff = TIFFOpen(path.c_str(), "w");
    return m_pTiff != nullptr;
}

bool CTiffFile::Close() {
    if (!m_pTiff) return true;
    // TIFFClose returns no status, so a failure while it flushes is seen only as a higher count.
    int before = g_nErrors;
    TIFFClose(m_pTiff);
    m_pTiff = nullptr;
    return g_nErrors == before;
}
