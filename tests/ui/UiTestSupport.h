#pragma once
#include <QImage>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "image/CImage.h"
#include "platform/CMemoryDC.h"
#include "project/CPanoramaDoc.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectWindow.h"
#include "ui/CQtHost.h"

class QLineEdit;

// The desktop host for widget tests: message boxes are answered from a
// queue (and recorded) instead of shown, progress titles are recorded.
class CRecordingHost : public CQtHost {
public:
    using CQtHost::CQtHost;
    int MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                   EMessageButtons buttons) override;
    bool FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) override;
    void ProgressSetTitle(const std::string& title) override;

    std::deque<int> m_answers;
    std::vector<std::string> m_messages;
    std::deque<std::vector<std::string>> m_dialogResults;
    std::vector<std::string> m_titles;
};

// Installs a recording host for its lifetime.
class CHostScope {
public:
    explicit CHostScope(QWidget* pMainWindow = nullptr);
    ~CHostScope();
    CRecordingHost m_host;
};

// An image of the project, sized (its store allocated) and not yet in a list.
CImage* NewImage(CPanoramaDoc* pDoc, int width, int height);
// An 8-bit image of the project (in list when given) with pixels f(x, y, channel).
CImage* AddImage(CPanoramaDoc* pDoc, CImageList* pList, int width, int height,
                 uint8_t (*f)(int x, int y, int k));
// A textured pattern with no repeats, for pictures that must differ everywhere.
uint8_t Texture(int x, int y, int k);
// Three overlapping 200 x 150 views of the texture (110 pixels apart)
// written as BMP photographs into dir; their paths, left to right.
std::vector<std::string> WriteOverlappingPhotos(const QString& dir);
// The same views as images of the project's working list, left to right.
CImageList AddOverlappingViews(CPanoramaDoc* pDoc);

// A shown main window holding one new project, with a recording host.
struct CShownProject {
    CShownProject();
    CMainFrame frame;
    CHostScope scope{&frame};
    CProjectWindow* pWindow = nullptr;
    CPanoramaDoc* pDoc = nullptr;
};

// Pixels of a Qt picture and of a memory device compared over a rectangle
// of the device (offset added to the memory device's coordinates); the
// first difference as text, empty when equal.
std::string FirstDifference(const QImage& picture, const CMemoryDC& dc, const CRect& area, CPoint offset = {});

// Replaces a field's text by typing, as a user does (the validator sees every key).
void Type(QLineEdit* pField, const QString& text);
