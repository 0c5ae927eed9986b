/*
 * Shows an application-modal message box with no icon, beeping first for critical alerts; exec
 * blocks until the box is dismissed.
 */
#include "alert_presenter.h"

#include <QApplication>
#include <QMessageBox>

namespace qnsdk::installer {

void MessageBoxPresenter::present(AlertStyle style, const QString& message, const QString& title) {
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    if (style == AlertStyle::Critical) {
        QApplication::beep();
    }
    // The title is both the window title and the main text.
    box.setText(title);
    box.setInformativeText(message);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace qnsdk::installer
