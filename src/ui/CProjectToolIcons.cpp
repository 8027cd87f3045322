#include "ui/CProjectToolIcons.h"

#include <QPainter>
#include <QtMath>
#include <cmath>
#include <utility>
#include <QPainterPath>
#include <QPixmap>

namespace {
using F = CChildFrame;
constexpr int kSize = 32;   // drawn at twice the button's 16 pixels

// A quarter (or half) turn arrow around the centre, its head along the turn.
void TurnArrow(QPainterPath& path, double span, bool bClockwise) {
    const QRectF circle(6, 6, 20, 20);
    const double start = 90, sweep = bClockwise ? -span : span;
    path.arcMoveTo(circle, start);
    path.arcTo(circle, start, sweep);
    const QPointF tip = path.currentPosition();
    const double end = qDegreesToRadians(start + sweep);
    // Direction of travel at the end (angles run counter-clockwise, y down).
    QPointF along(-std::sin(end), -std::cos(end));
    if (bClockwise) along = -along;
    for (double turn : {qDegreesToRadians(150.0), qDegreesToRadians(-150.0)}) {
        const QPointF head(along.x() * std::cos(turn) - along.y() * std::sin(turn),
                           along.x() * std::sin(turn) + along.y() * std::cos(turn));
        path.moveTo(tip);
        path.lineTo(tip + head * 7);
    }
}

QPainterPath Figure(F::ECommand command) {
    QPainterPath p;
    switch (command) {
        case F::cmdImport:   // a photograph with an arrow into it
            p.addRect(10, 12, 18, 14);
            p.moveTo(2, 6), p.lineTo(14, 18);
            p.moveTo(14, 11), p.lineTo(14, 18), p.lineTo(7, 18);
            break;
        case F::cmdShowImported:   // a row of photographs
            for (int x : {3, 12, 21}) p.addRect(x, 10, 7, 12);
            break;
        case F::cmdRotateRight: TurnArrow(p, 90, true); break;
        case F::cmdRotateLeft: TurnArrow(p, 90, false); break;
        case F::cmdRotate180: TurnArrow(p, 180, true); break;
        case F::cmdTrimCorners:   // four corner brackets
            p.moveTo(4, 11), p.lineTo(4, 4), p.lineTo(11, 4);
            p.moveTo(21, 4), p.lineTo(28, 4), p.lineTo(28, 11);
            p.moveTo(28, 21), p.lineTo(28, 28), p.lineTo(21, 28);
            p.moveTo(11, 28), p.lineTo(4, 28), p.lineTo(4, 21);
            break;
        case F::cmdTrimRectangle:   // a rectangle inside a photograph
            p.addRect(3, 5, 26, 22);
            p.addRect(9, 10, 14, 12);
            break;
        case F::cmdTrimAsIs:   // the whole photograph
            p.addRect(3, 5, 26, 22);
            p.moveTo(3, 5), p.lineTo(29, 27);
            break;
        case F::cmdStitch:   // two overlapping photographs
            p.addRect(3, 8, 16, 16);
            p.addRect(13, 8, 16, 16);
            break;
        case F::cmdCrop:   // crop marks
            p.moveTo(8, 2), p.lineTo(8, 24), p.lineTo(30, 24);
            p.moveTo(2, 8), p.lineTo(24, 8), p.lineTo(24, 30);
            break;
        case F::cmdEnhance:   // a sparkle
            p.moveTo(16, 3), p.lineTo(16, 29);
            p.moveTo(3, 16), p.lineTo(29, 16);
            p.moveTo(8, 8), p.lineTo(24, 24);
            p.moveTo(24, 8), p.lineTo(8, 24);
            break;
        case F::cmdResize:   // a small picture growing into a large one
            p.addRect(3, 15, 12, 12);
            p.addRect(3, 5, 24, 22);
            p.moveTo(11, 19), p.lineTo(22, 9);
            p.moveTo(16, 9), p.lineTo(22, 9), p.lineTo(22, 15);
            break;
        case F::cmdImproveQuality:   // a fine grid
            p.addRect(4, 4, 24, 24);
            for (int c : {10, 16, 22}) p.moveTo(c, 4), p.lineTo(c, 28), p.moveTo(4, c), p.lineTo(28, c);
            break;
        case F::cmdColorPanel:   // a wheel of three sectors
            p.addEllipse(4, 4, 24, 24);
            for (double a : {90.0, 210.0, 330.0})
                p.moveTo(16, 16), p.lineTo(16 + 12 * std::cos(qDegreesToRadians(a)), 16 - 12 * std::sin(qDegreesToRadians(a)));
            break;
        case F::cmdPositiveNegative:   // a disc split into plus and minus
            p.addEllipse(4, 4, 24, 24);
            p.moveTo(16, 4), p.lineTo(16, 28);
            p.moveTo(7, 16), p.lineTo(13, 16), p.moveTo(10, 13), p.lineTo(10, 19);
            p.moveTo(19, 16), p.lineTo(25, 16);
            break;
        case F::cmdFineTune:   // two overlapping photographs with small matched tiles
            p.addRect(3, 8, 16, 16);
            p.addRect(13, 8, 16, 16);
            for (int y : {11, 18}) p.addRect(14.5, y, 3, 3);
            break;
        case F::cmdApprove:   // a tick
            p.moveTo(4, 17), p.lineTo(12, 25), p.lineTo(28, 7);
            break;
        case F::cmdDeleteSelected:   // a cross
            p.moveTo(6, 6), p.lineTo(26, 26);
            p.moveTo(26, 6), p.lineTo(6, 26);
            break;
        case F::cmdHistogram:   // bars over a baseline
            p.moveTo(3, 28), p.lineTo(29, 28);
            for (auto [x, top] : {std::pair{7, 18}, {12, 8}, {17, 4}, {22, 13}, {27, 22}})
                p.moveTo(x, 28), p.lineTo(x, top);
            break;
        default:
            p.addEllipse(8, 8, 16, 16);
            break;
    }
    return p;
}

// What a settings command sets, drawn in the upper two thirds, over the
// slider that marks all of them as settings.
QPainterPath Figure(CSettingsCommands::ESetting setting) {
    using S = CSettingsCommands;
    QPainterPath p;
    switch (setting) {
        case S::kTrimming:   // corner brackets
            p.moveTo(5, 9), p.lineTo(5, 3), p.lineTo(11, 3);
            p.moveTo(21, 3), p.lineTo(27, 3), p.lineTo(27, 9);
            p.moveTo(27, 14), p.lineTo(27, 20), p.lineTo(21, 20);
            p.moveTo(11, 20), p.lineTo(5, 20), p.lineTo(5, 14);
            break;
        case S::kFilm:   // a frame of film between its perforations
            p.addRect(4, 3, 24, 17);
            p.addRect(10, 7, 12, 9);
            for (int x : {6, 24}) p.moveTo(x, 5), p.lineTo(x, 6), p.moveTo(x, 17), p.lineTo(x, 18);
            break;
        case S::kFocalLength:   // a lens on its axis
            p.moveTo(16, 2), p.quadTo(24, 11, 16, 21), p.quadTo(8, 11, 16, 2);
            p.moveTo(2, 11.5), p.lineTo(30, 11.5);
            break;
        case S::kAlignment:   // two photographs and the shift between them
            p.addRect(3, 3, 13, 13);
            p.addRect(14, 8, 13, 13);
            p.moveTo(7, 19), p.lineTo(11, 19);
            break;
        case S::kBlending:   // two photographs fading into each other
            p.addRect(3, 4, 16, 16);
            p.addRect(13, 4, 16, 16);
            for (double x : {15.0, 17.0}) p.moveTo(x, 6), p.lineTo(x, 18);
            break;
        case S::kFineTuning:   // tiles
            for (int x : {4, 13, 22})
                for (int y : {3, 12}) p.addRect(x, y, 6, 6);
            break;
        default: break;
    }
    p.moveTo(3, 27), p.lineTo(29, 27);
    p.addRect(18, 24, 4, 6);
    return p;
}

template <class T>
QPixmap Draw(T command, const QColor& colour) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(Figure(command), QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

template <class T>
QIcon MakeIcon(T command) {
    QIcon icon;
    icon.addPixmap(Draw(command, QColor(30, 60, 110)), QIcon::Normal);
    icon.addPixmap(Draw(command, QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}
}  // namespace

QIcon CProjectToolIcons::Icon(CChildFrame::ECommand command) { return MakeIcon(command); }

QIcon CProjectToolIcons::Icon(CSettingsCommands::ESetting setting) { return MakeIcon(setting); }
