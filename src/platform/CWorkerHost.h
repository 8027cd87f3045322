#pragma once
#include "platform/CHost.h"

// The host of every worker thread. The user's side stays on the thread that
// runs the operation: questions, messages, file dialogs and posted requests
// are handed to it (CTaskGraph runs them while it waits) and the worker waits
// for the answer; the progress window and the key queue are the waiting
// thread's alone (it shows progress from the tasks it counts and polls
// Escape), so here they do nothing. The clock is the steady clock.
class CWorkerHost : public CHost {
public:
    static CWorkerHost& Get();

    int MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                   EMessageButtons buttons) override;
    bool FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) override;
    void ProgressCreate() override {}
    bool ProgressIsVisible() const override { return false; }
    void ProgressShow(bool) override {}
    void ProgressSetTitle(const std::string&) override {}
    std::string ProgressGetTitle() const override { return {}; }
    void ProgressSetText(const std::string&) override {}
    void ProgressSetPos(int) override {}
    int ProgressGetPos() const override { return 0; }
    void ProgressPlace(bool) override {}
    bool PeekEscapeDiscardingOthers() override { return false; }
    double Now() const override;
    void PostAutoSave(CDocument* pDoc) override;
};
