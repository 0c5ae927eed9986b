// The installer's drawn artwork: the product logo and the result marker.
#pragma once

#include <QPixmap>

namespace qnsdk::installer {

// A shield on a rounded square, `size` pixels wide and high.
QPixmap draw_logo(int size);

// A round check mark shown with a successful result.
QPixmap draw_success_marker(int size);

}  // namespace qnsdk::installer
