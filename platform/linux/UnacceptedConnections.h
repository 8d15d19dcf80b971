// How many connections a local server has yet to accept: a server that has
// stopped keeps every connection made to it waiting, up to a limit, after
// which it refuses even once it goes on.
#pragma once

#include <optional>
#include <string>

// Connections waiting to be accepted by the socket listening at Path (a
// file system path); nothing where that cannot be told.
std::optional<unsigned> UnacceptedConnections(const std::string& Path);
