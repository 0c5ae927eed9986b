/*
 * Moves its window while the left button is held on the window's own background. The press stores
 * the cursor's offset from the frame's top-left corner, and each move places the frame at the
 * cursor minus that offset.
 */
#include "background_drag.h"

#include <QMouseEvent>
#include <QWidget>

namespace qnsdk::installer {

BackgroundDrag::BackgroundDrag(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

bool BackgroundDrag::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != window_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                               type != QEvent::MouseButtonRelease)) {
        return false;
    }
    // Only mouse events get here, so the cast is sound.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
        case QEvent::MouseButtonPress:
            dragging_ = mouse->button() == Qt::LeftButton;
            // A cursor at (500,300) over a frame at (400,250) gives an offset of (100,50); moving
            // to (520,310) puts the frame at (420,260).
            grab_offset_ = mouse->globalPosition().toPoint() - window_->frameGeometry().topLeft();
            return dragging_;
        case QEvent::MouseMove:
            if (dragging_) {
                window_->move(mouse->globalPosition().toPoint() - grab_offset_);
            }
            return dragging_;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            return false;
        default:
            return false;
    }
}

}  // namespace qnsdk::installer
