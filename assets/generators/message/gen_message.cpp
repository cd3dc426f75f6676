// Writes the scroll message: exactly 823 characters, capitals, digits and
// punctuation only (codes 32..90, the font's range), no newline. Passages
// are parted by '*', which the font draws as an ornament. It opens
// with 20 spaces, so the first frame shows the bare picture, and is padded
// with spaces at the end, which leaves a clear gap where it wraps round.
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t MESSAGE_LENGTH = 823;
constexpr std::size_t LEAD_SPACES = 20;

const char* const PASSAGES[] = {
    // The way out comes first, so nobody has to wait for it.
    "PRESS SELECT TO PLAY!",
    "   *   HELLO, TRAVELLER, AND WELCOME TO QUORVAN!",
    "   *   A WORLD OF DUSK LAKES AND STONE STAIRS BENEATH A RINGED GIANT, WHERE THE LAST "
    "KEEPER MUST KINDLE THE SEVEN BEACONS BEFORE THE LONG NIGHT SWALLOWS THE SHORE.",
    "   *   CLIMB THE CLIFFS, CROSS THE STILL WATER, WAKE THE OLD MACHINES AND OUTWIT THE SHADE "
    "THAT HUNTS BY STARLIGHT.",
    "   *   TO BEGIN YOUR JOURNEY, PRESS SELECT: THE GAME STARTS AT ONCE.",
    "   *   ON A TV? THE PAD MOVES THE PICTURE UNTIL IT SITS RIGHT.",
    // Credits by role. The letters are not our own drawing: say where they come from.
    "   *   CODE: THE QUORVAN TEAM. PICTURE AND MUSIC: OUR OWN GENERATORS. FONT: AFTER DEJAVU "
    "SANS BOLD.",
    "   *   PICTURE AND TUNE ARE MADE FOR THIS LITTLE MACHINE: 320 X 240 PIXELS, 60 FRAMES A "
    "SECOND.",
    "   *   GREETINGS TO ALL WHO STILL CARRY A HANDHELD IN THEIR POCKETS!",
    "   *   NOW PRESS SELECT, KEEPER - THE BEACONS ARE WAITING!",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.txt\n", argv[0]);
    return 2;
  }
  std::string message(LEAD_SPACES, ' ');
  for (const char* passage : PASSAGES) message += passage;
  if (message.size() > MESSAGE_LENGTH) {
    std::fprintf(stderr, "message is %zu characters, longer than %zu\n", message.size(), MESSAGE_LENGTH);
    return 1;
  }
  message.resize(MESSAGE_LENGTH, ' ');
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
