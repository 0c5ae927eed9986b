/*
 * Turns an Omaha request document into a response document. answer parses the request, opens the
 * response root, adds the environments list when the request has an environments child, then
 * writes one app element per request app through write_app. write_app looks the appid and version
 * up in the shared ServerConfig and chooses between an unknown-application error, an update offer
 * from write_update_check, or noupdate; it also answers each event and any ping with ok. Package
 * hash and size come from the config when set, otherwise from the package file at each update
 * check.
 */
#include "omaha_responder.h"

#include <fstream>
#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/Base64Encoder.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DigestEngine.h>
#include <Poco/File.h>
#include <Poco/NumberFormatter.h>
#include <Poco/SAX/AttributesImpl.h>
#include <Poco/SHA1Engine.h>

namespace qnsdk::update_server {
namespace {

using Poco::XML::AttributesImpl;
using Poco::XML::Element;
using Poco::XML::XMLWriter;

// Protocol version written on every response.
constexpr const char kProtocol[] = "3.0";
// Read buffer for hashing package files.
constexpr size_t kHashBufferSize = 65536;

// Each attribute gets an empty namespace URI and local name and the type CDATA, in the order of
// the initializer list, so the response attributes come out in the order written.
AttributesImpl attributes(std::initializer_list<std::pair<std::string, std::string>> values) {
    AttributesImpl result;
    for (const auto& [name, value] : values) {
        result.addAttribute("", "", name, "CDATA", value);
    }
    return result;
}

void empty_element(XMLWriter& writer, const std::string& name, const AttributesImpl& attrs) {
    writer.emptyElement("", "", name, attrs);
}

std::string base64(const std::string& bytes) {
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    // Line length 0 keeps the encoded text on one line, so no line break lands inside an attribute
    // value.
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    // close writes the last partial group and its padding; a 20-byte SHA-1 digest becomes 28
    // characters ending in one '='.
    encoder.close();
    return out.str();
}

std::string file_sha1_base64(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Poco::SHA1Engine engine;
    std::string buffer(kHashBufferSize, '\0');
    // The final read fails on a partial chunk but gcount still counts its bytes, so the tail is
    // hashed too; a 70000-byte file is hashed as 65536 then 4464 bytes.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        engine.update(buffer.data(), static_cast<unsigned>(in.gcount()));
    }
    const Poco::DigestEngine::Digest& digest = engine.digest();
    return base64(std::string(digest.begin(), digest.end()));
}

// Returns the first direct child with that name, or null when there is none, so callers use it as
// a presence test.
Element* first_child(Element* parent, const std::string& name) {
    return parent->getChildElement(name);
}

}  // namespace

OmahaResponder::OmahaResponder(const ServerConfig& config, std::string base_url)
    : config_(config), base_url_(std::move(base_url)) {}

bool OmahaResponder::answer(const std::string& request, std::string& response) const {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(request);
    Element* root = document->documentElement();
    // For any other root element the response string is left untouched.
    if (!root || root->localName() != "request") {
        return false;
    }
    std::ostringstream out;
    XMLWriter writer(out, XMLWriter::WRITE_XML_DECLARATION | XMLWriter::PRETTY_PRINT);
    writer.setNewLine("\n");
    writer.startDocument();
    writer.startElement("", "", "response",
                        attributes({{"protocol", kProtocol}, {"server", "qn-dev"}}));
    // Only the presence of the environments child matters; its content is not read.
    if (first_child(root, "environments")) {
        write_environments(writer);
    }
    // Only direct children are visited, in document order, so each request app gets one response
    // app in the same order, and text or comment nodes are skipped.
    for (auto* node = root->firstChild(); node; node = node->nextSibling()) {
        if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE && node->localName() == "app") {
            write_app(writer, static_cast<Element*>(node));
        }
    }
    writer.endElement("", "", "response");
    writer.endDocument();
    response = out.str();
    return true;
}

void OmahaResponder::write_environments(XMLWriter& writer) const {
    writer.startElement("", "", "environments");
    for (const auto& env : config_.environments()) {
        empty_element(writer, "env", attributes({{"env_id", env.env_id}, {"url", env.url}}));
    }
    writer.endElement("", "", "environments");
}

void OmahaResponder::write_app(XMLWriter& writer, Element* app) const {
    const std::string appid = app->getAttribute("appid");
    const std::string version = app->getAttribute("version");
    bool known = false;
    auto entry = config_.find_app(appid, version, known);
    // An app find_app doesn't know gets error-unknownApplication only when it asks for an update
    // check; one that only sends events or a ping falls through and gets ok answers.
    if (!known && first_child(app, "updatecheck")) {
        empty_element(writer, "app",
                      attributes({{"appid", appid}, {"status", "error-unknownApplication"}}));
        return;
    }
    writer.startElement("", "", "app", attributes({{"appid", appid}, {"status", "ok"}}));
    if (first_child(app, "updatecheck")) {
        // A known app without an entry, or whose entry has no_package set, is answered with
        // noupdate.
        if (entry && !entry->no_package) {
            write_update_check(writer, *entry);
        } else {
            empty_element(writer, "updatecheck", attributes({{"status", "noupdate"}}));
        }
    }
    for (auto* node = app->firstChild(); node; node = node->nextSibling()) {
        if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE && node->localName() == "event") {
            empty_element(writer, "event", attributes({{"status", "ok"}}));
        }
    }
    if (first_child(app, "ping")) {
        empty_element(writer, "ping", attributes({{"status", "ok"}}));
    }
    writer.endElement("", "", "app");
}

void OmahaResponder::write_update_check(XMLWriter& writer, const AppVersion& app) const {
    // An empty configured hash or an unset size means reading the package file on every update
    // check.
    const std::string hash = app.hash.empty() ? file_sha1_base64(app.package_file) : app.hash;
    const uint64_t size = app.size ? *app.size : Poco::File(app.package_file).getSize();
    writer.startElement("", "", "updatecheck", attributes({{"status", "ok"}}));
    writer.startElement("", "", "urls");
    empty_element(writer, "url", attributes({{"codebase", codebase_of(app)}}));
    writer.endElement("", "", "urls");
    writer.startElement("", "", "manifest", attributes({{"version", app.version}}));
    writer.startElement("", "", "packages");
    // The name is sent as configured, or base64-encoded when the entry's name_base64 is set.
    empty_element(writer, "package",
                  attributes({{"hash", hash},
                              {"name", app.name_base64 ? base64(app.name) : app.name},
                              {"required", "true"},
                              {"size", Poco::NumberFormatter::format(size)}}));
    writer.endElement("", "", "packages");
    writer.endElement("", "", "manifest");
    writer.endElement("", "", "updatecheck");
}

std::string OmahaResponder::codebase_of(const AppVersion& app) const {
    if (!app.codebase.empty()) {
        return app.codebase;
    }
    auto index = config_.app_index(app);
    // Without a configured code base the URL is base_url_ followed by the package folder for the
    // app's position in the config; an app with no index uses folder 0.
    return base_url_ + package_folder(index.value_or(0));
}

}  // namespace qnsdk::update_server
