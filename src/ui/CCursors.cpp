/*
 * Translates cursor identifiers into Qt cursors. Most map to a standard shape, while the corner
 * and delete cursors are painted on a transparent 32 by 32 canvas by way of Stroke. An identifier
 * without a case becomes the arrow.
 */
#include "ui/CCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "image/decorations/Cursors.h"

namespace {

QPixmap Canvas() {
    QPixmap pixmap(32, 32);
    // A new pixmap's contents are undefined, so it must be cleared before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A white-edged black figure, readable on any picture.
void Stroke(QPainter& p, const QPainterPath& path) {
    p.setRenderHint(QPainter::Antialiasing);
    // White goes first at width 4, then black at width 2 covers its middle, leaving an edge of one
    // pixel on each side.
    p.strokePath(path, QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
    p.strokePath(path, QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap));
}

// A cross with an L in the quadrant of the corner to be marked.
QCursor CornerCursor(int corner) {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    QPainterPath path;
    path.moveTo(16, 4);
    path.lineTo(16, 28);
    path.moveTo(4, 16);
    path.lineTo(28, 16);
    // The signs choose the quadrant. Corner 0 has sx = sy = 1, so the L runs (28,20), (20,20),
    // (20,28), below and right of the centre; corner 2 has both at -1 and gives (4,12), (12,12),
    // (12,4).
    const int sx = (corner == 0 || corner == 3) ? 1 : -1, sy = corner <= 1 ? 1 : -1;
    path.moveTo(16 + sx * 12, 16 + sy * 4);
    path.lineTo(16 + sx * 4, 16 + sy * 4);
    path.lineTo(16 + sx * 4, 16 + sy * 12);
    Stroke(p, path);
    return QCursor(pixmap, 16, 16);
}

QCursor DeleteCursor() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    QPainterPath path;
    path.moveTo(8, 8);
    path.lineTo(24, 24);
    path.moveTo(24, 8);
    path.lineTo(8, 24);
    Stroke(p, path);
    return QCursor(pixmap, 16, 16);
}

}  // namespace

QCursor CCursors::ToQt(CursorId cursor) {
    switch (cursor) {
        case kCursorSizeNWSE: return Qt::SizeFDiagCursor;
        case kCursorSizeNESW: return Qt::SizeBDiagCursor;
        case kCursorSizeWE: return Qt::SizeHorCursor;
        case kCursorSizeNS: return Qt::SizeVerCursor;
        case kCursorNo: return Qt::ForbiddenCursor;
        case kCursorWait: return Qt::WaitCursor;
        case kCursorHand: return Qt::SizeAllCursor;
        case kCursorEdit: return Qt::PointingHandCursor;
        case kCursorFixedRect:
        case kCursorCropRect: return Qt::CrossCursor;
        // Function statics are built on first use, when the application object that QPixmap needs
        // already exists.
        case kCursorCornerTopLeft: { static const QCursor c = CornerCursor(0); return c; }
        case kCursorCornerTopRight: { static const QCursor c = CornerCursor(1); return c; }
        case kCursorCornerBottomRight: { static const QCursor c = CornerCursor(2); return c; }
        case kCursorCornerBottomLeft: { static const QCursor c = CornerCursor(3); return c; }
        case kCursorDelete: { static const QCursor c = DeleteCursor(); return c; }
        default: return Qt::ArrowCursor;
    }
}
