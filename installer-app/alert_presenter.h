// Modal alerts, behind an interface so unattended runs and tests can answer them.
#pragma once

#include <QString>

class QWidget;

namespace qnsdk::installer {

enum class AlertStyle { Critical, Informational };

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows `title` as the alert's main text and `message` below it; returns once dismissed.
    virtual void present(AlertStyle style, const QString& message, const QString& title) = 0;
};

// Application-modal message boxes without an icon of their own.
class MessageBoxPresenter : public AlertPresenter {
public:
    void present(AlertStyle style, const QString& message, const QString& title) override;
};

}  // namespace qnsdk::installer
