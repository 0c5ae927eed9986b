/*
 * Streams a property list's XML and keeps the string entries of its top-level dictionary. Nesting
 * depth is tracked so that values inside nested dictionaries or arrays are ignored.
 */
#include "info_plist.h"

#include <QFile>
#include <QXmlStreamReader>

namespace qnsdk::installer {
namespace {

// Nesting depth of the top-level dictionary's entries: <plist> 1, <dict> 2, entries 3.
constexpr int kEntryDepth = 3;

}  // namespace

QMap<QString, QString> read_info_plist(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QMap<QString, QString> values;
    QXmlStreamReader xml(&file);
    QString pending_key;
    // Counts open elements. Depth rises on every start element and falls on every end element,
    // including the end elements that readElementText consumes.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        ++depth;
        if (depth != kEntryDepth) {
            continue;
        }
        const QString element = xml.name().toString();
        if (element == QLatin1String("key")) {
            // A key waits for the next entry at the same depth.
            pending_key = xml.readElementText();
        } else if (element == QLatin1String("string") && !pending_key.isEmpty()) {
            values.insert(pending_key, xml.readElementText());
            pending_key.clear();
        } else {
            // Any other element, such as <true/> or a nested <dict>, cancels the pending key, so
            // its value is never stored under that key.
            pending_key.clear();
            continue;
        }
        --depth;  // readElementText consumed the end element
    }
    // A parse error anywhere discards values already read, so a truncated file yields an empty
    // map.
    if (xml.hasError()) {
        return {};
    }
    return values;
}

}  // namespace qnsdk::installer
