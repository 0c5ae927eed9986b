// Localized texts: every text the installer shows is looked up with its English text as key.
#pragma once

#include <QString>

namespace qnsdk::installer {

// The translation of `key`, or the key itself when there is none.
QString localized_string(const char* key);

// Loads the translation of the user's language from the bundle's resources, if one ships.
void install_bundle_translation(const QString& resources_dir);

}  // namespace qnsdk::installer
