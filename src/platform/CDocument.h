#pragma once
#include <string>
#include <vector>
#include "platform/CObject.h"

class CDocument;

// What the engine sees of a view: it is told when the document changes.
// The GUI's panes implement it; the engine never owns views.
class CView {
public:
    virtual ~CView() = default;
    // lHint: 0 everything may have changed, 1 pHint (an image) was added,
    // 3 only the rendering changed.
    virtual void OnUpdate(CView* pSender, long lHint, CObject* pHint) = 0;
};

// The platform's document: path, title, modified flag and attached views.
class CDocument : public CObject {
    DECLARE_DYNAMIC(CDocument)
public:
    ~CDocument() override = default;

    virtual bool IsModified();
    virtual void SetModifiedFlag(bool bModified = true);
    virtual bool OnNewDocument();
    // Reads the file through Serialize; false when it cannot be opened.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the file through Serialize; false on failure.
    virtual bool OnSaveDocument(const std::string& path);

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* pSender, long lHint = 0, CObject* pHint = nullptr);

    const std::string& GetPathName() const { return m_strPathName; }
    // Also makes the file name (without folders) the title.
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }

protected:
    bool m_bModified = false;
    std::string m_strPathName;
    std::string m_strTitle;
    std::vector<CView*> m_views;
};
