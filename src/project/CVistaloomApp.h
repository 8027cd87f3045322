#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <string>

class CHost;

// The application object as the engine sees it: the progress controller
// (one progress window shared by nested operations, Escape polling, the
// cancel/interrupt request) and the idle hook that clears the request.
// The GUI and the command-line tool each create one and call OnIdle when
// they next wait for the user. The window itself is the host's.
class CVistaloomApp {
public:
    CVistaloomApp();
    virtual ~CVistaloomApp();

    // The running application (a process-wide default exists).
    static CVistaloomApp* Get();

    // Progress and polling belong to the thread that shows the window: on a
    // worker thread these do nothing (the waiting thread shows the progress).
    // abortAction: what Escape does while this operation is the outermost
    // one: 0 nothing, 1 interrupt, 2 cancel. Nested operations share the
    // outermost one's action and activity noun.
    void BeginProgress(float fraction, const char* title, int abortAction = 0,
                       const std::string& activity = "");
    void StepProgress(float fraction, const char* title = nullptr);
    void EndProgress();
    void PollAbort();
    // While held (nested holds count), operations started meanwhile on this
    // thread leave the window as it is and only poll Escape: an operation
    // that shows its progress from counters runs short ones in between.
    class CHold {
    public:
        explicit CHold(CVistaloomApp* pApp) : m_pApp(pApp) { m_pApp->m_nHeld++; }
        ~CHold() { m_pApp->m_nHeld--; }
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
    private:
        CVistaloomApp* m_pApp;
    };
    // Clears the request before the platform's idle processing.
    virtual bool OnIdle(long lCount);

    // 0 none, 1 interrupt, 2 cancel: read directly by long operations (on
    // worker threads too; only the thread that shows the progress sets it).
    std::atomic<int> m_nAbortRequest{0};
    int m_nAbortAction = 0;
    std::string m_strActivity;
    int64_t m_tLastStep = 0;            // whole seconds
    int m_nBarPos = 0;
    // Stands for m_pProgressDlg: the host whose progress window was created
    // (null: none yet). Installing another host means another window.
    CHost* m_pProgressHost = nullptr;
    bool HasProgressWindow() const;
    int m_nHeld = 0;

    struct SavedProgress { int m_nPosition; std::string m_strTitle; };
    std::list<SavedProgress> m_progressStack;   // most recent first

    static const char* const s_actionWords[3];  // "continue ", "interrupt ", "cancel "
    static const char* const s_doingWords[3];   // "Continuing ", "Interrupting ", "Cancelling "

private:
    void ShowState(float fraction, const char* title);
    void ShowAbortState();
    static int64_t NowSeconds();
};
