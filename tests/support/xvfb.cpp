// Starting and stopping the window tests' private X server.
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Xvfb writes the display number to this descriptor once it is ready.
constexpr int DISPLAY_FD = 3;

}  // namespace

bool start_x_server(XServer& server, int width, int height, std::string& why) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t parent = getpid();
  server.pid = fork();
  if (server.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(ready[1], DISPLAY_FD);  // the copy is not closed on exec
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0",
           screen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (server.pid < 0) {
    close(ready[0]);
    why = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  // A generous limit: only a server that never comes up reaches it.
  std::string number;
  pollfd fd = {ready[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&fd, 1, 60000) > 0) {
    char buffer[16];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    stop_x_server(server);
    why = "Xvfb (Debian package xvfb) did not start";
    return false;
  }
  server.display = ":" + number.substr(0, number.find('\n'));
  return true;
}

void stop_x_server(XServer& server) {
  if (server.pid <= 0) return;
  // SIGTERM lets it remove its socket and lock file; SIGKILL if it hangs.
  kill(server.pid, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = waitpid(server.pid, nullptr, WNOHANG) == server.pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
  }
  server.pid = -1;
}
