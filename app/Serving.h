// The meter's HTTP server, where the command line asked for one: the rows
// of the measuring cycles for a browser or Prometheus.
#pragma once

#include "field/FieldSettings.h"
#include "record/ReadingLog.h"
#include "serve/ServeAddress.h"

#include <cstdint>
#include <span>
#include <string>

// Starts the server at Address. False, with a one-line reason, when it
// cannot listen there; Port is the port it listens at.
bool StartServing(const TServeAddress& Address, const std::string& Version, std::uint16_t& Port,
                  std::string& Error);
bool Serving();
// Hands the cycle's row to the server; never waits for it.
void ServeCycle(const TLogRow& Row);
// Hands the cycle's block, as the field analysis keeps it, to the server
// for the field's spectrum (TServeServer::PublishBlock); never waits.
void ServeCycleBlock(std::span<const float> Samples, bool Follows, const TFieldSettings& Settings);
