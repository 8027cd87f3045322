#pragma once
#include <string>
#include <vector>

class CDocument;

// Message box icons and buttons, and the answers (the platform's values).
enum class EMessageIcon { None, Error, Warning, Information, Question };
enum class EMessageButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum EMessageAnswer { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

// What the engine asks of a file dialog.
struct CFileDialogRequest {
    bool m_bSave = false;              // save style (else open)
    bool m_bMultiSelect = false;
    bool m_bMustExist = false;
    bool m_bOverwritePrompt = false;
    std::string m_strTitle;            // "" = the platform's default
    std::string m_strFilter;           // "Name|*.a;*.b|...||"
    std::string m_strDefaultExt;       // ".tiff"
    std::string m_strInitialName;      // file name or full path
    std::string m_strInitialDir;
};

// Everything through which the engine reaches the user and the platform:
// message boxes, file dialogs, the progress window, the key queue (for
// Escape), the clock and posted requests. The GUI, the command-line tool and
// the tests each provide one; the engine uses CHost::Get().
class CHost {
public:
    virtual ~CHost() = default;

    // Shows a message box and returns the answer (EMessageAnswer).
    virtual int MessageBox(const std::string& text, const std::string& title,
                           EMessageIcon icon, EMessageButtons buttons) = 0;

    // Runs a file dialog; false when cancelled. Full paths in paths.
    virtual bool FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) = 0;

    // The one progress window (created on first use, never destroyed).
    virtual void ProgressCreate() = 0;
    virtual bool ProgressIsVisible() const = 0;
    virtual void ProgressShow(bool bVisible) = 0;     // shown without activating
    virtual void ProgressSetTitle(const std::string& title) = 0;
    virtual std::string ProgressGetTitle() const = 0;
    virtual void ProgressSetText(const std::string& text) = 0;
    virtual void ProgressSetPos(int pos) = 0;          // 0..1000
    virtual int ProgressGetPos() const = 0;
    // Sizes and places the window: the Escape line is hidden when bShowEscapeLine is false.
    virtual void ProgressPlace(bool bShowEscapeLine) = 0;

    // Looks at the queued key-down messages without waiting: other keys are
    // removed and discarded; an Escape key-down is left queued and reported.
    virtual bool PeekEscapeDiscardingOthers() = 0;

    // Seconds since an arbitrary epoch, with millisecond resolution.
    virtual double Now() const = 0;

    // Posts an auto-save request for the document's window (acted on later).
    virtual void PostAutoSave(CDocument* pDoc) { (void)pDoc; }
    // A document's modified flag was set (a histogram panel refreshes).
    virtual void OnDocumentModified(CDocument* pDoc) { (void)pDoc; }
    // The timing record changed: a timing panel, when there is one, shows it now.
    virtual void OnTimingChanged() {}
    // Information for the user that needs no answer (what a command did on
    // its own): a status bar or a log line, never a box that waits.
    virtual void ShowInformation(const std::string& text) { (void)text; }
    // The application went idle: the message loop has dispatched everything
    // queued, including an Escape that the key polling left in the queue.
    virtual void OnIdle() {}

    static CHost* Get();                // never null: a silent default host until one is set
    static void Set(CHost* pHost);      // not owned; null restores the default
    // The calling thread's own host, in place of the process's (worker
    // threads get one that hands the user's side to the waiting thread).
    static void SetThreadHost(CHost* pHost);
};
