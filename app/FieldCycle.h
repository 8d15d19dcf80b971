// The field analysis of the measuring cycles: each cycle's block goes once
// through one program-wide analyser (field/), beside the instrument's own
// measurement, and its figures go into the cycle's row. On the measuring
// thread only.
#pragma once

#include "field/FieldAnalyser.h"

#include <optional>

// The figures of the last cycle's block; none for a cycle without one.
extern std::optional<TFieldFigures> CycleField;

// How the field is taken (the command line's options); before the first
// cycle, or the blocks analysed so far are forgotten.
void SetFieldSettings(const TFieldSettings& Settings);
// Feeds the block that MeasureAmplitude has just measured, at the scale
// that gives a tone at the reference frequency a field equal to its
// reading; sets CycleField.
void AnalyseCycleField();
// Whether the last cycle's block continued the one before it without a
// gap: the cycle before had its block, and the driver kept the stream
// running between them. The server's span of blocks goes on only then.
extern bool CycleBlockFollows;
