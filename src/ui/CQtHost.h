#pragma once
#include <QPointer>

#include "platform/CHost.h"
#include "ui/CProgressWindow.h"

class QWidget;
class CProgressWindow;

// The engine's host on Qt: message boxes, the platform's file dialogs, the
// progress window and the Escape poll. While an operation runs, the
// progress updates and the poll let the event loop turn (through the busy
// gate), so windows repaint and the Escape key is seen.
class CQtHost : public CHost {
public:
    explicit CQtHost(QWidget* pMainWindow = nullptr);
    ~CQtHost() override;
    void SetMainWindow(QWidget* pMainWindow) { m_pMainWindow = pMainWindow; }

    int MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                   EMessageButtons buttons) override;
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
    void OnDocumentModified(CDocument* pDoc) override;
    void PostAutoSave(CDocument* pDoc) override;
    // In the main window's status bar, until the next prompt replaces it.
    void ShowInformation(const std::string& text) override;
    void OnTimingChanged() override;

    CProgressWindow* GetProgressWindow() const { return m_pProgress; }


private:
    QPointer<QWidget> m_pMainWindow;
    QPointer<CProgressWindow> m_pProgress;
};
