/*
 * Stands in for the user and the desktop: tests load answers, dialog results and keys into queues,
 * and the calls here consume them while noting what was asked. Questions and dialogs record the
 * request first and then take one scripted result from the front. Progress calls keep the last
 * value set, and the clock moves only when a test changes its field.
 */
#include "support/CScriptedHost.h"

#include <algorithm>

int CScriptedHost::MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                              EMessageButtons buttons) {
    m_messages.push_back({text, title, icon, buttons});
    // Running out of answers is no error: every further box gets the default.
    if (m_answers.empty()) return m_nDefaultAnswer;
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

bool CScriptedHost::FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) {
    m_dialogRequests.push_back(request);
    // Emptied first, so a cancel leaves none of the caller's earlier paths behind.
    paths.clear();
    if (m_dialogResults.empty()) return false;
    paths = std::move(m_dialogResults.front());
    m_dialogResults.pop_front();
    return !paths.empty();
}

void CScriptedHost::ProgressCreate() { m_bCreated = true; }
bool CScriptedHost::ProgressIsVisible() const { return m_bVisible; }
void CScriptedHost::ProgressShow(bool bVisible) { m_bVisible = bVisible; }
void CScriptedHost::ProgressSetTitle(const std::string& title) {
    m_strTitle = title;
    m_titles.push_back(title);
}
std::string CScriptedHost::ProgressGetTitle() const { return m_strTitle; }
void CScriptedHost::ProgressSetText(const std::string& text) { m_strText = text; }
void CScriptedHost::ProgressSetPos(int pos) { m_nPos = pos; }
int CScriptedHost::ProgressGetPos() const { return m_nPos; }
void CScriptedHost::ProgressPlace(bool bShowEscapeLine) {
    m_bEscapeLine = bShowEscapeLine;
    m_nPlacements++;
}

// Keys ahead of the first Escape are removed and lost; the Escape itself and
// whatever follows it stay queued.
bool CScriptedHost::PeekEscapeDiscardingOthers() {
    // Compares the count before raising it: with 0 the first poll queues the Escape, and -1 never
    // matches a count that starts at 0. The Escape is not consumed, so later polls also return
    // true until OnIdle clears the queue.
    if (m_nPolls++ == m_nEscapeAfterPolls) m_keys.push_back(kEscape);
    while (!m_keys.empty() && m_keys.front() != kEscape) m_keys.pop_front();
    return !m_keys.empty();
}

double CScriptedHost::Now() const { return m_dNow; }

void CScriptedHost::PostAutoSave(CDocument* pDoc) { m_autoSaves.push_back(pDoc); }

void CScriptedHost::OnTimingChanged() { m_nTimingChanges++; }

void CScriptedHost::OnIdle() {
    m_keys.clear();
    m_nIdles++;
}

bool CScriptedHost::HasMessage(const std::string& text) const {
    return std::any_of(m_messages.begin(), m_messages.end(),
                       [&](const Message& m) { return m.text == text; });
}
