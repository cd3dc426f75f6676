// Reading the frame-paced sound drivers' option string.
#include "music/driver_options.h"

#include <cstring>

namespace {

constexpr int MIN_FRAGMENT_LOG2 = 7, MAX_FRAGMENT_LOG2 = 17;
constexpr int MIN_FRAGMENT_COUNT = 2, MAX_FRAGMENT_COUNT = 255;

// A plain decimal number within [lo, hi]; anything else is rejected.
bool parse_in_range(const char* text, size_t length, int lo, int hi, int& out) {
  if (length == 0 || length > 6) return false;
  int value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (value < lo || value > hi) return false;
  out = value;
  return true;
}

void copy_text(const char* text, size_t length, char* out, size_t out_size) {
  if (length >= out_size) return;  // a cut-off name would name something else
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

DriverOptions parse_driver_options(const char* text) {
  DriverOptions parsed;
  if (text == nullptr) return parsed;
  bool seen_buffer = false, seen_count = false, seen_server = false, seen_sink = false;
  const char* item = text;
  for (;;) {
    const char* end = std::strchr(item, ',');
    if (end == nullptr) end = item + std::strlen(item);
    const char* equals = static_cast<const char*>(std::memchr(item, '=', end - item));
    if (equals != nullptr) {
      const size_t key_length = equals - item;
      const char* value = equals + 1;
      const size_t value_length = end - value;
      auto is = [&](const char* key) {
        return std::strlen(key) == key_length && std::strncmp(item, key, key_length) == 0;
      };
      // The first mention of an option counts, as in the library's own drivers.
      if (is("buffer") && !seen_buffer) {
        seen_buffer = true;
        parse_in_range(value, value_length, MIN_FRAGMENT_LOG2, MAX_FRAGMENT_LOG2,
                       parsed.fragment_log2);
      } else if (is("count") && !seen_count) {
        seen_count = true;
        parse_in_range(value, value_length, MIN_FRAGMENT_COUNT, MAX_FRAGMENT_COUNT,
                       parsed.fragment_count);
      } else if (is("server") && !seen_server) {
        seen_server = true;
        copy_text(value, value_length, parsed.server, sizeof parsed.server);
      } else if (is("sink") && !seen_sink) {
        seen_sink = true;
        copy_text(value, value_length, parsed.sink, sizeof parsed.sink);
      }
    }
    if (*end == '\0') break;
    item = end + 1;
  }
  return parsed;
}

uint32_t driver_request_size(const DriverOptions& o) { return 1u << o.fragment_log2; }

uint32_t driver_queue_length(const DriverOptions& o) {
  return driver_request_size(o) * static_cast<uint32_t>(o.fragment_count);
}
