// Test access to message boxes.
#pragma once

#include <functional>
#include <string>

// Sees every box before it is shown. Returning true answers the box with
// OK at once, without showing it; false shows it as usual.
using MessageBoxWatcher = std::function<bool(const std::string& Text, const std::string& Caption)>;
void SetMessageBoxWatcher(MessageBoxWatcher Watcher);

// Answers every box that is open with OK.
void CloseOpenMessageBoxes();
