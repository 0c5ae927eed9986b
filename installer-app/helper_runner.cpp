#include "helper_runner.h"

#include <QFileInfo>
#include <cstring>
#include <vector>

#include "system_log.h"

namespace qnsdk::installer {
namespace {

// Status when the installer's own bundle is gone.
constexpr int32_t kNoMainBundle = -60005;
// Buffer of one piece, one byte larger than the read limit.
constexpr int kBufferSize = 1024;

}  // namespace

HelperRunner::HelperRunner(std::shared_ptr<Authorization> authorization, QString bundle_info_plist,
                           QString helper_path, QStringList arguments)
    : authorization_(std::move(authorization)),
      info_plist_(std::move(bundle_info_plist)),
      helper_path_(std::move(helper_path)),
      arguments_(std::move(arguments)) {}

void HelperRunner::run() {
    if (!QFileInfo(info_plist_).isFile()) {
        emit start_failed(kNoMainBundle, "Couldn't get a main bundle.");
        return;
    }
    std::vector<std::string> arguments;
    for (const QString& argument : arguments_) {
        arguments.push_back(argument.toStdString());
    }
    FILE* pipe = nullptr;
    const int32_t status = authorization_->execute(helper_path_.toStdString(), arguments, &pipe);
    if (status != kAuthorizationSuccess) {
        emit start_failed(status, "Couldn't execute a process with privileges.");
        return;
    }
    const bool output_seen = communication_loop(pipe);
    std::fclose(pipe);
    // Where the password is asked for while starting, a dismissed dialog only shows now; it is
    // a failed start, not a finished run.
    const int32_t start_status = authorization_->finish(output_seen);
    output_ended_ = true;
    if (start_status != kAuthorizationSuccess) {
        emit start_failed(start_status, "Copy Rights Unsuccessful.");
        return;
    }
    // Released before the end is announced, so that whoever reacts to it sees the final state.
    release_authorization_unless_failed();
    emit output_finished();
}

bool HelperRunner::communication_loop(FILE* pipe) {
    char buffer[kBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    bool output_seen = false;
    while (std::fgets(buffer, kPieceLimit, pipe) != nullptr) {
        write_system_log(buffer);
        last_line_ = QByteArray(buffer);
        output_seen = true;
        emit line_read(last_line_);
    }
    return output_seen;
}

// A failed run keeps the rights so that a retry does not ask again.
void HelperRunner::release_authorization_unless_failed() {
    if (!last_line_.toLower().contains("error[")) {
        authorization_->release();
    }
}

}  // namespace qnsdk::installer
