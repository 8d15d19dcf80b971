/*
 * Connecting does nothing here; start texts are written and flushed at once.
 */
#include "platform/Console.h"

#include <iostream>

void ConnectConsole() {}

void ShowStartText(const std::string& Out, const std::string& Err)
{
    std::cout << Out << std::flush;
    std::cerr << Err << std::flush;
}
