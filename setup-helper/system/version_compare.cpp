/*
 * Compares two dotted versions part by part, and the first part that differs decides. For example,
 * "2.0.1" against "2.0.0" matches on "2" and "0", then "1" sorts after "0", giving true.
 */
#include "system/version_compare.h"

#include <Poco/Exception.h>
#include <Poco/StringTokenizer.h>

namespace qnsdk::installer::pimpl {

bool is_version_greater(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    try {
        const Poco::StringTokenizer parts_a(a, ".");
        const Poco::StringTokenizer parts_b(b, ".");
        if (parts_a.count() != parts_b.count()) {
            return false;
        }
        for (size_t i = 0; i < parts_a.count(); ++i) {
            const int order = parts_a[i].compare(parts_b[i]);
            if (order != 0) {
                return order > 0;
            }
        }
    } catch (const Poco::Exception&) {
    }
    // Reached when the versions are equal and when the tokenizer throws, so equal versions count
    // as not greater.
    return false;
}

}  // namespace qnsdk::installer::pimpl
