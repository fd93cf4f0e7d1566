#pragma once

#include "link/CMyCommu.h"
#include "link/CMyEth.h"
#include "link/CMyUSB.h"

namespace vantrel {

class CSettings;
class LinkState;

// The machine link as the programs wire it: every transport the settings can name, and the door
// over the one they name. The network link reads the settings' MachineIP at every connection
// attempt.
class MachineLink {
public:
    MachineLink(LinkState& state, const CSettings& settings, EthOptions eth = {});

    // The link the settings name now (ConnectViaNet: TCP, otherwise USB) carries every exchange
    // from the next one on, and starts afresh. The link is built with the settings' choice; this
    // is called again whenever the operator chooses a link.
    void Choose();
    CMyCommu& Link() { return m_link; }
    // The network link connects to this port from now on, afresh.
    void SetPort(uint16_t port);

private:
    const CSettings& m_settings;
    CMyEth m_eth;
    CMyUSB m_usb;
    CMyCommu m_link;
};

} // namespace vantrel
