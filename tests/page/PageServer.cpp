// The server library on its own, for the page's browser test: it listens
// on the loopback at a free port, writes its address as the first line of
// its output and publishes a cycle every 227 ms or so until its input ends.
//
// Each input line sets the cycles that follow:
//   ok READING SHOWN UNIT RANGE [FREQUENCY] [field=UT [fundamental=HZ]
//      [thd=RATIO] [public=RATIO] [occupational=RATIO] [public_wpm=RATIO]
//      [occupational_wpm=RATIO] [overrange=1]]
//                    (without field= the cycle has no field figures;
//                     without fundamental= and thd= the block has no tone)
//   no-data
//   device-error
//   restart          (the server stops for a second and starts again at
//                     the same port, as a meter started anew would)
//   block [HZ:UT ...] (each cycle that follows hands over a block of these
//                     tones, each HZ Hz of UT uT RMS, as a bare coil gives
//                     them at the default settings; without tones, of
//                     silence)
//   no-block         (the cycles that follow have no block, even with field
//                     figures: the spectrum is 503)
//   block auto       (a cycle with field figures hands over a block of one
//                     tone, its fundamental at its field, or of silence
//                     without a fundamental; one without figures none. So
//                     they start, as a meter's cycles with figures have
//                     their block)
// Blocks of the same tones one cycle after another follow each other, one
// signal; others begin the server's span anew.
// Started with --backfill MINUTES, it first publishes a cycle every 5 s
// of the minutes before it started, so that the history has minutes.
#include "field/FieldSettings.h"
#include "field/StretchAnalysis.h"
#include "serve/HttpServer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr auto CycleTime = 227ms;
// The first channel's samples of a meter's block.
constexpr long BlockSamples = 10001;

struct TTone {
    double Hz;
    double Field; // uT RMS

    bool operator==(const TTone&) const = default;
};

// What the cycles' blocks are, as the last block line set them.
struct TBlockTones {
    enum { OfFigures, Given, None } Mode = OfFigures;
    std::vector<TTone> Tones; // Given's
};

// A block line's HZ:UT words; false for a word that is not one.
bool ReadTones(std::istream& Words, std::vector<TTone>& Tones)
{
    for (std::string word; Words >> word;) {
        std::istringstream tone(word);
        TTone t{};
        char colon = 0;
        if (!(tone >> t.Hz >> colon >> t.Field) || colon != ':' || !tone.eof() || !(t.Hz > 0) ||
            !(t.Field >= 0))
            return false;
        Tones.push_back(t);
    }
    return true;
}

// The samples From to From + BlockSamples - 1 of the tones, in uT at the
// reference frequency, as the field analysis keeps a block: a coil's
// voltage grows with the frequency, so a tone of B uT at f Hz is B f / f_ref.
std::vector<float> ToneBlock(const std::vector<TTone>& Tones, long From,
                             const TFieldSettings& Settings)
{
    std::vector<float> samples(BlockSamples);
    for (long i = 0; i < BlockSamples; ++i) {
        const double t = static_cast<double>(From + i) / FieldSampleRate;
        double value = 0;
        for (const TTone& tone : Tones)
            value += std::numbers::sqrt2 * tone.Field * tone.Hz / Settings.ReferenceHz *
                     std::cos(2 * std::numbers::pi * tone.Hz * t);
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

// The field figures of an "ok" line's KEY=VALUE words; none without
// field=, and false for a word that is not one of them.
bool ReadFigures(const std::vector<std::string>& Words, std::optional<TFieldFigures>& Figures)
{
    std::map<std::string, double> values;
    for (const std::string& word : Words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos)
            return false;
        std::istringstream value(word.substr(equals + 1));
        double number = 0;
        if (!(value >> number) || !value.eof())
            return false;
        values[word.substr(0, equals)] = number;
    }
    const auto take = [&](const char* Key) -> std::optional<double> {
        const auto found = values.find(Key);
        if (found == values.end())
            return std::nullopt;
        const double value = found->second;
        values.erase(found);
        return value;
    };
    const std::optional<double> field = take("field");
    if (field) {
        Figures = TFieldFigures{};
        Figures->Field = *field;
        Figures->Fundamental = take("fundamental");
        Figures->Thd = take("thd");
        Figures->ExposurePublic = take("public").value_or(0);
        Figures->ExposureOccupational = take("occupational").value_or(0);
        Figures->ExposurePublicWpm = take("public_wpm").value_or(0);
        Figures->ExposureOccupationalWpm = take("occupational_wpm").value_or(0);
        Figures->Overrange = take("overrange").value_or(0) != 0;
    }
    return values.empty();
}

class TScript
{
public:
    TLogRow Next()
    {
        std::lock_guard lock(Mutex);
        TLogRow row = Row;
        row.Time = std::chrono::system_clock::now();
        return row;
    }
    // The tones of Row's block; none for a cycle without a block.
    std::optional<std::vector<TTone>> BlockTones(const TLogRow& Row)
    {
        std::lock_guard lock(Mutex);
        if (Blocks.Mode == TBlockTones::Given)
            return Blocks.Tones;
        if (Blocks.Mode == TBlockTones::None || !Row.Field)
            return std::nullopt;
        if (!Row.Field->Fundamental)
            return std::vector<TTone>{};
        return std::vector<TTone>{{*Row.Field->Fundamental, Row.Field->Field}};
    }
    bool SetBlocks(const std::string& Line)
    {
        std::istringstream words(Line);
        std::string word;
        words >> word;
        TBlockTones blocks;
        if (Line == "block auto") {
            blocks.Mode = TBlockTones::OfFigures;
        } else if (word == "block") {
            blocks.Mode = TBlockTones::Given;
            if (!ReadTones(words, blocks.Tones))
                return false;
        } else if (Line == "no-block") {
            blocks.Mode = TBlockTones::None;
        } else {
            return false;
        }
        std::lock_guard lock(Mutex);
        Blocks = blocks;
        return true;
    }
    bool Set(const std::string& Line)
    {
        std::istringstream words(Line);
        std::string status;
        words >> status;
        TLogRow row;
        row.Calibration = 1.07;
        if (status == "no-data" || status == "device-error") {
            row.Status = status == "no-data" ? TCycleStatus::NoData : TCycleStatus::DeviceError;
        } else if (status != "ok" ||
                   !(words >> row.Reading >> row.Shown >> row.Unit >> row.Range)) {
            return false;
        } else {
            std::vector<std::string> rest{std::istream_iterator<std::string>(words), {}};
            // The frequency is a word before the figures, without an "=".
            if (!rest.empty() && rest.front().find('=') == std::string::npos) {
                row.Frequency = rest.front();
                rest.erase(rest.begin());
            }
            if (!ReadFigures(rest, row.Field))
                return false;
        }
        std::lock_guard lock(Mutex);
        Row = row;
        return true;
    }
    bool Ended() const { return InputEnded; }
    bool TakeRestart() { return RestartDue.exchange(false); }
    void ReadInput()
    {
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "restart")
                RestartDue = true;
            else if (line.starts_with("block") || line.starts_with("no-block")) {
                if (!SetBlocks(line))
                    std::cerr << "not a block: " << line << "\n";
            } else if (!line.empty() && !Set(line))
                std::cerr << "not a cycle: " << line << "\n";
        }
        InputEnded = true;
    }

private:
    std::mutex Mutex;
    TLogRow Row{{}, TCycleStatus::Ok, 50.0, "50", "mT", 100, "", 1.07};
    TBlockTones Blocks;
    std::atomic<bool> InputEnded{false};
    std::atomic<bool> RestartDue{false};
};

// A slow swing of the level, so that the minutes differ from each other.
void Backfill(TServeServer& Server, int Minutes)
{
    const auto now = std::chrono::system_clock::now();
    for (auto time = now - std::chrono::minutes{Minutes}; time < now - 1s; time += 5s) {
        TLogRow row{time, TCycleStatus::Ok, 0, "", "mT", 100, "", 1.07};
        const double minutes = std::chrono::duration<double>(now - time).count() / 60;
        row.Reading = 50 + 10 * std::sin(minutes / 10);
        row.Shown = std::to_string(static_cast<int>(std::lround(row.Reading)));
        while (!Server.Publish(row))
            std::this_thread::sleep_for(10ms);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int backfill = 0;
    if (argc == 3 && std::string(argv[1]) == "--backfill")
        backfill = std::atoi(argv[2]);
    else if (argc != 1) {
        std::cerr << "usage: page_server [--backfill MINUTES]\n";
        return 2;
    }
    TServeServer server("page");
    std::string error;
    TServeAddress address; // 127.0.0.1, a free port
    if (!server.Start(address, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    address.Port = server.Port();
    Backfill(server, backfill);
    std::cout << "http://127.0.0.1:" << server.Port() << "/" << std::endl;

    TScript script;
    std::thread input(&TScript::ReadInput, &script);
    const TFieldSettings settings;
    long from = 0;                               // the next block's first sample in its signal
    std::optional<std::vector<TTone>> lastTones; // of the last cycle's block
    // A cycle's block takes its time whatever comes before it: a late
    // cycle is not made up for by others at once, which would end in the
    // same millisecond as no meter's cycles do.
    while (!script.Ended()) {
        std::this_thread::sleep_for(CycleTime);
        if (script.TakeRestart()) {
            server.Stop();
            std::this_thread::sleep_for(1s);
            if (!server.Start(address, error)) {
                std::cerr << error << "\n";
                input.detach();
                return 1;
            }
            lastTones.reset();
        }
        // The block before its cycle, as the meter hands them over.
        const TLogRow row = script.Next();
        const std::optional<std::vector<TTone>> tones = script.BlockTones(row);
        if (tones) {
            const bool follows = lastTones == tones;
            if (!follows)
                from = 0;
            server.PublishBlock(ToneBlock(*tones, from, settings), follows, settings);
            from += BlockSamples;
        } else {
            server.PublishBlock({}, false, settings);
        }
        lastTones = tones;
        server.Publish(row);
    }
    input.join();
}
