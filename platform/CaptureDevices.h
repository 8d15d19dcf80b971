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

struct TCaptureDeviceList {
    // In the system's order; empty when there are none, or no sound system
    // answers.
    std::vector<TCaptureDevice> Devices;
    // A sound system answered, and these are all the devices it has now.
    // Not so while the sound server is hung or yet to start: a device it
    // does not list may still come with it.
    bool Answered = false;
};

// The capture devices present now.
TCaptureDeviceList ListCaptureDevices();

// What a choice of Device keeps from the start to the end: its name, or on
// a system that numbers its devices anew when one comes or goes (Windows),
// its description.
std::string KeptName(const TCaptureDevice& Device);

// The one device in Devices that a choice keeping Kept stands for now;
// nothing when none, or more than one, has that name.
std::optional<TCaptureDevice> FindKeptDevice(const std::vector<TCaptureDevice>& Devices,
                                             const std::string& Kept);

// The device in Devices that Given chooses: a name, or else a description
// that only one device has; nothing when none does, or when another device
// has the name the choice would keep (it could not be told apart later).
std::optional<TCaptureDevice> FindCaptureDevice(const std::vector<TCaptureDevice>& Devices,
                                                const std::string& Given);

// From now on wave-input device 0 is the device that Name keeps (see
// KeptName), and no other device is ever recorded in its place; empty (the
// start): the system's default device, whichever it is at each open.
void ChooseCaptureDevice(const std::string& Name);
const std::string& ChosenCaptureDevice();
