#include "display/DigitText.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

long double RoundHalfEven(long double Value)
{
    // nearbyint follows the rounding mode, which is to nearest, ties to even.
    return std::nearbyint(Value);
}

long double RoundToHundredths(long double Value)
{
    return RoundHalfEven(Value * 100) / 100;
}

std::string ConvertFixed(long double Value, int Width, int Decimals)
{
    // The exact decimal expansion of the value (40 more digits than shown
    // are exact for every reading), then the rounding by hand: printf would
    // send an exact half to the even neighbour.
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.*Lf", Decimals + 40, std::fabs(Value));
    std::string digits(exact);
    // Whatever mark the user's locale puts between the whole and the fraction.
    const std::size_t point = digits.find_first_not_of("0123456789");
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, Decimals);
    const bool roundUp = digits[point + 1 + Decimals] >= '5';
    std::string kept = whole + fraction;
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i];
    }
    std::string text = kept.substr(0, kept.size() - Decimals);
    if (Decimals > 0)
        text += '.' + kept.substr(kept.size() - Decimals);
    if (std::signbit(Value) && kept.find_first_not_of("0") != std::string::npos)
        text.insert(text.begin(), '-');
    if (static_cast<int>(text.size()) < Width)
        text.insert(text.begin(), Width - text.size(), ' ');
    return text;
}

std::int32_t NeedlePosition(double Reading, long double Factor)
{
    return static_cast<std::int32_t>(
        RoundHalfEven(std::fabs(static_cast<long double>(Reading)) * Factor));
}
