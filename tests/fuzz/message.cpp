// The message reader on any bytes: accepted texts are exactly what the
// intro's build takes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/embedded.h"
#include "message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool strict : {false, true}) {
    MessageResult r;
    if (make_message(text, r, strict)) {
      if (r.text.size() != size_t(MESSAGE_LENGTH) ||
          r.text.compare(0, 20, std::string(20, ' ')) != 0)
        __builtin_trap();
      for (char c : r.text)
        if (c < 32 || c > 90) __builtin_trap();
    } else if (r.problems.empty()) {
      __builtin_trap();
    }
    // Nothing the report shows may hold a control character.
    for (const auto* list : {&r.problems, &r.changes})
      for (const std::string& line : *list)
        for (char c : line)
          if ((static_cast<unsigned char>(c) < 32) || c == 0x7F) __builtin_trap();
  }
  return 0;
}
