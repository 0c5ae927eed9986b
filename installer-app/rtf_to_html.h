// Shows rich-text licence files: converts the RTF the installer ships into HTML.
#pragma once

#include <QByteArray>
#include <QString>

namespace qnsdk::installer {

// HTML for the common subset of RTF: paragraphs, line breaks, tabs, bold, italic, underline,
// font sizes, centred or right-aligned paragraphs, hex and Unicode escapes and the usual
// typographic symbols. Font, colour and style tables, document info and ignorable
// destinations are skipped; other control words are dropped, their text kept.
QString rtf_to_html(const QByteArray& rtf);

}  // namespace qnsdk::installer
