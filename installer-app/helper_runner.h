// The reader thread: starts the setup helper with administrator rights and hands its output,
// piece by piece, to the main thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>

#include "authorization.h"

namespace qnsdk::installer {

class HelperRunner : public QThread {
    Q_OBJECT
public:
    HelperRunner(std::shared_ptr<Authorization> authorization, QString bundle_info_plist,
                 QString helper_path, QStringList arguments);

    // Read limit per piece, the terminating zero included: longer lines arrive in pieces.
    static constexpr int kPieceLimit = 1023;

    // The pipe has ended; only queued announcements remain, so waiting for the thread is safe.
    bool output_ended() const { return output_ended_; }

signals:
    // One piece of output. Connect it blocking-queued: the next piece is read only after the
    // receiver has handled this one.
    void line_read(const QByteArray& piece);
    // The helper could not be started, or the start was not authorized.
    void start_failed(int status, const QString& message);
    // The helper's output has ended.
    void output_finished();

protected:
    void run() override;

private:
    // Reads the pipe to its end; answers whether anything was read.
    bool communication_loop(FILE* pipe);
    void release_authorization_unless_failed();

    std::shared_ptr<Authorization> authorization_;
    QString info_plist_;
    QString helper_path_;
    QStringList arguments_;
    QByteArray last_line_;
    std::atomic<bool> output_ended_{false};
};

}  // namespace qnsdk::installer
