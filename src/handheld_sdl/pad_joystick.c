/* The handheld's pad as SDL 1.2's joystick 0.
 *
 * Stock SDL 1.2 has no driver for it. The handheld's build of SDL compiles
 * this file in place of the Linux joystick driver (there is no /dev/js* on
 * the handheld). Each read of the GPIO device gives one 32-bit word in the
 * machine's byte order; bits 0..15 are buttons 0..15, and the volume keys and
 * the stick press sit higher, at bits 23, 22 and 27 (buttons 16, 17 and 18,
 * as the handheld's own SDL numbers them). SDL polls joysticks on every
 * event pump, and each poll reads one word and turns every bit that changed
 * into a press or a release. A button already held when the pad is opened
 * is a change from the all-released start, so it arrives as a press at the
 * first poll. The device is opened non-blocking: a FIFO with no word waiting,
 * or a file at its end, leaves the buttons as they were. */
#include "SDL_config.h"

#ifdef SDL_JOYSTICK_LINUX

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "../SDL_joystick_c.h"
#include "../SDL_sysjoystick.h"
#include "SDL_events.h"
#include "SDL_joystick.h"
#include "pad_joystick.h"

const char *SDL_GP2X_pad_device = "/dev/GPIO";

struct joystick_hwdata {
  int fd;
  Uint32 buttons; /* the last word seen */
  unsigned char partial[4];
  int partial_bytes; /* a word can arrive in pieces through a FIFO */
};

static struct joystick_hwdata pad_data;

/* The word's bit for each button. */
static const Uint8 button_bit[PAD_BUTTON_COUNT] = {
    0,  1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, /* 16: volume up */
    22,                                                        /* 17: volume down */
    27,                                                        /* 18: the stick pressed */
};

int SDL_SYS_JoystickInit(void) {
  /* The pad is built in: there is always exactly one. */
  return 1;
}

const char *SDL_SYS_JoystickName(int index) { return index == 0 ? "GP2X pad" : NULL; }

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick) {
  int fd;

  if (joystick->index != 0) {
    SDL_SetError("No such joystick");
    return -1;
  }
  fd = open(SDL_GP2X_pad_device, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    SDL_SetError("Cannot open %s", SDL_GP2X_pad_device);
    return -1;
  }
  pad_data.fd = fd;
  pad_data.buttons = 0;
  pad_data.partial_bytes = 0;
  joystick->hwdata = &pad_data;
  joystick->nbuttons = PAD_BUTTON_COUNT;
  joystick->naxes = 0;
  joystick->nhats = 0;
  joystick->nballs = 0;
  return 0;
}

/* One word from the device, or 0 when none is complete yet. */
static int read_word(struct joystick_hwdata *pad, Uint32 *word) {
  ssize_t got;

  do {
    got = read(pad->fd, pad->partial + pad->partial_bytes, 4 - pad->partial_bytes);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  pad->partial_bytes += (int)got;
  if (pad->partial_bytes < 4) return 0;
  pad->partial_bytes = 0;
  SDL_memcpy(word, pad->partial, 4);
  return 1;
}

void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick) {
  struct joystick_hwdata *pad = joystick->hwdata;
  Uint32 word, changed;
  int n;

  if (pad == NULL || !read_word(pad, &word)) return;
  changed = word ^ pad->buttons;
  pad->buttons = word;
  for (n = 0; n < PAD_BUTTON_COUNT; ++n) {
    Uint32 bit = 1u << button_bit[n];
    if (changed & bit) {
      SDL_PrivateJoystickButton(joystick, (Uint8)n, (word & bit) ? SDL_PRESSED : SDL_RELEASED);
    }
  }
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick) {
  struct joystick_hwdata *pad = joystick->hwdata;

  if (pad != NULL && pad->fd >= 0) {
    close(pad->fd);
    pad->fd = -1;
  }
  joystick->hwdata = NULL;
}

void SDL_SYS_JoystickQuit(void) {}

#endif /* SDL_JOYSTICK_LINUX */
