// What a message box becomes where there is no window to show it in.
#pragma once

#include <chrono>
#include <string>

// One line, newline included: the local time with its distance from UTC,
// then the box's text with its own line breaks turned into blanks.
std::string HeadlessBoxLine(const std::string& Text, std::chrono::system_clock::time_point Time);
