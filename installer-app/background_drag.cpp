#include "background_drag.h"

#include <QMouseEvent>
#include <QWidget>

namespace qnsdk::installer {

BackgroundDrag::BackgroundDrag(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

bool BackgroundDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            dragging_ = mouse->button() == Qt::LeftButton;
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
