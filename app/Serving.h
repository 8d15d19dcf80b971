// The meter's HTTP server, where the command line asked for one: the rows
// of the measuring cycles for a browser or Prometheus.
#pragma once

#include "record/ReadingLog.h"
#include "serve/ServeAddress.h"

#include <cstdint>
#include <string>

// Starts the server at Address. False, with a one-line reason, when it
// cannot listen there; Port is the port it listens at.
bool StartServing(const TServeAddress& Address, const std::string& Version, std::uint16_t& Port,
                  std::string& Error);
bool Serving();
// Hands the cycle's row to the server; never waits for it.
void ServeCycle(const TLogRow& Row);
