/*
 * Carries out the libusb-0.1 calls on one process-wide Bus, whose mutex guards the devices, the
 * open handles and the event log. A device passes from Plug to usb_find_devices, which puts it in
 * its bus's list, and then to usb_open, which finds it again through the node's dev pointer.
 * Writing a frame runs the machine at once and parks the reply on the device, where the next bulk
 * read collects it. Calls leave events with their results, which TakeEvents hands over and clears.
 */
#include "UsbStandIn.h"

#include "Options.h"
#include "link/Frames.h"

#include <usb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

using namespace vantrel;
using namespace vantrel::sim;

namespace {

struct SimDevice;

} // namespace

// The handle libusb-0.1 leaves opaque.
struct usb_dev_handle {
    SimDevice* device = nullptr;
};

namespace {

// At this size the oldest event makes way for each new one, so a long run that never takes its
// events stays bounded.
constexpr size_t kEventLimit = 100000;
// A bulk transfer takes a little time on the bus, as on real hardware, so that transfers that
// overlap meet each other.
constexpr std::chrono::microseconds kTransferTime{20};
constexpr const char* kEnvOptions = "PLOTTERSIM_USB";

// The state of one plugged machine. plugged changes the moment Unplug is called, while listed is
// what the program saw at its last usb_find_devices; the two differ until the next refresh.
// Callers hold pointers to node, so a SimDevice must not move in memory. At most one reply waits
// in pending.
struct SimDevice {
    int number = 0;
    int bus = 0;
    std::shared_ptr<Machine> machine;
    bool plugged = true;
    bool listed = false;
    struct usb_device node {};
    usb_dev_handle* claimedBy = nullptr;
    std::optional<Reply> pending;
};

struct Bus {
    std::mutex mutex;
    std::array<struct usb_bus, usb::kBusCount> buses{};
    bool busesListed = false;
    // Devices stay allocated until Reset, so a list walked a moment ago never dangles.
    std::vector<std::unique_ptr<SimDevice>> devices;
    // Being in this list is what makes a handle open; usb_close and Reset take handles out.
    std::vector<std::unique_ptr<usb_dev_handle>> handles;
    std::vector<usb::UsbEvent> events;
    int findDevicesCalls = 0;
    bool envChecked = false;
};

Bus& TheBus()
{
    static Bus bus;
    return bus;
}

// Like the other helpers that take a Bus, this expects the caller to hold its mutex, if others can
// reach it.
void Record(Bus& b, usb::UsbEvent e)
{
    if (b.events.size() >= kEventLimit)
        b.events.erase(b.events.begin());
    b.events.push_back(std::move(e));
}

// The device of an open handle; null for a handle that is not open (closed already, or never
// made here), which a caller that lost track of its handle would otherwise crash on.
SimDevice* DeviceOf(const Bus& b, const usb_dev_handle* h)
{
    // Only addresses are compared until one matches, so a stale pointer is never followed.
    for (const auto& open : b.handles)
        if (open.get() == h)
            return h->device;
    return nullptr;
}

int DeviceNumber(const Bus& b, const usb_dev_handle* h)
{
    const SimDevice* d = DeviceOf(b, h);
    return d ? d->number : 0;
}

// Each bus lists its devices that are plugged in, as of the last refresh.
void RelinkBuses(Bus& b)
{
    for (auto& bus : b.buses)
        bus.devices = nullptr;
    // The last listed node of each bus. With devices 1 and 3 on bus 0 and device 2 on bus 1, bus 0
    // links 1 to 3 and bus 1 starts at 2. A device that is not listed gets a null next, so a walk
    // standing on it ends there.
    std::array<struct usb_device*, usb::kBusCount> last{};
    for (auto& d : b.devices) {
        d->node.next = nullptr;
        d->node.prev = last[d->bus];
        if (!d->listed)
            continue;
        if (last[d->bus])
            last[d->bus]->next = &d->node;
        else
            b.buses[d->bus].devices = &d->node;
        last[d->bus] = &d->node;
    }
}

void PlugFromEnvironment()
{
    const char* text = std::getenv(kEnvOptions);
    if (!text)
        return;
    SimOptions options;
    std::string error;
    if (!ParseOptions(SplitWords(text), options, error)) {
        std::fprintf(stderr, "plottersim usb: %s: %s\n", kEnvOptions, error.c_str());
        return;
    }
    std::shared_ptr<Machine> machine = Machine::Start(options.machine, error);
    if (!machine) {
        std::fprintf(stderr, "plottersim usb: %s\n", error.c_str());
        return;
    }
    machine->SetFaults(options.faults);
    usb::Plug(std::move(machine), 0);
}

} // namespace

namespace vantrel::sim::usb {

int Plug(std::shared_ptr<Machine> machine, int bus)
{
    if (bus < 0 || bus >= kBusCount || !machine)
        return 0;
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    auto d = std::make_unique<SimDevice>();
    // Unplugged devices stay in the vector, so numbers are not reused before Reset: with 1 and 2
    // plugged and 1 unplugged, the next is 3.
    d->number = static_cast<int>(b.devices.size()) + 1;
    d->bus = bus;
    d->machine = std::move(machine);
    d->node.bus = &b.buses[bus];
    d->node.descriptor.bLength = USB_DT_DEVICE_SIZE;
    d->node.descriptor.bDescriptorType = USB_DT_DEVICE;
    d->node.descriptor.idVendor = kUsbVendorId;
    d->node.descriptor.idProduct = kUsbProductId;
    d->node.devnum = static_cast<uint8_t>(d->number);
    std::snprintf(d->node.filename, sizeof d->node.filename, "%03d", d->number);
    d->node.dev = d.get();
    b.devices.push_back(std::move(d));
    return b.devices.back()->number;
}

void Unplug(int device)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    for (auto& d : b.devices)
        if (d->number == device)
            d->plugged = false;
}

void Reset()
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    // Handles point into the devices, so both go under the same lock. Every node and handle a
    // caller still holds is invalid afterwards. Clearing envChecked lets the next usb_init read
    // the environment again.
    b.devices.clear();
    b.handles.clear();
    b.events.clear();
    b.findDevicesCalls = 0;
    b.busesListed = false;
    b.envChecked = false;
    RelinkBuses(b);
}

std::vector<UsbEvent> TakeEvents()
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    return std::exchange(b.events, {});
}

int FindDevicesCalls()
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    return b.findDevicesCalls;
}

} // namespace vantrel::sim::usb

extern "C" {

void usb_init(void)
{
    Bus& b = TheBus();
    bool checkEnvironment = false;
    {
        std::lock_guard lock(b.mutex);
        for (int k = 0; k < usb::kBusCount; ++k) {
            std::snprintf(b.buses[k].dirname, sizeof b.buses[k].dirname, "%03d", k + 1);
            b.buses[k].location = static_cast<uint32_t>(k + 1);
        }
        // The exchange under the lock lets just one caller plug from the environment, even when
        // two threads initialise together. The plugging waits until the lock is released, because
        // Plug takes the same mutex, which is not recursive.
        checkEnvironment = !std::exchange(b.envChecked, true);
    }
    if (checkEnvironment)
        PlugFromEnvironment();
}

// The buses are fixed: the first call lists them all.
int usb_find_busses(void)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    if (b.busesListed)
        return 0;
    b.busesListed = true;
    for (int k = 0; k < usb::kBusCount; ++k) {
        b.buses[k].prev = k > 0 ? &b.buses[k - 1] : nullptr;
        b.buses[k].next = k + 1 < usb::kBusCount ? &b.buses[k + 1] : nullptr;
    }
    return usb::kBusCount;
}

// Brings the lists up to date and reports how many devices appeared or went.
int usb_find_devices(void)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    ++b.findDevicesCalls;
    int changes = 0;
    for (auto& d : b.devices) {
        // Only the net difference since the last refresh counts: a device plugged in and pulled
        // out between two calls adds nothing.
        if (d->listed != d->plugged) {
            d->listed = d->plugged;
            ++changes;
        }
    }
    RelinkBuses(b);
    return changes;
}

struct usb_bus* usb_get_busses(void)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    return b.busesListed ? &b.buses[0] : nullptr;
}

usb_dev_handle* usb_open(struct usb_device* dev)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    auto* device = dev ? static_cast<SimDevice*>(dev->dev) : nullptr;
    usb_dev_handle* h = nullptr;
    // A node from an older list may belong to a device that has since gone, so plugged decides
    // here, not listed.
    if (device && device->plugged) {
        b.handles.push_back(std::make_unique<usb_dev_handle>());
        h = b.handles.back().get();
        h->device = device;
    }
    Record(b, {usb::UsbEvent::Open, device ? device->number : 0, 0, 0, 0, 0, h ? 0 : -ENODEV, {}});
    return h;
}

int usb_claim_interface(usb_dev_handle* h, int interface)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    SimDevice* d = DeviceOf(b, h);
    int r = 0;
    // Claiming again through the same handle succeeds; a second handle to the device gets -EBUSY
    // until the first releases or closes.
    if (!d || !d->plugged)
        r = -ENODEV;
    else if (interface != kUsbInterface)
        r = -EINVAL;
    else if (d->claimedBy && d->claimedBy != h)
        r = -EBUSY;
    else
        d->claimedBy = h;
    Record(b, {usb::UsbEvent::Claim, DeviceNumber(b, h), 0, interface, 0, 0, r, {}});
    return r;
}

int usb_release_interface(usb_dev_handle* h, int interface)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    SimDevice* d = DeviceOf(b, h);
    int r = -EINVAL;
    if (d && interface == kUsbInterface && d->claimedBy == h) {
        d->claimedBy = nullptr;
        r = 0;
    }
    Record(b, {usb::UsbEvent::Release, DeviceNumber(b, h), 0, interface, 0, 0, r, {}});
    return r;
}

int usb_close(usb_dev_handle* h)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    const auto it = std::find_if(b.handles.begin(), b.handles.end(), [h](const auto& p) { return p.get() == h; });
    if (it == b.handles.end())
        return -EINVAL;
    // Recorded before the erase, since the device number can be looked up only while the handle is
    // in the list. The claim is dropped too, or the interface would stay busy for a handle that no
    // longer exists. An unknown handle returned above without an event.
    Record(b, {usb::UsbEvent::Close, DeviceNumber(b, h), 0, 0, 0, 0, 0, {}});
    if (h->device->claimedBy == h)
        h->device->claimedBy = nullptr;
    b.handles.erase(it);
    return 0;
}

int usb_bulk_write(usb_dev_handle* h, int ep, const char* bytes, int size, int timeout)
{
    // The sleep comes before the lock, so transfers from several threads can overlap in time
    // instead of queuing for it.
    std::this_thread::sleep_for(kTransferTime);
    Bus& b = TheBus();
    std::lock_guard lock(b.mutex);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes), size > 0 ? size : 0);
    SimDevice* d = DeviceOf(b, h);
    int r = size;
    if (!d || !d->plugged) {
        r = -ENODEV;
    } else if (ep == kFrameEndpoint) {
        Reply reply = d->machine->HandleFrame(data);
        // A reply nobody read is discarded, so a read after this frame cannot collect the answer
        // to an earlier one. When the machine drops the exchange nothing is parked, and a
        // following read times out.
        d->pending.reset();
        if (reply.drop)
            r = -EPIPE;
        else
            d->pending = std::move(reply);
    } else if (ep == kBlockEndpoint) {
        if (!d->machine->HandleBlock(data))
            r = -ETIMEDOUT;
    } else {
        r = -EINVAL;
    }
    // Block data is logged by size alone; only frames up to the buffer size keep their bytes.
    const bool keep = ep == kFrameEndpoint && data.size() <= static_cast<size_t>(kFrameBufferSize);
    Record(b, {usb::UsbEvent::BulkWrite, DeviceNumber(b, h), ep, 0, size, timeout, r,
               keep ? std::vector<uint8_t>(data.begin(), data.end()) : std::vector<uint8_t>{}});
    return r;
}

// A reply longer than the read asks for overflows, as on the bus; no reply times out.
int usb_bulk_read(usb_dev_handle* h, int ep, char* bytes, int size, int timeout)
{
    std::this_thread::sleep_for(kTransferTime);
    Bus& b = TheBus();
    std::unique_lock lock(b.mutex);
    SimDevice* d = DeviceOf(b, h);
    std::optional<Reply> reply;
    // With nothing pending this result stands, and the read returns without waiting out the
    // timeout.
    int r = -ETIMEDOUT;
    if (!d || !d->plugged)
        r = -ENODEV;
    else if (ep != kReplyEndpoint)
        r = -EINVAL;
    else
        reply = std::exchange(d->pending, std::nullopt);
    if (reply) {
        // With a delay of 50 ms and a timeout of 20 the read sleeps 20 ms and fails; with the two
        // swapped it sleeps 20 ms and delivers. The lock is released meanwhile so that other calls
        // can go on.
        const auto wait = std::min(reply->delay, std::chrono::milliseconds(timeout));
        lock.unlock();
        std::this_thread::sleep_for(wait);
        lock.lock();
        if (reply->delay.count() > timeout)
            r = -ETIMEDOUT;
        else if (reply->bytes.size() > static_cast<size_t>(size))
            r = -EOVERFLOW;
        else {
            std::copy(reply->bytes.begin(), reply->bytes.end(), bytes);
            r = static_cast<int>(reply->bytes.size());
        }
    }
    std::vector<uint8_t> data;
    if (r > 0)
        data.assign(bytes, bytes + r);
    // The handle is looked up afresh because it may have been closed, or the bus reset, during the
    // wait; d may no longer be valid, and the event then carries device 0.
    Record(b, {usb::UsbEvent::BulkRead, DeviceNumber(b, h), ep, 0, size, timeout, r, std::move(data)});
    return r;
}

} // extern "C"
