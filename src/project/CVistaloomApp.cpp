#include "project/CVistaloomApp.h"

// Provisional: the progress controller's behaviour is filled in by its own change.
const char* const CVistaloomApp::s_actionWords[3] = {"continue ", "interrupt ", "cancel "};
const char* const CVistaloomApp::s_doingWords[3] = {"Continuing ", "Interrupting ", "Cancelling "};

namespace {
CVistaloomApp* g_pApp = nullptr;
}

CVistaloomApp::CVistaloomApp() { if (!g_pApp) g_pApp = this; }
CVistaloomApp::~CVistaloomApp() { if (g_pApp == this) g_pApp = nullptr; }

CVistaloomApp* CVistaloomApp::Get() {
    static CVistaloomApp s_default;
    return g_pApp ? g_pApp : &s_default;
}

void CVistaloomApp::BeginProgress(float, const char*, int, const std::string&) {}
void CVistaloomApp::StepProgress(float, const char*) {}
void CVistaloomApp::EndProgress() {}
void CVistaloomApp::PollAbort() {}
bool CVistaloomApp::OnIdle(long) { m_nAbortRequest = 0; return false; }
void CVistaloomApp::ShowState(float, const char*) {}
