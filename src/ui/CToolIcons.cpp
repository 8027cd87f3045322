/*
 * Supplies the toolbar pictures and the application icon. Get paints a small transparent pixmap,
 * with Draw choosing the shapes by the command's name, while Application gathers ready-made
 * pictures from the built-in resources. The names are compared exactly, so renaming a command
 * means changing its branch in Draw too.
 */
#include "ui/CToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);

// A sheet with its top right corner folded by 4 pixels. Page(p, 3, 1, 10, 13) runs along the top
// from x 3 to 9, slants to (13, 5) and ends at y 14, the last row of a picture 15 high. It uses
// the caller's pen but leaves the brush at kPaper, so set the brush again before filling anything
// else.
void Page(QPainter& p, int x, int y, int w, int h) {
    const QPolygon sheet({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4), QPoint(x + w, y + h),
                          QPoint(x, y + h)});
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void Draw(QPainter& p, const QString& name) {
    p.setPen(QPen(kInk, 1));
    if (name == QStringLiteral("New")) {
        Page(p, 3, 1, 10, 13);
    } else if (name == QStringLiteral("Open")) {
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(14, 5), QPoint(14, 13), QPoint(1, 13)}));
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    } else if (name == QStringLiteral("Save")) {
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(kPaper);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(3, 9, 9, 5);
    } else if (name == QStringLiteral("Cut")) {
        p.drawLine(4, 1, 9, 9);
        p.drawLine(11, 1, 6, 9);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(2, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
    } else if (name == QStringLiteral("Copy")) {
        Page(p, 1, 1, 8, 9);
        // Drawn second, because its paper fill has to hide the part of the first sheet behind it.
        Page(p, 6, 5, 8, 9);
    } else if (name == QStringLiteral("Paste")) {
        p.setBrush(QColor(170, 120, 60));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 1, 4, 2);
        Page(p, 6, 5, 8, 9);
    } else if (name == QStringLiteral("Print")) {
        Page(p, 4, 1, 8, 6);
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(kPaper);
        p.drawRect(4, 10, 8, 4);
    } else if (name == QStringLiteral("About Vistaloom") || name == QStringLiteral("Context Help")) {
        // The two names share the question mark: alone it is centred in x 2 to 13, beside the
        // arrow it moves to x 7 to 15.
        const bool about = name.startsWith(QStringLiteral("About"));
        if (!about) {
            // The arrow of the help cursor beside the question mark.
            p.setBrush(kPaper);
            p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 10), QPoint(3, 7), QPoint(6, 11), QPoint(7, 10),
                                    QPoint(5, 6), QPoint(8, 6)}));
        }
        QFont font = p.font();
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        // Text takes the pen's colour, so this waits until the arrow has its ink outline.
        p.setPen(QColor(30, 70, 160));
        p.drawText(QRect(about ? 2 : 7, 1, about ? 12 : 9, 14), Qt::AlignCenter, QStringLiteral("?"));
    }
}

}  // namespace

QIcon CToolIcons::Get(const QString& name) {
    QPixmap picture(16, 15);
    // A new pixmap's contents are undefined until filled; a name Draw doesn't know leaves it fully
    // transparent.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&picture);
        Draw(painter, name);
    }
    return QIcon(picture);
}

QIcon CToolIcons::Application() {
    // The pictures live in this static library: register them before use.
    Q_INIT_RESOURCE(vistaloom);
    QIcon icon;
    // Each size has its own file, such as ":/vistaloom/icons/48.png", so QIcon can pick a fitting
    // one instead of scaling a single picture.
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/vistaloom/icons/%1.png").arg(size));
    return icon;
}
