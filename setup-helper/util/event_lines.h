// Event lines: the only channel from the setup helper to the installer app.
//
// Every line is "event.<kind>[<number>]:<text>". The numbers below are shared with the app, and
// the error numbers double as the helper's last error codes (posted with the remote log).
// Callers format a line with Poco::format and one of the patterns here, then hand it to
// print_event_line (written and flushed at once) or log_info (logged, and written without a flush
// so it reaches the pipe with the next flushed line or at exit).
#pragma once

#include <ostream>
#include <string>

namespace qnsdk::util {

// Status numbers: the stage the helper has reached.
enum EventStatus : int {
    kStatusStarting = 0,     // configuration loaded and handed to the deployer
    kStatusStopped = 1,      // the run ends
    kStatusConnecting = 2,   // online package acquisition starts
    kStatusDownloading = 3,  // the package download starts
    kStatusInstalling = 4,   // deployment from an available package starts
    kStatusFailed = 5,       // the deploy failed
    kStatusInstalled = 6,    // the deploy succeeded, or an uninstall finished
    kStatusAppInUse = 12,    // restart or uninstall refused: the service has active connections
};

// Error numbers: what failed. They are also the deployer's last error codes.
enum EventError : int {
    kErrorConfiguration = 1,       // deployer.xml missing, malformed or listing no file
    kErrorOmahaParse = 2,          // update server answer not parseable (log only)
    kErrorInstallDirRecreate = 3,  // no install directory or data source; unpack folder failed
    kErrorDecompress = 4,          // unzip could not be run
    kErrorSymlink = 5,             // a symbolic link could not be made
    kErrorUnlaunchDaemon = 6,      // launchctl unload failed, or a plist could not be removed
    kErrorLaunchDaemon = 7,        // launchctl load failed, or a daemon plist is missing
    kErrorDownload = 8,            // the package could not be downloaded
    kErrorNoInternet = 9,          // no network connection
    kErrorAppInUse = 12,           // the service is in use (restart, uninstall)
    kErrorCopyFiles = 14,          // files could not be copied to their destination
    kErrorChmod = 15,              // not root, or chmod of an executable failed
    kErrorInternalServer = 16,     // the update server failed while the network works
    kErrorInstallDirCreate = 17,   // the install directory could not be created
    kErrorNoVersion = 23,          // the update server offered no package for the version
};

// Line patterns, formatted with Poco::format.
namespace event_text {
constexpr const char kStarting[] = "event.status[%d]:starting...";
constexpr const char kStopped[] = "event.status[%d]:stopped.";
constexpr const char kConnecting[] = "event.status[%d]:connecting to the internet.";
constexpr const char kDownloading[] = "event.status[%d]:started downloading an installer.";
constexpr const char kInstalling[] = "event.status[%d]:installing data.";
constexpr const char kFailedToInstall[] = "event.status[%d]:failed to install.";
constexpr const char kInstalledSuccessfully[] = "event.status[%d]:installed successfully.";
constexpr const char kFailedToInstallUninstall[] = "event.status[%d]:failed to install/uninstall.";

constexpr const char kConfigurationNotFound[] =
    "event.error[%d]:Configuration file [%s] couldn't be found! Terminate.";
constexpr const char kOmahaParse[] =
    "event.error[%d]:could not parse a response from Omaha server.";
constexpr const char kInstallDirRecreate[] =
    "event.error[%d]:Install directory could not be re-created! Terminate.";
constexpr const char kInstallDirRecreateDetails[] =
    "error[3]:install directory could not be re-created [details: %s].";
constexpr const char kDecompress[] = "event.error[%d]:could not decompress a data file.";
constexpr const char kSymlink[] =
    "event.error[%d]:Could not create a symlink to a file [details: errno={%d}, source={%s}, "
    "destination={%s}].";
constexpr const char kUnlaunchDaemon[] =
    "event.error[%d]:could not successfully run a command 'launchctl' to unlaunch a daemon (%s), "
    "[details: result_code={%d}]";
constexpr const char kRemovePlist[] =
    "event.error[%d]:could not successfully remove plist for a daemon (%s).";
constexpr const char kLaunchDaemon[] =
    "event.error[%d]:could not successfully run a command 'launchctl' to launch a daemon (%s), "
    "[details: result_code={%d}]";
constexpr const char kDaemonMissing[] = "event.error[%d]:Daemon doesn't exist";
constexpr const char kDownload[] =
    "event.error[%d]:could not download an overall installer data. Details: [%s]";
constexpr const char kNoInternet[] = "event.error[%d]:no internet connection.";
constexpr const char kCopyFiles[] = "event.error[%d]:could not copy files to destination.";
constexpr const char kChmod[] = "event.error[%d]:couldn't chmod a file.";
constexpr const char kInternalServer[] = "event.error[%d]:internal server error";
constexpr const char kInstallDirCreate[] =
    "event.error[%d]:Install directory could not be created! Terminate.";
constexpr const char kNoVersion[] = "event.error[%d]:codebase url is empty - no version available";

constexpr const char kProgress[] = "event.progress[%lu]:downloaded - size={%lu} bytes.";
}  // namespace event_text

// Writes the line and a newline to the event output and flushes at once.
void print_event_line(const std::string& line);

// Logs the line at information priority, then writes it like print_event_line.
void log_and_print_event_line(const std::string& line);

// Writes the line and a newline to the event output without flushing, and logs it at
// information priority through the "Installer" logger.
void log_info(const std::string& line);

// Flushes what log_info left in the event output.
void flush_event_output();

// Redirects the event output (standard output by default); for tests. Pass nullptr to restore.
void set_event_output(std::ostream* output);

}  // namespace qnsdk::util
