/*
 * Passes each exchange to the TCP or the USB transport, calling m_viaNet anew every time, so a
 * changed choice holds from the next call on, and returns the transport's result as it is.
 */
#include "link/CMyCommu.h"

#include "link/CMyEth.h"
#include "link/CMyUSB.h"

namespace vantrel {

CMyCommu::CMyCommu(CMyEth& eth, CMyUSB& usb, std::function<bool()> viaNet)
    : m_eth(eth), m_usb(usb), m_viaNet(std::move(viaNet))
{
}

int CMyCommu::Command(uint8_t code)
{
    return m_viaNet() ? m_eth.Command(code) : m_usb.Command(code);
}

int CMyCommu::Read(uint8_t code, std::span<uint8_t> reply)
{
    return m_viaNet() ? m_eth.Read(code, reply) : m_usb.Read(code, reply);
}

int CMyCommu::Write(uint8_t code, std::span<const uint8_t> payload, Connection connection)
{
    return m_viaNet() ? m_eth.Write(code, payload, connection) : m_usb.Write(code, payload);
}

int CMyCommu::SendBlock(std::span<const uint8_t> block)
{
    return m_viaNet() ? m_eth.SendBlock(block) : m_usb.SendBlock(block);
}

// Does not ask m_viaNet: the network connection is dropped even while USB is chosen.
void CMyCommu::CloseNet()
{
    m_eth.Close();
}

} // namespace vantrel
