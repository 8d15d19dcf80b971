// Writes a stereo 16-bit test signal into a FIFO at real-time pace
// (44100 frames per second), until it is killed or the reader goes.
//   fifo_feeder FIFO ramps
//   fifo_feeder FIFO constant FIRST SECOND
//   fifo_feeder FIFO sine HZ AMPLITUDE
//   fifo_feeder FIFO square HZ AMPLITUDE
// The second channel of sine and square carries an unrelated ramp.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr double Rate = 44100;

struct Signal {
    std::string Kind;
    double A = 0, B = 0;

    void Frame(std::uint64_t n, std::int16_t& first, std::int16_t& second) const
    {
        if (Kind == "ramps") {
            first = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
            second = static_cast<std::int16_t>(static_cast<std::uint16_t>(3 * n + 12345));
            return;
        }
        if (Kind == "constant") {
            first = static_cast<std::int16_t>(A);
            second = static_cast<std::int16_t>(B);
            return;
        }
        second = static_cast<std::int16_t>(static_cast<std::uint16_t>(7 * n));
        double phase = std::fmod(n * A / Rate, 1.0);
        if (Kind == "sine")
            first = static_cast<std::int16_t>(std::lround(B * std::sin(2 * M_PI * phase)));
        else
            first = static_cast<std::int16_t>(phase < 0.5 ? B : -B);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fifo_feeder FIFO ramps|constant|sine|square [A B]\n");
        return 2;
    }
    Signal source{argv[2], argc > 3 ? std::atof(argv[3]) : 0, argc > 4 ? std::atof(argv[4]) : 0};
    signal(SIGPIPE, SIG_IGN);
    int fd = open(argv[1], O_WRONLY);
    if (fd < 0)
        return 1;

    constexpr int FramesPerTick = 441; // 10 ms
    std::vector<std::int16_t> chunk(2 * FramesPerTick);
    std::uint64_t frame = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < FramesPerTick; ++i, ++frame)
            source.Frame(frame, chunk[2 * i], chunk[2 * i + 1]);
        const char* bytes = reinterpret_cast<const char*>(chunk.data());
        size_t left = chunk.size() * sizeof(std::int16_t);
        while (left > 0) {
            ssize_t written = write(fd, bytes, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return 0; // the reader has gone
            bytes += written;
            left -= static_cast<size_t>(written);
        }
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}
