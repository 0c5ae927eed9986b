// The setup helper's client of the update server: finds the server of the configured
// environment, runs the update check, forms the package URL from the answer and reports the
// steps of an installation as events. It is also the TLS event consumer of its own HTTP clients
// and offers them the CA certificates stored for the server's host, one after another.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "omaha/omaha_application_info.h"
#include "omaha/omaha_event.h"
#include "omaha/omaha_request_builder.h"
#include "util/data_poster_http.h"
#include "util/env_validation_storage.h"
#include "util/https_events_consumer.h"

namespace qnsdk::installer {

class OmahaClient : public qnsdk::util::IHttpsEventsConsumer {
public:
    // Loads the CA storage from the configuration and resolves the server of the environment;
    // an empty environment keeps the configured server URL.
    OmahaClient(const std::string& server_url, const std::string& installer_key,
                const std::string& environment,
                Poco::AutoPtr<Poco::Util::AbstractConfiguration> configuration);
    ~OmahaClient() override;
    OmahaClient(const OmahaClient&) = delete;
    OmahaClient& operator=(const OmahaClient&) = delete;

    // A null pointer leaves the value unchanged.
    void set_user_id(const char* user_id);
    void set_application_id(const char* application_id);
    void set_application_ver(const char* application_version);

    // The update check: 1 when the answer was parsed, 2 when it could not be parsed, 3 when
    // it was empty.
    int update_installer_status_from_remote(const std::string& appid, const std::string& version);

    // The package URL of the last parsed answer, empty when it offered none. Fills the package
    // size and, when hash is non-null, its digest.
    std::string get_installer_data_url(unsigned long long& size, std::string* hash) const;

    // Event reports; true when the server answered with a non-empty body.
    bool send_event(OmahaEventType type, OmahaEventResult result);
    bool send_event(const OmahaEvent& event);

    // The server URL in use after the environment was resolved.
    const std::string& server_url() const { return server_url_; }
    // Which of the stored certificates for the server's host is offered next.
    int32_t ca_index() const { return ca_index_; }

    std::string on_get_https_CA() const override;
    void on_https_invalid_certificate(const void* sender, int error, const char* message,
                                      bool& ignore) override;
    void on_https_transmission_error(int sent, int status, const char* error, bool& retry,
                                     char*& body, unsigned long& length) override;

private:
    std::string _resolve_server_url(const std::string& url, const std::string& environment);
    std::string _get_os_servicepack() const;
    std::string _post(const std::string& body);
    int _do_process_omaha_response_for_app(const std::string& response);

    void load_ca_storage(Poco::AutoPtr<Poco::Util::AbstractConfiguration> configuration);
    // A new HTTP client for the server URL, replacing the current one.
    void renew_http_client();
    // Refreshes the more-CAs flag from the stored entry at the CA index; the entry's data.
    std::string take_ca_entry() const;
    bool has_further_ca() const;
    OmahaRequestValues request_values() const;

    std::string os_version_;
    std::string arch_;
    std::string server_url_;
    std::string session_id_;
    std::string user_id_;
    std::string machine_id_;
    std::shared_ptr<qnsdk::util::DataPosterHttp> http_client_;
    std::shared_ptr<OmahaApplicationInfo> application_info_;
    std::string application_id_;
    std::string application_version_;
    std::string installer_key_;
    EnvValidationStorage ca_storage_;
    std::atomic<int32_t> ca_index_{0};
    // Written by the TLS set-up of the HTTP clients through on_get_https_CA.
    mutable std::atomic<int32_t> more_cas_{0};
};

}  // namespace qnsdk::installer
