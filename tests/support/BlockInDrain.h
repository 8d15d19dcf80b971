// Where a recorded block lies in what the sound server's own recorder (the
// drain) received from the same source: the reference that the real-audio
// tests hold each block against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct BlockPlace {
    // The drain's frame where the block begins.
    std::int64_t Start = 0;
    // Frames of the drain that the block lacks after one late graph cycle
    // (negative: frames the block holds and the drain lacks); 0 for a block
    // that is one unbroken run of the drain.
    std::int64_t Skipped = 0;
};

// Finds Block (16-bit stereo frames, a half frame at its end allowed) in
// Drained: its latest frame-aligned place that begins within the drain's
// last Recent frames. PipeWire's graph now and then runs a cycle late, and
// one of its recorders may then lose that cycle's frames while another
// keeps them; with LateCycles, a block that is the drain's run but for one
// such cycle (a whole number of 256-frame quanta, missing on either side)
// is found too. Nothing when the block is not there (yet).
std::optional<BlockPlace> PlaceInDrain(std::string_view Block, std::string_view Drained,
                                       std::int64_t Recent, bool LateCycles);

// Where Block first departs from the drain's run that its beginning matches,
// and where its frames are found again: for a failure's message.
std::string WhereItDeparts(std::string_view Block, std::string_view Drained);
