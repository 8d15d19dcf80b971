#include "field/TonePairFit.h"

#include "field/SpectrumWindow.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

// What one tone leaves of its peak's power through the float spectrum, its
// fit's last digits and a block's small flaws stays below this share; a
// line of 1 % within its lobe leaves more.
constexpr double SplitShare = 1e-5;
// Two tones are taken only where they leave this many times less than one:
// a tone whose frequency or level wanders over a long stretch is one tone
// still, which a second explains only in part.
constexpr double SplitGain = 100;
// What noise leaves is some bins' worth of its power; this many times that
// may be noise still.
constexpr double NoiseMargin = 100;

// The bins around a peak, and the least-squares tones at given bins of the
// stretch. A tone's image below 0 Hz is part of each: a few hertz up, its
// lobe reaches the tone's.
class TPeakBins
{
public:
    TPeakBins(const std::vector<std::complex<float>>& Spectrum, std::size_t Peak,
              std::size_t Samples, std::size_t TransformLength)
        : Samples(static_cast<double>(Samples)),
          Step(static_cast<double>(Samples) / TransformLength)
    {
        // Most of the lobes of two tones that make one peak; a tone of the
        // next peak, 7 bins away or more, reaches these bins by its
        // sidelobes only. A finely padded spectrum gives the same from
        // fewer of its bins.
        const auto reach = std::min<std::size_t>(
            MostBins / 2, static_cast<std::size_t>(std::ceil((WindowHalfWidth - 1) / Step)));
        First = Peak > reach ? Peak - reach : 1;
        const std::size_t last = std::min(Spectrum.size() - 1, Peak + reach);
        const double turn = std::numbers::pi * (this->Samples - 1) / this->Samples;
        for (std::size_t k = First; k <= last; ++k) {
            Bins.emplace_back(Spectrum[k]);
            Power += std::norm(Bins.back());
            const double at = k * Step;
            Rows.push_back({at, std::sin(std::numbers::pi * at), std::cos(std::numbers::pi * at),
                            std::polar(1.0, -turn * at)});
        }
        // The stretch's mean, taken out before the window, takes the
        // window's lobe at 0 Hz with it: part of bins this low.
        NearZero = First * Step < WindowHalfWidth;
        // The tones lie within the peak's own lobe; a tone of the next peak
        // is that peak's.
        Lowest = std::max(First * Step, Peak * Step - WindowHalfWidth);
        Highest = std::min(last * Step, Peak * Step + WindowHalfWidth);
    }

    std::size_t Count() const { return Bins.size(); }
    double TotalPower() const { return Power; }

    // The power the tones at Tones (bins of the stretch) leave; their
    // amplitudes and phases into Fits where given.
    template <std::size_t T>
    double Residual(const std::array<double, T>& Tones,
                    std::array<TToneFit, T>* Fits = nullptr) const
    {
        for (double b : Tones)
            if (b < Lowest || b > Highest)
                return std::numeric_limits<double>::infinity();
        const double turn = std::numbers::pi * (Samples - 1) / Samples;
        std::array<double, T> sines, cosines;
        std::array<std::complex<double>, T> turns;
        for (std::size_t t = 0; t < T; ++t) {
            sines[t] = std::sin(std::numbers::pi * Tones[t]);
            cosines[t] = std::cos(std::numbers::pi * Tones[t]);
            turns[t] = std::polar(1.0, turn * Tones[t]);
        }
        // Each tone's cosine and sine parts: x = u cos + v sin gives
        // (u - i v) / 2 at the tone and its conjugate at its image.
        const auto rows = static_cast<Eigen::Index>(Bins.size());
        TBasis basis(rows, 2 * T + (NearZero ? 1 : 0));
        for (Eigen::Index r = 0; r < rows; ++r) {
            const TRow& row = Rows[r];
            for (std::size_t t = 0; t < T; ++t) {
                // sin(pi (at -+ b)) from the sines of both.
                const double below = row.Sine * cosines[t] - row.Cosine * sines[t];
                const double above = row.Sine * cosines[t] + row.Cosine * sines[t];
                const std::complex<double> tone =
                    Samples / 2 * WindowKernel(row.At - Tones[t], below) * row.Turn * turns[t];
                const std::complex<double> image = Samples / 2 *
                                                   WindowKernel(row.At + Tones[t], above) *
                                                   row.Turn * std::conj(turns[t]);
                basis(r, 2 * t) = tone + image;
                basis(r, 2 * t + 1) = std::complex<double>(0, -1) * (tone - image);
            }
            if (NearZero)
                basis(r, 2 * T) = Samples * WindowKernel(row.At, row.Sine) * row.Turn;
        }
        const Eigen::Map<const Eigen::VectorXcd> bins(Bins.data(), rows);
        const TNormal normal = (basis.adjoint() * basis).real();
        const TParts right = (basis.adjoint() * bins).real();
        const TParts parts = normal.ldlt().solve(right);
        const double left = (bins - basis * parts.cast<std::complex<double>>()).squaredNorm();
        if (Fits != nullptr)
            for (std::size_t t = 0; t < T; ++t) {
                const double u = parts(2 * t), v = parts(2 * t + 1);
                // u cos + v sin = A cos(. + phase)
                (*Fits)[t] = {Tones[t], std::hypot(u, v), std::atan2(-v, u)};
            }
        return std::isfinite(left) ? left : std::numeric_limits<double>::infinity();
    }

private:
    static constexpr int MostBins = 15, MostParts = 5;
    using TBasis = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic,
                                 Eigen::ColMajor, MostBins, MostParts>;
    using TNormal = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor,
                                  MostParts, MostParts>;
    using TParts = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, MostParts, 1>;
    // A bin's place in the stretch's bins, the sine and cosine of pi times
    // it, and the phase the window's spectrum turns by there.
    struct TRow {
        double At, Sine, Cosine;
        std::complex<double> Turn;
    };

    double Samples, Step;
    std::size_t First = 0;
    bool NearZero = false;
    double Lowest = 0, Highest = 0; // where the tones may lie, in bins of the stretch
    std::vector<std::complex<double>> Bins;
    std::vector<TRow> Rows;
    double Power = 0;
};

// The bin of one tone near Start that leaves the least: a golden-section
// search over a tenth of a bin either side, to some 1e-7 of a bin.
double RefineOne(const TPeakBins& Bins, double Start)
{
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double a = Start - 0.1, b = Start + 0.1;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = Bins.Residual<1>({c}), fd = Bins.Residual<1>({d});
    for (int i = 0; i < 30; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = Bins.Residual<1>({c});
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = Bins.Residual<1>({d});
        }
    }
    return (a + b) / 2;
}

// The pair of bins from Start that leaves the least, by the Nelder-Mead
// simplex; pairs closer than PairLeastApart leave everything.
std::array<double, 2> SearchPair(const TPeakBins& Bins, std::array<double, 2> Start, double& Left)
{
    using TPoint = std::array<double, 2>;
    const auto cost = [&](const TPoint& P) {
        return P[1] - P[0] < PairLeastApart ? std::numeric_limits<double>::infinity()
                                            : Bins.Residual<2>(P);
    };
    std::array<TPoint, 3> points = {Start, TPoint{Start[0] + 0.3, Start[1]},
                                    TPoint{Start[0], Start[1] + 0.3}};
    std::array<double, 3> costs;
    for (int i = 0; i < 3; ++i)
        costs[i] = cost(points[i]);
    const auto along = [](const TPoint& From, const TPoint& To, double Share) {
        return TPoint{From[0] + Share * (To[0] - From[0]), From[1] + Share * (To[1] - From[1])};
    };
    for (int iteration = 0; iteration < 200; ++iteration) {
        std::array<int, 3> order = {0, 1, 2};
        std::sort(order.begin(), order.end(), [&](int a, int b) { return costs[a] < costs[b]; });
        const int best = order[0], middle = order[1], worst = order[2];
        const double size = std::max({std::abs(points[worst][0] - points[best][0]),
                                      std::abs(points[worst][1] - points[best][1]),
                                      std::abs(points[middle][0] - points[best][0]),
                                      std::abs(points[middle][1] - points[best][1])});
        if (size < 1e-5)
            break;
        const TPoint centre = along(points[best], points[middle], 0.5);
        const TPoint reflected = along(points[worst], centre, 2);
        const double reflectedCost = cost(reflected);
        if (reflectedCost < costs[best]) {
            const TPoint expanded = along(points[worst], centre, 3);
            const double expandedCost = cost(expanded);
            if (expandedCost < reflectedCost) {
                points[worst] = expanded;
                costs[worst] = expandedCost;
            } else {
                points[worst] = reflected;
                costs[worst] = reflectedCost;
            }
        } else if (reflectedCost < costs[middle]) {
            points[worst] = reflected;
            costs[worst] = reflectedCost;
        } else {
            const TPoint contracted = along(points[worst], centre, 0.5);
            const double contractedCost = cost(contracted);
            if (contractedCost < costs[worst]) {
                points[worst] = contracted;
                costs[worst] = contractedCost;
            } else
                for (int i : {middle, worst}) {
                    points[i] = along(points[best], points[i], 0.5);
                    costs[i] = cost(points[i]);
                }
        }
    }
    const int best = static_cast<int>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    Left = costs[best];
    return points[best];
}

// Whether the single tone gives the bins two bins of the stretch either
// side of its peak, within what one tone's fit leaves there or the noise:
// most tones, told from two of their bins and not a least-squares fit.
bool FitsBesideThePeak(const std::vector<std::complex<float>>& Spectrum, std::size_t Peak,
                       const TToneFit& Single, std::size_t Samples, std::size_t TransformLength,
                       double NoisePower)
{
    const double n = static_cast<double>(Samples);
    const double step = n / TransformLength;
    const auto apart = static_cast<std::size_t>(std::lround(2 / step));
    if (Peak < 1 + apart || Peak + apart >= Spectrum.size())
        return false;
    const std::complex<double> tone = std::polar(Single.Amplitude / 2, Single.Phase);
    const double bound = std::max(SplitShare * std::norm(Spectrum[Peak]), NoiseMargin * NoisePower);
    for (std::size_t k : {Peak - apart, Peak + apart}) {
        const double offset = k * step - Single.Bin;
        const std::complex<double> expected =
            tone * n * WindowKernel(offset) *
            std::polar(1.0, -std::numbers::pi * offset * (n - 1) / n);
        if (std::norm(std::complex<double>(Spectrum[k]) - expected) > bound)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::array<TToneFit, 2>> FitTonePair(const std::vector<std::complex<float>>& Spectrum,
                                                   std::size_t Peak, const TToneFit& Single,
                                                   std::size_t Samples, std::size_t TransformLength,
                                                   double NoisePower, int& Searches)
{
    if (Searches <= 0 ||
        FitsBesideThePeak(Spectrum, Peak, Single, Samples, TransformLength, NoisePower))
        return std::nullopt;
    const TPeakBins bins(Spectrum, Peak, Samples, TransformLength);
    const double noise = NoiseMargin * bins.Count() * NoisePower;
    const auto explained = [&](double Left) {
        return !(Left > SplitShare * bins.TotalPower() && Left > noise);
    };
    // The fit's bin is mostly good enough to tell; where it is not, the bin
    // that leaves the least.
    double one = bins.Residual<1>({Single.Bin});
    if (explained(one))
        return std::nullopt;
    one = std::min(one, bins.Residual<1>({RefineOne(bins, Single.Bin)}));
    if (explained(one))
        return std::nullopt;
    --Searches;
    // The simplex goes from the best of three starts: the second tone
    // either side of the first, or the two either side of where one was
    // fitted.
    const double s = Single.Bin;
    const double half = PairLeastApart / 2;
    std::array<double, 2> start{};
    double startLeft = std::numeric_limits<double>::infinity();
    for (const std::array<double, 2>& candidate :
         {std::array<double, 2>{s - half, s + half}, {s - 2, s}, {s, s + 2}}) {
        const double left = bins.Residual<2>(candidate);
        if (left < startLeft) {
            startLeft = left;
            start = candidate;
        }
    }
    double bestLeft = 0;
    const std::array<double, 2> best = SearchPair(bins, start, bestLeft);
    if (!(bestLeft * SplitGain < one))
        return std::nullopt;
    std::array<TToneFit, 2> pair;
    bins.Residual<2>(best, &pair);
    return pair;
}

TToneFit RefineLowTone(const std::vector<std::complex<float>>& Spectrum, std::size_t Peak,
                       const TToneFit& Single, std::size_t Samples, std::size_t TransformLength)
{
    const TPeakBins bins(Spectrum, Peak, Samples, TransformLength);
    std::array<TToneFit, 1> fit{Single};
    bins.Residual<1>({RefineOne(bins, Single.Bin)}, &fit);
    return fit[0];
}
