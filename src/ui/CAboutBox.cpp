/*
 * Paints the about picture in code and shows it in a fixed-size dialog under an OK button. The
 * constructor passes its size to Picture, which works from back to front: sky, ridges, icon, then
 * text. Picture is static and needs no dialog.
 */
#include "ui/CAboutBox.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "ui/CToolIcons.h"

CAboutBox::CAboutBox(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(QStringLiteral("About Vistaloom"));
    // 361 x 202 dialog units of the classic dialog font.
    const QSize size(542, 328);
    setFixedSize(size);
    // Made before the button: later siblings stack on top, so OK stays visible and clickable.
    auto* pPicture = new QLabel(this);
    pPicture->setGeometry(0, 0, size.width(), size.height());
    pPicture->setPixmap(Picture(size));
    auto* pOK = new QPushButton(QStringLiteral("OK"), this);
    pOK->setGeometry(428, 276, 75, 23);
    pOK->setDefault(true);
    connect(pOK, &QPushButton::clicked, this, &QDialog::accept);
}

QPixmap CAboutBox::Picture(QSize size) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(38, 84, 150));
    sky.setColorAt(0.55, QColor(244, 176, 98));
    sky.setColorAt(1, QColor(250, 226, 170));
    // A new QPixmap has undefined content; this fill covers it completely.
    p.fillRect(0, 0, w, h, sky);
    // A ridge line seen from one turning point, far ridges lighter.
    const struct { QColor colour; double base, amplitude, phase; } ridges[] = {
        {QColor(110, 96, 130), 0.62, 0.10, 0.3}, {QColor(70, 60, 92), 0.72, 0.08, 1.7}, {QColor(40, 36, 56), 0.84, 0.05, 2.9}};
    for (const auto& r : ridges) {
        QPainterPath path(QPointF(0, h));
        for (int x = 0; x <= w; x += 6) {
            const double t = double(x) / w * 12.0 + r.phase;
            // The weights 0.6 and 0.4 sum to 1, so a ridge stays between base - amplitude and
            // base. For the first one at h = 328 that is y from about 171 to 203, smaller y being
            // higher up.
            path.lineTo(x, h * (r.base - r.amplitude * (0.6 * std::abs(std::sin(t)) + 0.4 * std::abs(std::sin(2.3 * t)))));
        }
        // Down to the bottom corner; fillPath closes the outline along the lower edge.
        path.lineTo(w, h);
        p.fillPath(path, r.colour);
    }
    p.drawPixmap(28, 28, CToolIcons::Application().pixmap(64, 64));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(108, 26, w - 130, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vistaloom"));
    // The painter holds its own copy of the font, so each change needs another setFont.
    font.setPixelSize(15);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(110, 76, w - 130, 60), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Version %1\nPanoramas stitched from a row of photographs").arg(QStringLiteral(VISTALOOM_VERSION)));
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRect(20, h - 40, 380, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Copyright \u00a9 the Vistaloom developers"));
    return picture;
}
