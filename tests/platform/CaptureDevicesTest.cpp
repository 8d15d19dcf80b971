// Which device a name given by the user chooses.
#include "platform/CaptureDevices.h"

#include <gtest/gtest.h>

namespace
{

const std::vector<TCaptureDevice> Devices = {
    {"0", "Line In (Sound Card)", true},
    {"1", "Microphone (USB)", false},
    {"2", "Microphone (USB)", false},
    {"Microphone (USB)", "Line In (Sound Card)", false},
};

TEST(CaptureDevices, AGivenNameChoosesByNameOrByADescriptionOnlyOneDeviceHas)
{
    struct Case {
        const char* Given;
        std::optional<std::string> Chosen;
    } cases[] = {
        {"1", "1"},
        {"0", "0"},
        // A name wins over another device's description.
        {"Microphone (USB)", "Microphone (USB)"},
        // Two devices have this description: neither is guessed at.
        {"Line In (Sound Card)", std::nullopt},
        {"line in (sound card)", std::nullopt},
        {"3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCaptureDevice(Devices, c.Given), c.Chosen) << '"' << c.Given << '"';
    EXPECT_EQ(FindCaptureDevice({{"hw:1", "USB Audio", false}}, "USB Audio"), "hw:1");
}

} // namespace
