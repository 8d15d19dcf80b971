// The program's answers to its command line, the same from both programs.
#pragma once

#include <string>
#include <vector>

// Runs Program with --help, --version, an unknown option and an option
// without its value, and checks exit codes, streams and texts.
void ExpectCommandLineAnswers(const std::vector<std::string>& Program);
