#include "platform/CConsoleHost.h"

#include <chrono>
#include <cstdio>

CConsoleHost::CConsoleHost(std::string prefix) : m_strPrefix(std::move(prefix)) {}

// Nobody can answer: every box takes the answer that changes nothing
// (No, or Cancel where it is offered; OK when it is the only button).
int CConsoleHost::MessageBox(const std::string& text, const std::string&, EMessageIcon,
                             EMessageButtons buttons) {
    m_messages.push_back(text);
    std::fprintf(stderr, "%s: %s\n", m_strPrefix.c_str(), text.c_str());
    std::fflush(stderr);
    switch (buttons) {
        case EMessageButtons::OK: return IDOK;
        case EMessageButtons::YesNo: return IDNO;
        case EMessageButtons::OKCancel:
        case EMessageButtons::YesNoCancel:
        case EMessageButtons::RetryCancel: return IDCANCEL;
    }
    return IDCANCEL;
}

void CConsoleHost::ShowInformation(const std::string& text) {
    m_information.push_back(text);
    std::fprintf(stderr, "%s: %s\n", m_strPrefix.c_str(), text.c_str());
    std::fflush(stderr);
}

bool CConsoleHost::FileDialog(const CFileDialogRequest&, std::vector<std::string>& paths) {
    paths.clear();
    return false;
}

void CConsoleHost::ProgressCreate() { m_bCreated = true; }
bool CConsoleHost::ProgressIsVisible() const { return m_bVisible; }
// Hiding the window ends the outermost operation; the message loop would
// now dispatch a queued Escape, so a requested one is dropped here too.
void CConsoleHost::ProgressShow(bool bVisible) {
    if (m_bVisible && !bVisible) m_nEscapePending = 0;
    m_bVisible = bVisible;
}
void CConsoleHost::ProgressSetTitle(const std::string& title) { m_strTitle = title; }
std::string CConsoleHost::ProgressGetTitle() const { return m_strTitle; }
void CConsoleHost::ProgressSetText(const std::string& text) { m_strText = text; }
void CConsoleHost::ProgressSetPos(int pos) { m_nPos = pos; }
int CConsoleHost::ProgressGetPos() const { return m_nPos; }
void CConsoleHost::ProgressPlace(bool bShowEscapeLine) { m_bEscapeLine = bShowEscapeLine; }

// The requested Escape stays queued, as a key left in the message queue does,
// until the program goes idle.
bool CConsoleHost::PeekEscapeDiscardingOthers() { return m_nEscapePending != 0; }

void CConsoleHost::OnIdle() { m_nEscapePending = 0; }

double CConsoleHost::Now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 0.001;
}

void CConsoleHost::RequestEscape() { m_nEscapePending = 1; }
