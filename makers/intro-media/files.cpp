// File helpers of intro-media.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "part_file.h"

std::string size_text(size_t bytes) {
  if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  if (bytes >= (size_t(1) << 20)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MiB", double(bytes) / (1 << 20));
    return buf;
  }
  return std::to_string(bytes) + " bytes";
}

bool read_input(const std::string& path, size_t limit, const char* kind, std::vector<uint8_t>& out,
                std::string& error) {
  out.clear();
  const std::string name = printable(path);
  if (path.empty()) {
    error = "an empty name was given for the " + std::string(kind) + ": name its file";
    return false;
  }
  const bool standard_input = path == "-";
  const int fd = standard_input ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT)
      error = name + ": no such file: check the name and the folder it is in";
    else
      error = "cannot read " + name + ": " + std::strerror(e) +
              ": check that it is a file you may read";
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!standard_input) close(fd);
    error = name + " is a folder, not a " + kind + " file: give the file itself";
    return false;
  }
  if (S_ISREG(st.st_mode) && size_t(st.st_size) > limit) {
    if (!standard_input) close(fd);
    error = name + " is " + size_text(size_t(st.st_size)) + ", larger than any " + kind +
            " this tool takes (at most " + size_text(limit) + "): is it the right file?";
    return false;
  }
  uint8_t buf[65536];
  bool failed = false;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = true;
      error = "cannot read " + name + ": " + std::strerror(errno) +
              ": check that it is a file you may read";
      break;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > limit) {
      failed = true;
      error = name + " holds more than " + size_text(limit) + ", more than any " + kind +
              " this tool takes: reading stopped there; is it the right file?";
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  if (!standard_input) close(fd);
  if (failed) out.clear();
  return !failed;
}

bool write_replacing(const std::string& path,
                     const std::function<bool(const std::string&, std::string&)>& write,
                     std::string& error) {
  std::string part, unused;
  const int fd = create_part_file(path, part, unused);
  if (fd < 0) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    error = "cannot write in " + printable(folder) + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  std::string why;
  if (!write(part, why) || std::rename(part.c_str(), path.c_str()) != 0) {
    if (why.empty()) why = std::strerror(errno);
    unlink(part.c_str());
    release_part_file(part);
    error = "cannot write " + printable(path) + ": " + why +
            ": give --out a folder you may write in, with room";
    return false;
  }
  release_part_file(part);
  return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data,
                      std::string& error) {
  return write_replacing(
      path,
      [&](const std::string& part, std::string& why) {
        FILE* f = std::fopen(part.c_str(), "wb");
        if (f == nullptr) return why = std::strerror(errno), false;
        bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        ok = std::fclose(f) == 0 && ok;
        if (!ok) why = std::strerror(errno);
        return ok;
      },
      error);
}

bool make_folder(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "--out was given an empty name: name a folder, such as media";
    return false;
  }
  std::string so_far;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    so_far = path.substr(0, i);
    if (so_far.empty()) continue;
    if (mkdir(so_far.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + printable(so_far) + ": " + std::strerror(errno) +
              ": give --out a folder you may write in";
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    error = printable(path) +
            " is a link to nothing (what it points at does not exist): remove the link, or make "
            "the folder it points at, or give --out another folder";
    return false;
  }
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = printable(path) + " is a file, not a folder: give --out a folder's name";
    return false;
  }
  return true;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string shell_word(const std::string& text) {
  static const char safe[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-,:@%=";
  if (!text.empty() && text.find_first_not_of(safe) == std::string::npos) return text;
  const bool controls = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (!controls) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  std::string out = "$'";
  for (char c : text) {
    const unsigned u = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "'";
}
