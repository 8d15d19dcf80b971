/*
 * Runs ParseServeAddress over texts it must accept, checking host, port and loopback flag, and
 * over texts it must refuse, checking the reason given. Accepted are a bare port, an IPv4 literal
 * with a port, and an IPv6 literal in brackets with a port; host names are refused.
 */
#include "serve/ServeAddress.h"

#include <gtest/gtest.h>

namespace
{

// Host is expected as written, without brackets: 0:0:0:0:0:0:0:1 is not shortened to ::1, and
// upper-case digits stay so.
struct AddressCase {
    const char* Text;
    const char* Host;
    int Port;
    bool Loopback;
};

TEST(ServeAddress, PortsAndAddressLiterals)
{
    const AddressCase cases[] = {
        {"8080", "127.0.0.1", 8080, true},
        {"0", "127.0.0.1", 0, true},
        {"65535", "127.0.0.1", 65535, true},
        {"00080", "127.0.0.1", 80, true},
        {"127.0.0.1:9100", "127.0.0.1", 9100, true},
        {"127.255.3.4:1", "127.255.3.4", 1, true},
        {"0.0.0.0:80", "0.0.0.0", 80, false},
        {"192.168.1.20:8080", "192.168.1.20", 8080, false},
        {"255.255.255.255:1", "255.255.255.255", 1, false},
        {"[::]:8080", "::", 8080, false},
        {"[::1]:8080", "::1", 8080, true},
        {"[0:0:0:0:0:0:0:1]:2", "0:0:0:0:0:0:0:1", 2, true},
        {"[::ffff:127.0.0.1]:3", "::ffff:127.0.0.1", 3, true},
        {"[::ffff:10.0.0.1]:3", "::ffff:10.0.0.1", 3, false},
        {"[fe80::1]:4", "fe80::1", 4, false},
        {"[2001:DB8::8:800:200C:417A]:5", "2001:DB8::8:800:200C:417A", 5, false},
        {"[1:2:3:4:5:6:7:8]:6", "1:2:3:4:5:6:7:8", 6, false},
        {"[1::]:7", "1::", 7, false},
        {"[1:2:3:4:5:6:1.2.3.4]:8", "1:2:3:4:5:6:1.2.3.4", 8, false},
    };
    for (const AddressCase& c : cases) {
        TServeAddress address;
        std::string error;
        ASSERT_TRUE(ParseServeAddress(c.Text, address, error)) << c.Text << ": " << error;
        EXPECT_EQ(address.Host, c.Host) << c.Text;
        EXPECT_EQ(address.Port, c.Port) << c.Text;
        EXPECT_EQ(address.Loopback, c.Loopback) << c.Text;
    }
}

// Reason is a part of the message, so the rest of its wording can change without breaking the
// test.
struct RefusedCase {
    const char* Text;
    const char* Reason; // words of the one-line reason
};

TEST(ServeAddress, AnythingElseIsRefusedWithAReason)
{
    const RefusedCase cases[] = {
        {"", "port is missing"},
        {"127.0.0.1:", "port is missing"},
        {"[::1]:", "port is missing"},
        {"65536", "0 to 65535"},
        {"99999999999999999999", "0 to 65535"},
        {"-1", "0 to 65535"},
        {"+80", "0 to 65535"},
        {"80 ", "0 to 65535"},
        {"0x50", "0 to 65535"},
        {"localhost:8080", "not an IPv4 address"},
        {"example.org:80", "not an IPv4 address"},
        {":8080", "not an IPv4 address"},
        {"256.0.0.1:80", "not an IPv4 address"},
        {"1.2.3:80", "not an IPv4 address"},
        {"1.2.3.4.5:80", "not an IPv4 address"},
        {"01.2.3.4:80", "not an IPv4 address"},
        {"1.2.3.4 :80", "not an IPv4 address"},
        {"::1:8080", "in brackets"},
        {"::", "in brackets"},
        {"[::1]8080", "followed by :PORT"},
        {"[::1]", "followed by :PORT"},
        {"[::1:8080", "no closing bracket"},
        {"[]:80", "not an IPv6 address"},
        {"[1:2:3:4:5:6:7:8:9]:80", "not an IPv6 address"},
        {"[1::2::3]:80", "not an IPv6 address"},
        {"[12345::]:80", "not an IPv6 address"},
        {"[:1]:80", "not an IPv6 address"},
        {"[1:]:80", "not an IPv6 address"},
        {"[g::1]:80", "not an IPv6 address"},
        {"[fe80::1%eth0]:80", "not an IPv6 address"},
        {"[::1.2.3.4.5]:80", "not an IPv6 address"},
        {"[1:2:3:4:5:6:7:1.2.3.4]:80", "not an IPv6 address"},
        {"[127.0.0.1]:80", "not an IPv6 address"},
        // A control character is named, never written into the line.
        {"a\nb:80", "\"a\\x0ab\" is not an IPv4 address"},
        {"[\r::1]:80", "\"\\x0d::1\" is not an IPv6 address"},
    };
    for (const RefusedCase& c : cases) {
        TServeAddress address;
        // A mark that no case's text contains, so that the last check can tell whether a refused
        // parse wrote to the address.
        address.Port = 1234;
        std::string error;
        EXPECT_FALSE(ParseServeAddress(c.Text, address, error)) << c.Text;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Text << ": " << error;
        // The reason must stay one line even when the refused text itself holds a line break, as
        // a\nb:80 does.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(address.Port, 1234) << "a refused text leaves the address as it was";
    }
}

} // namespace
