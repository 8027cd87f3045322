/*
 * Draws progress as a single stderr line that is overwritten in place, and answers file dialogs
 * from a queue. The base class stores title, position and visibility first, and Redraw then reads
 * them.
 */
#include "cli/CTerminalHost.h"

#include <unistd.h>

#include <cstdio>

// When stderr is not a terminal, no control sequences are written to it.
CTerminalHost::CTerminalHost(bool bQuiet) : m_bDraw(!bQuiet && isatty(STDERR_FILENO)) {}

CTerminalHost::~CTerminalHost() { ClearLine(); }

void CTerminalHost::ProgressShow(bool bVisible) {
    CConsoleHost::ProgressShow(bVisible);
    if (bVisible) Redraw(true);
    else ClearLine();
}

void CTerminalHost::ProgressSetTitle(const std::string& title) {
    // Compared before the base class stores the new title; a changed title skips the time limit.
    bool changed = title != m_strTitle;
    CConsoleHost::ProgressSetTitle(title);
    if (m_bVisible) Redraw(changed);
}

void CTerminalHost::ProgressSetPos(int pos) {
    CConsoleHost::ProgressSetPos(pos);
    if (m_bVisible) Redraw(false);
}

bool CTerminalHost::FileDialog(const CFileDialogRequest&, std::vector<std::string>& paths) {
    if (m_dialogAnswers.empty()) return false;
    paths = m_dialogAnswers.front();
    m_dialogAnswers.pop_front();
    return !paths.empty();
}

void CTerminalHost::Redraw(bool bForce) {
    if (!m_bDraw) return;
    double now = Now();
    // A negative m_tLastDraw means nothing has been drawn yet.
    if (!bForce && m_tLastDraw >= 0 && now - m_tLastDraw < 0.1) return;
    m_tLastDraw = now;
    const int kBar = 30;
    // Positions run from 0 to 1000: 450 shows 45% with 13 of 30 marks filled, as 13.5 is cut down.
    int pos = m_nPos < 0 ? 0 : (m_nPos > 1000 ? 1000 : m_nPos);
    int filled = pos * kBar / 1000;
    std::string bar(filled, '#');
    bar.append(kBar - filled, '-');
    std::string title = m_strTitle.size() > 40 ? m_strTitle.substr(0, 40) : m_strTitle;
    std::fprintf(stderr, "\r\033[K%-40s %3d%% [%s]", title.c_str(), pos / 10, bar.c_str());
    std::fflush(stderr);
    m_bLineShown = true;
}

void CTerminalHost::ClearLine() {
    if (!m_bLineShown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_bLineShown = false;
}
