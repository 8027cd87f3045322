#pragma once
#include <QObject>
#include <functional>

class CDocument;
class CPanoramaDoc;

// A project window's auto save: the engine asks for it whenever a change
// marks the project modified (with auto save on); the request runs once the
// command that made the change has ended. While the window still has a mode
// change or a resize waiting, the request waits behind it. Only a modified
// project with a path is saved.
class CAutoSave : public QObject {
public:
    CAutoSave(CPanoramaDoc* pDoc, QObject* pWindow);
    ~CAutoSave() override;

    // The request for a document, posted to its window's auto save.
    static void Post(CDocument* pDoc);
    // The auto save of a document's window, or null.
    static CAutoSave* Of(const CDocument* pDoc);
    // Whether the window has a mode change or resize request queued.
    std::function<bool()> m_hasPendingRequest;
    // The window's title follows the saved state.
    std::function<void()> m_onSaved;
    int SaveCount() const { return m_nSaves; }

private:
    void Handle();

    CPanoramaDoc* m_pDoc;
    int m_nSaves = 0;
};
