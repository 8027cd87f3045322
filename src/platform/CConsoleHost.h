#pragma once
#include <csignal>

#include "platform/CHost.h"

// Non-interactive host: messages go to stderr as "vistaloom-cli: TEXT",
// questions get their default answer (No for Yes/No boxes, Cancel where
// offered, else OK), file dialogs are cancelled, no key is ever queued
// except an Escape requested by RequestEscape (the command line's Ctrl-C),
// which stays queued until the program goes idle or the progress window is
// hidden.
// The progress window is kept as state; a subclass may draw it.
class CConsoleHost : public CHost {
public:
    explicit CConsoleHost(std::string prefix = "vistaloom-cli");

    int MessageBox(const std::string& text, const std::string& title,
                   EMessageIcon icon, EMessageButtons buttons) override;
    bool FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) override;
    void ProgressCreate() override;
    bool ProgressIsVisible() const override;
    void ProgressShow(bool bVisible) override;
    void ProgressSetTitle(const std::string& title) override;
    std::string ProgressGetTitle() const override;
    void ProgressSetText(const std::string& text) override;
    void ProgressSetPos(int pos) override;
    int ProgressGetPos() const override;
    void ProgressPlace(bool bShowEscapeLine) override;
    bool PeekEscapeDiscardingOthers() override;
    double Now() const override;
    // On stderr like a message, and kept for the tool's report.
    void ShowInformation(const std::string& text) override;
    // Drops a requested Escape (the message loop would have consumed it).
    void OnIdle() override;

    // Queues an Escape key-down (safe to call from a signal handler).
    void RequestEscape();
    // Messages shown so far (for the tool's own reporting).
    const std::vector<std::string>& Messages() const { return m_messages; }
    const std::vector<std::string>& Information() const { return m_information; }

protected:
    std::string m_strPrefix;
    bool m_bCreated = false;
    bool m_bVisible = false;
    std::string m_strTitle, m_strText;
    int m_nPos = 0;
    bool m_bEscapeLine = false;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_information;
    volatile std::sig_atomic_t m_nEscapePending = 0;
};
