/*
 * Converts RTF bytes to HTML in one left-to-right pass. A stack of group states holds the
 * character format and skip flag of each brace level. Characters of one format collect into a run,
 * which closes into a styled span when the format changes or markup is added. Spans collect into a
 * paragraph, which ends as a <p> carrying the alignment that is current when it ends. Bytes
 * outside escapes are read as Latin-1.
 */
#include "rtf_to_html.h"

#include <QHash>
#include <QStringList>
#include <QVector>
#include <cctype>

namespace qnsdk::installer {
namespace {

// RTF font sizes count half points.
constexpr int kHalfPointsPerPoint = 2;
// Size of text without \fs: 12 points.
constexpr int kDefaultHalfPoints = 24;

// The formatting that decides whether two characters share one span.
struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int half_points = kDefaultHalfPoints;
    bool operator==(const CharFormat& other) const {
        return bold == other.bold && italic == other.italic && underline == other.underline &&
               half_points == other.half_points;
    }
};

// State of one brace level. It is copied on '{', so changes made inside a group disappear at its
// '}'.
struct GroupState {
    CharFormat format;
    bool skipped = false;  // inside a table or destination whose text is not shown
};

// Characters that code page 1252 puts where Latin-1 has control codes.
const QHash<int, QChar> kCp1252Extras = {
    {0x80, QChar(0x20AC)}, {0x85, QChar(0x2026)}, {0x91, QChar(0x2018)}, {0x92, QChar(0x2019)},
    {0x93, QChar(0x201C)}, {0x94, QChar(0x201D)}, {0x95, QChar(0x2022)}, {0x96, QChar(0x2013)},
    {0x97, QChar(0x2014)}, {0x99, QChar(0x2122)},
};

// Control words that stand for one character.
const QHash<QString, QChar> kSymbolWords = {
    {"bullet", QChar(0x2022)},    {"emdash", QChar(0x2014)}, {"endash", QChar(0x2013)},
    {"lquote", QChar(0x2018)},    {"rquote", QChar(0x2019)}, {"ldblquote", QChar(0x201C)},
    {"rdblquote", QChar(0x201D)}, {"tab", QChar('\t')},
};

// Destinations whose content is data, not text.
const QStringList kSkippedDestinations = {
    "fonttbl", "colortbl",  "stylesheet",        "info",     "pict", "header",
    "footer",  "listtable", "listoverridetable", "generator"};

// Single-use converter: pos_ only moves forward, so each instance converts once.
class RtfToHtml {
public:
    explicit RtfToHtml(const QByteArray& rtf) : rtf_(rtf) { groups_.push_back({}); }

    // The trailing end_run moves leftover text into paragraph_, so text after the last \par still
    // appears.
    QString convert() {
        while (pos_ < rtf_.size()) {
            read_token();
        }
        end_run();
        if (!paragraph_.isEmpty()) {
            end_paragraph();
        }
        return "<html><body>" + html_ + "</body></html>";
    }

private:
    GroupState& state() { return groups_.back(); }

    void read_token() {
        const char c = rtf_[pos_++];
        if (c == '{') {
            // The new group inherits its parent's format and skip flag.
            groups_.push_back(groups_.back());
        } else if (c == '}') {
            // The outermost state is never popped, so a stray '}' is ignored.
            if (groups_.size() > 1) {
                groups_.pop_back();
            }
        } else if (c == '\\') {
            read_control();
        } else if (c != '\r' && c != '\n') {
            add_char(QChar::fromLatin1(c));
        }
    }

    // A backslash at the very end of the input is dropped.
    void read_control() {
        if (pos_ >= rtf_.size()) {
            return;
        }
        const char c = rtf_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            read_control_word();
            return;
        }
        ++pos_;
        handle_control_symbol(c);
    }

    // Handles control symbols: a backslash followed by one non-letter.
    void handle_control_symbol(char c) {
        switch (c) {
            case '\'':
                add_char(hex_char());
                break;
            // Marks the rest of the group as skipped, so text in "{\*\destination ...}" is hidden.
            case '*':
                state().skipped = true;
                break;
            case '~':
                add_char(QChar(0x00A0));
                break;
            case '_':
                add_char(QChar(0x2011));
                break;
            // A backslash before a raw line break starts a new paragraph, whereas a raw line break
            // alone is ignored.
            case '\n':
            case '\r':
                end_paragraph();
                break;
            case '-':
                break;
            default:
                add_char(QChar::fromLatin1(c));  // \\ \{ \}
        }
    }

    // Reads the two hex digits of \'hh. Both are consumed even when they are invalid, and an
    // invalid pair yields a null character, which add_char drops.
    QChar hex_char() {
        bool ok = false;
        const int code = rtf_.mid(pos_, 2).toInt(&ok, 16);
        pos_ += 2;
        if (!ok) {
            return QChar();
        }
        return kCp1252Extras.value(code, QChar::fromLatin1(static_cast<char>(code)));
    }

    // Letters form the word, followed by an optional '-' or digit and then more digits. Example:
    // "\fs20 " gives word "fs" with parameter 20 and consumes the space.
    void read_control_word() {
        const int start = pos_;
        while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) {
            ++pos_;
        }
        const QString word = QString::fromLatin1(rtf_.mid(start, pos_ - start));
        const int param_start = pos_;
        if (pos_ < rtf_.size() && (rtf_[pos_] == '-' || std::isdigit(uchar(rtf_[pos_])))) {
            ++pos_;
        }
        while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_]))) {
            ++pos_;
        }
        const bool has_param = pos_ > param_start;
        // A missing parameter means 1, so "\b" switches bold on and "\b0" switches it off.
        const int param = has_param ? rtf_.mid(param_start, pos_ - param_start).toInt() : 1;
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ') {
            ++pos_;  // the delimiter belongs to the control word
        }
        handle_control_word(word, param);
    }

    void handle_control_word(const QString& word, int param) {
        if (kSkippedDestinations.contains(word)) {
            state().skipped = true;
        } else if (kSymbolWords.contains(word)) {
            add_char(kSymbolWords.value(word));
        } else if (word == "u") {
            add_char(QChar(static_cast<char16_t>(param)));
            skip_unicode_fallback();
        } else if (!handle_paragraph_word(word)) {
            handle_format_word(word, param);
        }
    }

    // Alignment is converter state rather than group state, so it survives '}' and stays until the
    // next \pard or alignment word.
    bool handle_paragraph_word(const QString& word) {
        static const QHash<QString, QString> kAlignments = {
            {"qc", "center"}, {"qr", "right"}, {"qj", "justify"}, {"ql", "left"}};
        if (word == "par") {
            end_paragraph();
        } else if (word == "line") {
            add_markup("<br/>");
        } else if (word == "pard") {
            alignment_ = "left";
        } else if (kAlignments.contains(word)) {
            alignment_ = kAlignments.value(word);
        } else {
            return false;
        }
        return true;
    }

    // Each of these words changes the current group's format, so the change lasts until the group
    // closes.
    void handle_format_word(const QString& word, int param) {
        CharFormat& format = state().format;
        if (word == "b") {
            format.bold = param != 0;
        } else if (word == "i") {
            format.italic = param != 0;
        } else if (word == "ul") {
            format.underline = param != 0;
        } else if (word == "ulnone") {
            format.underline = false;
        } else if (word == "fs") {
            // The value is stored in half points. Example: "\fs21" becomes 10.5pt in end_run.
            format.half_points = param;
        } else if (word == "plain") {
            format = CharFormat();
        }
    }

    // \uN is followed by one replacement character for readers without Unicode.
    void skip_unicode_fallback() {
        if (pos_ >= rtf_.size()) {
            return;
        }
        // Skips either a four-character \'hh escape or one plain character. A following control
        // word or brace is not skipped.
        if (rtf_[pos_] == '\\' && pos_ + 1 < rtf_.size() && rtf_[pos_ + 1] == '\'') {
            pos_ += 4;
        } else if (rtf_[pos_] != '\\' && rtf_[pos_] != '{' && rtf_[pos_] != '}') {
            ++pos_;
        }
    }

    // Text in a skipped group and null characters are discarded.
    void add_char(QChar c) {
        if (state().skipped || c.isNull()) {
            return;
        }
        // A format change closes the current run first, so each span has exactly one format.
        if (!(state().format == run_format_)) {
            end_run();
            run_format_ = state().format;
        }
        run_text_ += c;
    }

    void add_markup(const QString& markup) {
        if (state().skipped) {
            return;
        }
        end_run();
        paragraph_ += markup;
    }

    // Does nothing on an empty run, so repeated calls add no empty spans.
    void end_run() {
        if (run_text_.isEmpty()) {
            return;
        }
        // Example: the default 24 half points gives "font-size:12pt;".
        QString style =
            QString("font-size:%1pt;").arg(run_format_.half_points / double(kHalfPointsPerPoint));
        if (run_format_.bold) {
            style += "font-weight:bold;";
        }
        if (run_format_.italic) {
            style += "font-style:italic;";
        }
        if (run_format_.underline) {
            style += "text-decoration:underline;";
        }
        QString text = run_text_.toHtmlEscaped();
        // The tab replacement runs after escaping, so its &nbsp; entities are not escaped a second
        // time.
        text.replace('\t', "&nbsp;&nbsp;&nbsp;&nbsp;");
        paragraph_ += QString("<span style=\"%1\">%2</span>").arg(style, text);
        run_text_.clear();
    }

    void end_paragraph() {
        end_run();
        // An empty paragraph gets &nbsp; so that blank lines keep their height.
        html_ += QString("<p align=\"%1\">%2</p>\n")
                     .arg(alignment_, paragraph_.isEmpty() ? "&nbsp;" : paragraph_);
        paragraph_.clear();
    }

    const QByteArray rtf_;
    int pos_ = 0;
    // Never empty: the constructor pushes the outermost state.
    QVector<GroupState> groups_;
    // The format of the text in run_text_.
    CharFormat run_format_;
    // Text of the open run, not yet escaped.
    QString run_text_;
    // Finished spans and markup of the open paragraph.
    QString paragraph_;
    QString alignment_ = "left";
    // Finished paragraphs.
    QString html_;
};

}  // namespace

QString rtf_to_html(const QByteArray& rtf) {
    return RtfToHtml(rtf).convert();
}

}  // namespace qnsdk::installer
