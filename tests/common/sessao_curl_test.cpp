// The host of a URL: an IPv6 address is taken exactly when the system's own parser takes it.
#include "common/sessao_curl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace tracora {
namespace {

// The list has no expected results, since inet_pton supplies them at run time. It mixes forms
// around the limits: eight groups or nine, one :: or two, four hex digits or five, and dotted IPv4
// tails in and out of place.
TEST(HostParaUrl, Ipv6AddressesAsTheSystemReadsThem) {
    const char* casos[] = {
        "::1",
        "::",
        "1::",
        "::1:2:3:4:5:6:7",
        "1:2:3:4:5:6:7::",
        "1:2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5:6:7:8::",
        "::1:2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7",
        "1::2::3",
        ":::",
        ":1",
        ":1::",
        "1:",
        "1::2:",
        "FE80::aB:0",
        "fe80::12345",
        "g::1",
        "0000:0000::00000",
        "::ffff:1.2.3.4",
        "::ffff:1.2.3",
        "::ffff:1.2.3.4.5",
        "::ffff:01.2.3.4",
        "::ffff:0.0.0.0",
        "::256.1.1.1",
        "::1.2.3.4:1",
        "1:2:3:4:5:6:1.2.3.4",
        "1:2:3:4:5:6:7:1.2.3.4",
        "1::1.2.3.4",
        "1.2.3.4::",
        "::a.2.3.4",
        "::1..2.3",
        "::1.2.3.",
        "fe80::1%eth0",
        "1:2:3:4:5:6:7:8%1",
        ":: 1",
        "::1/64",
    };
    for (const char* c : casos) {
        in6_addr endereco{};
        // inet_pton returns 1 for a valid address and 0 for malformed text, hence the comparison
        // with 1.
        const bool sistema = inet_pton(AF_INET6, c, &endereco) == 1;
        const auto host = HostParaUrl(c);
        EXPECT_EQ(host.has_value(), sistema) << c;
        if (host) {
            // The address goes between brackets as typed: FE80::aB:0 is neither lowercased nor
            // shortened.
            EXPECT_EQ(*host, "[" + std::string(c) + "]");
        }
    }
    // Outer blanks go, and brackets already there are not doubled.
    EXPECT_EQ(HostParaUrl(" [::1] "), "[::1]");
}

}  // namespace
}  // namespace tracora
