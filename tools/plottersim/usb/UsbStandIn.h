#pragma once

#include "Machine.h"

#include <cstdint>
#include <memory>
#include <vector>

// A libusb-0.1 stand-in: a shared library named and versioned like the real one
// (libusb-0.1.so.4) that exports the calls the USB transport makes and routes the bulk transfers
// to simulated machines with the machine's ids. A program picks it up through its run path or
// LD_LIBRARY_PATH and runs unchanged.
//
// Started from a program, it plugs one machine in at usb_init when PLOTTERSIM_USB holds
// plottersim's flags ("--params FILE --out DIR --speed 10"). Tests plug machines in themselves
// through the calls below.
namespace vantrel::sim::usb {

inline constexpr int kBusCount = 4;

struct UsbEvent {
    enum Kind { Open, Claim, Release, Close, BulkWrite, BulkRead };
    Kind kind = Open;
    int device = 0;     // the device number Plug returned
    int endpoint = 0;
    int interface = 0;
    int size = 0;       // bytes asked to write or read
    int timeout = 0;
    int result = 0;
    std::vector<uint8_t> data;  // frames written and replies read
};

// Plugs a machine into a bus (0 to kBusCount - 1; the bus list shows them in that order, each
// bus its devices in plugging order). It shows up at the next usb_find_devices. Returns its
// device number, 1, 2, ..., or 0 for a bus that does not exist.
int Plug(std::shared_ptr<Machine> machine, int bus);
// The device is gone at once: opening it or transferring to it fails from now on.
void Unplug(int device);
// Back to an empty, uninitialised bus with an empty log.
void Reset();
std::vector<UsbEvent> TakeEvents();
int FindDevicesCalls();

} // namespace vantrel::sim::usb
