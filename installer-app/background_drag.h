// Lets a frameless window be moved by dragging its background.
#pragma once

#include <QObject>
#include <QPoint>

namespace qnsdk::installer {

class BackgroundDrag : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window`, which becomes its parent.
    explicit BackgroundDrag(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QPoint grab_offset_;
    bool dragging_ = false;
};

}  // namespace qnsdk::installer
