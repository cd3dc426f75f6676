#include "part_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Names copied before their slot is marked used, so that a signal handler
// reads only whole names.
constexpr int PART_SLOTS = 8;
char part_names[PART_SLOTS][PATH_MAX];
volatile std::sig_atomic_t part_used[PART_SLOTS];

void remember_part_file(const std::string& part) {
  if (part.size() >= PATH_MAX) return;
  for (int i = 0; i < PART_SLOTS; ++i) {
    if (part_used[i]) continue;
    std::memcpy(part_names[i], part.c_str(), part.size() + 1);
    part_used[i] = 1;
    return;
  }
}

}  // namespace

void release_part_file(const std::string& part) {
  for (int i = 0; i < PART_SLOTS; ++i)
    if (part_used[i] && part == part_names[i]) part_used[i] = 0;
}

void remove_part_files() {
  for (int i = 0; i < PART_SLOTS; ++i)
    if (part_used[i]) unlink(part_names[i]);
}

int create_part_file(const std::string& path, std::string& part, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name that leaves no room for the suffix stands in shorter, cut.
  const std::string suffix = ".part-XXXXXX";
  const bool cut = name.size() > suffix.size() + 2 && (name.size() + suffix.size() + 1 > NAME_MAX ||
                                                       path.size() + suffix.size() + 1 >= PATH_MAX);
  const std::string text =
      dir + "." + (cut ? name.substr(0, name.size() - suffix.size() - 2) : name) + suffix;
  std::vector<char> pattern(text.begin(), text.end());
  pattern.push_back('\0');
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    const int why = errno;  // kept for a caller that words the error its own way
    error = "cannot write " + path + ": " + std::strerror(why);
    errno = why;
    return -1;
  }
  // mkstemp makes owner-only files; the finished file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  part = pattern.data();
  remember_part_file(part);
  return fd;
}

std::string printable(const std::string& text) {
  std::string out;
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned c = b(i);
    // A whole UTF-8 sequence of a printable character stays as it is.
    const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    bool whole = n >= 0 && i + size_t(n) < text.size() + (n == 0 ? 1 : 0);
    for (int k = 1; whole && k <= n; ++k)
      whole = i + size_t(k) < text.size() && (b(i + size_t(k)) & 0xC0) == 0x80;
    // C1 controls (U+0080..U+009F) are C2 80..C2 9F.
    if (whole && n == 1 && c == 0xC2 && b(i + 1) < 0xA0) whole = false;
    if (whole && n == 0 && c >= 0x20 && c != 0x7F) {
      out += char(c);
      ++i;
    } else if (whole && n > 0) {
      out.append(text, i, size_t(n) + 1);
      i += size_t(n) + 1;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      ++i;
    }
  }
  return out;
}
