// Choosing a capture device works the same way on every platform.
#include "platform/CaptureDevices.h"

#include <algorithm>

namespace
{

// A function-local static is built at the first call, so the name is ready whenever it is asked
// for; it starts empty.
std::string& Chosen()
{
    static std::string name;
    return name;
}

} // namespace

std::optional<TCaptureDevice> FindKeptDevice(const std::vector<TCaptureDevice>& Devices,
                                             const std::string& Kept)
{
    const auto kept = [&](const TCaptureDevice& Device) { return KeptName(Device) == Kept; };
    const auto found = std::find_if(Devices.begin(), Devices.end(), kept);
    // Two devices with the same kept name cannot be told apart, so neither is returned.
    if (found == Devices.end() || std::count_if(Devices.begin(), Devices.end(), kept) > 1)
        return std::nullopt;
    return *found;
}

std::optional<TCaptureDevice> FindCaptureDevice(const std::vector<TCaptureDevice>& Devices,
                                                const std::string& Given)
{
    const auto described = [&](const TCaptureDevice& Device) {
        return Device.Description == Given;
    };
    // An exact name wins over any description. Only when no name matches are descriptions
    // searched, and there a second match turns the choice down. Either way the device found must
    // still pass FindKeptDevice, which looks at the kept name alone.
    auto found = std::find_if(Devices.begin(), Devices.end(),
                              [&](const TCaptureDevice& Device) { return Device.Name == Given; });
    if (found == Devices.end()) {
        found = std::find_if(Devices.begin(), Devices.end(), described);
        if (found == Devices.end() || std::count_if(Devices.begin(), Devices.end(), described) > 1)
            return std::nullopt;
    }
    // The device it is found by at each open must be this one.
    return FindKeptDevice(Devices, KeptName(*found));
}

void ChooseCaptureDevice(const std::string& Name)
{
    Chosen() = Name;
}

const std::string& ChosenCaptureDevice()
{
    return Chosen();
}
