// Exact edits on an S3M module's bytes: a jump back written into one row,
// and the header's global volume. Nothing else in the file changes, so the
// song plays as before up to that row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct S3mLayout {
  int orders = 0, instruments = 0, patterns = 0;
  int global_volume = 0;  // header byte 0x30, 0..64
  std::vector<uint8_t> order_list;
  // File offset of each pattern. 0 is a pattern without data of its own:
  // libmikmod reads its rows from offset 2 on, in the header, as any other.
  std::vector<size_t> pattern_at;
  // Whether libmikmod reads the order list past its first end ("---" or a
  // missing pattern): it does when a jump (Bxx) names an order after it.
  bool past_first_end = false;
};

// False (with `error`) when the header or the lists run past the file.
bool read_s3m_layout(const std::vector<uint8_t>& bytes, S3mLayout& layout, std::string& error);

// What in the file is damaged: objects (instrument headers, samples,
// patterns) that lie inside the header or run past the file's end, each
// said with where it is. Empty for a whole module.
std::vector<std::string> s3m_damage(const std::vector<uint8_t>& bytes, const S3mLayout& layout);

// The order-list index of each position as libmikmod numbers them: "+++"
// markers are skipped, and the first "---" or order naming a missing pattern
// ends the song (the second, when libmikmod reads past the first end).
std::vector<int> played_orders(const S3mLayout& layout);

// A row's events: channel (0..31), and the effect (command 1 = A, 2 = B, ...;
// 0 for none) with its value.
struct S3mEvent {
  int channel = 0;
  bool has_note = false, has_volume = false;
  int command = 0, info = 0;
};
// One row of a pattern, 0..63; false when the pattern's data is damaged.
bool read_s3m_row(const std::vector<uint8_t>& bytes, const S3mLayout& layout, int pattern, int row,
                  std::vector<S3mEvent>& events, std::string& error);

// Where the rows of the patterns without data of their own end, when
// there are any (they lie in the header): 0 for none.
size_t header_rows_end(const std::vector<uint8_t>& bytes, const S3mLayout& layout);

// Channels libmikmod plays: enabled in the header and used by some pattern.
std::vector<int> used_channels(const std::vector<uint8_t>& bytes, const S3mLayout& layout);

struct LoopEdit {
  int pattern = 0, row = 0, channel = 0;
  std::string what;          // what was done to the row, in plain words
  int enabled_channel = -1;  // a channel the song did not use, enabled for the effect
  bool moved = false;
  size_t pattern_from = 0, pattern_to = 0;  // file offsets, when the pattern had to move
  std::string shared_with;  // an object the pattern's bytes also were, so it moved to the end
  size_t old_packed = 0, new_packed = 0;  // the pattern's packed length before and after
};

// Makes row `row` of `pattern` end with the jump B`to_order`: every jump or
// break already on that row becomes it; else the effect is added on a
// channel of `channels` whose effect column is free there (one with an event
// on that row first; an effect past Z, which libmikmod ignores, counts as
// free). With none free, a channel the song has no event on takes it, and is
// enabled in the header when it is not (it plays nothing, so the song sounds
// the same). A pattern that no longer fits where it lies, or whose bytes are
// another object's too (a sample, the pan table), moves to the end of the
// file. False, and `bytes` untouched, when no channel is free.
bool write_loop_jump(std::vector<uint8_t>& bytes, const S3mLayout& layout, int pattern, int row,
                     int to_order, const std::vector<int>& channels, LoopEdit& edit,
                     std::string& error);

// Adds effect `command` (1 = A, 2 = B, ...) with `info` to row `row` of
// `pattern`, in an effect column free there, as write_loop_jump does.
bool write_row_effect(std::vector<uint8_t>& bytes, const S3mLayout& layout, int pattern, int row,
                      int command, int info, const std::vector<int>& channels, LoopEdit& edit,
                      std::string& error);

// Gives order `order` a copy of its pattern, as a new last pattern, so that
// an edit to it leaves the pattern's other orders as they are. The header's
// pointer list grows by one; when it has no room, everything after it moves
// up by the paragraphs needed and every pointer with it, and the channel pan
// table is written whole after the list (also where an object overlapped
// it). `new_pattern` is the copy.
bool copy_pattern_for_order(std::vector<uint8_t>& bytes, const S3mLayout& layout, int order,
                            int& new_pattern, std::string& error);
