/*
 * Lists the address entries of the network interfaces through QNetworkInterface and picks one IPv4
 * text from them. The listing and the choice are kept apart, so PickIPv4Address works on any list
 * of entries, not only this computer's.
 */
#include "rapsend/LocalAddress.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>

namespace rapsend {

std::string PickIPv4Address(const std::vector<InterfaceAddress>& entries) {
    std::string ip;
    for (const InterfaceAddress& entry : entries) {
        if (!entry.running || entry.hardwareAddress == u"00:00:00:00:00:00")
            continue;
        const QString text = entry.address.toString();
        // Only a text with a dot passes: dotted IPv4 forms are kept and plain IPv6 forms such as
        // "fe80::1" are dropped.
        if (!text.contains(u'.'))
            continue;
        // Qt 6 splits the any address by protocol; 0.0.0.0 is AnyIPv4.
        if (entry.address == QHostAddress(QHostAddress::LocalHost) ||
            entry.address == QHostAddress(QHostAddress::AnyIPv4) ||
            entry.address == QHostAddress(QHostAddress::Any) || entry.address.isNull())
            continue;
        ip = text.toStdString();
    }
    return ip;
}

std::vector<InterfaceAddress> ListInterfaceAddresses() {
    std::vector<InterfaceAddress> entries;
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        // IsRunning is a flag of the interface and is copied to each of its address entries.
        const bool running = networkInterface.flags().testFlag(QNetworkInterface::IsRunning);
        for (const QNetworkAddressEntry& entry : networkInterface.addressEntries())
            entries.push_back({running, networkInterface.hardwareAddress(), entry.ip()});
    }
    return entries;
}

std::string LocalIPv4Address() {
    return PickIPv4Address(ListInterfaceAddresses());
}

} // namespace rapsend
