// Where the command line's answers (help, version, refusals) go.
#pragma once

#include <string>

// Gives the program standard output and error where it has none of its own
// but was started from a console (a Windows program of the window kind).
// Called first, so that a record on standard output reaches it too.
void ConnectConsole();
// Writes the answer to standard output or error; with neither at hand,
// shows it in a box.
void ShowStartText(const std::string& Out, const std::string& Err);
