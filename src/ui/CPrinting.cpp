/*
 * Draws an image view or a thumbnail strip onto a QPrinter. The dialogs share one static printer
 * and pick the view through StripToPrint; the calls that take a project path set up a printer of
 * their own and print through a temporary document and pane. The page itself is drawn by PaintView
 * or PaintStrip, which wrap the painter in a CQtDC and leave the drawing to the view's OnDraw.
 */
#include "ui/CPrinting.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "project/CPanoramaDoc.h"
#include "ui/CBusyGate.h"
#include "ui/CImagePane.h"
#include "ui/CProjectWindow.h"
#include "ui/CQtDC.h"
#include "ui/CStripWidget.h"
#include "ui/CWaitCursor.h"

namespace {
// Thumbnails are laid out for a screen of this resolution.
constexpr double kScreenDpi = 96.0;

// The view that prints: the active strip, else the image pane when it shows
// an image, else the working images' strip; null for the pane.
CStripWidget* StripToPrint(CProjectWindow* pWindow) {
    if (CStripWidget* p = pWindow->GetActiveStripWidget()) return p;
    // The strip's focus wins even when the pane shows an image. A null result therefore means that
    // there is a pane and that it has an image, which the callers rely on.
    if (pWindow->GetStrip()->hasFocus() || !pWindow->GetPane() || !pWindow->GetPane()->GetImage())
        return pWindow->GetStrip();
    return nullptr;
}
}  // namespace

QPrinter& CPrinting::Printer() {
    // Made on the first call and kept until the program ends, so what one dialog sets is there for
    // the next.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void CPrinting::PaintView(CPanoramaView* pView, QPainter& painter, QPrinter& printer, bool bPreview) {
    // Landscape paper takes the image in vertical strips.
    pView->m_nOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    const int w = printer.width(), h = printer.height();
    // When PreparePrint refuses, nothing is drawn and EndPrint is not called; otherwise the two
    // bracket the drawing.
    if (!pView->PreparePrint(w, h, bPreview)) return;
    {
        // The inner scope destroys the DC before EndPrint runs.
        CQtDC dc(&painter, {0, 0, w, h});
        dc.SetPrinting(true, bPreview);
        pView->OnDraw(&dc);
    }
    pView->EndPrint();
}

void CPrinting::PaintStrip(CStripWidget* pStrip, QPainter& painter, QPrinter& printer, bool bPreview) {
    // One screen pixel per printer dot would print the thumbnails a few
    // millimetres wide: the page is drawn at screen resolution, scaled.
    const double sx = printer.logicalDpiX() / kScreenDpi, sy = printer.logicalDpiY() / kScreenDpi;
    painter.save();
    painter.scale(sx, sy);
    {
        // The strip gets the page size in screen units. At 600 dpi the scale is 600 / 96 = 6.25,
        // so a page 4800 dots wide is 768 units.
        CQtDC dc(&painter, {0, 0, int(printer.width() / sx), int(printer.height() / sy)}, {}, pStrip->font());
        dc.SetPrinting(true, bPreview);
        pStrip->OnDraw(&dc);
    }
    painter.restore();
}

bool CPrinting::PrintView(CPanoramaView* pView, QPrinter& printer) {
    if (!pView->GetImage()) return false;
    CBusyGate::CGuard busy;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    PaintView(pView, painter, printer, false);
    return painter.end();
}

bool CPrinting::PrintStrip(CStripWidget* pStrip, QPrinter& printer) {
    CBusyGate::CGuard busy;
    {
        CWaitCursor wait;
        // Done before the painter opens the printer, with the wait cursor up for this step alone.
        pStrip->PrepareVisible();
    }
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    PaintStrip(pStrip, painter, printer, false);
    return painter.end();
}

bool CPrinting::Print(CProjectWindow* pWindow, QWidget* pParent) {
    if (!pWindow) return false;
    CBusyGate::CGuard busy;
    // Chosen before the dialog opens, because the choice looks at the keyboard focus and the
    // dialog takes it.
    CStripWidget* pStrip = StripToPrint(pWindow);
    QPrintDialog dialog(&Printer(), pParent);
    if (dialog.exec() != QDialog::Accepted) return false;
    return pStrip ? PrintStrip(pStrip, Printer()) : PrintView(pWindow->GetPane(), Printer());
}

void CPrinting::Preview(CProjectWindow* pWindow, QWidget* pParent) {
    if (!pWindow) return;
    CBusyGate::CGuard busy;
    CStripWidget* pStrip = StripToPrint(pWindow);
    QPrintPreviewDialog dialog(&Printer(), pParent);
    dialog.setObjectName(QStringLiteral("preview"));
    // The preview asks for its page again whenever its settings change, so each request opens a
    // new painter and draws from the start. The view chosen above stays the same throughout.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [pWindow, pStrip](QPrinter* pPrinter) {
        QPainter painter(pPrinter);
        if (pStrip)
            PaintStrip(pStrip, painter, *pPrinter, true);
        else
            PaintView(pWindow->GetPane(), painter, *pPrinter, true);
    });
    dialog.exec();
}

void CPrinting::Setup(QWidget* pParent) {
    QPageSetupDialog dialog(&Printer(), pParent);
    dialog.exec();
}

bool CPrinting::PrintProjectOn(const QString& projectPath, QPrinter& printer) {
    CBusyGate::CGuard busy;
    CPanoramaDoc doc;
    if (!doc.OnOpenDocument(projectPath.toStdString())) return false;
    CImage* pImage = doc.m_pCurrentImage;
    if (!pImage && !doc.m_workingImages.empty()) pImage = doc.m_workingImages.back();
    if (!pImage) {
        CHost::Get()->MessageBox("The project " + projectPath.toStdString() + " has no image to print.", "Alert",
                                 EMessageIcon::Error, EMessageButtons::OK);
        return false;
    }
    // Declared after the document, so the pane is destroyed first, while the document it was given
    // still exists.
    CImagePane pane(&doc);
    pane.SetImage(pImage);
    const bool ok = PrintView(&pane, printer);
    return ok;
}

bool CPrinting::PrintProjectToFile(const QString& projectPath, const QString& outPath) {
    QPrinter printer(QPrinter::HighResolution);
    // Takes over the paper and orientation of the shared printer; the PDF format and file name
    // stay on this one.
    printer.setPageLayout(Printer().pageLayout());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(outPath);
    return PrintProjectOn(projectPath, printer);
}

bool CPrinting::PrintProject(const QString& projectPath, const QString& printerName) {
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty()) printer.setPrinterName(printerName);
    return PrintProjectOn(projectPath, printer);
}
