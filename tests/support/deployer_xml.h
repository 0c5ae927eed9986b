// Builds the deployer.xml of a test. Every document keeps the helper's network checks on
// loopback (primary IP route and connectivity probe at 127.0.0.1); tests add what they need.
#pragma once

#include <string>

namespace qn::test {

class DeployerXml {
public:
    DeployerXml& install_path(const std::string& path);
    DeployerXml& data_source(const std::string& source);
    DeployerXml& logger(const std::string& url);
    // A sealed certificate entry trusting the PEM file for the host, made with the real
    // deployer-envs tool of the build. Throws when the tool fails.
    DeployerXml& certificate_entry(const std::string& host, int priority,
                                   const std::string& ca_pem_path);
    // A file entry of the distribution list (root "pkg" unless files_root is called).
    DeployerXml& file(const std::string& source, const std::string& destination,
                      const std::string& attributes = "executable=\"false\"");
    DeployerXml& files_root(const std::string& root);
    // Any further XML below the root element, as written.
    DeployerXml& raw(const std::string& elements);

    // The elements below the root, for documents whose lists come from elsewhere (for example
    // qn::sample::package_manifest(options, xml.elements())).
    std::string elements() const;
    // The whole document. Without any file entry it lists one placeholder file so that the
    // helper accepts the configuration.
    std::string document() const;
    // Writes document() to the path and answers the path.
    std::string write(const std::string& path) const;

private:
    std::string elements_;
    std::string envs_;
    std::string files_;
    std::string files_root_ = "pkg";
};

// The text escaped for XML element content and attribute values.
std::string xml_escape(const std::string& text);

}  // namespace qn::test
