// Ctrl-C and a plain kill end a run the clean way: the loops look at the
// flag between frames and between mixing chunks, remove the file they were
// writing and say so.
#pragma once

// Catches SIGINT and SIGTERM from here on. Called before SDL_Init, which
// then leaves them alone (it turns only uncaught ones into quit events,
// which the intro's loop does not read).
void catch_interrupts();

// Whether SIGINT or SIGTERM has come since catch_interrupts.
bool interrupted();
