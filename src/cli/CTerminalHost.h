#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/CConsoleHost.h"

// The command-line tool's host: messages on stderr, the progress window as
// one line redrawn in place on a terminal (at most about ten times a second),
// and file dialogs answered with the files named on the command line, so the
// engine is driven exactly as the desktop application drives it.
class CTerminalHost : public CConsoleHost {
public:
    explicit CTerminalHost(bool bQuiet);
    ~CTerminalHost() override;

    void ProgressShow(bool bVisible) override;
    void ProgressSetTitle(const std::string& title) override;
    void ProgressSetPos(int pos) override;
    bool FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) override;

    // The next file dialogs' answers, in order; an empty entry cancels.
    std::deque<std::vector<std::string>> m_dialogAnswers;

private:
    void Redraw(bool bForce);
    void ClearLine();

    bool m_bDraw;
    double m_tLastDraw = -1;
    bool m_bLineShown = false;
};
