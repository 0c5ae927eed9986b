/*
 * Builds the test's deployer.xml as text. The builder methods append fragments to three buffers
 * (plain elements, sealed certificate entries and file entries) and return *this for chaining.
 * elements() puts the loopback settings first and wraps the certificate entries in envs.
 * document() adds the declaration, the root element and the distribution list, and write() saves
 * it. Certificate entries come from running the build's deployer-envs tool.
 */
#include "support/deployer_xml.h"

#include "omaha/xml_document_writer.h"

#include <stdexcept>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qn::test {
namespace {

// Only the text is escaped; name is inserted as given.
std::string text_element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + xml_escape(text) + "</" + name + ">";
}

// Keeps the helper's own network checks off the internet.
std::string loopback_settings() {
    return text_element("primary_ip_route", "127.0.0.1") +
           text_element("connectivity_probe", "127.0.0.1");
}

// Strips only trailing newlines and carriage returns, e.g. "abc\r\n" becomes "abc", so consecutive
// entries join without line breaks.
std::string trim_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string xml_escape(const std::string& text) {
    return qnsdk::installer::escape_xml_attribute(text);
}

DeployerXml& DeployerXml::install_path(const std::string& path) {
    return raw(text_element("install_path", path));
}

DeployerXml& DeployerXml::data_source(const std::string& source) {
    return raw(text_element("data_source", source));
}

DeployerXml& DeployerXml::logger(const std::string& url) {
    return raw(text_element("logger", url));
}

DeployerXml& DeployerXml::certificate_entry(const std::string& host, int priority,
                                            const std::string& ca_pem_path) {
    // The tool's standard output is the sealed entry. A nonzero exit or empty output throws with
    // the tool's stderr in the message.
    ProcessResult sealed = run_process(
        build_dir() + "/bin/deployer-envs",
        {"seal", "--host", host, "--priority", std::to_string(priority), "--ca", ca_pem_path});
    if (sealed.exit_status != 0 || sealed.out.empty()) {
        throw std::runtime_error("deployer-envs seal failed: " + sealed.err);
    }
    envs_ += trim_line_end(sealed.out);
    return *this;
}

DeployerXml& DeployerXml::file(const std::string& source, const std::string& destination,
                               const std::string& attributes) {
    // attributes is inserted unescaped, so callers pass complete attribute text.
    files_ += "<file source=\"" + xml_escape(source) + "\" destination=\"" +
              xml_escape(destination) + "\" " + attributes + "/>";
    return *this;
}

DeployerXml& DeployerXml::files_root(const std::string& root) {
    files_root_ = root;
    return *this;
}

DeployerXml& DeployerXml::raw(const std::string& elements) {
    elements_ += elements;
    return *this;
}

std::string DeployerXml::elements() const {
    // The envs element appears only once at least one certificate entry was added.
    const std::string envs = envs_.empty() ? "" : "<envs>" + envs_ + "</envs>";
    return loopback_settings() + envs + elements_;
}

std::string DeployerXml::document() const {
    // Used only when no file() call was made.
    const std::string files =
        files_.empty() ? "<file source=\"a\" destination=\"b\" executable=\"false\"/>" : files_;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<deployer>" + elements() +
           "<distribution><files root=\"" + xml_escape(files_root_) + "\">" + files +
           "</files></distribution></deployer>\n";
}

std::string DeployerXml::write(const std::string& path) const {
    write_file(path, document());
    return path;
}

}  // namespace qn::test
