// Starting and stopping the tests' private PulseAudio server.
#include "pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace {

bool socket_answers(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

bool has_prefix(const char* entry, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

}  // namespace

std::string pulse_server_address(const PulseServer& server) { return "unix:" + server.socket_path; }

bool start_pulse_server(PulseServer& server, std::string& why) {
  server.temp = std::make_unique<TempFolder>();
  server.folder = server.temp->path();
  server.socket_path = server.folder + "/native";
  server.log_path = server.folder + "/server.log";
  const std::string home = server.folder + "/home";
  std::filesystem::create_directories(home);

  // The server's environment: everything under the temporary folder, no X
  // display and no session bus (it would try to start one of each).
  const char* replaced[] = {"HOME",
                            "XDG_RUNTIME_DIR",
                            "XDG_CONFIG_HOME",
                            "PULSE_RUNTIME_PATH",
                            "PULSE_STATE_PATH",
                            "PULSE_SERVER",
                            "DISPLAY",
                            "DBUS_SESSION_BUS_ADDRESS"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool keep = true;
    for (const char* name : replaced) keep = keep && !has_prefix(*e, name);
    if (keep) env.emplace_back(*e);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_RUNTIME_DIR=" + server.folder);
  env.push_back("XDG_CONFIG_HOME=" + home);
  env.push_back("PULSE_RUNTIME_PATH=" + server.folder + "/run");
  env.push_back("PULSE_STATE_PATH=" + server.folder + "/state");
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + server.folder + "/no-bus");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // As root the server only warns (it would rather run in system mode); the
  // per-user mode with our own socket is what a desktop session has.
  // An idle null sink renders up to 2 s of silence ahead and, once a
  // low-latency stream shrinks its latency, can take back only a few bytes of
  // it: the first stream would then wait 2 s for its first request. Without
  // rewinds it works in short blocks and consumes from the start.
  std::vector<std::string> args = {
      "pulseaudio",
      "-n",
      "--daemonize=no",
      "--system=false",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "--realtime=no",
      "--high-priority=no",
      "--log-target=stderr",
      "-L",
      "module-null-sink norewinds=1",
      "-L",
      "module-suspend-on-idle timeout=0",
      "-L",
      "module-native-protocol-unix socket=" + server.socket_path + " auth-anonymous=1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A child of our own rather than posix_spawn: it must die with the test
  // process, or a crashed test would leave a server running for good.
  const int log_fd = open(server.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t parent = getpid();
  server.pid = fork();
  if (server.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (log_fd >= 0) {
      dup2(log_fd, 1);
      dup2(log_fd, 2);
    }
    execvpe("pulseaudio", argv.data(), envp.data());
    std::fprintf(stderr, "exec pulseaudio: %s\n", std::strerror(errno));
    _exit(127);
  }
  if (log_fd >= 0) close(log_fd);
  if (server.pid < 0) {
    server.pid = -1;
    why = std::string("cannot fork: ") + std::strerror(errno);
    return false;
  }

  // Only a server that never comes up reaches this limit, also with every core busy.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
      server.pid = -1;
      why = "pulseaudio (Debian package pulseaudio) stopped at start-up:\n" +
            read_file(server.log_path);
      return false;
    }
    if (socket_answers(server.socket_path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = "pulseaudio did not open its socket within 30 s:\n" + read_file(server.log_path);
  return false;
}

void kill_pulse_server(PulseServer& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  server.pid = -1;
}

void stop_pulse_server(PulseServer& server) {
  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(server.pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill_pulse_server(server);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.pid = -1;
  }
  server.temp.reset();
}
