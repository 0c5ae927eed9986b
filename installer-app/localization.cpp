/*
 * Looks up texts in the "Localizable" translation context and installs the bundle's translation
 * for the user's locale.
 */
#include "localization.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace qnsdk::installer {
namespace {

// Context of the installer's texts in the translation files.
constexpr char kTranslationContext[] = "Localizable";

}  // namespace

QString localized_string(const char* key) {
    return QCoreApplication::translate(kTranslationContext, key);
}

void install_bundle_translation(const QString& resources_dir) {
    // The application owns the translator, so it lives until the application is destroyed.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Looks for files named "Localizable_<language>" in the translations folder, following the
    // locale's language list.
    if (translator->load(QLocale(), "Localizable", "_", resources_dir + "/translations")) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace qnsdk::installer
