// The JSON text of a look over the field's blocks, for /api/v1/spectrum.
#pragma once

#include "field/FieldAnalyser.h"

#include <string>

// {"seconds": 9.98, "blocks": 44, "field": 72.1, "fundamental": 16.7,
//  "thd": 0.01, "exposure": {"icnirp2010_public": 0.3,
//  "icnirp2010_occupational": 0.06},
//  "components": [{"frequency": 16.0, "field": 40.0}, ...],
//  "spectrum": {"first": 10.0, "step": 0.0997, "values": [0.0123, ...]}}
// with a null fundamental and thd for a span without a tone. The
// spectrum's values, some tens of thousands for ten seconds, carry four
// significant digits, which a chart cannot tell from more.
std::string SpectrumJson(const TFieldLook& Look);
