// Administrator rights for the setup helper and its privileged start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qnsdk::installer {

// Status values of the authorization layer; the numbers match the platform's own codes so logs
// read the same everywhere.
constexpr int32_t kAuthorizationSuccess = 0;
// The user was not allowed to grant the right.
constexpr int32_t kAuthorizationDenied = -60005;
// The user dismissed the password dialog.
constexpr int32_t kAuthorizationCanceled = -60006;

struct AuthorizationFailure {
    int32_t status = kAuthorizationSuccess;
    std::string message;
};

class Authorization {
public:
    virtual ~Authorization() = default;

    // Starts `path` with `arguments` as administrator. On success `output` reads the program's
    // standard output and the answer is kAuthorizationSuccess; otherwise the failure's status.
    virtual int32_t execute(const std::string& path, const std::vector<std::string>& arguments,
                            FILE** output) = 0;

    // Called once the output has ended: the status of the privileged start itself. Platforms
    // that ask for the password while starting report a dismissed dialog here; `output_seen`
    // tells whether the program printed anything, i.e. whether it ran at all.
    virtual int32_t finish(bool output_seen) = 0;

    // Gives the rights up; later starts need a new authorization.
    virtual void release() = 0;
    virtual bool is_released() const = 0;
};

// Obtains the right to run programs as administrator; nullptr with `failure` filled when the
// right cannot be had.
std::shared_ptr<Authorization> obtain_authorization(AuthorizationFailure& failure);

}  // namespace qnsdk::installer
