#include "field/WeightedPeak.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

// Points per period of the highest component on the first pass: the sum is
// smooth there, and a peak between two points is refined from the nearer.
constexpr double PointsPerPeriod = 8;
// Peaks of the first pass this close to the highest are refined too: a
// point may miss a peak by 1 - cos(pi / 8), some 8 % of its height.
constexpr double RefinedShare = 0.9;
// ... and of those, this many highest: a wave repeats its peak once a period.
constexpr std::size_t MostRefined = 4;
// Tones whose frequencies lie this close to whole multiples of the lowest
// one's (in multiples) repeat with its period: one period holds the peak.
constexpr double HarmonicShare = 0.01;

struct TTerm {
    double Omega; // rad/s
    double Ratio;
    double Phase; // with the weighting function's
};

// The weighted sum at T, and its first and second derivative.
void Evaluate(const std::vector<TTerm>& Terms, double T, double& Value, double& Slope,
              double& Curvature)
{
    Value = Slope = Curvature = 0;
    for (const TTerm& term : Terms) {
        const double angle = term.Omega * T + term.Phase;
        const double c = std::cos(angle), s = std::sin(angle);
        Value += term.Ratio * c;
        Slope -= term.Ratio * term.Omega * s;
        Curvature -= term.Ratio * term.Omega * term.Omega * c;
    }
}

} // namespace

double WeightingPhase(TExposureGroup Group, double Hertz)
{
    // Where the level falls as 1 / f^n, the weight rises as f^n: n
    // quarter turns, as n differentiations.
    const double f = Hertz;
    const double flatFrom = 25;
    const double flatTo = Group == TExposureGroup::Public ? 400 : 300;
    int order = 0;
    if (f <= 8)
        order = 2;
    else if (f <= flatFrom)
        order = 1;
    else if (f <= flatTo)
        order = 0;
    else if (f <= 3000)
        order = 1;
    return order * std::numbers::pi / 2;
}

double WeightedPeak(TExposureGroup Group, std::span<const TWeightedComponent> Components,
                    double Seconds)
{
    std::vector<TTerm> terms;
    double highest = 0, lowest = 0, sum = 0;
    for (const TWeightedComponent& c : Components) {
        if (!(c.Ratio > 0))
            continue;
        terms.push_back(
            {2 * std::numbers::pi * c.Hz, c.Ratio, c.Phase + WeightingPhase(Group, c.Hz)});
        highest = std::max(highest, c.Hz);
        lowest = terms.size() == 1 ? c.Hz : std::min(lowest, c.Hz);
        sum += c.Ratio;
    }
    if (terms.size() <= 1)
        return sum;
    // Mains and its harmonics: a period of the lowest tone holds the peak,
    // at a twelfth of the work of a block's 11 periods.
    const bool harmonics = std::all_of(terms.begin(), terms.end(), [&](const TTerm& t) {
        const double multiple = t.Omega / (2 * std::numbers::pi * lowest);
        return std::abs(multiple - std::round(multiple)) < HarmonicShare;
    });
    if (harmonics)
        Seconds = std::min(Seconds, 1 / lowest);

    // The sum on a grid, each term's phasor turned by one step at a time.
    const double step = 1 / (PointsPerPeriod * highest);
    const auto points = static_cast<std::size_t>(std::ceil(Seconds / step)) + 1;
    std::vector<std::complex<double>> phasors, turns;
    for (const TTerm& term : terms) {
        phasors.push_back(std::polar(term.Ratio, term.Phase));
        turns.push_back(std::polar(1.0, term.Omega * step));
    }
    std::vector<double> values(points);
    for (std::size_t i = 0; i < points; ++i) {
        double value = 0;
        for (std::size_t t = 0; t < terms.size(); ++t) {
            value += phasors[t].real();
            phasors[t] *= turns[t];
        }
        values[i] = std::abs(value);
        // Rounding makes the turned phasors drift; anew from time to time.
        if (i % 1024 == 1023)
            for (std::size_t t = 0; t < terms.size(); ++t)
                phasors[t] =
                    std::polar(terms[t].Ratio,
                               terms[t].Omega * step * static_cast<double>(i + 1) + terms[t].Phase);
    }
    const double best = *std::max_element(values.begin(), values.end());

    // The highest peaks of the grid near the highest, each by Newton's
    // method on the slope, kept within a step of its point and within the
    // time: from an eighth of a period away, four steps reach 1e-9.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < points; ++i) {
        const bool local = (i == 0 || values[i] >= values[i - 1]) &&
                           (i + 1 == points || values[i] >= values[i + 1]);
        if (local && values[i] >= RefinedShare * best)
            candidates.push_back(i);
    }
    const auto refined = std::min<std::size_t>(candidates.size(), MostRefined);
    std::partial_sort(candidates.begin(), candidates.begin() + refined, candidates.end(),
                      [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    double peak = best;
    for (std::size_t c = 0; c < refined; ++c) {
        const double from = static_cast<double>(candidates[c]) * step;
        double t = from, value = 0, slope = 0, curvature = 0;
        for (int iteration = 0; iteration < 4; ++iteration) {
            Evaluate(terms, t, value, slope, curvature);
            if (curvature == 0)
                break;
            t = std::clamp(t - slope / curvature, std::max(0.0, from - step),
                           std::min(Seconds, from + step));
        }
        Evaluate(terms, t, value, slope, curvature);
        peak = std::max(peak, std::abs(value));
    }
    return std::min(peak, sum);
}
