/*
 * Shared fixtures for the widget tests. A recording host stands in for dialogs: tests queue
 * answers first, the code under test takes them from the front, and the messages and titles can be
 * read afterwards. Synthetic images are filled from a pixel function, and the overlapping views
 * are shifted windows on one texture, so neighbouring views agree where they overlap.
 */
#include "UiTestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <cstdio>

int CRecordingHost::MessageBox(const std::string& text, const std::string&, EMessageIcon, EMessageButtons) {
    m_messages.push_back(text);
    // With no answer queued, a box counts as confirmed with OK.
    if (m_answers.empty()) return IDOK;
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

bool CRecordingHost::FileDialog(const CFileDialogRequest&, std::vector<std::string>& paths) {
    if (m_dialogResults.empty()) return false;
    paths = m_dialogResults.front();
    m_dialogResults.pop_front();
    // An empty queued list acts as a cancelled dialog, as does an empty queue.
    return !paths.empty();
}

void CRecordingHost::ProgressSetTitle(const std::string& title) {
    m_titles.push_back(title);
    CQtHost::ProgressSetTitle(title);
}

CHostScope::CHostScope(QWidget* pMainWindow) : m_host(pMainWindow) { CHost::Set(&m_host); }
// Leaves no host installed instead of restoring an earlier one, so scopes must not be nested.
CHostScope::~CHostScope() { CHost::Set(nullptr); }

CImage* NewImage(CPanoramaDoc* pDoc, int width, int height) {
    auto* p = new CImage;
    p->SetDocument(pDoc);
    p->SetCorrection(&pDoc->m_colorCorrection);
    p->SetWidth(width);
    p->SetHeight(height);
    return p;
}

CImage* AddImage(CPanoramaDoc* pDoc, CImageList* pList, int width, int height,
                 uint8_t (*f)(int x, int y, int k)) {
    CImage* p = NewImage(pDoc, width, height);
    for (int y = 0; y < height; y++) {
        uint8_t* row = p->GetDisplayRow(y);
        for (int x = 0; x < width; x++) {
            for (int k = 0; k < 3; k++) row[x * 4 + k] = f(x, y, k);
            row[x * 4 + 3] = 0;
        }
    }
    pDoc->AddImage(p, pList ? *pList : pDoc->m_allImages);
    return p;
}

uint8_t Texture(int x, int y, int k) {
    unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(k) * 83492791u;
    // Both terms are at most 127, so the sum, at most 254, fits a byte. For (10, 0, 0) it is 70 +
    // 44 = 114.
    return uint8_t(((x * 7 + y * 3) & 0x7f) + ((h >> 13) & 0x7f));
}

std::string FirstDifference(const QImage& picture, const CMemoryDC& dc, const CRect& area, CPoint offset) {
    for (int y = area.top; y < area.bottom; y++)
        for (int x = area.left; x < area.right; x++) {
            const QRgb q = picture.pixel(x, y);
            const CMemoryDC::CRGBA m = dc.GetPixel(x + offset.x, y + offset.y);
            if (qRed(q) != m.r || qGreen(q) != m.g || qBlue(q) != m.b) {
                char text[160];
                std::snprintf(text, sizeof text, "(%d, %d): Qt %d %d %d, memory %d %d %d", x, y, qRed(q),
                              qGreen(q), qBlue(q), m.r, m.g, m.b);
                return text;
            }
        }
    return {};
}

namespace {
// AddImage takes a plain function pointer, which cannot carry a captured offset, so it is set here
// before each call.
int g_nViewOffset = 0;
uint8_t View(int x, int y, int k) { return Texture(x + g_nViewOffset, y, k); }
}  // namespace

CImageList AddOverlappingViews(CPanoramaDoc* pDoc) {
    CImageList views;
    for (int offset : {0, 110, 220}) {
        g_nViewOffset = offset;
        views.push_back(AddImage(pDoc, &pDoc->m_workingImages, 200, 150, View));
    }
    return views;
}

CShownProject::CShownProject() {
    frame.show();
    // On failure both pointers stay null, so callers must check them before use.
    if (!QTest::qWaitForWindowExposed(&frame)) return;
    pWindow = frame.NewProject();
    pDoc = pWindow->GetProject();
}

std::vector<std::string> WriteOverlappingPhotos(const QString& dir) {
    CPanoramaDoc doc;
    std::vector<std::string> paths;
    for (int offset : {0, 110, 220}) {
        g_nViewOffset = offset;
        CImage* p = AddImage(&doc, nullptr, 200, 150, View);
        paths.push_back((dir + QStringLiteral("/photo%1.bmp").arg(offset)).toStdString());
        p->WriteFile(paths.back().c_str());
    }
    return paths;
}

void Type(QLineEdit* pField, const QString& text) {
    pField->setFocus();
    // The first key typed replaces the selection; an empty text sends no key and leaves the old
    // contents.
    pField->selectAll();
    QTest::keyClicks(pField, text);
}
