// The readings for Prometheus: its text exposition format, version 0.0.4.
#pragma once

#include "serve/ReadingHistory.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(const TReadingHistory& History, std::string_view Version);

// The number of the frequency panel's caption, "  50Hz" or "1234Hz"; none
// for a caption without one ("f>fmax", empty).
std::optional<double> PanelFrequency(std::string_view Caption);
