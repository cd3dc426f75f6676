/* The virtual handheld's pad: turns the keyboard's key events into pad
 * words on the GPIO FIFO, as the handheld's own pad device gives them
 * (bit n held = button n, one 32-bit word in the machine's order per change).
 *   keys_to_pad FIFO [WORD]   WORD (hex): buttons already held at the start
 * Arrows are the directions (buttons 0, 2, 4, 6), Escape is Select (9). */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <unistd.h>

/* struct input_event of a 32-bit kernel. */
struct key_event {
  unsigned int seconds, microseconds;
  unsigned short type, code;
  int value;
};

enum {
  EV_KEY_TYPE = 1,
  KEY_ESC_CODE = 1,
  KEY_UP_CODE = 103,
  KEY_LEFT_CODE = 105,
  KEY_RIGHT_CODE = 106,
  KEY_DOWN_CODE = 108,
  MAX_DEVICES = 8
};
#define SELECT_BIT (1u << 9)

static int button_of(int code) {
  switch (code) {
    case KEY_UP_CODE:
      return 0;
    case KEY_LEFT_CODE:
      return 2;
    case KEY_DOWN_CODE:
      return 4;
    case KEY_RIGHT_CODE:
      return 6;
    case KEY_ESC_CODE:
      return 9;
    default:
      return -1;
  }
}

static void put_word(int fifo, unsigned int word) {
  if (write(fifo, &word, sizeof word) != (ssize_t)sizeof word) perror("keys_to_pad: write");
}

/* Select ends the intro: said on the console before the intro can see it,
 * so that the host knows the screen is about to stop being the intro's. */
static void say_select(unsigned int before, unsigned int after) {
  if ((after & SELECT_BIT) && !(before & SELECT_BIT)) {
    printf("vh: select pressed\n");
    fflush(stdout);
  }
}

int main(int argc, char **argv) {
  int fifo, devices[MAX_DEVICES], count = 0, i;
  unsigned int word = 0;
  char path[32];

  if (argc < 2) {
    fprintf(stderr, "usage: keys_to_pad FIFO [WORD]\n");
    return 2;
  }
  /* Read and write: opening never waits for the intro, and words wait in
   * the FIFO until it reads them. */
  fifo = open(argv[1], O_RDWR);
  if (fifo < 0) {
    perror("keys_to_pad: FIFO");
    return 1;
  }
  if (argc > 2) {
    word = (unsigned int)strtoul(argv[2], NULL, 16);
    say_select(0, word);
    put_word(fifo, word);
  }
  for (i = 0; i < MAX_DEVICES; ++i) {
    snprintf(path, sizeof path, "/dev/input/event%d", i);
    devices[count] = open(path, O_RDONLY);
    if (devices[count] >= 0) ++count;
  }
  for (;;) {
    fd_set ready;
    int top = -1;
    FD_ZERO(&ready);
    for (i = 0; i < count; ++i) {
      FD_SET(devices[i], &ready);
      if (devices[i] > top) top = devices[i];
    }
    if (top < 0) pause();
    if (select(top + 1, &ready, NULL, NULL, NULL) < 0) continue;
    for (i = 0; i < count; ++i) {
      struct key_event e;
      int button;
      unsigned int next;
      if (!FD_ISSET(devices[i], &ready)) continue;
      if (read(devices[i], &e, sizeof e) != (ssize_t)sizeof e) continue;
      /* Presses and releases; the key repeat changes nothing. */
      if (e.type != EV_KEY_TYPE || e.value == 2) continue;
      button = button_of(e.code);
      if (button < 0) continue;
      next = e.value ? word | (1u << button) : word & ~(1u << button);
      if (next == word) continue;
      say_select(word, next);
      put_word(fifo, word = next);
    }
  }
}
