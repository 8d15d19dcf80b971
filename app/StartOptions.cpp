/*
 * Turns the command line into start settings and carries them out in two stages. ReadCommandLine
 * runs before the platform and the window exist: it checks the values, chooses the capture device,
 * starts the server and opens the record, and leaves the calibration, mode and field settings in
 * TStartOptions. ApplyStartOptions needs Form1 and hands those on, the calibration and the mode
 * through the window's own controls and handlers. The table of modes serves both, as the names
 * allowed for --mode and as the way from a name to its click handler.
 */
#include "app/StartOptions.h"

#include "app/FieldCycle.h"
#include "app/ProgramVersion.h"
#include "app/Serving.h"
#include "app/TALVEK1p.h"
#include "field/FieldOptions.h"
#include "platform/CaptureDevices.h"
#include "record/ReadingLog.h"

#include <CLI/CLI.hpp>

namespace
{

// The seven display modes by name, in the order of the instrument menu,
// with the click handler of each one's menu item.
struct DisplayMode {
    const char* Name;
    // A pointer to a member function: ApplyStartOptions calls it on Form1, so the table itself
    // needs no window.
    void (TForm1::*Click)(TObject*);
};

const DisplayMode DisplayModes[] = {
    {"needle", &TForm1::jen1Click},
    {"needle+digits", &TForm1::rukovidigitlnvoltmmetrV11Click},
    {"digits", &TForm1::jendigitlnvoltmetrV11Click},
    {"needle+generator", &TForm1::rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click},
    {"needle+frequency", &TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click},
    {"digits+generator", &TForm1::digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click},
    {"digits+frequency", &TForm1::digitlnvoltmetrV1adigitlnmifrekvence1Click},
};

// One line per device: its name, a tab, its description, and a tab and
// "default" for the system's default device.
void ListDevices(std::ostream& Out)
{
    for (const TCaptureDevice& device : ListCaptureDevices().Devices)
        Out << device.Name << '\t' << device.Description << (device.Default ? "\tdefault" : "")
            << '\n';
}

} // namespace

// Works on the digits as text instead of through a floating-point number, so 1.07 becomes exactly
// 107 with no rounding. A sign, a blank, an exponent or a second point fails the digit test.
std::optional<int> CalibrationPosition(const std::string& Text)
{
    const auto point = Text.find('.');
    const std::string whole = Text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : Text.substr(point + 1);
    // True for an empty text as well, which is why emptiness is tested separately below.
    const auto digitsOnly = [](const std::string& Part) {
        return Part.find_first_not_of("0123456789") == std::string::npos;
    };
    // The limit of three digits keeps stoi far from overflow. ".5" fails for want of a whole part
    // and "1." for want of decimals.
    if (whole.empty() || whole.size() > 3 || !digitsOnly(whole) || !digitsOnly(decimals) ||
        decimals.size() > 2 || (point != std::string::npos && decimals.empty()))
        return std::nullopt;
    // Padding to two places makes tenths and hundredths alike: "1.5" gives 100 + 50 = 150, "1.07"
    // gives 100 + 7 = 107 and "1" gives 100.
    const int position = std::stoi(whole) * 100 + std::stoi((decimals + "00").substr(0, 2));
    if (position < 50 || position > 150)
        return std::nullopt;
    return position;
}

// What needs only parsing is settled first; the steps with an effect outside, the choice of
// device, the server and the record, come last, so a mistyped value leaves none of them done. Err
// also receives the serving address when the start goes on, so text in it does not mean failure:
// the return value alone tells.
int ReadCommandLine(const std::vector<std::string>& Arguments, TStartOptions& Options,
                    std::ostream& Out, std::ostream& Err)
{
    CLI::App app{"A teslameter on the sound card: measures the signal of a coil on LINE IN."};
    app.name("talvek");
    app.set_version_flag("--version", std::string("talvek ") + ProgramVersion());
    std::string calibration, log;
    app.add_option("--log", log,
                   "Append one CSV row per measuring cycle to FILE (- for standard output)")
        ->type_name("FILE");
    app.add_option("--calibration", calibration,
                   "Start with the calibration factor F, 0.50 to 1.50, at most two decimals")
        ->type_name("F")
        ->check(CLI::Validator(
            [](std::string& Text) {
                // For CLI11 an empty string means that the value passed; any other is the message
                // of the refusal.
                return CalibrationPosition(Text) ? std::string()
                                                 : "not a factor from 0.50 to 1.50 with at most "
                                                   "two decimals: " +
                                                       Text;
            },
            "", "calibration"));
    std::vector<std::string> modes;
    for (const DisplayMode& mode : DisplayModes)
        modes.emplace_back(mode.Name);
    app.add_option("--mode", Options.Mode, "Start in the display mode NAME (default needle+digits)")
        ->type_name("NAME")
        ->check(CLI::IsMember(modes));
    // The field's values, checked as they are read and taken once all are.
    TFieldSettings checked;
    std::string error;
    // Makes a validator of a parser that returns whether it took the text. The parser stores its
    // value in checked and its reason in error as a side effect; both are captured by reference
    // and must live until app.parse has run.
    const auto fieldCheck = [&error](auto Parses) {
        return CLI::Validator(
            [Parses, &error](std::string& Text) { return Parses(Text) ? std::string() : error; },
            "", "field");
    };
    std::string coilReference, probe, band;
    app.add_option("--coil-reference", coilReference,
                   "The frequency at which the reading's scale gives the field in uT, in Hz "
                   "(default 50): a coil's tone of frequency f counts HZ / f times its reading")
        ->type_name("HZ")
        ->check(fieldCheck([&](const std::string& Text) {
            return ParseCoilReference(Text, checked.ReferenceHz, error);
        }));
    app.add_option("--probe", probe,
                   "What gives the signal: a bare coil, whose voltage grows with the frequency, "
                   "or a flat probe with an integrator of its own, whose output follows the "
                   "field (default coil)")
        ->type_name("coil|flat")
        ->check(fieldCheck(
            [&](const std::string& Text) { return ParseProbe(Text, checked.Probe, error); }));
    app.add_option("--band", band,
                   "The band of the field in Hz, edges included, 1 <= LO < HI <= 20000 (default "
                   "10-3000)")
        ->type_name("LO-HI")
        ->check(fieldCheck([&](const std::string& Text) {
            return ParseBand(Text, checked.BandLowHz, checked.BandHighHz, error);
        }));
    std::string device;
    app.add_option("--device", device,
                   "Record from the capture device NAME only (as --list-devices prints it); "
                   "default: the system's default input")
        ->type_name("NAME");
    app.add_flag("--headless", Options.Headless,
                 "Measure with no window and no display; each message the window would show "
                 "becomes one line on standard error, and the cycle goes on (needs --log or "
                 "--serve)");
    std::string serve;
    app.add_option("--serve", serve,
                   "Serve the readings over HTTP at [HOST:]PORT: a live page, a JSON API and "
                   "Prometheus metrics (HOST defaults to 127.0.0.1; PORT 0 picks a free port)")
        ->type_name("[HOST:]PORT");
    bool listDevices = false;
    app.add_flag("--list-devices", listDevices,
                 "Print the capture devices, one per line: name, tab, description, and tab and "
                 "\"default\" for the system's default; then end");

    // The pointers lead into the strings of Arguments, which must stay unchanged until the parse
    // is over.
    std::vector<const char*> argv;
    for (const std::string& argument : Arguments)
        argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by an exception too; exit code 0 tells them from a
        // refusal, and app.exit prints their text to Out.
        if (error.get_exit_code() == 0) {
            app.exit(error, Out, Err);
            return 0;
        }
        Err << "talvek: " << error.what() << "\n" << app.help();
        return 2;
    }
    // Stands before the checks below, so --list-devices with --headless works without --log or
    // --serve.
    if (listDevices) {
        ListDevices(Out);
        return 0;
    }
    // With no window the record and the server are where the readings go.
    if (Options.Headless && app.count("--log") == 0 && app.count("--serve") == 0) {
        Err << "talvek: --headless needs --log or --serve: nothing would show the readings\n";
        return 2;
    }
    TServeAddress address;
    std::string refusedAddress;
    if (app.count("--serve") > 0 && !ParseServeAddress(serve, address, refusedAddress)) {
        Err << "talvek: --serve: " << refusedAddress << "\n";
        return 2;
    }
    // The validator has already passed the text. Without the option Calibration stays empty and
    // the bar keeps its place.
    if (!calibration.empty())
        Options.Calibration = CalibrationPosition(calibration);
    Options.Field = checked;
    if (app.count("--device") > 0) {
        // A sound server that does not answer yet (hung, or started after
        // the meter) may still bring the device: the name is taken as it
        // is, and every cycle reports the device missing until it comes.
        const TCaptureDeviceList listed = ListCaptureDevices();
        const std::optional<TCaptureDevice> chosen = FindCaptureDevice(listed.Devices, device);
        if (!chosen && listed.Answered) {
            Err << "talvek: --device: no capture device is named \"" << device
                << "\" (talvek --list-devices lists them)\n";
            return 2;
        }
        ChooseCaptureDevice(chosen ? KeptName(*chosen) : device);
    }

    // The server first: a port in use leaves no new record file behind.
    std::string refused;
    std::uint16_t port = 0;
    if (app.count("--serve") > 0 && !StartServing(address, ProgramVersion(), port, refused)) {
        Err << "talvek: --serve: " << refused << "\n";
        return 2;
    }
    if (app.count("--log") > 0 && !ReadingLog.Open(log, refused)) {
        Err << refused << "\n";
        return 2;
    }
    // The port comes from StartServing, so PORT 0 shows the one really picked. A host with a colon
    // is an IPv6 address and needs brackets in a URL: ::1 becomes [::1].
    if (Serving()) {
        const std::string host =
            address.Host.find(':') != std::string::npos ? "[" + address.Host + "]" : address.Host;
        const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
        Err << "talvek: serving " << url << "\n";
        if (!address.Loopback)
            Err << "talvek: warning: " << url
                << " is open to the network, to anyone, without a password\n";
    }
    return -1;
}

// Has to follow FormCreate, which sets the factor to 1.0 and the mode to needle with digits and
// would overwrite what is set here.
void ApplyStartOptions(const TStartOptions& Options)
{
    SetFieldSettings(Options.Field);
    if (Options.Calibration) {
        // Setting the bar where it already stands changes nothing by itself.
        if (Form1->ScrollBar1->Position() == *Options.Calibration)
            Form1->ScrollBar1Change(Form1->ScrollBar1);
        else
            Form1->ScrollBar1->SetPosition(*Options.Calibration);
    }
    // An empty name matches no entry, so the mode set by FormCreate stays.
    for (const DisplayMode& mode : DisplayModes)
        if (Options.Mode == mode.Name)
            (Form1->*mode.Click)(Form1);
}
