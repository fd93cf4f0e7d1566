#pragma once

#include "link/Protocol.h"
#include "link/Transport.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

// The one door to the machine: every exchange goes over the transport chosen last, unchanged. It
// takes no lock of its own: each transport holds its lock for one exchange.
class CMyCommu {
public:
    explicit CMyCommu(Transport& transport) : m_transport(&transport) {}

    // The link chosen: every exchange from the next one on goes over `transport`, which starts
    // afresh (a network link connects again, with the address set now). An exchange in progress
    // ends on the transport it began on. Any thread.
    void Use(Transport& transport);

    int Command(uint8_t code) { return Current().Command(code); }
    int Read(uint8_t code, std::span<uint8_t> reply) { return Current().Read(code, reply); }
    int Write(uint8_t code, std::span<const uint8_t> payload, Connection connection = Connection::MayOpen)
    {
        return Current().Write(code, payload, connection);
    }
    int SendBlock(std::span<const uint8_t> block) { return Current().SendBlock(block); }
    // Drops what the transport in use keeps open (the TCP connection), so that the next exchange
    // starts afresh.
    void Close() { Current().Close(); }
    // The program is ending: see Transport::EndExchanges. Any thread.
    void EndExchanges() { Current().EndExchanges(); }
    // Where the machine is reached over the transport in use.
    std::string Address() const { return Current().Address(); }

private:
    Transport& Current() const { return *m_transport.load(); }

    std::atomic<Transport*> m_transport;
};

} // namespace vantrel
