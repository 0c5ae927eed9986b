/*
 * Maps the helper's error codes to untranslated failure texts. The texts are translated only when
 * shown, under the same "Localizable" context. Codes without an entry, such as 2 or 10 to 13, fall
 * back to one generic text.
 */
#include "failure_texts.h"

#include <QtGlobal>

namespace qnsdk::installer {
namespace {

// One table row: an error code and its text.
struct FailureText {
    int32_t code;
    const char* text;
};

// Codes are unique, so the order of the rows does not change any result. QT_TRANSLATE_NOOP only
// marks a text for the translation files under "Localizable" and leaves the English text in place.
constexpr FailureText kFailureTexts[] = {
    {1,
     QT_TRANSLATE_NOOP("Localizable", "Installation failed. Config file not exist or corrupted.")},
    {3, QT_TRANSLATE_NOOP("Localizable",
                          "Installation failed. Error with creating installation folder.")},
    {4, QT_TRANSLATE_NOOP("Localizable", "Installation failed. Could not decompress a data.")},
    {5, QT_TRANSLATE_NOOP("Localizable",
                          "Installation failed. Could not create a symlink to a file.")},
    {6, QT_TRANSLATE_NOOP("Localizable", "Installation failed. Can't unlaunch daemon.")},
    {7,
     QT_TRANSLATE_NOOP("Localizable", "Installation failed. Not exists or can't launch daemons.")},
    {8, QT_TRANSLATE_NOOP("Localizable",
                          "Installation failed. Could not download an overall installer data.")},
    {9, QT_TRANSLATE_NOOP("Localizable", "Installation failed. No Internet connection")},
    {14,
     QT_TRANSLATE_NOOP("Localizable", "Installation failed. Could not copy files to destination.")},
    {kPermissionRequiredCode,
     QT_TRANSLATE_NOOP("Localizable",
                       "Administrator permission is required to install Sentrel. "
                       "To provide the permission, click Continue.")},
    {16,
     QT_TRANSLATE_NOOP("Localizable", "An application failed to install. Internal server error.")},
};

// Marked for translation like the table texts, so it reaches the translation files too.
constexpr char kGenericFailure[] = QT_TRANSLATE_NOOP("Localizable", "Installation failed");

}  // namespace

// Searches the table linearly and returns the text of the first matching code. For example, 12
// matches no row and returns kGenericFailure.
const char* failure_text_for_code(int32_t code) {
    for (const FailureText& entry : kFailureTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return kGenericFailure;
}

}  // namespace qnsdk::installer
