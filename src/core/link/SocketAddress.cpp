/*
 * Resolves a host and port through the system resolver, writing the result only after the lookup
 * succeeds, so a failure leaves the caller's address untouched.
 */
#include "link/SocketAddress.h"

#include <cstring>
#include <netdb.h>

namespace vantrel {

Result ResolveHost(std::string_view host, uint16_t port, SocketAddress& out)
{
    std::string name(host);
    // getaddrinfo takes an IPv6 literal only without its brackets.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return Result::Failure("no host given");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(name.c_str(), service.c_str(), &hints, &found); error != 0)
        return Result::Failure("cannot find the host " + name + ": " + gai_strerror(error));
    // Copied before the list is freed, since found points into it.
    std::memcpy(&out.address, found->ai_addr, found->ai_addrlen);
    out.length = found->ai_addrlen;
    freeaddrinfo(found);
    // A colon marks an IPv6 literal, bracketed again to set off the port: "::1" gives
    // "[::1]:5737".
    const bool v6 = name.find(':') != std::string::npos;
    out.text = (v6 ? "[" + name + "]" : name) + ":" + service;
    return {};
}

} // namespace vantrel
