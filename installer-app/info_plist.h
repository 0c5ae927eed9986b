// Reads the string values of a property list file's top-level dictionary.
#pragma once

#include <QMap>
#include <QString>

namespace qnsdk::installer {

// Key to value for every <key> followed by a <string> in the file's top-level <dict>;
// empty when the file cannot be read or is not well formed.
QMap<QString, QString> read_info_plist(const QString& path);

}  // namespace qnsdk::installer
