// demo-report: readable summaries of what a demo run recorded.
//   demo-report requests <record file> <omaha path> <log path>
//       one line per request the update server received: Omaha queries and events, ranges
//   demo-report log <record file> <log path> <lines at each end>
//       the posted log document: its outcome fields, its first and its last lines
//   demo-report standins <record file>
//       the commands the recording stand-ins received, one per line
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>

namespace {

// 2 is returned for a wrong command line; 1 is returned when `main` catches an exception from any
// command.
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Poco::FileNotFoundException(path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The update server writes one JSON object per request and line.
std::vector<Poco::JSON::Object::Ptr> read_records(const std::string& path) {
    // Blank lines are skipped. A line that does not parse as a JSON object throws and ends the
    // whole command, so one bad record hides all later ones.
    std::vector<Poco::JSON::Object::Ptr> records;
    std::istringstream lines(read_whole_file(path));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            records.push_back(Poco::JSON::Parser().parse(line).extract<Poco::JSON::Object::Ptr>());
        }
    }
    return records;
}

// Only the first matching element, in document order, is used. A document without the element
// gives "".
std::string first_element_attribute(Poco::XML::Document& document, const std::string& element,
                                    const std::string& attribute) {
    Poco::AutoPtr<Poco::XML::NodeList> found = document.getElementsByTagName(element);
    if (found->length() == 0) {
        return "";
    }
    return static_cast<Poco::XML::Element*>(found->item(0))->getAttribute(attribute);
}

bool has_element(Poco::XML::Document& document, const std::string& element) {
    Poco::AutoPtr<Poco::XML::NodeList> found = document.getElementsByTagName(element);
    return found->length() > 0;
}

// The checks run in a fixed order: environments, then updatecheck, then event. A request with both
// updatecheck and event is reported as an update check, e.g. appid "x", version "1.0" gives
// "update check   x 1.0".
std::string describe_omaha_request(const std::string& body) {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(body);
    if (has_element(*document, "environments")) {
        return "environment query";
    }
    const std::string app = first_element_attribute(*document, "app", "appid") + " " +
                            first_element_attribute(*document, "app", "version");
    if (has_element(*document, "updatecheck")) {
        return "update check   " + app;
    }
    if (has_element(*document, "event")) {
        return "event " + first_element_attribute(*document, "event", "eventtype") + "/" +
               first_element_attribute(*document, "event", "eventresult");
    }
    return "other Omaha request";
}

// POSTs to the Omaha path are decoded as XML, and POSTs to the log path are shown by body size
// only. Any other request is shown with its method, its path and its Range header, or "whole file"
// when it has no Range header.
std::string describe_request(const Poco::JSON::Object& record, const std::string& omaha_path,
                             const std::string& log_path) {
    const std::string method = record.getValue<std::string>("method");
    const std::string path = record.getValue<std::string>("path");
    if (method == "POST" && path == omaha_path) {
        return describe_omaha_request(record.getValue<std::string>("body"));
    }
    if (method == "POST" && path == log_path) {
        return "log post       " + std::to_string(record.getValue<std::string>("body").size()) +
               " bytes";
    }
    Poco::JSON::Object::Ptr headers = record.getObject("headers");
    const std::string range = headers->optValue<std::string>("Range", "whole file");
    return method + " " + path + "  " + range;
}

int print_requests(const std::string& record_path, const std::string& omaha_path,
                   const std::string& log_path) {
    // Requests are numbered from 1, in the order the server recorded them.
    int number = 0;
    for (const auto& record : read_records(record_path)) {
        std::cout << ++number << "\t" << describe_request(*record, omaha_path, log_path) << "\n";
    }
    return 0;
}

// Log lines carry encrypted URLs and bodies hundreds of characters long.
constexpr size_t kLogLineWidth = 110;

// Lines longer than 110 characters are cut to 110 and marked with "...".
void print_log_line(const std::string& line) {
    std::cout << "  " << line.substr(0, kLogLineWidth) << (line.size() > kLogLineWidth ? "..." : "")
              << "\n";
}

// The first and the last `shown` lines each.
void print_log_lines(const Poco::JSON::Array& lines, unsigned shown) {
    const unsigned count = lines.size();
    const bool cut = count > 2 * shown;
    for (unsigned i = 0; i < count; ++i) {
        if (cut && i == shown) {
            std::cout << "  ... " << count - 2 * shown << " lines left out ...\n";
            i = count - shown;
        }
        print_log_line(lines.getElement<std::string>(i));
    }
}

int print_posted_log(const std::string& record_path, const std::string& log_path, unsigned shown) {
    // Only the first record whose path is the log path is shown; the method is not checked. Its
    // body must itself be a JSON object with a "log" array.
    for (const auto& record : read_records(record_path)) {
        if (record->getValue<std::string>("path") != log_path) {
            continue;
        }
        Poco::JSON::Object::Ptr log = Poco::JSON::Parser()
                                          .parse(record->getValue<std::string>("body"))
                                          .extract<Poco::JSON::Object::Ptr>();
        for (const char* key : {"error_code", "error_msg", "install_key", "solution", "os"}) {
            std::cout << key << ": " << log->get(key).toString() << "\n";
        }
        std::cout << "log:\n";
        print_log_lines(*log->getArray("log"), shown);
        return 0;
    }
    std::cout << "(no log was posted)\n";
    return 0;
}

// An argument as a shell would need it to read it back as one word.
std::string shell_word(const std::string& argument) {
    // A non-empty argument with no space, quote, backslash or dollar is printed as is. Anything
    // else is single-quoted, with each ' written as '\''; for example it's becomes 'it'\''s', and
    // "" becomes ''.
    if (!argument.empty() && argument.find_first_of(" \t\n'\"\\$") == std::string::npos) {
        return argument;
    }
    std::string quoted = "'";
    for (char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The stand-ins write per call: name, argument count, the arguments, each followed by NUL.
int print_standin_calls(const std::string& record_path) {
    // The whole file is split on NUL. The loop ends when a name or a count can no longer be read,
    // and a count that is not a number throws.
    std::istringstream fields(read_whole_file(record_path));
    std::string name;
    std::string count;
    while (std::getline(fields, name, '\0') && std::getline(fields, count, '\0')) {
        std::cout << name;
        for (int left = Poco::NumberParser::parse(count); left > 0; --left) {
            std::string argument;
            std::getline(fields, argument, '\0');
            std::cout << " " << shell_word(argument);
        }
        std::cout << "\n";
    }
    return 0;
}

int usage() {
    std::cerr << "usage: demo-report requests <record file> <omaha path> <log path>\n"
                 "       demo-report log <record file> <log path> <lines at each end>\n"
                 "       demo-report standins <record file>\n";
    return kExitUsage;
}

// Each command needs its exact argument count; anything else prints the usage. A line count that
// is not an unsigned number throws, and `main` reports it.
int dispatch(const std::vector<std::string>& args) {
    if (args.size() == 4 && args[0] == "requests") {
        return print_requests(args[1], args[2], args[3]);
    }
    if (args.size() == 4 && args[0] == "log") {
        return print_posted_log(args[1], args[2], Poco::NumberParser::parseUnsigned(args[3]));
    }
    if (args.size() == 2 && args[0] == "standins") {
        return print_standin_calls(args[1]);
    }
    return usage();
}

}  // namespace

// The program name is dropped, so `args[0]` is the command. Exceptions end in a message and exit
// status 1.
int main(int argc, char** argv) {
    try {
        return dispatch(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Poco::Exception& error) {
        std::cerr << "demo-report: " << error.displayText() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "demo-report: " << error.what() << "\n";
    }
    return kExitFailure;
}
