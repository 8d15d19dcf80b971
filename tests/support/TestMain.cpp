// Every test program runs with the real widgets: on Linux on Qt's offscreen
// platform, on Windows as real windows.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
#ifndef _WIN32
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    testing::InitGoogleTest(&argc, argv);
    StartPlatform(argc, argv);
    return RUN_ALL_TESTS();
}
