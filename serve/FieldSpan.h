// The server's own span of the field's blocks, the last LongestLook
// seconds of those that followed each other, and the longer look over
// them: made on the server's thread from the blocks the cycles hand over,
// so that a look never makes the measuring thread wait.
#pragma once

#include "field/FieldAnalyser.h"
#include "field/StretchAnalysis.h"
#include "serve/BlockHandOff.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class TFieldSpan
{
public:
    // A cycle's block; one that does not follow, or is made with other
    // settings, begins the span anew, and a cycle without a block leaves
    // none.
    void Add(const TServedBlock& Block);

    // The last blocks within Seconds (0 < Seconds <= LongestLook), at least
    // the last one, as TFieldAnalyser::Look takes them; without Seconds the
    // last block alone. None without a span. The look stays until the span
    // changes, so that clients that ask for the same blocks share it.
    const TFieldLook* Look(std::optional<double> Seconds);

private:
    TFieldSettings Settings;
    // The blocks one after another, and each one's length: one stretch,
    // whose last part is a look's without a copy.
    std::vector<float> Samples;
    std::deque<std::size_t> Lengths;
    std::size_t Dropped = 0; // the samples before the span's first block
    TStretchAnalyser Analyser;
    std::optional<TFieldLook> Last; // of the span as it is
};
