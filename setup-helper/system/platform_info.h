// Facts about the machine the setup helper runs on, and small path helpers.
#pragma once

#include <Poco/File.h>

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <utility>

namespace qnsdk::installer {

// The operating system's product version and build from the system version file; both empty
// when the file is missing, unreadable or lacks the keys.
void get_platform_version(std::string& version, std::string& build);
// Where get_platform_version reads; tests point it at their own file.
void set_system_version_file(const std::string& path);

// The processor architecture as `uname -m` prints it (for example x86_64); empty on failure.
std::string get_platform_arch();

// A new random GUID in upper-case 8-4-4-4-12 form.
std::string create_GUID();

// Writes the local IPv4 address of the route towards the configured address into buffer (dotted
// form). The buffer stays as it was when there is no such route. No packet is sent.
void get_primary_ip(char* buffer, size_t size);
// The address whose route get_primary_ip follows (process-wide; default a public resolver).
void set_primary_ip_route(const std::string& address);

// The link-level addresses of the interfaces that are up, as "AA:BB:CC:DD:EE:FF" (all-zero
// addresses left out). primary becomes the address of the primary IP's interface, or else the
// last address listed; it is unchanged when none is listed. False when the interface list
// could not be read.
bool get_mac_address_list(std::list<std::string>& macs, std::string& primary_mac);

// Sets kernel_major_key to the running kernel's major ("10" .. "16") when it is a known one.
void get_os_friendly_name_impl(std::string& kernel_major_key);
// Where get_os_friendly_name_impl gets the kernel release; an empty function restores the
// running kernel. For tests.
void set_kernel_release_source(std::function<std::string()> source);

// base and other joined as paths.
std::string combine_path(const std::string& base, const std::string& other);

// Poco File tests that answer false instead of throwing.
bool file_exists(const Poco::File& file);
bool is_directory(const Poco::File& file);

}  // namespace qnsdk::installer

namespace qnsdk::utils {

// The folder for the helper's log file and whether it could be determined. Not created here.
std::pair<std::string, bool> GetLogDirectoryPath();

}  // namespace qnsdk::utils

std::pair<std::string, bool> GetLogDirectoryPath();
