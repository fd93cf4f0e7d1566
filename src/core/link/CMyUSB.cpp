#include "link/CMyUSB.h"

#include "link/Frames.h"
#include "link/LinkState.h"

#include <usb.h>

#include <array>

namespace vantrel {

namespace {

int Millis(std::chrono::milliseconds ms)
{
    return static_cast<int>(ms.count());
}

} // namespace

CMyUSB::CMyUSB(LinkState& state) : m_state(state)
{
    usb_init();
    usb_find_busses();
    m_refreshCount = usb_find_devices();
}

CMyUSB::~CMyUSB()
{
    std::lock_guard lock(m_lock);
    ReleaseDevice();
}

// The device list is refreshed until a refresh has reported exactly one change, that is until the
// machine has appeared once. After that the list kept may still name a machine that has been
// unplugged since: when no machine in it opens, the list is refreshed and searched once more, so a
// machine plugged in again is found by the next transfer. That extra refresh leaves the count
// alone, or every later transfer would walk the bus again.
bool CMyUSB::OpenDevice()
{
    if (m_device)
        return true;
    const bool refresh = m_refreshCount != 1;
    if (refresh)
        m_refreshCount = usb_find_devices();
    if (!FindDevice()) {
        if (refresh)
            return false;
        usb_find_devices();
        if (!FindDevice())
            return false;
    }
    if (usb_claim_interface(m_device, kUsbInterface) < 0) {
        usb_close(m_device);
        m_device = nullptr;
        return false;
    }
    return true;
}

// The first matching device in bus order, then device order.
bool CMyUSB::FindDevice()
{
    // usb.h names a function usb_device too, hence the elaborated type names.
    for (struct usb_bus* bus = usb_get_busses(); bus; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
            if (dev->descriptor.idVendor == kUsbVendorId && dev->descriptor.idProduct == kUsbProductId) {
                m_device = usb_open(dev);
                return m_device != nullptr;
            }
        }
    }
    return false;
}

void CMyUSB::ReleaseDevice()
{
    if (!m_device)
        return;
    usb_release_interface(m_device, kUsbInterface);
    usb_close(m_device);
    m_device = nullptr;
}

int CMyUSB::BulkWrite(int endpoint, std::span<const uint8_t> bytes, std::chrono::milliseconds timeout)
{
    if (!OpenDevice())
        return kLinkFailed;
    // libusb-0.1 takes a non-const buffer type for writes but does not change it.
    const int r = usb_bulk_write(m_device, endpoint, reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<int>(bytes.size()), Millis(timeout));
    ReleaseDevice();
    return r;
}

int CMyUSB::BulkRead(std::span<uint8_t> bytes)
{
    if (!OpenDevice())
        return kLinkFailed;
    const int r = usb_bulk_read(m_device, kReplyEndpoint, reinterpret_cast<char*>(bytes.data()),
                                static_cast<int>(bytes.size()), Millis(kReplyReadTimeout));
    ReleaseDevice();
    return r;
}

int CMyUSB::SendFrameAndReadStatus(std::span<const uint8_t> frame, int missingReply)
{
    if (BulkWrite(kFrameEndpoint, frame, kFrameWriteTimeout) != static_cast<int>(frame.size()))
        return kLinkFailed;
    std::array<uint8_t, kReplyBufferSize> reply;
    if (BulkRead(reply) != 1)
        return missingReply;
    m_state.NoteStatus(reply[0]);
    return kLinkOk;
}

int CMyUSB::Command(uint8_t code)
{
    std::lock_guard lock(m_lock);
    return SendFrameAndReadStatus(CommandFrame(code).View(), kStatusReplyMissing);
}

int CMyUSB::Read(uint8_t code, std::span<uint8_t> reply)
{
    if (reply.empty() || reply.size() > UINT8_MAX)
        return kLinkFailed;
    std::lock_guard lock(m_lock);
    const Frame frame = ReadFrame(code, static_cast<uint8_t>(reply.size()));
    if (BulkWrite(kFrameEndpoint, frame.View(), kFrameWriteTimeout) != frame.size)
        return kLinkFailed;
    return BulkRead(reply) == static_cast<int>(reply.size()) ? kLinkOk : kLinkFailed;
}

int CMyUSB::Write(uint8_t code, std::span<const uint8_t> payload, Connection)
{
    const auto frame = WriteFrame(code, payload);
    if (!frame)
        return kLinkFailed;
    std::lock_guard lock(m_lock);
    return SendFrameAndReadStatus(frame->View(), kLinkFailed);
}

int CMyUSB::SendBlock(std::span<const uint8_t> block)
{
    std::lock_guard lock(m_lock);
    return BulkWrite(kBlockEndpoint, block, kBlockWriteTimeout);
}

} // namespace vantrel
