#pragma once

#include <QHostAddress>
#include <QString>

#include <string>
#include <vector>

namespace rapsend {

// One address entry of a network interface, with what the choice looks at.
struct InterfaceAddress {
    bool running = false;
    QString hardwareAddress;
    QHostAddress address;
};

// The computer's IPv4 address as text: among the entries of running interfaces
// whose hardware address is not all zeros, an address whose text holds a "."
// and that is neither 127.0.0.1, the any address nor null. The last such entry
// wins; none gives an empty text.
std::string PickIPv4Address(const std::vector<InterfaceAddress>& entries);

// Every address entry of every interface, in the order the system lists them.
std::vector<InterfaceAddress> ListInterfaceAddresses();

// PickIPv4Address over this computer's interfaces.
std::string LocalIPv4Address();

} // namespace rapsend
