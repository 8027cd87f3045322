#pragma once
#include <deque>
#include "platform/CHost.h"

// Host for tests: records every message and every progress change, answers
// questions from a queue (default answer when empty), plays back file-dialog
// results, holds a key queue that tests fill, and has a clock tests advance.
class CScriptedHost : public CHost {
public:
    struct Message { std::string text, title; EMessageIcon icon; EMessageButtons buttons; };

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
    void PostAutoSave(CDocument* pDoc) override;
    void OnTimingChanged() override;
    void OnIdle() override;   // empties the key queue
    void OnDocumentModified(CDocument*) override { m_nModifiedNotices++; }
    void ShowInformation(const std::string& text) override { m_information.push_back(text); }

    static constexpr int kEscape = 27;
    bool HasMessage(const std::string& text) const;

    // Script.
    std::deque<int> m_answers;                          // next MessageBox answers
    int m_nDefaultAnswer = IDOK;                        // when m_answers is empty
    std::deque<std::vector<std::string>> m_dialogResults;  // empty vector = cancel
    std::deque<int> m_keys;                             // queued key-downs (27 = Escape)
    double m_dNow = 1000.0;                             // the clock (Now); tests advance it
    // Queues an Escape at the n-th PeekEscapeDiscardingOthers (0-based),
    // before that poll looks; -1 = never.
    int m_nEscapeAfterPolls = -1;

    // Record.
    std::vector<Message> m_messages;
    std::vector<std::string> m_information;             // ShowInformation texts
    std::vector<CFileDialogRequest> m_dialogRequests;
    std::vector<std::string> m_titles;                  // every title set, in order
    std::vector<CDocument*> m_autoSaves;
    int m_nPolls = 0;
    int m_nPlacements = 0;                              // ProgressPlace calls
    int m_nIdles = 0;
    int m_nTimingChanges = 0;
    int m_nModifiedNotices = 0;
    bool m_bCreated = false, m_bVisible = false, m_bEscapeLine = false;
    std::string m_strTitle, m_strText;
    int m_nPos = 0;
};
