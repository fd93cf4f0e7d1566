#pragma once

#include "link/Protocol.h"
#include "link/Transport.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

struct usb_dev_handle;

namespace vantrel {

inline constexpr std::chrono::milliseconds kFrameWriteTimeout{50};
inline constexpr std::chrono::milliseconds kBlockWriteTimeout{1000};
inline constexpr std::chrono::milliseconds kReplyReadTimeout{1000};
// The USB link's address, as the operator and the production record name it.
inline constexpr std::string_view kUsbAddress = "USB";

// The USB transport, over libusb-0.1. It keeps nothing open between transfers: every single bulk
// transfer opens the machine, claims interface 0, transfers, releases and closes, so a machine
// that was plugged in again is found by the next transfer. Each exchange runs whole under the
// transport's lock.
class LinkState;

class CMyUSB final : public Transport {
public:
    explicit CMyUSB(LinkState& state);
    ~CMyUSB() override;
    CMyUSB(const CMyUSB&) = delete;
    CMyUSB& operator=(const CMyUSB&) = delete;

    // Same results as CMyEth's, except that a one-byte Read leaves MachineState alone and a data
    // block of any length is sent whole to the block endpoint, with no reply read after it. No
    // connection is kept, so Write takes any, and Close has nothing to drop.
    int Command(uint8_t code) override;
    int Read(uint8_t code, std::span<uint8_t> reply) override;
    int Write(uint8_t code, std::span<const uint8_t> payload, Connection connection = Connection::MayOpen) override;
    // The count the bulk write reports, its negative error, or -1 when the machine was not found.
    int SendBlock(std::span<const uint8_t> block) override;
    void Close() override {}
    std::string Address() const override { return std::string(kUsbAddress); }

private:
    bool OpenDevice();
    bool FindDevice();
    void ReleaseDevice();
    // One bulk transfer between OpenDevice and ReleaseDevice; -1 when the machine was not found.
    int BulkWrite(int endpoint, std::span<const uint8_t> bytes, std::chrono::milliseconds timeout);
    int BulkRead(std::span<uint8_t> bytes);
    int SendFrameAndReadStatus(std::span<const uint8_t> frame, int missingReply);

    LinkState& m_state;
    usb_dev_handle* m_device = nullptr;
    int m_refreshCount = 0;
    std::mutex m_lock;
};

} // namespace vantrel
