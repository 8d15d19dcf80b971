// The program's command-line arguments, program name first, as UTF-8.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
