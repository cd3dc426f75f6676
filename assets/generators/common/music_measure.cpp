// music_measure: renders a module into memory through the in-memory driver
// (libmikmod's software mixer) at the intro's rate and mode, and measures it.
#include "music_measure.h"

#include <mikmod.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "music/driver_memory.h"

namespace {

const int kChunkFrames = 64;  // ~3 ms: the resolution of the loop and order times

void append_chunk(const int16_t* samples, long frames, void* to) {
  auto& all = *static_cast<std::vector<int16_t>*>(to);
  all.insert(all.end(), samples, samples + 2 * frames);
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    double ang = -2 * 3.14159265358979323846 / static_cast<double>(len);
    std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Power per FFT bin of the mono signal, summed over 4096-frame blocks.
std::vector<double> power_spectrum(const Render& r, double from_s, double to_s) {
  const size_t n = 4096;
  std::vector<double> power(n / 2, 0.0);
  size_t from = static_cast<size_t>(std::max(0.0, from_s) * kMixRate);
  size_t to = std::min(r.count(), static_cast<size_t>(to_s * kMixRate));
  std::vector<std::complex<double>> block(n);
  for (size_t at = from; at + n <= to; at += n) {
    for (size_t i = 0; i < n; ++i) {
      double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * i / n);
      block[i] = hann * (r.frames[2 * (at + i)] + r.frames[2 * (at + i) + 1]) / 65536.0;
    }
    fft(block);
    for (size_t i = 0; i < n / 2; ++i) power[i] += std::norm(block[i]);
  }
  return power;
}

// The rates the channels' voices play at now, for the row just begun.
void take_rates(Render& out) {
  for (int ch = 0; ch < out.channels; ++ch) {
    int voice = Player_GetChannelVoice(static_cast<UBYTE>(ch));
    out.rates.push_back(voice >= 0 ? Voice_GetFrequency(static_cast<SBYTE>(voice)) : 0);
  }
}

}  // namespace

bool render_module(const std::vector<uint8_t>& module, double seconds, double after_loop, int solo,
                   bool interpolate, Render& out, std::string& error) {
  static bool registered = false;
  if (!registered) {  // a loader registered twice would link to itself
    MikMod_RegisterLoader(&load_s3m);
    registered = true;
  }
  out = Render{};
  select_memory_driver();
  md_mixfreq = kMixRate;
  md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | (interpolate ? DMODE_INTERP : 0);
  if (MikMod_Init("")) {
    error = std::string("MikMod_Init: ") + MikMod_strerror(MikMod_errno);
    return false;
  }
  MODULE* mod = Player_LoadMem(reinterpret_cast<const char*>(module.data()),
                               static_cast<int>(module.size()), 16, 0);
  if (!mod) {
    error = std::string("the module does not load: ") + MikMod_strerror(MikMod_errno);
    MikMod_Exit();
    return false;
  }
  const size_t limit = static_cast<size_t>(seconds * kMixRate) * 2;
  out.frames.reserve(limit + kChunkFrames * 2);
  out.order_start.assign(mod->numpos, -1.0);
  out.channels = mod->numchn;
  set_memory_output(kChunkFrames, append_chunk, &out.frames);
  Player_Start(mod);
  if (solo >= 0)
    for (int ch = 0; ch < mod->numchn; ++ch)
      if (ch != solo) Player_Mute(static_cast<SLONG>(ch));
  int last_pos = -1;
  while (out.frames.size() < limit) {
    if (!Player_Active()) {
      out.ended = true;
      break;
    }
    double now = static_cast<double>(out.count()) / kMixRate;
    int pos = mod->sngpos;
    if (pos >= 0 && pos < mod->numpos && out.order_start[pos] < 0) out.order_start[pos] = now;
    if (pos < last_pos && out.loop_at < 0) {
      out.loop_at = now;
      out.loop_to = pos;
    }
    if (out.loop_at >= 0 && after_loop >= 0 && now >= out.loop_at + after_loop) break;
    if (out.rows.empty() || out.rows.back().pos != pos || out.rows.back().row != mod->patpos) {
      out.rows.push_back({pos, mod->patpos, out.count()});
      if (!out.frames.empty()) take_rates(out);
    }
    last_pos = pos;
    MikMod_Update();
    // The first row starts in the first update.
    if (out.rates.size() < out.rows.size() * out.channels) take_rates(out);
  }
  set_memory_output(kChunkFrames, nullptr, nullptr);
  Player_Stop();
  Player_Free(mod);
  MikMod_Exit();
  out.frames.resize(std::min(out.frames.size(), limit));
  return true;
}

double rms_db(const Render& r, size_t from, size_t n) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 2 * from; i < 2 * (from + n) && i < r.frames.size(); ++i, ++count)
    sum += static_cast<double>(r.frames[i]) * r.frames[i];
  if (count == 0) return -200;
  return 10 * std::log10(sum / count / (32768.0 * 32768.0) + 1e-20);
}

std::vector<double> level_curve(const Render& r, double from_s, double to_s) {
  std::vector<double> levels;
  for (double t = from_s; t + 3.0 <= to_s; t += 1.0)
    levels.push_back(rms_db(r, static_cast<size_t>(t * kMixRate), 3 * kMixRate));
  return levels;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

double band_share(const Render& r, double from_s, double to_s, double lo_hz, double hi_hz) {
  std::vector<double> power = power_spectrum(r, from_s, to_s);
  double total = 0, band = 0;
  for (size_t i = 1; i < power.size(); ++i) {
    double hz = static_cast<double>(i) * kMixRate / (2.0 * power.size());
    total += power[i];
    if (hz >= lo_hz && hz < hi_hz) band += power[i];
  }
  return total > 0 ? band / total : 0;
}

double energy_above_db(const Render& r, double from_s, double to_s, double hz) {
  std::vector<double> power = power_spectrum(r, from_s, to_s);
  double above = 0;
  for (size_t i = 1; i < power.size(); ++i)
    if (static_cast<double>(i) * kMixRate / (2.0 * power.size()) >= hz) above += power[i];
  return 10 * std::log10(above + 1e-20);
}

double left_right_db(const Render& r) {
  double left = 0, right = 0;
  for (size_t i = 0; i + 1 < r.frames.size(); i += 2) {
    left += static_cast<double>(r.frames[i]) * r.frames[i];
    right += static_cast<double>(r.frames[i + 1]) * r.frames[i + 1];
  }
  return 10 * std::log10((left + 1e-9) / (right + 1e-9));
}

std::vector<double> cut_offs(const Render& r, int floor) {
  // Peak of the mono signal per millisecond.
  const size_t block = kMixRate / 1000;
  std::vector<int> peak(r.count() / block, 0);
  for (size_t b = 0; b < peak.size(); ++b)
    for (size_t i = b * block; i < (b + 1) * block; ++i)
      peak[b] = std::max(peak[b], std::abs(r.frames[2 * i] + r.frames[2 * i + 1]) / 2);
  std::vector<double> found;
  // Windows of 12 ms, longer than half a cycle of a 42 Hz kick: the peak in
  // one is the sound's level, whatever the phase.
  const size_t w = 12;
  auto level = [&peak](size_t from, size_t to) {
    return *std::max_element(peak.begin() + from, peak.begin() + to);
  };
  for (size_t b = 2 * w; b + w + 1 < peak.size(); ++b) {
    int before = level(b - w, b);
    int earlier = level(b - 2 * w, b - w);
    int after = level(b + 1, b + 1 + w);
    // held (not already fading), then gone within a millisecond or two
    if (before >= floor && 20 * before >= 17 * earlier && after * 10 <= before) {
      found.push_back(static_cast<double>(b * block) / kMixRate);
      b += 20;
    }
  }
  return found;
}

std::vector<double> clicks(const Render& r, double from_s, double to_s, double ratio, int floor) {
  const size_t half = kMixRate / 100;  // 10 ms
  const size_t own = 5;                // a step's second difference spreads over a few frames
  const size_t from = static_cast<size_t>(std::max(0.0, from_s) * kMixRate);
  const size_t to = std::min(r.count(), static_cast<size_t>(std::max(0.0, to_s) * kMixRate));
  std::vector<double> found;
  if (to < from + 3) return found;
  double last = -1;
  for (int side = 0; side < 2; ++side) {
    // d[i] is the second difference at frame from + 1 + i
    std::vector<double> d(to - from - 2);
    for (size_t i = 0; i < d.size(); ++i) {
      size_t n = from + 1 + i;
      d[i] = static_cast<double>(r.frames[2 * (n + 1) + side]) - 2.0 * r.frames[2 * n + side] +
             r.frames[2 * (n - 1) + side];
    }
    // running sum of squares for the +-10 ms RMS
    std::vector<double> sq(d.size() + 1, 0.0);
    for (size_t i = 0; i < d.size(); ++i) sq[i + 1] = sq[i] + d[i] * d[i];
    for (size_t i = 0; i < d.size(); ++i) {
      if (std::fabs(d[i]) < floor) continue;
      // the surroundings, without the click's own few frames
      size_t a = i > half ? i - half : 0, b = std::min(d.size(), i + half + 1);
      size_t ca = i > own ? i - own : 0, cb = std::min(d.size(), i + own + 1);
      double rms =
          std::sqrt((sq[b] - sq[a] - (sq[cb] - sq[ca])) / static_cast<double>(b - a - (cb - ca)));
      if (std::fabs(d[i]) < ratio * rms) continue;
      found.push_back(static_cast<double>(from + 1 + i) / kMixRate);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<double> merged;
  for (double t : found) {
    if (last < 0 || t - last > 0.02) merged.push_back(t);
    last = t;
  }
  return merged;
}

double band_db(const Render& r, double from_s, double to_s, double lo_hz, double hi_hz) {
  std::vector<double> power = power_spectrum(r, from_s, to_s);
  double band = 0;
  for (size_t i = 1; i < power.size(); ++i) {
    double hz = static_cast<double>(i) * kMixRate / (2.0 * power.size());
    if (hz >= lo_hz && hz < hi_hz) band += power[i];
  }
  return 10 * std::log10(band + 1e-20);
}

double left_right_db(const Render& r, double from_s, double to_s) {
  const size_t from = static_cast<size_t>(std::max(0.0, from_s) * kMixRate);
  const size_t to = std::min(r.count(), static_cast<size_t>(std::max(0.0, to_s) * kMixRate));
  double left = 0, right = 0;
  for (size_t i = from; i < to; ++i) {
    left += static_cast<double>(r.frames[2 * i]) * r.frames[2 * i];
    right += static_cast<double>(r.frames[2 * i + 1]) * r.frames[2 * i + 1];
  }
  return 10 * std::log10((left + 1e-9) / (right + 1e-9));
}

double folded_db(const std::vector<double>& wave, double rate) {
  const size_t n = 8192;
  std::vector<std::complex<double>> block(n);
  for (size_t i = 0; i < n; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * i / n);
    block[i] = i < wave.size() ? hann * wave[i] : 0.0;
  }
  fft(block);
  double total = 0, above = 0;
  for (size_t i = 1; i < n / 2; ++i) {
    double p = std::norm(block[i]);
    total += p;
    if (static_cast<double>(i) * rate / n > kMixRate / 2.0) above += p;
  }
  if (total <= 0) return -200;
  return 10 * std::log10(above / total + 1e-20);
}

PartialSplit split_partials(const Render& r, size_t from, double hz,
                            const std::vector<double>& multiples, double search_cents) {
  const size_t n = 2048;
  const int tolerance = 3;
  PartialSplit split;
  if (from + n > r.count()) return split;
  std::vector<std::complex<double>> block(n);
  for (size_t i = 0; i < n; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * i / n);
    block[i] = hann * (r.frames[2 * (from + i)] + r.frames[2 * (from + i) + 1]) / 65536.0;
  }
  fft(block);
  const double bin_hz = static_cast<double>(kMixRate) / n;
  const size_t lowest = static_cast<size_t>(std::ceil(40 / bin_hz));
  double total = 0;
  for (size_t i = lowest; i < n / 2; ++i) total += std::norm(block[i]);
  std::vector<char> on(n / 2);
  double best = -1;
  for (double cents = -search_cents; cents <= search_cents; cents += 1) {
    std::fill(on.begin(), on.end(), 0);
    const double f = hz * std::pow(2.0, cents / 1200);
    for (double m : multiples) {
      const long centre = std::lround(f * m / bin_hz);
      for (long b = centre - tolerance; b <= centre + tolerance; ++b)
        if (b >= static_cast<long>(lowest) && b < static_cast<long>(n / 2)) on[b] = 1;
    }
    double sum = 0;
    for (size_t i = lowest; i < n / 2; ++i)
      if (on[i]) sum += std::norm(block[i]);
    best = std::max(best, sum);
  }
  split.on = best;
  split.off = total - best;
  return split;
}

std::vector<double> steps(const Render& r, double from_s, double to_s, double ratio, int floor) {
  const size_t before = kMixRate / 50;  // 20 ms: a cycle of the lowest bass note and more
  const size_t own = 2;
  const size_t from = static_cast<size_t>(std::max(0.0, from_s) * kMixRate);
  const size_t to = std::min(r.count(), static_cast<size_t>(std::max(0.0, to_s) * kMixRate));
  std::vector<double> found;
  if (to < from + before + 2) return found;
  const double silent = 32768.0 * std::pow(10.0, -50 / 20.0);
  for (int side = 0; side < 2; ++side) {
    auto x = [&](size_t n) { return static_cast<double>(r.frames[2 * n + side]); };
    auto bend = [&](size_t n) { return std::fabs(x(n) - 2 * x(n - 1) + x(n - 2)); };
    for (size_t n = from + before + 2; n < to; ++n) {
      double jump = bend(n);
      if (jump < floor) continue;
      // the most the sound bends in the 20 ms before and after: a bright
      // waveform, or noise, bends as much all the time
      if (n + before >= to) break;
      double steepest = 0, energy = 0;
      for (size_t k = n - before; k < n - own; ++k) {
        steepest = std::max(steepest, bend(k));
        energy += x(k) * x(k);
      }
      for (size_t k = n + own + 1; k < n + before; ++k) steepest = std::max(steepest, bend(k));
      if (jump < ratio * steepest) continue;
      if (std::sqrt(energy / (before - own)) < silent) continue;  // an attack from silence
      found.push_back(static_cast<double>(n) / kMixRate);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<double> merged;
  double last = -1;
  for (double t : found) {
    if (last < 0 || t - last > 0.005) merged.push_back(t);
    last = t;
  }
  return merged;
}
