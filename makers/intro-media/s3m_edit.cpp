// S3M byte edits. Offsets and packing follow the Scream Tracker 3 layout:
// header, order list, instrument and pattern paragraph pointers, then the
// objects they point at; a pattern is a length word and 64 packed rows.
#include "s3m_edit.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ORDER_MARKER = 254, ORDER_END = 255;
constexpr int COMMAND_JUMP = 2, COMMAND_BREAK = 3;
constexpr int ROWS = 64;
constexpr int LAST_COMMAND = 26;  // Z; libmikmod plays nothing for a command past it

unsigned le16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (unsigned(b[at + 1]) << 8);
}

// One packed event: where its flag byte lies and where it ends.
struct Packed {
  S3mEvent event;
  size_t flag_at = 0, end = 0;
};

struct PackedRow {
  std::vector<Packed> events;
  size_t terminator = 0;  // the row's closing zero byte
};

// Unpacks the rows of the pattern at `at`; `data_end` is just past its last row.
bool unpack(const std::vector<uint8_t>& b, size_t at, std::vector<PackedRow>& rows,
            size_t& data_end) {
  rows.assign(ROWS, PackedRow{});
  size_t i = at + 2;
  for (int row = 0; row < ROWS;) {
    if (i >= b.size()) return false;
    const uint8_t flag = b[i];
    if (flag == 0) {
      rows[size_t(row)].terminator = i++;
      ++row;
      continue;
    }
    Packed p;
    p.flag_at = i++;
    p.event.channel = flag & 31;
    if (flag & 32) p.event.has_note = true, i += 2;
    if (flag & 64) p.event.has_volume = true, i += 1;
    if (flag & 128) {
      if (i + 2 > b.size()) return false;
      p.event.command = b[i], p.event.info = b[i + 1];
      i += 2;
    }
    if (i > b.size()) return false;
    p.end = i;
    rows[size_t(row)].events.push_back(p);
  }
  data_end = i;
  return true;
}

std::string pattern_name(int pattern) { return "pattern " + std::to_string(pattern); }

// Pads the file to a paragraph with at least one byte after the last
// pattern: libmikmod, reading a module from memory, takes a pattern that
// ends on the file's last byte for one cut short.
void pad_after_pattern(std::vector<uint8_t>& b) { b.resize((b.size() + 16) / 16 * 16, 0); }

// Start of every object the file's pointers name: instrument headers, their
// sample data, patterns.
std::vector<size_t> object_starts(const std::vector<uint8_t>& b, const S3mLayout& l) {
  std::vector<size_t> starts;
  const size_t pointers = 0x60 + size_t(l.orders);
  for (int i = 0; i < l.instruments; ++i) {
    const size_t at = size_t(le16(b, pointers + 2 * size_t(i))) << 4;
    if (at == 0) continue;
    starts.push_back(at);
    if (at + 0x10 <= b.size() && b[at] == 1) {
      const size_t sample = ((size_t(b[at + 0x0D]) << 16) | le16(b, at + 0x0E)) << 4;
      if (sample) starts.push_back(sample);
    }
  }
  for (size_t at : l.pattern_at)
    if (at) starts.push_back(at);
  return starts;
}

std::string hex(size_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%zX", v);
  return buf;
}

// Where the header's order and pointer lists end.
size_t pointers_end(const S3mLayout& l) {
  return 0x60 + size_t(l.orders) + 2 * size_t(l.instruments + l.patterns);
}

// A pattern whose pointer is 0 has no rows in the file; libmikmod plays it
// otherwise than 64 empty rows (a jump written into rows of its own changes
// the song from there on).
std::string no_data(int pattern) {
  return pattern_name(pattern) +
         ", where the song ends, has no data in the file (its pointer is 0), and libmikmod "
         "plays it otherwise than empty rows, so a jump written into it would change the song: "
         "save it again from a "
         "tracker (which writes the pattern's rows), then give --loop again";
}

// The most enabled channels the intro mixes (its build refuses more).
constexpr int MAX_ENABLED = 16;

// Whether libmikmod, loading the module, reads its order list past the first
// end: it does when a jump on a channel it plays names an order that is
// after that end and holds a pattern, or whose position does not fit its
// signed byte (128 and up).
bool jumps_past_first_end(const std::vector<uint8_t>& b, const S3mLayout& l) {
  // Each order's position up to the first end, as libmikmod's byte holds it.
  std::vector<int> position(size_t(l.orders), -1);
  std::vector<bool> missing(size_t(l.orders), false);
  int count = 0;
  bool ended = false;
  for (int i = 0; i < l.orders; ++i) {
    const int o = l.order_list[size_t(i)];
    missing[size_t(i)] = o == ORDER_END || (o >= l.patterns && o < ORDER_MARKER);
    if (ended) continue;
    position[size_t(i)] = static_cast<int8_t>(count & 255);
    if (missing[size_t(i)])
      ended = true;
    else if (o != ORDER_MARKER)
      ++count;
  }
  std::vector<std::vector<PackedRow>> patterns;
  bool used[32] = {};
  for (size_t at : l.pattern_at) {
    patterns.emplace_back();
    size_t end = 0;
    if (!unpack(b, at, patterns.back(), end)) return false;  // libmikmod loads none of it
    for (const PackedRow& r : patterns.back())
      for (const Packed& p : r.events) used[p.event.channel] = true;
  }
  for (const std::vector<PackedRow>& rows : patterns)
    for (const PackedRow& r : rows) {
      // A channel's effect on a row is the last one given.
      int command[32], info[32];
      std::fill(command, command + 32, 0);
      for (const Packed& p : r.events)
        if (b[p.flag_at] & 128)
          command[p.event.channel] = p.event.command, info[p.event.channel] = p.event.info;
      for (int ch = 0; ch < 32; ++ch)
        if (used[ch] && b[0x40 + size_t(ch)] < 32 && command[ch] == COMMAND_JUMP &&
            info[ch] < l.orders && position[size_t(info[ch])] < 0 && !missing[size_t(info[ch])])
          return true;
    }
  return false;
}

// Another object whose bytes lie in [from, to), where an edit in place would
// change it: said as "instrument 3's sample", or empty when none does.
std::string sharer(const std::vector<uint8_t>& b, const S3mLayout& l, int pattern, size_t from,
                   size_t to) {
  const auto meets = [&](size_t at, size_t length) { return at < to && from < at + length; };
  const size_t pointers = 0x60 + size_t(l.orders), lists_end = pointers_end(l);
  if (b[0x35] == 252 && meets(lists_end, 32)) return "the channel pan table";
  for (int i = 0; i < l.instruments; ++i) {
    const size_t at = size_t(le16(b, pointers + 2 * size_t(i))) << 4;
    const std::string name = "instrument " + std::to_string(i + 1);
    if (at == 0 || at + 0x50 > b.size()) continue;
    if (meets(at, 0x50)) return name + "'s header";
    if (b[at] != 1) continue;
    const size_t sample = ((size_t(b[at + 0x0D]) << 16) | le16(b, at + 0x0E)) << 4;
    size_t length = le16(b, at + 0x10) | (size_t(le16(b, at + 0x12)) << 16);
    if (b[at + 0x1F] & 2) length *= 2;
    if (b[at + 0x1F] & 4) length *= 2;
    if (sample && meets(sample, length)) return name + "'s sample";
  }
  for (int p = 0; p < l.patterns; ++p) {
    std::vector<PackedRow> rows;
    size_t end = 0;
    const size_t at = l.pattern_at[size_t(p)];
    if (p != pattern && unpack(b, at, rows, end) &&
        meets(at == 0 ? 2 : at, end - (at == 0 ? 2 : at)))
      return pattern_name(p);
  }
  return "";
}

// A pattern whose bytes are another object's too is edited in a copy of its
// own at the end of the file; its old bytes stay for the other object.
bool edit_apart(std::vector<uint8_t>& b, S3mLayout& l, int pattern, LoopEdit& edit,
                std::string& error) {
  std::vector<PackedRow> rows;
  size_t end = 0;
  const size_t at = l.pattern_at[size_t(pattern)];
  if (!unpack(b, at, rows, end)) return true;  // said by the caller
  const std::string other = sharer(b, l, pattern, at, end);
  if (other.empty()) return true;
  const size_t to = (b.size() + 15) / 16 * 16;
  if (to / 16 > 0xFFFF) {
    error = pattern_name(pattern) + " shares its bytes with " + other +
            ", and the file is too large to give it a copy of its own at its end (pattern "
            "pointers reach only the first MiB of a file): save the module again from a tracker, "
            "then give --loop again";
    return false;
  }
  const std::vector<uint8_t> copy(b.begin() + long(at), b.begin() + long(end));
  b.resize(to, 0);
  b.insert(b.end(), copy.begin(), copy.end());
  pad_after_pattern(b);
  const size_t pointer = 0x60 + size_t(l.orders) + 2 * size_t(l.instruments + pattern);
  b[pointer] = uint8_t((to / 16) & 255), b[pointer + 1] = uint8_t((to / 16) >> 8);
  l.pattern_at[size_t(pattern)] = to;
  edit.shared_with = other, edit.pattern_from = at, edit.pattern_to = to;
  return true;
}

}  // namespace

size_t header_rows_end(const std::vector<uint8_t>& b, const S3mLayout& l) {
  if (std::find(l.pattern_at.begin(), l.pattern_at.end(), size_t(0)) == l.pattern_at.end())
    return 0;
  std::vector<PackedRow> rows;
  size_t end = 0;
  return unpack(b, 0, rows, end) ? end : b.size();
}

std::vector<std::string> s3m_damage(const std::vector<uint8_t>& b, const S3mLayout& l) {
  std::vector<std::string> damage;
  // Some trackers set the pan table's flag with no room left for the table,
  // so that the first object overlaps it: libmikmod plays such files, and
  // edits in place leave the overlap as it is.
  const size_t head = pointers_end(l);
  const size_t pointers = 0x60 + size_t(l.orders);
  const auto place = [&](const std::string& what, size_t at, size_t length) {
    if (at < head)
      damage.push_back(what + " is said to lie at " + hex(at) +
                       ", inside the file's header (which ends at " + hex(head) + ")");
    else if (at >= b.size())
      damage.push_back(what + " is said to lie at " + hex(at) + ", past the end of the file (" +
                       std::to_string(b.size()) + " bytes)");
    else if (length > b.size() - at)
      damage.push_back(what + " runs " + std::to_string(length - (b.size() - at)) +
                       " bytes past the end of the file: the file is cut short there");
    else
      return true;
    return false;
  };
  for (int i = 0; i < l.instruments; ++i) {
    const size_t at = size_t(le16(b, pointers + 2 * size_t(i))) << 4;
    const std::string name = "instrument " + std::to_string(i + 1);
    if (at == 0 || !place(name + "'s header", at, 0x50) || b[at] != 1) continue;
    const size_t sample = ((size_t(b[at + 0x0D]) << 16) | le16(b, at + 0x0E)) << 4;
    size_t length = le16(b, at + 0x10) | (size_t(le16(b, at + 0x12)) << 16);
    if (b[at + 0x1F] & 2) length *= 2;  // stereo
    if (b[at + 0x1F] & 4) length *= 2;  // 16 bits a sample
    if (length > 0)
      place(name + "'s sample (" + std::to_string(length) + " bytes)", sample, length);
  }
  for (int p = 0; p < l.patterns; ++p) {
    const size_t at = l.pattern_at[size_t(p)];
    if (at == 0 || !place(pattern_name(p), at, 2)) continue;
    std::vector<PackedRow> rows;
    size_t end = 0;
    if (!unpack(b, at, rows, end))
      damage.push_back(pattern_name(p) + ", at " + hex(at) +
                       ", runs past the end of the file before its 64 rows end");
  }
  return damage;
}

bool read_s3m_layout(const std::vector<uint8_t>& b, S3mLayout& l, std::string& error) {
  l = S3mLayout{};
  if (b.size() < 0x60) {
    error = "the file is shorter than an S3M header";
    return false;
  }
  l.orders = int(le16(b, 0x20));
  l.instruments = int(le16(b, 0x22));
  l.patterns = int(le16(b, 0x24));
  l.global_volume = b[0x30];
  const size_t pointers = 0x60 + size_t(l.orders);
  if (l.orders > 255 || l.instruments > 255 || l.patterns > 255 ||
      pointers + 2 * size_t(l.instruments + l.patterns) > b.size()) {
    error =
        "the header's order list and pointers run past the end of the file (it is cut short or "
        "damaged: save it "
        "again from the tracker)";
    return false;
  }
  l.order_list.assign(b.begin() + 0x60, b.begin() + long(pointers));
  for (int p = 0; p < l.patterns; ++p)
    l.pattern_at.push_back(size_t(le16(b, pointers + 2 * size_t(l.instruments + p))) << 4);
  l.past_first_end = jumps_past_first_end(b, l);
  return true;
}

std::vector<int> played_orders(const S3mLayout& l) {
  std::vector<int> positions;
  bool past_end = l.past_first_end;
  for (int i = 0; i < l.orders; ++i) {
    const int o = l.order_list[size_t(i)];
    if (o == ORDER_END || (o >= l.patterns && o < ORDER_MARKER)) {
      if (!past_end) break;  // libmikmod reads both as the end
      past_end = false;
    } else if (o != ORDER_MARKER) {
      positions.push_back(i);
    }
  }
  return positions;
}

bool read_s3m_row(const std::vector<uint8_t>& b, const S3mLayout& l, int pattern, int row,
                  std::vector<S3mEvent>& events, std::string& error) {
  events.clear();
  if (pattern < 0 || pattern >= l.patterns || row < 0 || row >= ROWS) {
    error = "no " + pattern_name(pattern) + ", row " + std::to_string(row);
    return false;
  }
  std::vector<PackedRow> rows;
  size_t end = 0;
  if (!unpack(b, l.pattern_at[size_t(pattern)], rows, end)) {
    error = pattern_name(pattern) + " runs past the end of the file";
    return false;
  }
  for (const Packed& p : rows[size_t(row)].events) events.push_back(p.event);
  return true;
}

std::vector<int> used_channels(const std::vector<uint8_t>& b, const S3mLayout& l) {
  bool used[32] = {};
  for (size_t at : l.pattern_at) {
    std::vector<PackedRow> rows;
    size_t end = 0;
    if (!unpack(b, at, rows, end)) continue;
    for (const PackedRow& r : rows)
      for (const Packed& p : r.events) used[p.event.channel] = true;
  }
  std::vector<int> channels;
  for (int ch = 0; ch < 32; ++ch)
    if (used[ch] && b[0x40 + size_t(ch)] < 32) channels.push_back(ch);
  return channels;
}

namespace {

bool put_row_effect(std::vector<uint8_t>& b, const S3mLayout& layout, int pattern, int row,
                    int command, int value, const std::vector<int>& channels, LoopEdit& edit,
                    std::string& error);

bool put_loop_jump(std::vector<uint8_t>& b, const S3mLayout& layout, int pattern, int row,
                   int to_order, const std::vector<int>& channels, LoopEdit& edit,
                   std::string& error) {
  edit = LoopEdit{};
  edit.pattern = pattern, edit.row = row;
  if (pattern < 0 || pattern >= layout.patterns) {
    error = "there is no " + pattern_name(pattern) + " to write the jump into";
    return false;
  }
  if (layout.pattern_at[size_t(pattern)] == 0) {
    error = no_data(pattern);
    return false;
  }
  S3mLayout l = layout;
  if (!edit_apart(b, l, pattern, edit, error)) return false;
  const size_t at = l.pattern_at[size_t(pattern)];
  std::vector<PackedRow> rows;
  size_t data_end = 0;
  if (!unpack(b, at, rows, data_end)) {
    error = pattern_name(pattern) + ", at " + hex(at) +
            ", runs past the end of the file: the module is damaged; "
            "save it again from the tracker";
    return false;
  }
  const auto plays = [&](int ch) {
    return std::find(channels.begin(), channels.end(), ch) != channels.end();
  };
  const PackedRow& r = rows[size_t(row)];
  const uint8_t info = static_cast<uint8_t>(to_order);

  // A jump or break already ending the row: each becomes the jump back.
  std::vector<std::string> replaced;
  bool already = true;
  for (const Packed& p : r.events)
    if (plays(p.event.channel) &&
        (p.event.command == COMMAND_JUMP || p.event.command == COMMAND_BREAK)) {
      char was[32];
      std::snprintf(was, sizeof was, "%c%02X", 'A' + p.event.command - 1, p.event.info);
      replaced.push_back(std::string(was) + " on channel " + std::to_string(p.event.channel + 1));
      already = already && p.event.command == COMMAND_JUMP && p.event.info == to_order;
      b[p.end - 2] = COMMAND_JUMP, b[p.end - 1] = info;
      edit.channel = p.event.channel;
    }
  edit.old_packed = edit.new_packed = data_end - at;
  char jump[8];
  std::snprintf(jump, sizeof jump, "B%02X", to_order);
  if (!replaced.empty() && already) {
    edit.what = "it already ends with " + std::string(jump) + " there, left as it is";
    return true;
  }
  if (!replaced.empty()) {
    edit.what = "replaced ";
    for (size_t i = 0; i < replaced.size(); ++i) edit.what += (i ? ", " : "") + replaced[i];
    edit.what += std::string(" with ") + jump;
    return true;
  }
  return put_row_effect(b, l, pattern, row, COMMAND_JUMP, to_order, channels, edit, error);
}

bool put_row_effect(std::vector<uint8_t>& b, const S3mLayout& layout, int pattern, int row,
                    int command, int value, const std::vector<int>& channels, LoopEdit& edit,
                    std::string& error) {
  edit.pattern = pattern, edit.row = row;
  const bool named = pattern >= 0 && pattern < layout.patterns;
  if (named && layout.pattern_at[size_t(pattern)] == 0) {
    error = no_data(pattern);
    return false;
  }
  S3mLayout l = layout;
  if (named && !edit_apart(b, l, pattern, edit, error)) return false;
  const size_t at = named ? l.pattern_at[size_t(pattern)] : 0;
  std::vector<PackedRow> rows;
  size_t data_end = 0;
  if (at == 0 || !unpack(b, at, rows, data_end)) {
    error = pattern_name(pattern) + " runs past the end of the file, so " +
            (command == COMMAND_JUMP ? "the jump" : "an effect") +
            " cannot be written into it: the module is damaged; save it again from the tracker";
    return false;
  }
  const auto plays = [&](int ch) {
    return std::find(channels.begin(), channels.end(), ch) != channels.end();
  };
  const PackedRow& r = rows[size_t(row)];
  const uint8_t info = static_cast<uint8_t>(value);
  edit.old_packed = edit.new_packed = data_end - at;
  char jump[8];
  std::snprintf(jump, sizeof jump, "%c%02X", 'A' + command - 1, value);

  // An effect column that is free on this row: on an event already
  // there (an effect byte pair added), or a new event of its own. A channel
  // may have more than one event on a row; its effect is the last one given.
  const auto last_effect = [&](int ch) {
    const Packed* last = nullptr;
    for (const Packed& p : r.events)
      if (p.event.channel == ch && (b[p.flag_at] & 128)) last = &p;
    return last;
  };
  std::vector<uint8_t> insert;
  size_t insert_at = 0;
  for (const Packed& p : r.events) {
    const int old = p.event.command;
    if (!plays(p.event.channel) || last_effect(p.event.channel) != &p ||
        (old != 0 && old != 255 && old <= LAST_COMMAND))
      continue;
    b[p.end - 2] = uint8_t(command), b[p.end - 1] = info;
    edit.channel = p.event.channel;
    char was[64] = "empty effect";
    if (old != 0 && old != 255) std::snprintf(was, sizeof was, "unknown effect (command %d)", old);
    edit.what = std::string("wrote ") + jump + " into the " + was + " of channel " +
                std::to_string(p.event.channel + 1);
    return true;
  }
  size_t flag_at = 0;
  for (auto p = r.events.rbegin(); p != r.events.rend(); ++p)
    if (plays(p->event.channel) && last_effect(p->event.channel) == nullptr) {
      edit.channel = p->event.channel;
      insert = {uint8_t(command), info};
      insert_at = p->end, flag_at = p->flag_at;
      edit.what = std::string("added ") + jump + " to channel " +
                  std::to_string(p->event.channel + 1) + "'s event";
      break;
    }
  if (insert.empty())
    for (int ch : channels) {
      const bool taken = std::any_of(r.events.begin(), r.events.end(),
                                     [ch](const Packed& p) { return p.event.channel == ch; });
      if (taken) continue;
      edit.channel = ch;
      insert = {static_cast<uint8_t>(128 | ch), uint8_t(command), info};
      insert_at = r.terminator;
      edit.what =
          std::string("added ") + jump + " on channel " + std::to_string(ch + 1) + ", empty there";
      break;
    }
  int enable = -1;  // a channel to enable in the header for the effect
  if (insert.empty()) {
    // Every channel that plays has an effect there: one the song has no
    // event on carries it, alone on the row; it plays nothing.
    bool has_events[32] = {};
    for (size_t p : l.pattern_at) {
      std::vector<PackedRow> prow;
      size_t end = 0;
      if (!unpack(b, p, prow, end)) continue;
      for (const PackedRow& pr : prow)
        for (const Packed& e : pr.events) has_events[e.event.channel] = true;
    }
    int enabled = 0;
    for (int ch = 0; ch < 32; ++ch) enabled += b[0x40 + size_t(ch)] < 128;
    int spare = -1;
    for (int ch = 0; ch < 32 && spare < 0; ++ch)
      if (!has_events[ch] && b[0x40 + size_t(ch)] < 16) spare = ch;
    for (int ch = 0; ch < 32 && spare < 0 && enabled < MAX_ENABLED; ++ch)
      if (!has_events[ch] && b[0x40 + size_t(ch)] >= 128) spare = enable = ch;
    if (spare < 0) {
      error = "every channel that plays has an effect on " + pattern_name(pattern) + ", row " +
              std::to_string(row) + ", and no other channel is free for " +
              (command == COMMAND_JUMP ? std::string("the jump back")
                                       : "the " + std::string(jump) + " the jump back needs") +
              (enabled >= MAX_ENABLED
                   ? " (the intro mixes at most 16 enabled channels, and the song has 16)"
                   : " (all 32 have events)") +
              ": clear one effect there in a tracker, or choose another loop";
      return false;
    }
    edit.channel = spare;
    insert = {static_cast<uint8_t>(128 | spare), uint8_t(command), info};
    insert_at = r.terminator;
    edit.what = std::string("added ") + jump + " on channel " + std::to_string(spare + 1) +
                ", which the song does not use (it plays nothing";
    if (enable >= 0) {
      // A left or right channel number no other enabled channel has, when there is one.
      bool taken[16] = {};
      for (int ch = 0; ch < 32; ++ch)
        if (b[0x40 + size_t(ch)] < 16) taken[b[0x40 + size_t(ch)]] = true;
      int setting = 0;
      while (setting < 15 && taken[setting]) ++setting;
      if (taken[setting]) setting = 0;
      edit.what += "; enabled in the header's channel settings, byte " +
                   hex(0x40 + size_t(enable)) + ": " + std::to_string(b[0x40 + size_t(enable)]) +
                   " -> " + std::to_string(setting);
      b[0x40 + size_t(enable)] = uint8_t(setting);
      edit.enabled_channel = enable;
    }
    edit.what += ")";
  }

  std::vector<uint8_t> packed(b.begin() + long(at), b.begin() + long(insert_at));
  if (flag_at) packed[flag_at - at] |= 128;  // the event now carries an effect
  packed.insert(packed.end(), insert.begin(), insert.end());
  packed.insert(packed.end(), b.begin() + long(insert_at), b.begin() + long(data_end));
  const unsigned length = le16(b, at) + unsigned(insert.size());
  packed[0] = uint8_t(length & 255), packed[1] = uint8_t(length >> 8);
  edit.new_packed = packed.size();

  // Room up to the next object (or the file's end): else to a new paragraph at the end.
  size_t room_end = b.size();
  for (size_t s : object_starts(b, l))
    if (s > at) room_end = std::min(room_end, s);
  if (at + packed.size() <= room_end && (room_end < b.size() || at + packed.size() < b.size())) {
    std::copy(packed.begin(), packed.end(), b.begin() + long(at));
    return true;
  }
  const size_t to = (b.size() + 15) / 16 * 16;
  if (to / 16 > 0xFFFF) {
    if (enable >= 0) b[0x40 + size_t(enable)] = 255;
    error = "the file is too large to move " + pattern_name(pattern) +
            " to its end (pattern pointers reach only the first MiB of a file): save the module in "
            "a tracker, which puts the patterns before the samples, then give --loop again";
    return false;
  }
  b.resize(to, 0);
  b.insert(b.end(), packed.begin(), packed.end());
  pad_after_pattern(b);
  const size_t pointer = 0x60 + size_t(l.orders) + 2 * size_t(l.instruments + pattern);
  b[pointer] = uint8_t((to / 16) & 255), b[pointer + 1] = uint8_t((to / 16) >> 8);
  edit.moved = true, edit.pattern_from = at, edit.pattern_to = to;
  return true;
}

}  // namespace

// The bytes stay as they were when the edit cannot be made.
bool write_loop_jump(std::vector<uint8_t>& b, const S3mLayout& l, int pattern, int row,
                     int to_order, const std::vector<int>& channels, LoopEdit& edit,
                     std::string& error) {
  const std::vector<uint8_t> unedited = b;
  if (put_loop_jump(b, l, pattern, row, to_order, channels, edit, error)) return true;
  b = unedited;
  return false;
}

bool write_row_effect(std::vector<uint8_t>& b, const S3mLayout& l, int pattern, int row,
                      int command, int value, const std::vector<int>& channels, LoopEdit& edit,
                      std::string& error) {
  const std::vector<uint8_t> unedited = b;
  if (put_row_effect(b, l, pattern, row, command, value, channels, edit, error)) return true;
  b = unedited;
  return false;
}

bool copy_pattern_for_order(std::vector<uint8_t>& b, const S3mLayout& l, int order,
                            int& new_pattern, std::string& error) {
  const int pattern = l.order_list[size_t(order)];
  std::vector<PackedRow> rows;
  size_t data_end = 0;
  const size_t at = l.pattern_at[size_t(pattern)];
  if (at == 0) {
    error = no_data(pattern);
    return false;
  }
  if (!unpack(b, at, rows, data_end)) {
    error = pattern_name(pattern) +
            " runs past the end of the file, so it cannot be copied: the module is damaged; "
            "save it again from the tracker";
    return false;
  }
  if (l.patterns >= ORDER_MARKER) {
    error =
        "the module already has " + std::to_string(l.patterns) +
        " patterns, the most an order can name, and the loop needs one more: free one in a tracker";
    return false;
  }
  const std::vector<uint8_t> copy(b.begin() + long(at), b.begin() + long(data_end));
  const size_t pointers_end = 0x60 + size_t(l.orders) + 2 * size_t(l.instruments + l.patterns);
  const size_t header_end =
      pointers_end + (b[0x35] == 252 ? 32 : 0);  // the channel panning table follows
  size_t first = b.size();
  for (size_t s : object_starts(b, l)) first = std::min(first, s);
  if (first < pointers_end) {
    // Moving the objects up would move part of the header with them.
    error = "an instrument, sample or pattern is said to lie at " + hex(first) +
            ", inside the file's header: the "
            "module is damaged; save it again from the tracker";
    return false;
  }
  // The pan table as libmikmod reads it, also where an object overlaps it
  // (some trackers wrote it so): written whole after the grown list.
  const std::vector<uint8_t> pan(b.begin() + long(pointers_end), b.begin() + long(header_end));
  const size_t room = header_end + 2 > first ? (header_end + 2 - first + 15) / 16 : 0;
  if (room > 0) {
    // Make paragraphs of room: the objects move up, and so do their pointers.
    const auto bump = [&](size_t where) {
      const unsigned v = le16(b, where);
      if (v) b[where] = uint8_t((v + room) & 255), b[where + 1] = uint8_t((v + room) >> 8);
      return v;
    };
    for (int i = 0; i < l.instruments; ++i) {
      const size_t ins = size_t(bump(0x60 + size_t(l.orders) + 2 * size_t(i))) << 4;
      if (ins && ins + 0x10 <= b.size() && b[ins] == 1) {
        size_t seg = (size_t(b[ins + 0x0D]) << 16) | le16(b, ins + 0x0E);
        if (seg) seg += room;
        b[ins + 0x0D] = uint8_t(seg >> 16), b[ins + 0x0E] = uint8_t(seg & 255),
                b[ins + 0x0F] = uint8_t((seg >> 8) & 255);
      }
    }
    for (int p = 0; p < l.patterns; ++p)
      bump(0x60 + size_t(l.orders) + 2 * size_t(l.instruments + p));
    b.insert(b.begin() + long(first), 16 * room, 0);
  }
  b.insert(b.begin() + long(pointers_end), 2, 0);
  std::copy(pan.begin(), pan.end(), b.begin() + long(pointers_end) + 2);
  b.erase(b.begin() + long(header_end) + 2, b.begin() + long(header_end) + 4);  // the room taken
  const size_t to = (b.size() + 15) / 16 * 16;
  if (to / 16 > 0xFFFF) {
    error =
        "the file is too large to add a pattern to (pattern pointers reach only the first MiB of a "
        "file): save the module in a tracker, which puts the patterns before the samples, then "
        "give --loop again";
    return false;
  }
  b.resize(to, 0);
  b.insert(b.end(), copy.begin(), copy.end());
  pad_after_pattern(b);
  b[pointers_end] = uint8_t((to / 16) & 255), b[pointers_end + 1] = uint8_t((to / 16) >> 8);
  new_pattern = l.patterns;
  b[0x24] = uint8_t((l.patterns + 1) & 255), b[0x25] = uint8_t((l.patterns + 1) >> 8);
  b[0x60 + size_t(order)] = uint8_t(new_pattern);
  return true;
}
