/*
 * Wires both transports to one door and switches it by ConnectViaNet.
 */
#include "job/MachineLink.h"

#include "settings/Settings.h"

namespace vantrel {

// The address lambda refers to settings, which must therefore outlive this object.
MachineLink::MachineLink(LinkState& state, const CSettings& settings, EthOptions eth)
    : m_settings(settings), m_eth(state, [&settings] { return settings.MachineIP.load(); }, std::move(eth)),
      m_usb(state), m_link(m_usb)
{
    Choose();
}

static_assert(kDefaultMachinePort == kMachinePort, "the settings' default port is the link's own");

void MachineLink::SetPort(uint16_t port)
{
    // Set before Close, so that the next connection finds the new port.
    m_eth.SetPort(port);
    m_eth.Close();
}

void MachineLink::Choose()
{
    if (m_settings.ConnectViaNet != 0)
        m_link.Use(m_eth);
    else
        m_link.Use(m_usb);
}

} // namespace vantrel
