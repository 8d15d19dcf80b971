// Which device a name given by the user chooses, and which device that
// choice stands for at a later open, once devices have come or gone.
#include "platform/CaptureDevices.h"

#include <gtest/gtest.h>

namespace
{

#ifndef _WIN32
// A sound server's sources, whose names are their own.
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
    for (const Case& c : cases) {
        const std::optional<TCaptureDevice> found = FindCaptureDevice(Devices, c.Given);
        EXPECT_EQ(found ? std::optional<std::string>(found->Name) : std::nullopt, c.Chosen)
            << '"' << c.Given << '"';
    }
    const std::optional<TCaptureDevice> described =
        FindCaptureDevice({{"hw:1", "USB Audio", false}}, "USB Audio");
    ASSERT_TRUE(described);
    EXPECT_EQ(described->Name, "hw:1");
}
#endif

// The devices as the system lists them, in its order: Windows numbers them,
// so that one that comes or goes moves the numbers of those after it; a
// sound server's sources keep names of their own.
std::vector<TCaptureDevice> Listed(const std::vector<std::string>& Descriptions)
{
    std::vector<TCaptureDevice> devices;
    for (std::size_t i = 0; i < Descriptions.size(); ++i) {
#ifdef _WIN32
        const std::string name = std::to_string(i);
#else
        const std::string name = "source." + Descriptions[i];
#endif
        devices.push_back({name, Descriptions[i], i == 0});
    }
    return devices;
}

TEST(CaptureDevices, AChoiceStandsForItsDeviceWhateverComesOrGoes)
{
    // Chosen by how the system lists it at start (on Windows by number).
    const std::vector<TCaptureDevice> atStart = Listed({"Line In", "Microphone", "Headset"});
    const std::optional<TCaptureDevice> chosen = FindCaptureDevice(atStart, atStart[1].Name);
    ASSERT_TRUE(chosen);
    const std::string kept = KeptName(*chosen);
    struct Case {
        const char* Name;
        std::vector<std::string> Later;
        bool Found; // the microphone, else none
    } cases[] = {
        {"as at start", {"Line In", "Microphone", "Headset"}, true},
        {"one came before it", {"USB Headset", "Line In", "Microphone", "Headset"}, true},
        {"one before it went", {"Microphone", "Headset"}, true},
        {"it went, the next took its place", {"Line In", "Headset"}, false},
        {"it went, one came in its place", {"Line In", "USB Headset", "Headset"}, false},
        {"another of its name came", {"Line In", "Microphone", "Microphone"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TCaptureDevice> later = Listed(c.Later);
        const std::optional<TCaptureDevice> found = FindKeptDevice(later, kept);
        ASSERT_EQ(found.has_value(), c.Found);
        if (found)
            EXPECT_EQ(found->Description, "Microphone");
    }
}

} // namespace
