#pragma once
#include <QString>

class CPanoramaView;
class CProjectWindow;
class CStripWidget;
class QPainter;
class QPrinter;
class QWidget;

// Printing for the whole application: one printer setting shared by every
// window (high resolution; Print Setup changes it), the print dialog, the
// preview dialog, and the pages of the image pane (the shown image fitted
// to the page) and of a thumbnail strip (thumbnails at their screen size).
class CPrinting {
public:
    static QPrinter& Printer();

    // "&Print...": the print dialog, then the project window's active view.
    static bool Print(CProjectWindow* pWindow, QWidget* pParent);
    // "Print Preview": the preview dialog of the active view.
    static void Preview(CProjectWindow* pWindow, QWidget* pParent);
    // "P&rint Setup...": the page setup dialog of the shared printer.
    static void Setup(QWidget* pParent);

    // One page on a printer that is ready (output, page layout). False when
    // there is nothing to print or the printer cannot start.
    static bool PrintView(CPanoramaView* pView, QPrinter& printer);
    static bool PrintStrip(CStripWidget* pStrip, QPrinter& printer);
    // The page's drawing on a painter that is open on the printer (also the
    // preview's painter).
    static void PaintView(CPanoramaView* pView, QPainter& painter, QPrinter& printer, bool bPreview);
    static void PaintStrip(CStripWidget* pStrip, QPainter& painter, QPrinter& printer, bool bPreview);

    // For the command line: opens a project and prints the image it shows
    // (its current image, else its last working image) fitted to the page,
    // as PDF into outPath, or on the named printer ("" the default one).
    // False, after a message, when the project cannot be read or shows nothing.
    static bool PrintProjectToFile(const QString& projectPath, const QString& outPath);
    static bool PrintProject(const QString& projectPath, const QString& printerName);

private:
    static bool PrintProjectOn(const QString& projectPath, QPrinter& printer);
};
