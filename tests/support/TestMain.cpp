// Every test program runs with the real widgets on the offscreen platform.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    StartPlatform(argc, argv);
    return RUN_ALL_TESTS();
}
