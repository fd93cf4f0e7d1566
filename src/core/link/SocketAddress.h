#pragma once

#include "base/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/socket.h>

namespace vantrel {

// Where a TCP connection goes: an IPv4 or IPv6 address and port, and the text the operator and
// the production record know it by ("localhost:5737", "[::1]:5737").
struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string text;
};

// The first address of a host (a name, an IPv4 address, or an IPv6 address with or without
// brackets) at a port. Fails, naming the host, when it has none.
Result ResolveHost(std::string_view host, uint16_t port, SocketAddress& out);

} // namespace vantrel
