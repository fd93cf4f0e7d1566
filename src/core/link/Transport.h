#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

// What carries the command protocol's frames to the machine and its replies back: TCP (CMyEth),
// USB (CMyUSB). The protocol above it (status, parameters, page transfer) is written once, on
// CMyCommu, whatever carries the bytes. Each transport runs every exchange whole under a lock of
// its own, so any thread may call it. The results are CMyEth's.
class Transport {
public:
    virtual ~Transport() = default;

    virtual int Command(uint8_t code) = 0;
    virtual int Read(uint8_t code, std::span<uint8_t> reply) = 0;
    // connection says whether the write may open a connection; a transport that keeps none
    // ignores it.
    virtual int Write(uint8_t code, std::span<const uint8_t> payload, Connection connection) = 0;
    virtual int SendBlock(std::span<const uint8_t> block) = 0;
    // Drops what the transport keeps open, so that the next exchange starts afresh.
    virtual void Close() = 0;
    // The program is ending: an exchange waiting for the machine gives up now, and every later one
    // fails at once. A transport whose waits are short anyway (USB's, a second at most) keeps them.
    virtual void EndExchanges() {}
    // Where the machine is reached, as the operator and the production record name it:
    // "192.168.1.218:5737", "USB".
    virtual std::string Address() const = 0;
};

} // namespace vantrel
