// A private X server (Xvfb) for the window tests. It picks a free display
// number itself and tells it through a pipe once it accepts connections, and
// it never resets when its last client leaves (a reset refuses the
// connections that arrive meanwhile). It dies with the test process.
#pragma once

#include <sys/types.h>

#include <string>

struct XServer {
  std::string display;  // ":N", for DISPLAY
  pid_t pid = -1;
};

// Starts Xvfb with one screen of the given size at 24 bits; on failure
// returns false with `why` saying what went wrong.
bool start_x_server(XServer& server, int width, int height, std::string& why);
void stop_x_server(XServer& server);
