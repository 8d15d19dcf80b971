/*
 * Rounds by writing the value as text and reading it back, so 49.98765432 becomes 49.9877;
 * non-finite values pass through.
 */
#include "field/FieldFigures.h"

#include <charconv>
#include <cmath>

double PrintedFigure(double Value)
{
    if (!std::isfinite(Value))
        return Value;
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 6).ptr;
    double printed = Value;
    std::from_chars(text, end, printed);
    return printed;
}
