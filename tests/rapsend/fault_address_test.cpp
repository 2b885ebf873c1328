// The fault address that a crash report carries, and the local IPv4 address
// chosen among the computer's interfaces.
#include "rapsend/FaultAddress.h"
#include "rapsend/LocalAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// FindFaultAddress looks for the case-sensitive marker "Fault address:" followed by two blanks and
// returns the next eight bytes whatever they are, line breaks and NUL included. It returns fewer
// bytes when the text ends sooner: "Fault address:  12345" gives "12345". Only the first marker
// counts, and without one the result is UNKNOWN.
TEST(FaultAddressTest, TakesEightBytesAfterTheMarker) {
    struct Case {
        std::string contents;
        std::string expected;
    };
    const Case cases[] = {
        {"crash\r\nFault address:  0041A2B3 01:0003F2B3 Game.exe\r\n", "0041A2B3"},
        {"[2024/01/02 03:04:05] [Error] \"RunPatch\" failed.\n", "UNKNOWN"},
        {"", "UNKNOWN"},
        {"Fault address:  12345", "12345"},
        {"Fault address:  abc", "abc"},
        {"Fault address:  ", ""},
        {"Fault address: 0041A2B3 (one blank)", "UNKNOWN"},
        {"fault address:  0041A2B3", "UNKNOWN"},
        {"Fault address:  AAAAAAAA\nFault address:  BBBBBBBB", "AAAAAAAA"},
        {"Fault address:  00\n1\r\n23Z", "00\n1\r\n23"},
        {"a\0b Fault address:  \0x\0y\0z\0w"s, "\0x\0y\0z\0w"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rapsend::FindFaultAddress(c.contents), c.expected) << c.contents;
}

// Builds one interface entry from three values: whether the interface is running, its hardware
// address as text, and its IP address parsed from text.
rapsend::InterfaceAddress Entry(bool running, const char* hardware, const char* address) {
    return {running, QString::fromLatin1(hardware), QHostAddress(QString::fromLatin1(address))};
}

TEST(LocalAddressTest, PicksTheLastQualifyingIPv4Address) {
    const char* const nic = "52:54:00:12:34:56";
    const char* const zeros = "00:00:00:00:00:00";
    struct Case {
        const char* name;
        std::vector<rapsend::InterfaceAddress> entries;
        std::string expected;
    };
    const Case cases[] = {
        {"NoInterfaces", {}, ""},
        {"LoopbackOnly", {Entry(true, zeros, "127.0.0.1"), Entry(true, zeros, "::1")}, ""},
        {"OneAdapter",
         {Entry(true, zeros, "127.0.0.1"), Entry(true, nic, "192.168.0.5")},
         "192.168.0.5"},
        {"AdapterNotRunning", {Entry(false, nic, "192.168.0.5")}, ""},
        {"IPv6Only",
         {Entry(true, nic, "fe80::5054:ff:fe12:3456"), Entry(true, nic, "2001:db8::7")},
         ""},
        {"TwoAdaptersLastWins",
         {Entry(true, nic, "192.168.0.5"), Entry(true, "52:54:00:ab:cd:ef", "10.0.0.9")},
         "10.0.0.9"},
        {"LaterNonQualifyingKeepsEarlierMatch",
         {Entry(true, nic, "192.168.0.5"), Entry(false, nic, "10.0.0.9"),
          Entry(true, zeros, "10.0.0.10")},
         "192.168.0.5"},
        {"AllZeroHardwareAddressSkipped", {Entry(true, zeros, "10.1.1.1")}, ""},
        {"NoHardwareAddressQualifies", {Entry(true, "", "10.8.0.1")}, "10.8.0.1"},
        {"LocalHostOnAnAdapterSkipped", {Entry(true, nic, "127.0.0.1")}, ""},
        {"OtherLoopbackAddressQualifies", {Entry(true, nic, "127.0.0.2")}, "127.0.0.2"},
        {"AnyAddressSkipped", {Entry(true, nic, "0.0.0.0")}, ""},
        {"NullAddressSkipped", {rapsend::InterfaceAddress{true, nic, QHostAddress()}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rapsend::PickIPv4Address(c.entries), c.expected) << c.name;
}

} // namespace
