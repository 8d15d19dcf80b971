// Records the texts of message boxes instead of showing them.
#pragma once

#include "platform/MessageBoxSeam.h"

#include <string>
#include <vector>

// Texts and Captions grow together, so one index gives a box's text and its caption. The watcher
// captures this, which is why copying is deleted and the destructor clears the watcher.
struct BoxRecorder {
    BoxRecorder()
    {
        SetMessageBoxWatcher([this](const std::string& Text, const std::string& Caption) {
            Texts.push_back(Text);
            Captions.push_back(Caption);
            return true;
        });
    }
    ~BoxRecorder() { SetMessageBoxWatcher(nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<std::string> Texts;
    std::vector<std::string> Captions;
};
