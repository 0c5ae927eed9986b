/*
 * Paints the installer's artwork into square pixmaps that start transparent and are drawn with
 * antialiasing. Every coordinate is a share of the requested size, so the shapes keep their
 * proportions at any size. The logo stacks a gradient rounded square, a near-white shield and a
 * smaller dark shield. The success marker is a green disc under a white tick.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qnsdk::installer {
namespace {

// Brand colours: deep blue to teal.
const QColor kBrandDark(0x1e, 0x3a, 0x8a);
const QColor kBrandLight(0x0e, 0xa5, 0xa9);
// Success green.
const QColor kSuccess(0x16, 0xa3, 0x4a);
// Corner radius of the logo square, as a share of its size.
constexpr double kCornerShare = 0.22;

// Clearing to transparent leaves the area outside the rounded square and the disc see-through.
QPixmap transparent_pixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// For size 100 the outline runs from the apex (50,20) to the shoulder (72,28), curves down to the
// tip (50,80) and back up to (28,28).
QPainterPath shield_path(double size) {
    const double left = size * 0.28;
    const double right = size * 0.72;
    const double top = size * 0.2;
    QPainterPath path;
    path.moveTo(size / 2, top);
    path.lineTo(right, top + size * 0.08);
    path.cubicTo(right, size * 0.55, size * 0.62, size * 0.72, size / 2, size * 0.8);
    path.cubicTo(size * 0.38, size * 0.72, left, size * 0.55, left, top + size * 0.08);
    path.closeSubpath();
    return path;
}

// The brush is cleared so that the open tick is only stroked, never filled.
void draw_check(QPainter& painter, double size, double width) {
    QPainterPath check;
    check.moveTo(size * 0.3, size * 0.52);
    check.lineTo(size * 0.44, size * 0.66);
    check.lineTo(size * 0.7, size * 0.38);
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

}  // namespace

QPixmap draw_logo(int size) {
    QPixmap pixmap = transparent_pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, kBrandDark);
    gradient.setColorAt(1, kBrandLight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * kCornerShare, size * kCornerShare);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawPath(shield_path(size));
    painter.setBrush(kBrandDark);
    // At 62% scale with an x shift of 0.19 = (1 - 0.62) / 2, the inner shield stays centred; for
    // size 100 its apex lands at (50, 28.4).
    painter.drawPath(shield_path(size * 0.62).translated(size * 0.19, size * 0.16));
    return pixmap;
}

QPixmap draw_success_marker(int size) {
    QPixmap pixmap = transparent_pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSuccess);
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    draw_check(painter, size, size * 0.09);
    return pixmap;
}

}  // namespace qnsdk::installer
