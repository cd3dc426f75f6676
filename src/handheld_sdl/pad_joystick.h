/* The handheld's pad as SDL 1.2's joystick 0 (pad_joystick.c). */
#ifndef PAD_JOYSTICK_H
#define PAD_JOYSTICK_H

#ifdef __cplusplus
extern "C" {
#endif

/* The handheld's GPIO device, which delivers the button word. Tests point it
 * at a file or a FIFO of words before SDL_Init. */
extern const char* SDL_GP2X_pad_device;

#define PAD_BUTTON_COUNT 19

#ifdef __cplusplus
}
#endif

#endif
