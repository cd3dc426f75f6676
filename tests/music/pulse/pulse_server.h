// A private PulseAudio server for the tests: its own folders and socket under
// a temporary folder, one null sink that consumes sound at the pace of a real
// card, anonymous clients, nothing shared with a desktop session.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/process.h"

struct PulseServer {
  std::unique_ptr<TempFolder> temp;  // everything of the server's lies here
  std::string folder;
  std::string socket_path;
  std::string log_path;
  pid_t pid = -1;
};

// Starts the server and waits until its socket answers; on failure returns
// false with `why` telling what went wrong (including the server's own log).
bool start_pulse_server(PulseServer& server, std::string& why);
// SIGKILL, by pid: the server is gone at once, as in a crash.
void kill_pulse_server(PulseServer& server);
// Stops the server if it still runs and removes its folder.
void stop_pulse_server(PulseServer& server);

// "unix:<socket>", for PULSE_SERVER.
std::string pulse_server_address(const PulseServer& server);
