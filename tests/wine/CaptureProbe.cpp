// Records blocks through wave-input device 0 exactly as the meter does and
// appends each SampleStore to a file: capture_probe FILE BLOCKS. The texts
// of message boxes go to the standard error instead of the screen, and so
// does the time each capture took ("took N ms").
#include "capture/Vzorky.h"
#include "platform/Application.h"
#include "platform/MessageBoxSeam.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    StartPlatform(argc, argv);
    SetMessageBoxWatcher([](const std::string& Text, const std::string& Caption) {
        std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
        return true;
    });
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 2;
    for (int block = std::atoi(argv[2]); block > 0; --block) {
        const auto begun = std::chrono::steady_clock::now();
        CaptureBlock();
        std::fprintf(stderr, "took %lld ms\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - begun)
                                                .count()));
        std::fwrite(SampleStore, sizeof SampleStore[0], SampleStoreWords, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
