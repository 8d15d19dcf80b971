#include "app/StartOptions.h"

#include "app/TALVEK1p.h"
#include "record/ReadingLog.h"

#include <CLI/CLI.hpp>

#include <iterator>

namespace
{

using ModeClick = void (TForm1::*)(TObject*);

// In the order of DisplayModeNames.
const ModeClick ModeClicks[] = {
    &TForm1::jen1Click,
    &TForm1::rukovidigitlnvoltmmetrV11Click,
    &TForm1::jendigitlnvoltmetrV11Click,
    &TForm1::rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click,
    &TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click,
    &TForm1::digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click,
    &TForm1::digitlnvoltmetrV1adigitlnmifrekvence1Click,
};
static_assert(std::size(ModeClicks) == std::size(DisplayModeNames));

} // namespace

const char* const DisplayModeNames[7] = {
    "needle",           "needle+digits",    "digits",           "needle+generator",
    "needle+frequency", "digits+generator", "digits+frequency",
};

std::optional<int> CalibrationPosition(const std::string& Text)
{
    const auto point = Text.find('.');
    const std::string whole = Text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : Text.substr(point + 1);
    const auto digitsOnly = [](const std::string& Part) {
        return Part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || whole.size() > 3 || !digitsOnly(whole) || !digitsOnly(decimals) ||
        decimals.size() > 2 || (point != std::string::npos && decimals.empty()))
        return std::nullopt;
    const int position = std::stoi(whole) * 100 + std::stoi((decimals + "00").substr(0, 2));
    if (position < 50 || position > 150)
        return std::nullopt;
    return position;
}

int ReadCommandLine(const std::vector<std::string>& Arguments, TStartOptions& Options,
                    std::ostream& Out, std::ostream& Err)
{
    CLI::App app{"A teslameter on the sound card: measures the signal of a coil on LINE IN."};
    app.name("talvek");
    app.set_version_flag("--version", "talvek " TALVEK_VERSION);
    std::string calibration, log;
    app.add_option("--log", log,
                   "Append one CSV row per measuring cycle to FILE (- for standard output)")
        ->type_name("FILE");
    app.add_option("--calibration", calibration,
                   "Start with the calibration factor F, 0.50 to 1.50, at most two decimals")
        ->type_name("F")
        ->check(CLI::Validator(
            [](std::string& Text) {
                return CalibrationPosition(Text) ? std::string()
                                                 : "not a factor from 0.50 to 1.50 with at most "
                                                   "two decimals: " +
                                                       Text;
            },
            "", "calibration"));
    std::vector<std::string> modes(std::begin(DisplayModeNames), std::end(DisplayModeNames));
    app.add_option("--mode", Options.Mode, "Start in the display mode NAME (default needle+digits)")
        ->type_name("NAME")
        ->check(CLI::IsMember(modes));

    std::vector<const char*> argv;
    for (const std::string& argument : Arguments)
        argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            app.exit(error, Out, Err);
            return 0;
        }
        Err << "talvek: " << error.what() << "\n" << app.help();
        return 2;
    }
    if (!calibration.empty())
        Options.Calibration = CalibrationPosition(calibration);

    std::string refused;
    if (app.count("--log") > 0 && !ReadingLog.Open(log, refused)) {
        Err << refused << "\n";
        return 2;
    }
    return -1;
}

void ApplyStartOptions(const TStartOptions& Options)
{
    if (Options.Calibration) {
        // Setting the bar where it already stands changes nothing by itself.
        if (Form1->ScrollBar1->Position() == *Options.Calibration)
            Form1->ScrollBar1Change(Form1->ScrollBar1);
        else
            Form1->ScrollBar1->SetPosition(*Options.Calibration);
    }
    for (std::size_t i = 0; i < std::size(DisplayModeNames); ++i)
        if (Options.Mode == DisplayModeNames[i])
            (Form1->*ModeClicks[i])(Form1);
}
