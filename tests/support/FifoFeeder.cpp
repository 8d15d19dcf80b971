// Writes a stereo 16-bit test signal into a FIFO at real-time pace
// (44100 frames per second), until it is killed or the reader goes.
//   fifo_feeder FIFO ramps
//   fifo_feeder FIFO constant FIRST SECOND
//   fifo_feeder FIFO sine HZ AMPLITUDE
//   fifo_feeder FIFO square HZ AMPLITUDE
//   fifo_feeder FIFO tones SECONDS MIX [MIX ...]
// The second channel of sine, square and tones carries an unrelated ramp.
// tones plays each MIX, a sum of sines HZ:AMPLITUDE joined by "+" (as
// "50:1643+150:1045"), for SECONDS, one after the other, and again from the
// first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

struct Tone {
    double Hertz, Amplitude;
};
using Mix = std::vector<Tone>;

Mix ParseMix(const char* Text)
{
    Mix mix;
    char* end = nullptr;
    do {
        const double hertz = std::strtod(Text, &end);
        const double amplitude = *end == ':' ? std::strtod(end + 1, &end) : 0;
        mix.push_back({hertz, amplitude});
        Text = end + 1;
    } while (*end == '+');
    return mix;
}

struct Signal {
    std::string Kind;
    double A = 0, B = 0;
    std::vector<Mix> Mixes{}; // tones: each for A seconds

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
        if (Kind == "tones") {
            const auto span = static_cast<std::uint64_t>(A * Rate);
            double sum = 0;
            for (const Tone& tone : Mixes[n / span % Mixes.size()])
                sum += tone.Amplitude * std::sin(2 * M_PI * std::fmod(n * tone.Hertz / Rate, 1.0));
            // A card's converter cuts what is beyond its range.
            first = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
            return;
        }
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
        std::fprintf(stderr,
                     "usage: fifo_feeder FIFO ramps|constant|sine|square [A B] | tones SECONDS "
                     "MIX...\n");
        return 2;
    }
    Signal source{argv[2], argc > 3 ? std::atof(argv[3]) : 0, argc > 4 ? std::atof(argv[4]) : 0};
    if (source.Kind == "tones") {
        for (int i = 4; i < argc; ++i)
            source.Mixes.push_back(ParseMix(argv[i]));
        if (source.Mixes.empty() || source.A <= 0)
            return 2;
    }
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
