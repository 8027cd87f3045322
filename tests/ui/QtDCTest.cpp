// The drawing device on Qt against the engine's memory device: every scene
// must give the same pixels on both.
#include <QPainter>
#include <QTest>
#include <functional>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "image/decorations/CAlignRect.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/CCropRect.h"
#include "image/decorations/CRectDecoration.h"
#include "support/CFakePanoramaView.h"
#include "ui/CQtDC.h"

namespace {

// Both devices, the unclipped scenes and the final comparison share this canvas size.
constexpr int kWidth = 220, kHeight = 160;

// One scene is drawn twice, once on each device, so draw must give the same result on every run
// and keep nothing from the first one.
struct CScene {
    const char* name;
    CRect clip;
    std::function<void(CDC*)> draw;
};

// The picture every image scene draws: 64 x 48 distinct pixels.
CImage* Picture(CPanoramaDoc* pDoc) {
    // Made on the first call and kept from then on, so later calls do not look at pDoc. All image
    // scenes must therefore belong to one document, as they do here.
    static CImage* s_p = AddImage(pDoc, nullptr, 64, 48, Texture);
    return s_p;
}

// Decorations need a view to be drawn: one per scene, focus on, so that
// the front one has the bright pen.
void DrawDecorations(CDC* pDC, const std::vector<CDecoration*>& decorations) {
    CFakePanoramaView view;
    view.m_bFocus = true;
    for (CDecoration* p : decorations) view.AddDecorationTail(p);
    view.DrawDecorations(pDC);
}

// The image scenes hold pDoc as a plain pointer, so the document must outlive the returned list.
// Decorations are created inside the lambdas, which gives each device new ones.
std::vector<CScene> Scenes(CPanoramaDoc* pDoc) {
    const CRect whole{0, 0, kWidth, kHeight}, inside{13, 7, 170, 121};
    std::vector<CScene> scenes;
    // Scale 1 keeps the size and 0.5 gives 32 x 24, while 0.37 gives 23.68 x 17.76 and 2.3 gives
    // 147.2 x 110.4, where both devices must round alike. The picture starts at (5, 3) and the
    // clip at (13, 7), so its left and top edges are cut as well.
    for (float scale : {1.0f, 0.5f, 0.37f, 2.3f})
        scenes.push_back({"image", inside, [pDoc, scale](CDC* dc) { Picture(pDoc)->DrawScaled(dc, 5, 3, scale, 0); }});
    scenes.push_back({"image with the preview rectangle excluded", whole, [pDoc](CDC* dc) {
                          // Save and restore bracket the exclusion, which would otherwise stay in
                          // the device's clip. At 1.7 the picture covers about 109 x 82 pixels, so
                          // the hole lies inside it.
                          int saved = dc->SaveDC();
                          dc->ExcludeClipRect({20, 10, 41, 33});
                          Picture(pDoc)->DrawScaled(dc, 0, 0, 1.7f, 0);
                          dc->RestoreDC(saved);
                      }});
    scenes.push_back({"rectangle", whole, [](CDC* dc) {
                          DrawDecorations(dc, {new CRectDecoration(CRect{10, 12, 90, 70}), new CRectDecoration(CRect{30, 40, 31, 41})});
                      }});
    scenes.push_back({"turned crop rectangle", whole, [](CDC* dc) {
                          DrawDecorations(dc, {new CCropRect(20.0, 30.0, 150.0, 75.0, 18, 25)});
                      }});
    scenes.push_back({"corner markers", whole, [](CDC* dc) {
                          // The last argument goes clockwise from the upper left corner, 0 to 3,
                          // so each kind of marker is drawn once.
                          DrawDecorations(dc, {new CCorner(60, 50, 0), new CCorner(160, 50, 1), new CCorner(160, 140, 2),
                                               new CCorner(60, 140, 3)});
                      }});
    scenes.push_back({"alignment rectangle with its arrow", whole, [](CDC* dc) {
                          auto* p = new CAlignRect(CRect{40, 30, 140, 110});
                          // The two offsets point in opposite directions, (23, -17) and (-9, 14),
                          // and only the second rectangle is fixed, so both arrow directions and
                          // both states are drawn.
                          p->m_nDx = 23;
                          p->m_nDy = -17;
                          auto* q = new CAlignRect(CRect{150, 20, 200, 60});
                          q->m_nDx = -9;
                          q->m_nDy = 14;
                          q->SetMovable(false);
                          DrawDecorations(dc, {p, q});
                      }});
    scenes.push_back({"lines and fills", whole, [](CDC* dc) {
                          // Later shapes cover earlier ones, so the order is part of the expected
                          // picture. Only a pen is selected; anything else the polygon uses is the
                          // device's initial state, which must agree too.
                          dc->FillRect({5, 5, 50, 40}, 10, 200, 30);
                          dc->SelectPen({CPen::Solid, 1, 0, 0, 255});
                          dc->MoveTo(3, 100);
                          dc->LineTo(120, 147);
                          dc->LineTo(200, 20);
                          dc->Polygon({{100, 10}, {180, 30}, {130, 90}});
                      }});
    return scenes;
}

}  // namespace

// A Q_OBJECT class defined in a source file needs the .moc include at the end, or its meta-object
// code is missing from the build.
class QtDCTest : public QObject {
    Q_OBJECT
private slots:
    void ScenesMatchTheMemoryDevice();
};

void QtDCTest::ScenesMatchTheMemoryDevice() {
    CHostScope scope;
    CPanoramaDoc doc;
    for (const CScene& scene : Scenes(&doc)) {
        CMemoryDC memory(kWidth, kHeight);
        // The memory device gets the scene's clip here and the Qt device gets the same one in its
        // constructor; the comparison means something only while the two are equal.
        memory.IntersectClipRect(scene.clip);
        scene.draw(&memory);
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the background has to be set before drawing.
        picture.fill(Qt::white);
        {
            // This block ends the painter before the picture is read. The device is declared after
            // the painter it draws with, so it is destroyed first.
            QPainter painter(&picture);
            CQtDC dc(&painter, scene.clip);
            scene.draw(&dc);
        }
        // An empty string means no difference over the whole canvas, so drawing outside the clip
        // is caught too. Otherwise the text follows the scene's name in the failure message, and
        // the test stops at that scene.
        const std::string diff = FirstDifference(picture, memory, {0, 0, kWidth, kHeight});
        QVERIFY2(diff.empty(), (std::string(scene.name) + ": " + diff).c_str());
    }
}

REGISTER_UI_TEST(QtDCTest);
#include "QtDCTest.moc"
