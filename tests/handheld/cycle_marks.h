// Marks for the ARM920T cycle model (tools/handheld/cycle-model/arm920t.c):
// instructions that change nothing but the scratch register ip, which the
// model reads as "the display surface lies here" and "the frame's work is now
// drawing / presenting / mixing / shutting down". Only the checks use them;
// elsewhere (other machines, Thumb code) they are empty.
#pragma once

#if defined(__arm__) && !defined(__thumb__)
#define CYCLE_MARK(k) asm volatile("orr ip, ip, ip, lsl #" #k ::: "ip", "memory")
// The model reads the two loads after the mark as the surface's first and last byte.
inline void mark_display_surface(const void* first, const void* last) {
  asm volatile("orr ip, ip, ip\n\tldrb ip, [%0]\n\tldrb ip, [%1]" ::"r"(first), "r"(last)
               : "ip", "memory");
}
#else
#define CYCLE_MARK(k) ((void)0)
inline void mark_display_surface(const void*, const void*) {}
#endif

#define CYCLE_MARK_DRAW() CYCLE_MARK(3)
#define CYCLE_MARK_PRESENT() CYCLE_MARK(4)
#define CYCLE_MARK_MIX() CYCLE_MARK(5)
#define CYCLE_MARK_SHUTDOWN() CYCLE_MARK(6)
// With the model's start=mark: nothing before this is counted.
#define CYCLE_MARK_START() CYCLE_MARK(7)
