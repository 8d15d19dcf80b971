#include "platform/HeadlessBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace
{

using namespace std::chrono;

// One line whatever the text: the local time with its distance from UTC,
// then the text with its line breaks as blanks.
TEST(HeadlessBox, OneLineOfLocalTimeAndText)
{
    setenv("TZ", "America/St_Johns", 1);
    tzset();
    const auto time =
        sys_days(year{2026} / 12 / 17) + hours{2} + minutes{5} + seconds{9} + milliseconds{999};
    const struct {
        const char* Text;
        const char* Line;
    } cases[] = {
        {"Vstupni kanal nedodal data", "2026-12-16T22:35:09-03:30 Vstupni kanal nedodal data\n"},
        {"first\r\nsecond\nthird", "2026-12-16T22:35:09-03:30 first second third\n"},
        {"", "2026-12-16T22:35:09-03:30 \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeadlessBoxLine(c.Text, time), c.Line);
    unsetenv("TZ");
    tzset();
}

} // namespace
