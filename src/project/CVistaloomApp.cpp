#include "project/CVistaloomApp.h"

#include <cmath>

#include "platform/CHost.h"
#include "platform/CThreadPool.h"

const char* const CVistaloomApp::s_actionWords[3] = {"continue ", "interrupt ", "cancel "};
const char* const CVistaloomApp::s_doingWords[3] = {"Continuing ", "Interrupting ", "Cancelling "};

namespace {
CVistaloomApp* g_pApp = nullptr;

int Word(int n) { return (n >= 0 && n <= 2) ? n : 0; }
}  // namespace

CVistaloomApp::CVistaloomApp() { if (!g_pApp) g_pApp = this; }
CVistaloomApp::~CVistaloomApp() { if (g_pApp == this) g_pApp = nullptr; }

CVistaloomApp* CVistaloomApp::Get() {
    static CVistaloomApp s_default;
    return g_pApp ? g_pApp : &s_default;
}

bool CVistaloomApp::HasProgressWindow() const {
    return m_pProgressHost != nullptr && m_pProgressHost == CHost::Get();
}

// The busy indicator counts whole seconds, so frequent steps still move it.
int64_t CVistaloomApp::NowSeconds() {
    return static_cast<int64_t>(std::floor(CHost::Get()->Now()));
}

void CVistaloomApp::BeginProgress(float fraction, const char* title, int abortAction,
                                  const std::string& activity) {
    if (CThreadPool::OnWorker()) return;
    if (m_nHeld > 0) return PollAbort();
    CHost* pHost = CHost::Get();
    if (!HasProgressWindow()) {
        pHost->ProgressCreate();
        m_pProgressHost = pHost;
        m_progressStack.clear();
        m_nAbortAction = 0;
    }
    if (pHost->ProgressIsVisible()) {
        // Nested: the outer operation's action and activity stay in force.
        m_progressStack.push_front({pHost->ProgressGetPos(), pHost->ProgressGetTitle()});
    } else {
        m_strActivity = activity;
        m_nAbortAction = abortAction;
        pHost->ProgressPlace(abortAction != 0);
    }
    PollAbort();
    ShowState(fraction, title);
    pHost->ProgressShow(true);
    if (m_nAbortAction != 0 && m_nAbortRequest == 0)
        pHost->ProgressSetText("Press ESC to " + std::string(s_actionWords[Word(m_nAbortAction)]) +
                               m_strActivity);
}

void CVistaloomApp::StepProgress(float fraction, const char* title) {
    if (CThreadPool::OnWorker() || !HasProgressWindow()) return;
    PollAbort();
    if (m_nHeld > 0) return;
    ShowState(fraction, title);
}

void CVistaloomApp::EndProgress() {
    if (CThreadPool::OnWorker() || !HasProgressWindow()) return;
    if (m_nHeld > 0) return PollAbort();
    CHost* pHost = CHost::Get();
    if (m_progressStack.empty()) {
        pHost->ProgressShow(false);
        // Nothing runs any more: a stray poll must not swallow the user's keys.
        m_nAbortAction = 0;
        return;
    }
    SavedProgress saved = m_progressStack.front();
    m_progressStack.pop_front();
    PollAbort();
    if (m_nAbortRequest != 0) {
        ShowAbortState();
    } else if (saved.m_nPosition != 0 || !saved.m_strTitle.empty()) {
        m_nBarPos = saved.m_nPosition;
        pHost->ProgressSetPos(saved.m_nPosition);
        pHost->ProgressSetTitle(saved.m_strTitle);
    }
}

void CVistaloomApp::PollAbort() {
    if (CThreadPool::OnWorker() || !HasProgressWindow() || m_nAbortAction == 0 || m_nAbortRequest != 0) return;
    if (!CHost::Get()->PeekEscapeDiscardingOthers()) return;
    m_nAbortRequest = m_nAbortAction;
    m_tLastStep = NowSeconds();
    m_nBarPos = 0;
}

void CVistaloomApp::ShowState(float fraction, const char* title) {
    if (m_nAbortRequest != 0) {
        ShowAbortState();
        return;
    }
    CHost* pHost = CHost::Get();
    // Bar range 0..1000; NaN or overshoot from a caller's arithmetic stays in range.
    m_nBarPos = fraction > 0 ? (fraction < 1 ? static_cast<int>(fraction * 1000) : 1000) : 0;
    pHost->ProgressSetPos(m_nBarPos);
    if (title) pHost->ProgressSetTitle(title);
}

// After a request the bar no longer measures anything: it moves on by 10
// units a second to show that the program is still busy winding down.
void CVistaloomApp::ShowAbortState() {
    CHost* pHost = CHost::Get();
    pHost->ProgressSetTitle(s_doingWords[Word(m_nAbortRequest)] + m_strActivity);
    pHost->ProgressSetText("");
    int64_t now = NowSeconds();
    if (now < m_tLastStep) m_tLastStep = now;   // clock set back
    m_nBarPos = static_cast<int>((m_nBarPos + 10 * (now - m_tLastStep)) % 1000);
    m_tLastStep = now;
    pHost->ProgressSetPos(m_nBarPos);
}

bool CVistaloomApp::OnIdle(long) {
    m_nAbortRequest = 0;
    // The platform's idle processing: the loop consumes the Escape that
    // polling left queued, so it cannot stop the next command.
    CHost::Get()->OnIdle();
    return false;
}
