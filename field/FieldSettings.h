// How the field is taken from the measured channel: the probe, the
// frequency its scale was made at, and the band that counts.
#pragma once

inline constexpr double FieldSampleRate = 44100; // Hz, as the meter records

enum class TProbe {
    Coil, // a bare coil: its voltage grows with the frequency (V = -N A dB/dt)
    Flat, // a probe with its own integrator: its output is already proportional to B
};

struct TFieldSettings {
    double ReferenceHz = 50; // the frequency at which the reading's scale gives uT
    TProbe Probe = TProbe::Coil;
    double BandLowHz = 10; // IEEE Std 1308's band, 10 Hz to 3 kHz
    double BandHighHz = 3000;

    bool operator==(const TFieldSettings&) const = default;
};

// Whether a component at Hertz counts: within the band, edges included.
bool InBand(const TFieldSettings& Settings, double Hertz);
// What a component at Hertz (within the band) is multiplied by to give its
// field: ReferenceHz / Hertz for a coil, 1 for a flat probe.
double FieldWeight(const TFieldSettings& Settings, double Hertz);
