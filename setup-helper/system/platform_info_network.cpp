// Primary IP address and MAC addresses.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "system/platform_info.h"
#include "system/platform_info_native.h"

namespace qnsdk::installer {

namespace {

// A public DNS resolver: only the route towards it matters, nothing is sent.
constexpr const char kDefaultPrimaryIpRoute[] = "8.8.8.8";
// The DNS port; a UDP connect needs one.
constexpr uint16_t kRoutePort = 53;
// Room for a dotted IPv4 address and its terminating zero.
constexpr size_t kIpv4TextSize = 16;
// Two upper-case hex digits per byte, colon separated.
constexpr const char kMacFormat[] = "%02X:%02X:%02X:%02X:%02X:%02X";
// "AA:BB:CC:DD:EE:FF" and its terminating zero.
constexpr size_t kMacTextSize = 18;

// Guards primary_ip_route; set_primary_ip_route writes it and current_route copies it under the
// lock.
std::mutex route_mutex;
std::string primary_ip_route = kDefaultPrimaryIpRoute;

std::string current_route() {
    std::lock_guard<std::mutex> lock(route_mutex);
    return primary_ip_route;
}

// Owns one IPv4 datagram socket and closes it on every return path of its user; copying is deleted
// so the descriptor cannot be closed twice. fd() is negative when socket() failed.
class UdpSocket {
public:
    UdpSocket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Connecting a UDP socket sends no packet but makes the kernel choose the route and the local
// address for it, which getsockname then reads. The route must be a dotted IPv4 address: a host
// name fails inet_pton and gives false.
bool local_address_towards(const std::string& route, sockaddr_in& local) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(kRoutePort);
    if (inet_pton(AF_INET, route.c_str(), &remote.sin_addr) != 1) {
        return false;
    }
    UdpSocket udp;
    if (udp.fd() < 0 ||
        connect(udp.fd(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        return false;
    }
    socklen_t length = sizeof(local);
    return getsockname(udp.fd(), reinterpret_cast<sockaddr*>(&local), &length) == 0;
}

// The longest output has 17 characters, so the 18-byte buffer always holds it with its terminating
// zero.
std::string format_mac(const native::MacAddress& bytes) {
    char text[kMacTextSize];
    std::snprintf(text, sizeof(text), kMacFormat, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

bool all_zero(const native::MacAddress& bytes) {
    for (unsigned char byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

// The length passed is that of sockaddr_in, so this is meant only for IPv4 entries;
// record_interface calls it only after checking AF_INET.
std::string numeric_host(const sockaddr* address) {
    char host[NI_MAXHOST];
    if (getnameinfo(address, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0, NI_NUMERICHOST) !=
        0) {
        return "";
    }
    return host;
}

// Together the two maps lead from the primary IP to its interface name and on to that interface's
// MAC; emplace keeps the first value for a repeated key.
struct InterfaceRecords {
    std::map<std::string, std::string> interface_of_ip;
    std::map<std::string, std::string> mac_of_interface;
};

// IPv4 entries only feed the IP map and are never listed as MACs. Every other entry must be up,
// carry a six-byte link-level address and not be all zeros; each such MAC is listed and becomes
// primary_mac, so the last one listed stays as the fallback.
void record_interface(const ifaddrs& entry, InterfaceRecords& records, std::list<std::string>& macs,
                      std::string& primary_mac) {
    if (entry.ifa_addr == nullptr) {
        return;
    }
    if (entry.ifa_addr->sa_family == AF_INET) {
        const std::string ip = numeric_host(entry.ifa_addr);
        if (!ip.empty()) {
            records.interface_of_ip.emplace(ip, entry.ifa_name);
        }
        return;
    }
    native::MacAddress bytes{};
    if ((entry.ifa_flags & IFF_UP) == 0 || !native::link_level_address(entry, bytes) ||
        all_zero(bytes)) {
        return;
    }
    const std::string mac = format_mac(bytes);
    macs.push_back(mac);
    records.mac_of_interface.emplace(entry.ifa_name, mac);
    primary_mac = mac;
}

}  // namespace

void set_primary_ip_route(const std::string& address) {
    std::lock_guard<std::mutex> lock(route_mutex);
    primary_ip_route = address;
}

void get_primary_ip(char* buffer, size_t size) {
    sockaddr_in local{};
    // The buffer is left untouched when it is null or no local address could be found.
    if (buffer == nullptr || !local_address_towards(current_route(), local)) {
        return;
    }
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) == nullptr ||
        std::strlen(text) >= size) {
        return;
    }
    std::strcpy(buffer, text);
}

bool get_mac_address_list(std::list<std::string>& macs, std::string& primary_mac) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0 || interfaces == nullptr) {
        return false;
    }
    // Zero-filled, so when get_primary_ip fails the lookup key is "", which is never recorded
    // because only non-empty IPs enter the map.
    char primary_ip[kIpv4TextSize] = {};
    get_primary_ip(primary_ip, sizeof(primary_ip));

    InterfaceRecords records;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        record_interface(*entry, records, macs, primary_mac);
    }
    // Only when both steps of the join succeed does primary_mac switch from the last listed MAC to
    // the primary interface's MAC.
    const auto interface = records.interface_of_ip.find(primary_ip);
    if (interface != records.interface_of_ip.end()) {
        const auto mac = records.mac_of_interface.find(interface->second);
        if (mac != records.mac_of_interface.end()) {
            primary_mac = mac->second;
        }
    }
    freeifaddrs(interfaces);
    return true;
}

}  // namespace qnsdk::installer
