#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <functional>
#include <span>

namespace vantrel {

class CMyEth;
class CMyUSB;

// The one door to the machine. Each call asks which link to use at the moment of the call (the
// ConnectViaNet setting: true for TCP, false for USB) and forwards the call unchanged. It takes no
// lock of its own: each transport holds its lock for one exchange.
class CMyCommu {
public:
    CMyCommu(CMyEth& eth, CMyUSB& usb, std::function<bool()> viaNet);

    int Command(uint8_t code);
    int Read(uint8_t code, std::span<uint8_t> reply);
    // connection says whether a TCP write may open a connection (USB keeps none).
    int Write(uint8_t code, std::span<const uint8_t> payload, Connection connection = Connection::MayOpen);
    int SendBlock(std::span<const uint8_t> block);
    // Drops the TCP connection so that the next exchange over the network connects afresh. USB
    // keeps nothing open.
    void CloseNet();

private:
    CMyEth& m_eth;
    CMyUSB& m_usb;
    std::function<bool()> m_viaNet;
};

} // namespace vantrel
