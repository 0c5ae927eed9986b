// Trust anchors of the HTTP client's TLS context.
#pragma once

#include <cstddef>
#include <string>

#include <Poco/Net/Context.h>

namespace qnsdk::util::pimpl {

// Adds the PEM certificates of pem_text, one after another, to the context's certificate store,
// stopping at the first one that cannot be read or added. Returns how many were added.
size_t add_pem_certificates(Poco::Net::Context& context, const std::string& pem_text);

// Makes the context trust the platform's default CA set.
void trust_system_default_cas(Poco::Net::Context& context);

}  // namespace qnsdk::util::pimpl
