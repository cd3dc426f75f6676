#include "part_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  return fd;
}
