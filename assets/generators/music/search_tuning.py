#!/usr/bin/python3
"""Searches the cycle length and the written C-4 rate (c2spd) of a tuned voice
that keeps one sample for all its notes: the constants `tune` takes in
instruments.cpp (bass, chip, lead; the pads and bells with --together). Not run by the build; run it again
after changing what a voice plays, and put what it prints into
instruments.cpp (gen_music then measures the result through libmikmod).

    search_tuning.py VOICE [--most-cents C]
    search_tuning.py --together [--restarts N]

libmikmod plays written note n of a sample written with c2spd through the
whole period P = trunc(trunc(8363 * table[n % 12] >> n / 12) / c2spd), at
8363 * 1712 / P Hz, and its mixer steps through the sample by that rate over
22,100 in 2048ths, taking the nearest sample. For every c2spd (and as many
octaves of folding as keep it within 16 bits, as fit_rates writes it) the
cycle length that centres the notes' pitches is taken; pairs that keep every
note within the bound are ranked by the error above 7 kHz, weighted by how
long each note sounds, from a render of each note by the same nearest-sample
rule. gen_music then holds the voice against an interpolating render,
whose own error moves with the steps as well: measure the first few (the
chip's ninth with --most-cents 9.5, 746 samples a cycle, came out closest
to it).

--together searches the bells and the pads as one: where a bell rings over
a pad on the same pitch class, the two beat unless their pitches agree. Each
voice in turn takes the rate and the cycle (not a whole number of samples:
a bell rings once, a pad's loop holds 32 cycles) that bring the pairs it is
in closest, the others held, from random starts; every note stays within 10
cents. Needs Debian's python3-numpy.
"""
import argparse
import math

import numpy as np

# The player's period table, read off its behaviour (libmikmod 3.3's S3M
# periods for C-0..B-0, times 16).
TABLE = [27392, 25856, 24400, 23040, 21712, 20496, 19344, 18256, 17232, 16272, 15376, 14512]
RATE = 8363 * 1712
MIX = 22100
FRAMES = 8192
C4 = 261.6256

# Each voice: the partials of its steady tone, how many bytes a sample of
# one cycle takes (the loop's cycles times bytes a sample), and the notes it
# plays (C-4 = 48, struck or glided to) with the rows each sounds, as the
# score has them: count them again after changing the score.
VOICES = {
    "bass": (
        "bass",
        21,
        {28: 176, 29: 278, 30: 63, 31: 400, 33: 384, 35: 95, 36: 156, 38: 82, 40: 76,
         41: 58, 42: 17, 43: 96, 45: 81, 47: 16, 48: 36, 50: 30, 52: 4},
    ),
    "pad left": ("pad", 64, {43: 736, 44: 240, 45: 1088, 46: 64, 47: 240}),
    "pad centre": ("pad", 64, {47: 752, 48: 1056, 49: 208, 50: 336, 52: 16}),
    "pad right": ("pad", 64, {50: 464, 52: 1056, 53: 464, 54: 256, 55: 128}),
    # the arpeggio's root, third and fifth
    "chip": (
        "chip",
        6,
        {40: 329, 41: 128, 42: 19, 43: 505, 44: 329, 45: 339, 46: 176, 47: 588, 48: 339,
         50: 224, 51: 48, 52: 211, 54: 48},
    ),
    # a one-shot: its 64,000 bytes ring 0.29 s at A-4 at 255 samples a
    # cycle, and 250 bytes a cycle keeps it ringing at least that long
    "bell low": (
        "bell",
        250,
        {43: 13, 44: 4, 45: 46, 46: 11, 47: 55, 48: 33, 49: 35, 50: 95, 52: 98, 53: 25,
         54: 80, 55: 80, 57: 87, 59: 58, 60: 11, 61: 8, 62: 22},
    ),
    "pwm lead": (
        "lead",
        259,
        {55: 14, 56: 16, 57: 112, 59: 216, 60: 108, 61: 9, 62: 185, 64: 205, 65: 85,
         66: 30, 67: 147, 69: 183, 71: 53, 72: 43},
    ),
}


def fm_partials(ratio, index):
    """Two-operator FM: carrier 1, modulator `ratio`, at a steady `index`
    (the bell's falls; 1.8 is about where its energy lies): sidebands at
    |1 + k * ratio| with Bessel amplitudes J_k(index)."""
    tau = (np.arange(4000) + 0.5) * np.pi / 4000  # midpoints over 0..pi
    out = []
    for k in range(-8, 9):
        amplitude = abs(np.mean(np.cos(k * tau - index * np.sin(tau))))
        h = abs(1 + k * ratio)
        if h > 0 and amplitude > 1e-4:
            out.append((h, amplitude))
    return out


def partials(kind):
    if kind == "pad":
        return [(h, 1 / h / (1 + (h / 3.5) ** 3)) for h in range(1, 13)]
    if kind == "bass":
        out = []
        for h in range(1, 31):
            a = 1 / h / (1 + (h / 5.5) ** 4) * (1 + 0.9 * math.exp(-((h - 5.5) ** 2) / 2))
            out.append((h, a * (0.6 if h == 1 else 1)))
        return out
    if kind == "chip":
        return [(h, 1 / h * (0.6 if h > 7 else 1)) for h in range(1, 14, 2)]
    if kind == "bell":
        return fm_partials(3.5, 1.8)
    taper = lambda h: 1.0 if h <= 6 else math.cos((h - 6) * math.pi / 10)  # noqa: E731
    return [(h, math.sin(math.pi * h * 0.36) / h * taper(h)) for h in range(1, 11)]


def written_period(note, c2spd):
    return ((8363 * TABLE[note % 12]) >> (note // 12)) // c2spd


def frequency(note):
    return C4 * 2 ** ((note - 48) / 12)


def top_share(parts, cycle, period):
    """Share of a note's energy at 7 kHz and above, as the mixer plays it."""
    increment = (RATE // period << 11) // MIX
    index = (np.arange(FRAMES, dtype=np.int64) * increment + 777) >> 11
    k = np.arange(index.max() + 1)
    wave = sum(a * np.sin(2 * np.pi * h * k / cycle + 0.9 * h) for h, a in parts)
    wave = np.round(wave / np.abs(wave).max() * 20000)
    spectrum = np.abs(np.fft.rfft(wave[index] * np.hanning(FRAMES))) ** 2
    high = np.fft.rfftfreq(FRAMES, 1 / MIX) >= 7000
    return spectrum[high].sum() / spectrum.sum()


def search(voice, most_cents, shown):
    kind, bytes_a_cycle, rows = VOICES[voice]
    parts = partials(kind)
    notes = sorted(rows)
    weight = np.array([rows[n] for n in notes], float)
    weight /= weight.sum()
    wanted = np.array([frequency(n) for n in notes])
    cache = {}
    found = []
    for folds in range(5):
        if notes[-1] + 12 * folds > 95:  # B-7
            break
        written = [n + 12 * folds for n in notes]
        for c2spd in range(32768 if folds else 4000, 65536):
            periods = [written_period(n, c2spd) for n in written]
            if min(periods) < 40:
                continue
            ideal = np.array([RATE // p for p in periods]) / wanted
            cycle = round(math.exp(np.log(ideal).mean()))
            cents = 1200 * np.log2(ideal / cycle)
            if abs(cents).max() > most_cents or cycle * bytes_a_cycle > 64000:
                continue
            cost = 0.0
            for w, n, p in zip(weight, notes, periods):
                if (n, p) not in cache:
                    cache[n, p] = top_share(parts, RATE // p / frequency(n), p)
                cost += w * cache[n, p]
            off = 1200 * math.log2(c2spd * 2**folds / (C4 * cycle))
            found.append((10 * math.log10(cost), cycle, c2spd, folds, abs(cents).max(), off))
    found.sort()
    seen = set()
    for db, cycle, c2spd, folds, cents, off in found:
        if (cycle, folds) in seen:
            continue
        seen.add((cycle, folds))
        print(f"{db:6.1f} dB above 7 kHz: {cycle} samples a cycle, c2spd {c2spd} << {folds}"
              f" (notes within {cents:.1f} cents; written {off:+.1f} cents from the cycle's)")
        if len(seen) == shown:
            break


# --together: the bells ring over the pads, and where both sound one pitch
# class they beat unless their pitches agree. The pairs gen_music finds (a
# bell's note, the pad and its note), the notes each voice plays, and the
# cycle lengths each may take (near those that keep their error above 7 kHz
# within the checks' bounds). Count them again after changing the score.
TOGETHER = {
    "bell": [(62, "pad centre", 50), (62, "pad right", 50), (64, "pad right", 52)],
    "bell hi": [(65, "pad right", 53), (67, "pad left", 43), (68, "pad left", 44),
                (69, "pad left", 45), (71, "pad left", 47), (71, "pad centre", 47),
                (72, "pad centre", 48), (74, "pad right", 50)],
    "bell low": [(43, "pad left", 43), (44, "pad left", 44), (45, "pad left", 45),
                 (46, "pad left", 46), (47, "pad left", 47), (47, "pad centre", 47),
                 (48, "pad centre", 48), (49, "pad centre", 49), (50, "pad centre", 50),
                 (50, "pad right", 50), (52, "pad right", 52), (53, "pad right", 53),
                 (54, "pad right", 54), (55, "pad left", 43), (55, "pad right", 55),
                 (57, "pad left", 45), (59, "pad left", 47), (60, "pad centre", 48),
                 (62, "pad centre", 50)],
}
TOGETHER_NOTES = {
    "bell": ([62, 64], 90, 130),
    "bell hi": ([65, 67, 68, 69, 71, 72, 73, 74, 76], 80, 120),
    "bell low": (sorted(VOICES["bell low"][2]), 230, 300),
    "pad left": (sorted(VOICES["pad left"][2]), 600, 1000),
    "pad centre": (sorted(VOICES["pad centre"][2]), 500, 1000),
    "pad right": (sorted(VOICES["pad right"][2]), 450, 700),
}


def candidates(notes, shortest, longest, most_cents):
    """Every written rate (folded as fit_rates writes it) with the cents at
    which each note plays on a sample of one cycle (`in_tune`: 1200 log2 of
    the cycle at which it would be in tune) and the range of cycle lengths,
    in cents of one sample, that keeps every note within `most_cents`."""
    notes = np.array(notes)
    rates, tunes = [], []
    for folds in range(5):
        if notes.max() + 12 * folds > 95:
            break
        c2spd = np.arange(32768 if folds else 4000, 65536, dtype=np.int64)
        base = np.array([(8363 * TABLE[(n + 12 * folds) % 12]) >> ((n + 12 * folds) // 12)
                         for n in notes], dtype=np.int64)
        periods = base[None, :] // c2spd[:, None]
        ok = periods.min(1) >= 40
        in_tune = 1200 * np.log2((RATE // periods[ok]) / (C4 * 2 ** ((notes - 48) / 12)))
        rates.append(c2spd[ok] << folds)
        tunes.append(in_tune)
    rates, tunes = np.concatenate(rates), np.concatenate(tunes)
    low, high = tunes.max(1) - most_cents, tunes.min(1) + most_cents
    ok = (low <= high) & (2 ** (high / 1200) >= shortest) & (2 ** (low / 1200) <= longest)
    low = np.maximum(low, 1200 * math.log2(shortest))
    high = np.minimum(high, 1200 * math.log2(longest))
    ok &= low <= high
    _, first = np.unique(np.round(tunes[ok], 6), axis=0, return_index=True)
    return rates[ok][first], tunes[ok][first], low[ok][first], high[ok][first]


def together(most_cents, restarts):
    """Each voice in turn takes the rate and cycle that bring the pairs it
    is in closest, the others held; from random starts, the best kept."""
    voices = sorted(TOGETHER_NOTES)
    found = {v: candidates(*TOGETHER_NOTES[v], most_cents) for v in voices}
    edges = [(b, TOGETHER_NOTES[b][0].index(n), p, TOGETHER_NOTES[p][0].index(m))
             for b in TOGETHER for n, p, m in TOGETHER[b]]
    best = None
    for seed in range(restarts):
        rng = np.random.default_rng(seed)
        pick = {v: int(rng.integers(len(found[v][0]))) for v in voices}
        offset = {v: float(np.clip(found[v][1][pick[v]].mean(), found[v][2][pick[v]],
                                   found[v][3][pick[v]])) for v in voices}

        def heard(v, i):
            return found[v][1][pick[v], i] - offset[v]

        for _ in range(12):
            for v in rng.permutation(voices):
                cols, other = [], []
                for b, i, p, j in edges:
                    if v in (b, p):
                        cols.append(i if v == b else j)
                        other.append(heard(p, j) if v == b else heard(b, i))
                d = found[v][1][:, cols] - np.array(other)[None, :]
                lo, hi = d.min(1), d.max(1)
                at = np.clip((lo + hi) / 2, found[v][2], found[v][3])
                apart = np.maximum(hi - at, at - lo)
                pick[v] = int(np.argmin(apart))
                offset[v] = float(at[pick[v]])
        worst = max(abs(heard(b, i) - heard(p, j)) for b, i, p, j in edges)
        if best is None or worst < best[0]:
            best = (worst, dict(pick), dict(offset))
    worst, pick, offset = best
    print(f"bells against pads within {worst:.2f} cents")
    for v in voices:
        cycle = 2 ** (offset[v] / 1200)
        off = np.abs(found[v][1][pick[v]] - offset[v]).max()
        loop = f" (a loop of 32: {round(32 * cycle)} samples)" if v.startswith("pad") else ""
        print(f"  {v}: c2spd {found[v][0][pick[v]]}, {cycle:.4f} samples a cycle{loop},"
              f" notes within {off:.1f} cents")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("voice", nargs="?", choices=sorted(VOICES))
    parser.add_argument("--most-cents", type=float,
                        help="the furthest a note may be off (9; 10 with --together)")
    parser.add_argument("--shown", type=int, default=5)
    parser.add_argument("--together", action="store_true",
                        help="the bells and the pads, searched so that they agree")
    parser.add_argument("--restarts", type=int, default=200)
    args = parser.parse_args()
    if args.together:
        together(args.most_cents or 10.0, args.restarts)
    elif args.voice:
        search(args.voice, args.most_cents or 9.0, args.shown)
    else:
        parser.error("name a voice, or --together")


if __name__ == "__main__":
    main()
