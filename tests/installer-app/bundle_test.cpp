// The bundle the installer reads: Info.plist, package folder, helper command line, licence.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#include "helper_command_line.h"
#include "info_plist.h"
#include "rtf_to_html.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qnsdk::installer {
namespace {

using qn::test::TempDir;
using qn::test::write_file;

TEST(Bundle, FoundFromItsExecutable) {
    // The Contents folder is two levels above the executable; the helper and licence paths are
    // built from it.
    const BundleLayout bundle = BundleLayout::from_executable(
        "/opt/x/SentrelInstaller.app/Contents/MacOS/SentrelInstaller");
    EXPECT_EQ(bundle.contents_dir(), "/opt/x/SentrelInstaller.app/Contents");
    EXPECT_EQ(bundle.helper_path(),
              "/opt/x/SentrelInstaller.app/Contents/Resources/Distributive/"
              "quillon-snt-service-setup");
    EXPECT_EQ(bundle.license_path(), "/opt/x/SentrelInstaller.app/Contents/Resources/LICENSE.rtf");
}

TEST(Bundle, FullPackageNeedsTwoEntries) {
    // A version folder is a full package only when it holds both deployer.xml and package.zip; the
    // missing folder and the configuration alone both fail.
    TempDir dir;
    const QString version_dir = QString::fromStdString(dir.file("1.0"));
    EXPECT_FALSE(is_full_package(version_dir)) << "missing folder";
    std::filesystem::create_directories(dir.file("1.0"));
    write_file(dir.file("1.0/deployer.xml"), "<config/>");
    EXPECT_FALSE(is_full_package(version_dir)) << "configuration only";
    write_file(dir.file("1.0/package.zip"), "zip");
    EXPECT_TRUE(is_full_package(version_dir));
}

TEST(Bundle, InfoPlistStringsAndBrokenFiles) {
    TempDir dir;
    // The dictionary mixes strings, an integer, an escaped entity and a nested dictionary, to show
    // which values the reader keeps.
    write_file(dir.file("Info.plist"),
               "<plist version=\"1.0\"><dict><key>A</key><string>one</string>"
               "<key>N</key><integer>3</integer><key>B</key><string>two &amp; more</string>"
               "<key>D</key><dict><key>C</key><string>inner</string></dict></dict></plist>");
    const QMap<QString, QString> values =
        read_info_plist(QString::fromStdString(dir.file("Info.plist")));
    EXPECT_EQ(values.value("A"), "one");
    // Entities are decoded, so "&amp;" reads as "&".
    EXPECT_EQ(values.value("B"), "two & more");
    // Only string values are kept; the integer key N is dropped entirely.
    EXPECT_FALSE(values.contains("N"));
    // Keys inside a nested dictionary do not leak into the top-level map.
    EXPECT_FALSE(values.contains("C")) << "nested dictionaries are not top-level keys";

    // The string element is never closed, so the file is malformed; the result is empty rather
    // than holding A.
    write_file(dir.file("broken.plist"), "<plist><dict><key>A</key><string>x</dict>");
    EXPECT_TRUE(read_info_plist(QString::fromStdString(dir.file("broken.plist"))).isEmpty());
    // A missing file also gives an empty map, not an error.
    EXPECT_TRUE(read_info_plist(QString::fromStdString(dir.file("missing.plist"))).isEmpty());
}

TEST(Bundle, HelperArgumentsKeepSevenPositions) {
    const BundleLayout bundle("/b/Contents");
    // The fields are version, application id, installer key and environment, as the expected
    // arguments below show.
    const InstallerSettings settings{"3.1", "{ID}", "brand", "prod"};
    for (bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall);
        const QStringList arguments = helper_arguments(bundle, settings, "{USER}", uninstall);
        // The fifth position is an empty string when not uninstalling, so the helper always
        // receives seven arguments in the same order.
        const QStringList expected = {
            "--config=/b/Contents/Resources/Distributive/3.1/deployer.xml",
            "--appid={ID}",
            "--userid={USER}",
            "--appver=3.1",
            uninstall ? "--uninstall=all" : "",
            "--installer_key=brand",
            "--env=prod"};
        EXPECT_EQ(arguments, expected);
    }
}

TEST(RtfToHtml, FormattingTablesAndEscapes) {
    // The input holds a font table, a colour table and an ignorable generator destination, which
    // must produce no text, plus alignment, size, bold, italic, underline, a hex escape, named
    // quotes, escaped braces and a Unicode escape with fallback.
    const QString html = rtf_to_html(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
        "{\\*\\generator Writer;}\\pard\\qc\\fs32\\b Title\\b0\\par"
        "\\pard\\fs20 A \\i slanted\\i0 , \\ul marked\\ulnone  word \\'a9 \\ldblquote q\\rdblquote"
        " a<b \\{x\\}\\u8364?\\par}");
    EXPECT_FALSE(html.contains("Helvetica")) << "font table is not text";
    EXPECT_FALSE(html.contains("Writer")) << "ignorable destinations are skipped";
    EXPECT_TRUE(
        html.contains("<p align=\"center\"><span style=\"font-size:16pt;font-weight:bold;"
                      "\">Title</span></p>"))
        << html.toStdString();
    EXPECT_TRUE(html.contains("font-style:italic;\">slanted</span>"));
    EXPECT_TRUE(html.contains("text-decoration:underline;\">marked</span>"));
    EXPECT_TRUE(html.contains(QString::fromUtf8("\u00a9 \u201cq\u201da&lt;b {x}\u20ac")))
        << html.toStdString();
    EXPECT_FALSE(html.contains("?")) << "the Unicode fallback character is dropped";
}

TEST(RtfToHtml, ShippedLicenceLeavesNoRtfBehind) {
    const std::string rtf =
        qn::test::read_file(qn::test::source_dir() + "/installer-app/LICENSE.rtf");
    const QString html = rtf_to_html(QByteArray::fromStdString(rtf));
    EXPECT_TRUE(html.contains("SENTREL END USER LICENSE AGREEMENT"));
    // No backslash in the output means every control word of the shipped licence was consumed.
    EXPECT_FALSE(html.contains('\\')) << html.toStdString();
    EXPECT_FALSE(html.contains("Helvetica"));
}

}  // namespace
}  // namespace qnsdk::installer
