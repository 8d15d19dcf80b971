// The capture devices that wave-input device 0 can stand for: listed for
// the user, and one of them chosen at start.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TCaptureDevice {
    std::string Name;        // what the system calls it, and what the user chooses it by
    std::string Description; // for people
    bool Default = false;    // the system's default capture device now
};

// The capture devices present now, in the system's order; empty when there
// are none, or no sound system answers.
std::vector<TCaptureDevice> ListCaptureDevices();

// The name of the device in Devices that Given chooses: a name, or else a
// description that only one device has; nothing when none does.
std::optional<std::string> FindCaptureDevice(const std::vector<TCaptureDevice>& Devices,
                                             const std::string& Given);

// From now on wave-input device 0 is the device of this name, and no other
// device is ever recorded in its place; empty (the start): the system's
// default device, whichever it is at each open.
void ChooseCaptureDevice(const std::string& Name);
const std::string& ChosenCaptureDevice();
