// Choosing a capture device works the same way on every platform.
#include "platform/CaptureDevices.h"

#include <algorithm>

namespace
{

std::string& Chosen()
{
    static std::string name;
    return name;
}

} // namespace

std::optional<std::string> FindCaptureDevice(const std::vector<TCaptureDevice>& Devices,
                                             const std::string& Given)
{
    for (const TCaptureDevice& device : Devices)
        if (device.Name == Given)
            return device.Name;
    const auto described = [&](const TCaptureDevice& Device) {
        return Device.Description == Given;
    };
    const auto found = std::find_if(Devices.begin(), Devices.end(), described);
    if (found == Devices.end() || std::count_if(Devices.begin(), Devices.end(), described) > 1)
        return std::nullopt;
    return found->Name;
}

void ChooseCaptureDevice(const std::string& Name)
{
    Chosen() = Name;
}

const std::string& ChosenCaptureDevice()
{
    return Chosen();
}
