/*
 * Chooses the host that engine code reaches through CHost::Get. The calling thread's own host
 * comes first, then the one set for the process, then a built-in silent host, so callers need no
 * null check. Both settings are borrowed pointers, so a host must be replaced here before it is
 * destroyed.
 */
#include "platform/CHost.h"

#include <chrono>

namespace {
// Used until the program installs its own host: answers every question with
// its first button, cancels dialogs, never shows anything.
class CSilentHost : public CHost {
public:
    int MessageBox(const std::string&, const std::string&, EMessageIcon, EMessageButtons b) override {
        return (b == EMessageButtons::YesNo || b == EMessageButtons::YesNoCancel) ? IDYES : IDOK;
    }
    bool FileDialog(const CFileDialogRequest&, std::vector<std::string>&) override { return false; }
    void ProgressCreate() override { m_bCreated = true; }
    // Visibility, title and position are remembered, so code that reads them back gets what it
    // last set.
    bool ProgressIsVisible() const override { return m_bVisible; }
    void ProgressShow(bool b) override { m_bVisible = b; }
    void ProgressSetTitle(const std::string& t) override { m_strTitle = t; }
    std::string ProgressGetTitle() const override { return m_strTitle; }
    void ProgressSetText(const std::string&) override {}
    void ProgressSetPos(int pos) override { m_nPos = pos; }
    int ProgressGetPos() const override { return m_nPos; }
    void ProgressPlace(bool) override {}
    bool PeekEscapeDiscardingOthers() override { return false; }
    double Now() const override {
        using namespace std::chrono;
        // A steady clock does not jump when the system time is changed, so differences between two
        // calls stay usable.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 0.001;
    }

private:
    bool m_bCreated = false, m_bVisible = false;
    std::string m_strTitle;
    int m_nPos = 0;
};

CSilentHost g_silentHost;
CHost* g_pHost = nullptr;
thread_local CHost* t_pThreadHost = nullptr;
}  // namespace

CHost* CHost::Get() {
    if (t_pThreadHost) return t_pThreadHost;
    return g_pHost ? g_pHost : &g_silentHost;
}

// Null returns the calling thread to the process's host.
void CHost::SetThreadHost(CHost* pHost) { t_pThreadHost = pHost; }

void CHost::Set(CHost* pHost) { g_pHost = pHost; }
