// Writes the scroll message: exactly 823 characters, capitals, digits and
// punctuation only (codes 32..90, the font's range), no newline. Passages
// are parted by '*', which the font draws as an ornament. It opens
// with 20 spaces, so the first frame shows the bare picture, and is padded
// with a few spaces at the end: a short pause where it wraps round, not an
// empty screen that looks like the end.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded.h"
#include "display/layouts.h"
#include "fx/wave.h"

namespace {

constexpr std::size_t MESSAGE_SIZE = MESSAGE_LENGTH;
constexpr std::size_t LEAD_SPACES = 20;

const char* const PASSAGES[] = {
    // The way out comes first, so nobody has to wait for it.
    "PRESS SELECT TO PLAY!",
    "   *   HELLO, TRAVELLER, AND WELCOME TO QUORVAN!",
    "   *   A WORLD OF DUSK LAKES AND STONE STAIRS UNDER A RINGED GIANT. THE LONG NIGHT IS "
    "COMING FOR THE SHORE. ONLY THE LAST KEEPER CAN KINDLE THE SEVEN BEACONS.",
    "   *   CLIMB THE CLIFFS AND CROSS THE STILL WATER. WAKE THE OLD MACHINES. OUTWIT THE "
    "SHADE THAT HUNTS BY STARLIGHT. EACH BEACON YOU LIGHT HOLDS THE NIGHT AT BAY. CALL THE "
    "DAWN HOME.",
    "   *   THERE IS NO NEED TO WAIT. THE GAME STARTS AT ONCE.",
    "   *   ON A TV? THE PAD MOVES THE PICTURE UNTIL IT SITS RIGHT.",
    // Credits by role. The letters are not our own drawing: say where they come from.
    "   *   CODE, PICTURE AND MUSIC BY THE QUORVAN TEAM. LETTERS AFTER DEJAVU SANS BOLD.",
    "   *   MADE FOR THIS LITTLE MACHINE. 320 X 240, 60 FRAMES A SECOND.",
    "   *   GREETINGS TO ALL WHO STILL KEEP A HANDHELD IN THEIR POCKETS!",
    "   *   NOW PRESS SELECT, KEEPER. THE BEACONS ARE WAITING!",
};

// The band shows about 16 characters at once and moves one every third of a
// second: a longer sentence is forgotten before it ends.
constexpr std::size_t MAX_SENTENCE = 60;

// Length of the longest sentence (ended by '.', '!' or '?', or by a passage's
// '*'), and where it starts.
std::size_t longest_sentence(const std::string& text, std::size_t& start) {
  std::size_t longest = 0, begin = std::string::npos;
  start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '*';
    if (c == '*' || c == '.' || c == '!' || c == '?') {
      if (begin != std::string::npos) {
        const std::size_t end = c == '*' ? text.find_last_not_of(' ', i - 1) + 1 : i + 1;
        if (end - begin > longest) {
          longest = end - begin;
          start = begin;
        }
      }
      begin = std::string::npos;
    } else if (c != ' ' && begin == std::string::npos) {
      begin = i;
    }
  }
  return longest;
}

// The scroller shows 16 cells of GLYPH_SIZE pixels on the screen's width and
// moves SCROLL_STEP pixels a frame. While a run of n spaces passes, the
// screen can be bare of letters for GLYPH_SIZE (n + 1) - SCREEN_WIDTH pixels
// of the way, give or take where the ink of the letters either side sits in
// its cell: up to GLYPH_SIZE - 1 pixels more.
constexpr double MAX_BARE_SECONDS = 4.0;

// The longest run of spaces, the message read round and round, and where it starts.
std::size_t longest_blank(const std::string& text, std::size_t& start) {
  std::size_t longest = 0, run = 0;
  start = 0;
  for (std::size_t i = 0; i < 2 * text.size(); ++i) {
    if (text[i % text.size()] != ' ') {
      run = 0;
      continue;
    }
    if (++run > longest && run <= text.size()) {
      longest = run;
      start = (i + 1 - run) % text.size();
    }
  }
  return longest;
}

double bare_seconds(std::size_t spaces) {
  const long pixels = long(GLYPH_SIZE) * long(spaces + 1) - SCREEN_WIDTH + GLYPH_SIZE - 1;
  return pixels > 0 ? double(pixels) / SCROLL_STEP / FRAME_RATE : 0.0;
}

// A phrase met a third time in one pass reads as filler, and a colon
// used to join clauses, more than once, reads as a list.
constexpr int MAX_PHRASE_REPEATS = 2;
constexpr int MAX_COLONS = 1;

// The two-word phrase met most often, and how often.
int most_repeated_pair(const std::string& text, std::string& pair) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  std::map<std::pair<std::string, std::string>, int> seen;
  int most = 0;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const int n = ++seen[{words[i], words[i + 1]}];
    if (n > most) {
      most = n;
      pair = words[i] + " " + words[i + 1];
    }
  }
  return most;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.txt\n", argv[0]);
    return 2;
  }
  std::string message(LEAD_SPACES, ' ');
  for (const char* passage : PASSAGES) message += passage;
  if (message.size() > MESSAGE_SIZE) {
    std::fprintf(stderr, "message is %zu characters, longer than %zu\n", message.size(),
                 MESSAGE_SIZE);
    return 1;
  }
  std::size_t start = 0;
  const std::size_t longest = longest_sentence(message, start);
  if (longest > MAX_SENTENCE) {
    std::fprintf(stderr, "a sentence of %zu characters (more than %zu): %.*s\n", longest,
                 MAX_SENTENCE, int(longest), message.c_str() + start);
    return 1;
  }
  std::string pair;
  const int repeats = most_repeated_pair(message, pair);
  if (repeats > MAX_PHRASE_REPEATS) {
    std::fprintf(stderr, "\"%s\" comes %d times (at most %d)\n", pair.c_str(), repeats,
                 MAX_PHRASE_REPEATS);
    return 1;
  }
  const long colons = long(std::count(message.begin(), message.end(), ':'));
  if (colons > MAX_COLONS) {
    std::fprintf(stderr, "%ld colons join clauses (at most %d)\n", colons, MAX_COLONS);
    return 1;
  }
  message.resize(MESSAGE_SIZE, ' ');
  std::size_t blank_start = 0;
  const std::size_t blank = longest_blank(message, blank_start);
  std::printf(
      "gen_message: %zu characters of text; at most %.2f s without a letter on screen (%zu spaces "
      "from %zu)\n",
      message.find_last_not_of(' ') + 1 - LEAD_SPACES, bare_seconds(blank), blank, blank_start);
  if (bare_seconds(blank) > MAX_BARE_SECONDS) {
    std::fprintf(stderr,
                 "%zu spaces from character %zu leave the screen without a letter for up to %.2f s "
                 "(at most %.0f s): write more text\n",
                 blank, blank_start, bare_seconds(blank), MAX_BARE_SECONDS);
    return 1;
  }
  for (char c : message) {
    if (c < 32 || c > 90) {
      std::fprintf(stderr, "character '%c' (%d) is outside the font's range 32..90\n", c, c);
      return 1;
    }
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(message.data(), 1, message.size(), out) != message.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
