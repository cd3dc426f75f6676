/*
 * A cycle model of the handheld's ARM920T as a QEMU TCG plugin, for
 * qemu-arm running the handheld's static old-ABI programs.
 *
 * Every executed instruction is costed from its encoding and the registers
 * it waits for; every data access goes through a model of the D-cache, the
 * write buffer and the memory bus, and every new instruction line through the
 * I-cache. Several configurations run side by side in one run (the settings
 * below times the two replacement policies); all are deterministic.
 *
 * Sources of the numbers:
 *  - Instruction cycles and interlocks: the ARM9TDMI Technical Reference
 *    Manual (ARM DDI 0180), chapter "Instruction Cycle Timings", to which the
 *    ARM920T Technical Reference Manual (ARM DDI 0151) refers for its core:
 *      data operation 1 cycle, +1 with a shift by a register, +2 when it
 *      writes the PC; B, BL, BX 3 (1 + 2 to refill the pipeline), untaken 1;
 *      LDR 1, the loaded word usable one cycle later (a following user
 *      waits 1 cycle), a byte or halfword two cycles later (waits 2), LDR
 *      into the PC 5; STR 1; LDM and STM of n registers n cycles (2 for one
 *      register), +4 when LDM loads the PC, the last register usable one
 *      cycle later; SWP 2; SWI 3; MUL 1+M, MLA and UMULL/SMULL 2+M,
 *      UMLAL/SMLAL 3+M, where M (1 to 4) is the number of 8-bit steps the
 *      multiplier needs for the value of Rs (early termination); an
 *      instruction whose condition fails takes 1 cycle.
 *    QEMU 7.2's plugin interface gives no register values, so M cannot be
 *    read: the optimistic setting takes M = 1, the pessimistic M = 4.
 *  - Caches (ARM920T TRM, "Caches"): I and D 16 KB each, 64-way, 8-word
 *    (32-byte) lines, so 8 sets ("segments") chosen by address bits 7:5;
 *    round-robin or pseudo-random replacement by the RR bit of the control
 *    register (which one the handheld's kernel sets is unknown: both are
 *    modelled; round-robin counts per set); the D-cache is write-back for the
 *    program's pages (Linux maps user memory cacheable and bufferable),
 *    allocates only on read misses, and keeps a dirty bit for each half line,
 *    written back as a 4-word burst each when the line is evicted.
 *  - Write buffer (ARM920T TRM): 16 data words and 4 addresses. A store
 *    that does not hit the cache takes one address (the words of one STM
 *    share one); the buffer drains one address at a time at the bus's speed
 *    and the core stalls only when it is full. A read that must use the bus
 *    (a line fill, an uncached read) waits until the buffer is empty, as
 *    the ARM920T keeps reads and buffered writes in order.
 *  - Memory: the handheld's published clocking is a 200 MHz core; its
 *    system bus and SDRAM run at half of it (2 core cycles a bus cycle). The
 *    SDRAM's own timings and bus width were not found, so two settings
 *    bracket them (in bus cycles; see settings[] below):
 *      optimistic: a 32-bit SDRAM path, CAS latency 2 and RAS-to-CAS 2 with
 *        the row open: a line fill 2+2+8 = 12, a buffered write of n words
 *        2+n, an uncached read 2+2+1 = 5;
 *      pessimistic: a 16-bit path (2 bus cycles a word), every access
 *        opening a row (precharge 3, RAS-to-CAS 3, CAS latency 3): a fill
 *        9+16 = 25, a write of n words 6+2n, an uncached read 9+2 = 11.
 *  - The display surface: the framebuffer's pages that the kernel maps into
 *    the program are uncached. Whether they are bufferable is not known:
 *    the optimistic setting buffers its writes (write-combined, as Linux's
 *    ARM fbmem maps), the pessimistic stalls the core for each write
 *    (consecutive words of one STM as one burst).
 *
 * The program under test marks places with "orr ip, ip, ip, lsl #K", which
 * no compiler emits (ip is only clobbered); K says what:
 *   0  the next two data accesses are the display surface's first and last byte
 *   1  a measured region starts; 2 it ends (the report gets its cycles)
 *   3, 4, 5  from here on the cycles are drawing's, presenting's, mixing's
 *   6  from here on they are shutdown's (before the first mark, start-up's)
 *   7  with start=mark, the model starts here (nothing before it is counted)
 * A frame runs from one mark 3 to the next (or to mark 6); at mark 5 the
 * pacer's wait comes first, as in the intro's loop (present, wait, mix): each
 * frame's mixing starts on the next tick of a 3,333,333-cycle grid, or at
 * once when the frame is late. The report gives each frame's cycles.
 *
 * Every data access whose address is not a multiple of its size is counted
 * too (the ARM920T does not fault on them; a word load rotates instead).
 *
 * Arguments: out=FILE (the report), memory=optimistic:pessimistic:calibrated
 * (the first two by default), replacement=round-robin:random, write_allocate=
 * on|off (for comparing with other cache models), uncached=on|off (honour
 * mark 0), functions=N (the N functions with the most cycles in each phase,
 * per configuration), start=first|mark (model from the first instruction, or
 * from mark 7), clock=FILE: before each read system call FILE is rewritten
 * with the first configuration's time in cycles (its work and the pacer's
 * waits), for a stand-in device of the program's own that keeps time by the
 * model.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { SETS = 8, WAYS = 64, LINE_SHIFT = 5, WB_ADDRESSES = 4, WB_WORDS = 16 };
enum { PHASES = 5, MAX_CONFIGS = 6, MAX_REGIONS = 64, MAX_UNALIGNED_SHOWN = 8 };
static const char* const phase_names[PHASES] = {"startup", "draw", "present", "mix", "shutdown"};

typedef struct {
  const char* name;
  unsigned core_per_bus;  /* core cycles a bus cycle */
  unsigned fill;          /* bus cycles of an 8-word line fill */
  unsigned write_start;   /* bus cycles to start a write burst */
  unsigned write_word;    /* bus cycles a further word */
  unsigned uncached_read; /* bus cycles of one uncached read */
  unsigned mul_m;         /* multiplier steps assumed */
  bool fb_buffered;
  bool fill_first;         /* an evicted dirty line is written back after the fill */
  unsigned display_permil; /* the display controller's share of the bus, per mille */
} Setting;

/* The calibrated setting, in core cycles (the 100 MHz bus's cycles count 2)
 * over a 16-bit path (the width was not found: the slower reading), from the
 * SDRAM controller's default timing registers (each a cycle count minus
 * one: tRCD 2, tRP 15, tRAS 7, tRC 10, tWR 2, CAS latency 1). An access that
 * finds its row open pays the CAS latency (2, reads only) and 2 bus cycles a
 * word; one that finds it closed also precharge and activation (tRP 16 +
 * tRCD 3 = 19). Which the controller does is not published: all closed makes
 * the measured routine (tests/handheld/cycle_model/blit.S) 9.8 ms, all open
 * 5.9 ms, the device took 7.305 ms; the one parameter taken from that
 * measurement is the share of accesses that find their row closed, 1/3:
 *   fill: 2 x (2 + 16 + 19 / 3) = 49; a write burst: 2 x 19 / 3 = 13 to start,
 *   4 a word; an uncached read: 2 x (2 + 2 + 19 / 3) = 21.
 * The display controller reads 320 x 240 x 2 bytes 60 times a second
 * (9.2 MB/s); in 8-word bursts at a fill's cost that is 288,000 x 24.3 of
 * 100 M bus cycles: 7.0 % of the bus, which every access waits for on
 * average. The multiplier's steps are not known: 4, the slow reading. The
 * framebuffer is mapped uncached and unbuffered; an evicted dirty line goes
 * into the write buffer after the fill (the ARM920T manual). */
static const Setting settings[] = {
    {"optimistic", 2, 12, 2, 1, 5, 1, true, false, 0},
    {"pessimistic", 2, 25, 6, 2, 11, 4, false, false, 0},
    {"calibrated", 1, 49, 13, 4, 21, 4, false, true, 70},
};
enum { SETTINGS = sizeof settings / sizeof settings[0] };

typedef struct {
  uint8_t* present; /* per guest line: 0, or 0x80 | way */
  uint32_t line[SETS][WAYS];
  uint8_t valid[SETS][WAYS];
  uint8_t dirty[SETS][WAYS]; /* bit 0: first half, bit 1: second half */
  uint8_t next_way[SETS];
  uint32_t random;
  bool round_robin;
} Cache;

typedef struct {
  char name[40];
  const Setting* s;
  Cache ic, dc;
  uint64_t now, mark;
  uint64_t ready[16];
  uint64_t wb_end[WB_ADDRESSES];
  unsigned wb_words[WB_ADDRESSES];
  unsigned wb_head, wb_count, wb_total;
  uint64_t wb_serial;
  uint32_t wb_addr;
  uint64_t bus_free;
  uint64_t ub_serial;
  uint32_t ub_addr;
  uint32_t last_iline;
  unsigned phase;
  uint64_t phase_cycles[PHASES], phase_insns[PHASES], phase_dmiss[PHASES], phase_imiss[PHASES];
  uint64_t daccess, dmiss;
  uint64_t region_start;
  uint64_t regions[MAX_REGIONS];
  unsigned region_count;
  uint64_t* func_cycles[PHASES];
  uint64_t* func_insns[PHASES];
  size_t func_room;
  /* Frames: from one drawing mark to the next (or to shutdown), the work's
   * cycles and the mixing's among them; the pacer's wait comes on top. */
  uint32_t* frame_work;
  uint32_t* frame_mix;
  size_t frames, frame_room;
  bool in_frame, paced;
  uint64_t frame_start, mix_start;
  uint64_t waited, deadline; /* the pacer: cycles spent waiting, the next tick */
} Model;

/* A frame at 60 Hz on the 200 MHz core, as the pacer's grid. */
enum { FRAME_CYCLES = 3333333 };
/* The pacer starts a new grid instead of catching up after a step this long. */
static const uint64_t CLOCK_STEP_CYCLES = 200000000;

enum Kind { K_OTHER, K_DP, K_MUL, K_LOAD, K_STORE, K_LDM, K_STM, K_BRANCH, K_SWP, K_SWI };

typedef struct {
  uint32_t vaddr;
  uint8_t size;
  uint8_t kind;
  uint8_t cycles;     /* without M for multiplies */
  uint8_t mul;        /* 1: M steps come on top */
  uint8_t pc_penalty; /* when it writes the PC: always, or when the next one is not the following */
  uint8_t always;     /* condition "always": every execution writes the PC */
  uint8_t load_extra; /* cycles after the instruction until its load result is usable */
  int8_t dest;        /* the register a load sets last, or -1 */
  int8_t marker;      /* K of a mark, or -1 */
  uint16_t src;       /* registers read */
  uint32_t func;
} Insn;

static Model models[MAX_CONFIGS];
static unsigned model_count;
static bool write_allocate;
static bool active = true; /* false until mark 7 with start=mark */
static int clock_fd = -1;  /* the file the program reads the pacer's clock from */
static bool honour_uncached = true;
static unsigned functions_shown;
static char* out_path;

static const Insn* prev;
static uint64_t prev_accesses; /* data accesses of the instruction before */
static uint64_t serial;        /* executed instructions */
static uint64_t insns_total;
static uint64_t unaligned_total;
static char unaligned_shown[MAX_UNALIGNED_SHOWN][160];
static int fb_marks; /* data accesses still to read as the surface's bounds */
static uint32_t fb_lo, fb_hi;
static bool fb_valid;

static const char** func_names;
static size_t func_count, func_room;

static uint32_t func_index(const char* name) {
  if (name == NULL) name = "?";
  for (size_t i = func_count; i-- > 0;) {
    if (func_names[i] == name || strcmp(func_names[i], name) == 0) return (uint32_t)i;
  }
  if (func_count == func_room) {
    func_room = func_room ? 2 * func_room : 256;
    func_names = realloc(func_names, func_room * sizeof *func_names);
  }
  func_names[func_count] = name;
  return (uint32_t)func_count++;
}

/* --- decoding (ARM state; Thumb instructions count 1 cycle) --------------- */

static unsigned bits(uint32_t w, int hi, int lo) { return (w >> lo) & ((1u << (hi - lo + 1)) - 1); }

static void decode(Insn* in, uint32_t w) {
  in->kind = K_OTHER;
  in->cycles = 1;
  in->mul = 0;
  in->pc_penalty = 0;
  in->load_extra = 0;
  in->dest = -1;
  in->src = 0;
  in->marker = -1;
  in->always = 0;
  if (in->size != 4) return;
  const unsigned rn = bits(w, 19, 16), rd = bits(w, 15, 12), rs = bits(w, 11, 8),
                 rm = bits(w, 3, 0);
  if ((w & 0xFFFFF07Fu) == 0xE18CC00Cu) in->marker = (int8_t)bits(w, 11, 7);
  if (bits(w, 31, 28) == 0xF) return;     /* unconditional space: not ARMv4 */
  if ((w & 0x0FC000F0u) == 0x00000090u) { /* MUL, MLA */
    in->kind = K_MUL;
    in->mul = 1;
    in->cycles = (w & (1u << 21)) ? 2 : 1;
    in->src = (uint16_t)(1u << rm | 1u << rs | ((w & (1u << 21)) ? 1u << rd : 0));
  } else if ((w & 0x0F8000F0u) == 0x00800090u) { /* UMULL, UMLAL, SMULL, SMLAL */
    in->kind = K_MUL;
    in->mul = 1;
    in->cycles = (w & (1u << 21)) ? 3 : 2;
    in->src = (uint16_t)(1u << rm | 1u << rs | ((w & (1u << 21)) ? (1u << rd | 1u << rn) : 0));
  } else if ((w & 0x0FB00FF0u) == 0x01000090u) { /* SWP, SWPB */
    in->kind = K_SWP;
    in->cycles = 2;
    in->dest = (int8_t)rd;
    in->load_extra = (w & (1u << 22)) ? 2 : 1;
    in->src = (uint16_t)(1u << rn | 1u << rm);
  } else if ((w & 0x0E000090u) == 0x00000090u && (w & 0x60u) != 0) { /* halfword, signed */
    const bool load = w & (1u << 20);
    in->kind = load ? K_LOAD : K_STORE;
    in->src = (uint16_t)(1u << rn | ((w & (1u << 22)) ? 0 : 1u << rm) | (load ? 0 : 1u << rd));
    if (load) {
      in->dest = (int8_t)rd;
      in->load_extra = 2;
      if (rd == 15) in->pc_penalty = 4;
    }
  } else if ((w & 0x0FFFFFF0u) == 0x012FFF10u) { /* BX */
    in->kind = K_BRANCH;
    in->src = (uint16_t)(1u << rm);
    in->pc_penalty = 2;
  } else if ((w & 0x0C000000u) == 0) { /* data processing, MRS, MSR */
    const unsigned op = bits(w, 24, 21);
    const bool test = op >= 8 && op <= 11;
    if (test && !(w & (1u << 20))) { /* MRS, MSR */
      if (w & (1u << 21) && !(w & (1u << 25))) in->src = (uint16_t)(1u << rm);
      return;
    }
    in->kind = K_DP;
    if (op != 13 && op != 15) in->src |= (uint16_t)(1u << rn);
    if (!(w & (1u << 25))) {
      in->src |= (uint16_t)(1u << rm);
      if (w & (1u << 4)) { /* shift by a register */
        in->src |= (uint16_t)(1u << rs);
        in->cycles = 2;
      }
    }
    if (rd == 15 && !test) in->pc_penalty = 2;
  } else if ((w & 0x0E000010u) == 0x06000010u) { /* undefined */
    return;
  } else if ((w & 0x0C000000u) == 0x04000000u) { /* LDR, STR, LDRB, STRB */
    const bool load = w & (1u << 20);
    in->kind = load ? K_LOAD : K_STORE;
    in->src = (uint16_t)(1u << rn | ((w & (1u << 25)) ? 1u << rm : 0) | (load ? 0 : 1u << rd));
    if (load) {
      in->dest = (int8_t)rd;
      in->load_extra = (w & (1u << 22)) ? 2 : 1;
      if (rd == 15) in->pc_penalty = 4;
    }
  } else if ((w & 0x0E000000u) == 0x08000000u) { /* LDM, STM */
    const unsigned list = bits(w, 15, 0);
    const unsigned n = (unsigned)__builtin_popcount(list);
    const bool load = w & (1u << 20);
    in->kind = load ? K_LDM : K_STM;
    in->cycles = (uint8_t)(n < 2 ? 2 : n);
    in->src = (uint16_t)(1u << rn | (load ? 0 : list));
    if (load && list) {
      const int last = 31 - __builtin_clz(list);
      if (last == 15) {
        in->pc_penalty = 4;
      } else {
        in->dest = (int8_t)last;
        in->load_extra = 1;
      }
    }
  } else if ((w & 0x0E000000u) == 0x0A000000u) { /* B, BL */
    in->kind = K_BRANCH;
    in->pc_penalty = 2;
  } else if ((w & 0x0F000000u) == 0x0F000000u) { /* SWI */
    in->kind = K_SWI;
    in->cycles = 3;
  }
  in->src &= 0x7FFF; /* the PC is always there */
  in->always = bits(w, 31, 28) == 0xE;
}

/* --- caches, write buffer, bus ----------------------------------------- */

static void cache_init(Cache* c, bool round_robin) {
  /* One byte for each 32-byte line of the 4 GB guest space; only the pages
   * the program touches are ever backed. */
  c->present = mmap(NULL, (size_t)1 << (32 - LINE_SHIFT), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (c->present == MAP_FAILED) {
    perror("arm920t: mmap");
    exit(1);
  }
  c->round_robin = round_robin;
  c->random = 0x2545F491u;
}

static unsigned victim(Cache* c, unsigned set) {
  if (c->round_robin) {
    const unsigned way = c->next_way[set];
    c->next_way[set] = (uint8_t)((way + 1) % WAYS);
    return way;
  }
  /* A fixed-seed xorshift: deterministic, unlike the real counter. */
  c->random ^= c->random << 13;
  c->random ^= c->random >> 17;
  c->random ^= c->random << 5;
  return c->random % WAYS;
}

/* Core cycles of n bus cycles; the display controller's reads take their
 * share of the bus, stretching every access on average. */
static uint64_t bus_cycles(const Model* m, unsigned n) {
  const uint64_t core = (uint64_t)n * m->s->core_per_bus;
  return core + (core * m->s->display_permil + 500) / 1000;
}

static void wb_retire(Model* m) {
  while (m->wb_count > 0 && m->wb_end[m->wb_head] <= m->now) {
    m->wb_total -= m->wb_words[m->wb_head];
    m->wb_head = (m->wb_head + 1) % WB_ADDRESSES;
    --m->wb_count;
  }
}

/* A write of `words` words at addr into the write buffer; the words of one
 * instruction at consecutive addresses share an address. */
static void wb_write(Model* m, uint32_t addr, unsigned words) {
  wb_retire(m);
  if (m->wb_count > 0 && m->wb_serial == serial && addr == m->wb_addr + 4 &&
      m->wb_total + words <= WB_WORDS) {
    const unsigned newest = (m->wb_head + m->wb_count - 1) % WB_ADDRESSES;
    m->wb_words[newest] += words;
    m->wb_total += words;
    m->wb_end[newest] += bus_cycles(m, m->s->write_word * words);
    m->bus_free = m->wb_end[newest];
  } else {
    while (m->wb_count == WB_ADDRESSES || m->wb_total + words > WB_WORDS) {
      m->now = m->wb_end[m->wb_head];
      wb_retire(m);
    }
    const uint64_t start = m->bus_free > m->now ? m->bus_free : m->now;
    const unsigned slot = (m->wb_head + m->wb_count) % WB_ADDRESSES;
    m->wb_end[slot] = start + bus_cycles(m, m->s->write_start + m->s->write_word * words);
    m->wb_words[slot] = words;
    m->wb_total += words;
    ++m->wb_count;
    m->bus_free = m->wb_end[slot];
  }
  m->wb_serial = serial;
  m->wb_addr = addr;
}

/* A read over the bus: after the write buffer has drained. */
static void bus_read(Model* m, unsigned cycles) {
  if (m->bus_free > m->now) m->now = m->bus_free;
  m->now += bus_cycles(m, cycles);
  m->bus_free = m->now;
  wb_retire(m);
}

/* Brings addr's line into c; true on a hit. Evicted dirty halves go out
 * through the write buffer first. */
static bool cache_lookup(Model* m, Cache* c, uint32_t addr, bool fill) {
  const uint32_t line = addr >> LINE_SHIFT;
  if (c->present[line]) return true;
  if (!fill) return false;
  const unsigned set = line % SETS;
  const unsigned way = victim(c, set);
  const uint32_t old = c->line[set][way];
  const unsigned dirty = c->valid[set][way] ? c->dirty[set][way] : 0;
  if (c->valid[set][way]) c->present[old] = 0;
  /* The ARM920T reads the new line first and puts the old one's dirty
   * halves into the write buffer; the other settings wait for them. */
  if (m->s->fill_first) bus_read(m, m->s->fill);
  for (unsigned half = 0; half < 2; ++half) {
    if (dirty & (1u << half)) {
      m->wb_serial = 0;
      wb_write(m, (old << LINE_SHIFT) + 16 * half, 4);
    }
  }
  c->line[set][way] = line;
  c->valid[set][way] = 1;
  c->dirty[set][way] = 0;
  c->present[line] = (uint8_t)(0x80 | way);
  if (!m->s->fill_first) bus_read(m, m->s->fill);
  return false;
}

static void data_access(Model* m, uint32_t addr, bool store) {
  if (fb_valid && addr >= fb_lo && addr <= fb_hi) {
    if (!store) {
      bus_read(m, m->s->uncached_read);
    } else if (m->s->fb_buffered) {
      wb_write(m, addr, 1);
    } else if (m->ub_serial == serial && addr == m->ub_addr + 4) {
      m->now += bus_cycles(m, m->s->write_word); /* the burst goes on */
      m->bus_free = m->now;
    } else {
      if (m->bus_free > m->now) m->now = m->bus_free;
      m->now += bus_cycles(m, m->s->write_start + m->s->write_word);
      m->bus_free = m->now;
    }
    m->ub_serial = serial;
    m->ub_addr = addr;
    return;
  }
  ++m->daccess;
  Cache* c = &m->dc;
  const uint32_t line = addr >> LINE_SHIFT;
  if (c->present[line]) {
    if (store) c->dirty[line % SETS][c->present[line] & 0x3F] |= (uint8_t)(1u << ((addr >> 4) & 1));
    return;
  }
  ++m->dmiss;
  ++m->phase_dmiss[m->phase];
  if (store && !write_allocate) {
    wb_write(m, addr, 1);
    return;
  }
  cache_lookup(m, c, addr, true);
  if (store) c->dirty[line % SETS][c->present[line] & 0x3F] |= (uint8_t)(1u << ((addr >> 4) & 1));
}

/* --- the per-instruction clock ------------------------------------------ */

static void grow_funcs(Model* m) {
  if (m->func_room >= func_room) return;
  for (unsigned ph = 0; ph < PHASES; ++ph) {
    m->func_cycles[ph] = realloc(m->func_cycles[ph], func_room * sizeof *m->func_cycles[ph]);
    m->func_insns[ph] = realloc(m->func_insns[ph], func_room * sizeof *m->func_insns[ph]);
    memset(m->func_cycles[ph] + m->func_room, 0, (func_room - m->func_room) * sizeof(uint64_t));
    memset(m->func_insns[ph] + m->func_room, 0, (func_room - m->func_room) * sizeof(uint64_t));
  }
  m->func_room = func_room;
}

/* The end of the instruction before: its PC write, its load's result. */
static void close_prev(Model* m, uint32_t next_vaddr, bool has_next) {
  const Insn* p = prev;
  if (p == NULL) return;
  const bool memory = p->kind == K_LOAD || p->kind == K_STORE || p->kind == K_LDM ||
                      p->kind == K_STM || p->kind == K_SWP;
  const bool executed = !memory || prev_accesses > 0;
  if (!executed) m->now -= p->cycles - 1u; /* a failed condition: 1 cycle */
  if (p->pc_penalty && executed && (p->always || (has_next && next_vaddr != p->vaddr + p->size))) {
    m->now += p->pc_penalty;
  }
  if (executed && p->dest >= 0) m->ready[p->dest] = m->now + p->load_extra;
  grow_funcs(m);
  const uint64_t spent = m->now - m->mark;
  m->phase_cycles[m->phase] += spent;
  ++m->phase_insns[m->phase];
  m->func_cycles[m->phase][p->func] += spent;
  ++m->func_insns[m->phase][p->func];
  m->mark = m->now;
}

static void end_frame(Model* m) {
  if (!m->in_frame) return;
  m->in_frame = false;
  if (m->frames == m->frame_room) {
    m->frame_room = m->frame_room ? 2 * m->frame_room : 4096;
    m->frame_work = realloc(m->frame_work, m->frame_room * sizeof *m->frame_work);
    m->frame_mix = realloc(m->frame_mix, m->frame_room * sizeof *m->frame_mix);
  }
  const uint64_t work = m->now - m->frame_start;
  const uint64_t mix = m->mix_start ? m->now - m->mix_start : 0;
  m->frame_work[m->frames] = work > UINT32_MAX ? UINT32_MAX : (uint32_t)work;
  m->frame_mix[m->frames] = mix > UINT32_MAX ? UINT32_MAX : (uint32_t)mix;
  ++m->frames;
}

/* The pacer's wait before mixing: the first frame sets the grid, each
 * later one waits for its tick (none when late; a new grid after a step). */
static void pace(Model* m) {
  const uint64_t wall = m->now + m->waited;
  if (!m->paced) {
    m->paced = true;
    m->deadline = wall;
    return;
  }
  m->deadline += FRAME_CYCLES;
  if (wall < m->deadline)
    m->waited += m->deadline - wall;
  else if (wall - m->deadline > CLOCK_STEP_CYCLES)
    m->deadline = wall;
}

static void mark(Model* m, const Insn* in) {
  switch (in->marker) {
    case 1:
      m->region_start = m->now;
      break;
    case 2:
      if (m->region_count < MAX_REGIONS)
        m->regions[m->region_count++] = m->now - m->region_start - 1;
      break;
    case 3:
      end_frame(m);
      m->in_frame = true;
      m->frame_start = m->now;
      m->mix_start = 0;
      m->phase = 1;
      break;
    case 5:
      pace(m);
      m->mix_start = m->now;
      m->phase = 3;
      break;
    case 6:
      end_frame(m);
      /* fall through */
    case 4:
      m->phase = (unsigned)in->marker - 2;
      break;
    default:
      break;
  }
}

static void insn_exec(unsigned vcpu, void* udata) {
  (void)vcpu;
  const Insn* in = udata;
  if (!active) {
    if (in->marker != 7) return;
    active = true;
  }
  ++insns_total;
  for (unsigned i = 0; i < model_count; ++i) {
    Model* m = &models[i];
    close_prev(m, in->vaddr, true);
    if (in->marker >= 0) mark(m, in);
    const uint32_t iline = in->vaddr >> LINE_SHIFT;
    if (iline != m->last_iline) {
      m->last_iline = iline;
      if (!cache_lookup(m, &m->ic, in->vaddr, true)) ++m->phase_imiss[m->phase];
    }
    uint64_t issue = m->now;
    for (uint16_t s = in->src; s; s &= (uint16_t)(s - 1)) {
      const uint64_t r = m->ready[__builtin_ctz(s)];
      if (r > issue) issue = r;
    }
    m->now = issue + in->cycles + (in->mul ? m->s->mul_m : 0);
  }
  if (in->marker == 0 && honour_uncached) fb_marks = 2;
  ++serial;
  prev = in;
  prev_accesses = 0;
}

static void mem_access(unsigned vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* udata) {
  (void)vcpu;
  const Insn* in = udata;
  const uint32_t addr = (uint32_t)vaddr;
  const unsigned size = 1u << qemu_plugin_mem_size_shift(info);
  const bool store = qemu_plugin_mem_is_store(info);
  if (!active) return;
  ++prev_accesses;
  if (addr & (size - 1)) {
    if (unaligned_total < MAX_UNALIGNED_SHOWN) {
      snprintf(unaligned_shown[unaligned_total], sizeof unaligned_shown[0],
               "unaligned_at pc=0x%08" PRIx32 " addr=0x%08" PRIx32 " size=%u %s %s", in->vaddr,
               addr, size, store ? "store" : "load", func_names[in->func]);
    }
    ++unaligned_total;
  }
  if (fb_marks > 0) {
    if (fb_marks == 2)
      fb_lo = addr;
    else
      fb_hi = addr, fb_valid = fb_hi >= fb_lo;
    --fb_marks;
    return;
  }
  for (unsigned i = 0; i < model_count; ++i) data_access(&models[i], addr, store);
}

/* Before each read the program makes, the file it reads the clock from gets
 * the first configuration's time: its cycles and the pacer's waits. */
static void syscall_entry(qemu_plugin_id_t id, unsigned vcpu, int64_t num, uint64_t a1, uint64_t a2,
                          uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                          uint64_t a8) {
  (void)id, (void)vcpu, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7,
      (void)a8;
  enum { NR_READ = 3, NR_PREAD64 = 180 };
  if (num != NR_READ && num != NR_PREAD64) return;
  char text[32];
  const uint64_t wall = models[0].now + models[0].waited;
  const int n = snprintf(text, sizeof text, "%020" PRIu64 "\n", wall);
  if (pwrite(clock_fd, text, (size_t)n, 0) != n) perror("arm920t: clock");
}

static void tb_trans(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn* qi = qemu_plugin_tb_get_insn(tb, i);
    Insn* in = calloc(1, sizeof *in);
    in->vaddr = (uint32_t)qemu_plugin_insn_vaddr(qi);
    in->size = (uint8_t)qemu_plugin_insn_size(qi);
    uint32_t w = 0;
    memcpy(&w, qemu_plugin_insn_data(qi), in->size < 4 ? in->size : 4);
    decode(in, w);
    in->func = func_index(qemu_plugin_insn_symbol(qi));
    qemu_plugin_register_vcpu_insn_exec_cb(qi, insn_exec, QEMU_PLUGIN_CB_NO_REGS, in);
    qemu_plugin_register_vcpu_mem_cb(qi, mem_access, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW,
                                     in);
  }
}

/* --- the report -------------------------------------------------------- */

static int by_cycles_desc(const void* a, const void* b, void* ctx) {
  const uint64_t* c = ctx;
  const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return c[x] < c[y] ? 1 : c[x] > c[y] ? -1 : (x > y) - (x < y);
}

static void at_exit(qemu_plugin_id_t id, void* p) {
  (void)id;
  (void)p;
  FILE* out = fopen(out_path, "w");
  if (out == NULL) {
    perror(out_path);
    return;
  }
  fprintf(out, "insns %" PRIu64 "\nunaligned %" PRIu64 "\n", insns_total, unaligned_total);
  for (uint64_t i = 0; i < unaligned_total && i < MAX_UNALIGNED_SHOWN; ++i) {
    fprintf(out, "%s\n", unaligned_shown[i]);
  }
  fprintf(out, "surface %s 0x%08" PRIx32 " 0x%08" PRIx32 "\n", fb_valid ? "marked" : "none", fb_lo,
          fb_hi);
  for (unsigned i = 0; i < model_count; ++i) {
    Model* m = &models[i];
    close_prev(m, 0, false);
    fprintf(out, "config %s cycles %" PRIu64 " daccess %" PRIu64 " dmiss %" PRIu64 "\n", m->name,
            m->now, m->daccess, m->dmiss);
    for (unsigned ph = 0; ph < PHASES; ++ph) {
      fprintf(out,
              "phase %s %s insns %" PRIu64 " cycles %" PRIu64 " dmiss %" PRIu64 " imiss %" PRIu64
              "\n",
              m->name, phase_names[ph], m->phase_insns[ph], m->phase_cycles[ph], m->phase_dmiss[ph],
              m->phase_imiss[ph]);
    }
    for (size_t f = 0; f < m->frames; ++f) {
      fprintf(out, "frame %s %zu work %" PRIu32 " mix %" PRIu32 "\n", m->name, f, m->frame_work[f],
              m->frame_mix[f]);
    }
    for (unsigned r = 0; r < m->region_count; ++r) {
      fprintf(out, "region %s %u cycles %" PRIu64 "\n", m->name, r, m->regions[r]);
    }
    for (unsigned ph = 0; ph < PHASES && functions_shown > 0 && m->func_room > 0; ++ph) {
      const uint64_t* cycles = m->func_cycles[ph];
      uint32_t* order = malloc(m->func_room * sizeof *order);
      for (uint32_t f = 0; f < m->func_room; ++f) order[f] = f;
      qsort_r(order, m->func_room, sizeof *order, by_cycles_desc, (void*)cycles);
      for (size_t f = 0; f < functions_shown && f < m->func_room && cycles[order[f]]; ++f) {
        fprintf(out, "function %s %s %s cycles %" PRIu64 " insns %" PRIu64 "\n", m->name,
                phase_names[ph], func_names[order[f]], cycles[order[f]],
                m->func_insns[ph][order[f]]);
      }
      free(order);
    }
  }
  fclose(out);
}

/* A selection of names[0..n), separated by colons (qemu splits the plugin's
 * arguments at commas): want[i] for each named. */
static bool parse_list(const char* value, const char* const* names, unsigned n, bool* want) {
  for (unsigned i = 0; i < n; ++i) want[i] = false;
  char* copy = strdup(value);
  bool ok = true, any = false;
  for (char *save = NULL, *t = strtok_r(copy, ":,", &save); t; t = strtok_r(NULL, ":,", &save)) {
    unsigned i = 0;
    while (i < n && strcmp(t, names[i]) != 0) ++i;
    if (i == n)
      ok = false;
    else
      want[i] = any = true;
  }
  free(copy);
  return ok && any;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv) {
  if (strcmp(info->target_name, "arm") != 0 || info->system_emulation) {
    fprintf(stderr, "arm920t: for qemu-arm (user mode) only, not %s\n", info->target_name);
    return -1;
  }
  static const char* const replacements[2] = {"round-robin", "random"};
  const char* setting_names[SETTINGS];
  for (unsigned i = 0; i < SETTINGS; ++i) setting_names[i] = settings[i].name;
  bool memory[SETTINGS] = {true, true, false}, replacement[2] = {true, true};
  const char* clock_path = NULL;
  for (int i = 0; i < argc; ++i) {
    const char* eq = strchr(argv[i], '=');
    if (eq == NULL) goto bad;
    const size_t klen = (size_t)(eq - argv[i]);
    const char* v = eq + 1;
    bool ok = true;
    if (strncmp(argv[i], "out", klen) == 0 && klen == 3) {
      out_path = strdup(v);
    } else if (strncmp(argv[i], "memory", klen) == 0 && klen == 6) {
      ok = parse_list(v, setting_names, SETTINGS, memory);
    } else if (strncmp(argv[i], "replacement", klen) == 0 && klen == 11) {
      ok = parse_list(v, replacements, 2, replacement);
    } else if (strncmp(argv[i], "clock", klen) == 0 && klen == 5) {
      clock_path = v;
    } else if (strncmp(argv[i], "start", klen) == 0 && klen == 5) {
      ok = strcmp(v, "mark") == 0 || strcmp(v, "first") == 0;
      active = strcmp(v, "first") == 0;
    } else if (strncmp(argv[i], "write_allocate", klen) == 0 && klen == 14) {
      ok = qemu_plugin_bool_parse(argv[i], v, &write_allocate);
    } else if (strncmp(argv[i], "uncached", klen) == 0 && klen == 8) {
      ok = qemu_plugin_bool_parse(argv[i], v, &honour_uncached);
    } else if (strncmp(argv[i], "functions", klen) == 0 && klen == 9) {
      functions_shown = (unsigned)strtoul(v, NULL, 10);
    } else {
      ok = false;
    }
    if (!ok) goto bad;
  }
  if (out_path == NULL) goto bad;
  for (unsigned s = 0; s < SETTINGS; ++s) {
    for (unsigned r = 0; r < 2; ++r) {
      if (!memory[s] || !replacement[r]) continue;
      Model* m = &models[model_count++];
      m->s = &settings[s];
      snprintf(m->name, sizeof m->name, "%s/%s", settings[s].name, replacements[r]);
      cache_init(&m->ic, r == 0);
      cache_init(&m->dc, r == 0);
      m->last_iline = UINT32_MAX;
    }
  }
  if (clock_path != NULL) {
    clock_fd = open(clock_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (clock_fd < 0) {
      perror(clock_path);
      return -1;
    }
    qemu_plugin_register_vcpu_syscall_cb(id, syscall_entry);
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, tb_trans);
  qemu_plugin_register_atexit_cb(id, at_exit, NULL);
  return 0;
bad:
  fprintf(
      stderr,
      "arm920t: arguments out=FILE [memory=optimistic:pessimistic:calibrated] "
      "[replacement=round-robin:random] [write_allocate=on|off] [uncached=on|off] [functions=N] "
      "[clock=FILE] [start=first|mark]\n");
  return -1;
}
