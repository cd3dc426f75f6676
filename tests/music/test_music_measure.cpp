// The figures gen_music judges the module by: cut-off notes, clicks, levels,
// the share of a frequency band, folded energy, balance, and the in-memory
// render with its jump back and its rows. Checked on signals of known make, so that a check that
// passes the module is known to be able to fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../assets/generators/common/music_measure.h"
#include "support/process.h"

namespace {

const double kPi = 3.14159265358979323846;

// `seconds` of sines (amplitude as a fraction of full scale) on both sides.
Render tones(double seconds, const std::vector<std::pair<double, double>>& hz_and_amplitude) {
  Render r;
  const size_t n = static_cast<size_t>(seconds * kMixRate);
  for (size_t i = 0; i < n; ++i) {
    double x = 0;
    for (const auto& t : hz_and_amplitude)
      x += t.second * std::sin(2 * kPi * t.first * i / kMixRate);
    const int16_t v = static_cast<int16_t>(std::lround(x * 32767));
    r.frames.push_back(v);
    r.frames.push_back(v);
  }
  return r;
}

// Multiplies the signal from `at` seconds on by a linear fade of `fade`
// seconds (0: it stops dead), silence after.
void stop_at(Render& r, double at, double fade) {
  for (size_t i = 0; i < r.count(); ++i) {
    const double t = static_cast<double>(i) / kMixRate - at;
    const double g = t < 0 ? 1.0 : (fade > 0 && t < fade ? 1.0 - t / fade : 0.0);
    r.frames[2 * i] = static_cast<int16_t>(std::lround(r.frames[2 * i] * g));
    r.frames[2 * i + 1] = static_cast<int16_t>(std::lround(r.frames[2 * i + 1] * g));
  }
}

std::vector<uint8_t> module_bytes() {
  const std::string text = read_file(MUSIC_FILE);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

TEST(CutOffs, ANoteStoppedDeadIsFoundAndAFadedOrQuietOneIsNot) {
  struct Case {
    const char* what;
    double hz, amplitude, fade;
    size_t expected;
  };
  for (const Case& c :
       {Case{"220 Hz stopped dead", 220, 0.1, 0, 1}, Case{"330 Hz stopped dead", 330, 0.1, 0, 1},
        Case{"45 Hz stopped dead", 45, 0.1, 0, 1},
        Case{"220 Hz faded over 30 ms", 220, 0.1, 0.03, 0},
        Case{"45 Hz faded over 60 ms", 45, 0.1, 0.06, 0},
        Case{"220 Hz stopped dead, 50 dB down", 220, 0.003, 0, 0}}) {
    SCOPED_TRACE(c.what);
    Render r = tones(2, {{c.hz, c.amplitude}});
    stop_at(r, 1.0, c.fade);
    const std::vector<double> found = cut_offs(r, 300);
    ASSERT_EQ(found.size(), c.expected);
    if (c.expected == 1) {
      EXPECT_NEAR(found[0], 1.0, 0.005);
    }
  }
  EXPECT_TRUE(cut_offs(tones(2, {{41, 0.5}}), 300).empty())
      << "the low zero crossings of a kick's tone are no cut";
}

TEST(Clicks, AStepOrADeadStopIsFoundAndASmoothOrQuietSignalIsNot) {
  struct Case {
    const char* what;
    double hz, amplitude, fade;
    size_t expected;
  };
  // A sine stopped at its crest is a step; one stopped where it crosses zero
  // only bends, which is no click. 1000 Hz: the crest at 1.00025 s.
  struct Stop {
    const char* what;
    double at;
    size_t expected;
  };
  for (const Stop& c : {Stop{"1 kHz stopped dead at its crest", 1.00025, 1},
                        Stop{"1 kHz stopped where it crosses zero", 1.0, 0}}) {
    SCOPED_TRACE(c.what);
    Render r = tones(2, {{1000, 0.1}});
    stop_at(r, c.at, 0);
    EXPECT_EQ(clicks(r, 0, 2).size(), c.expected);
  }
  for (const Case& c : {Case{"1 kHz stopped dead at its crest", 1000, 0.1, 0, 1},
                        Case{"220 Hz stopped dead near its crest", 220, 0.1, 0, 1},
                        Case{"1 kHz faded over 20 ms", 1000, 0.1, 0.02, 0},
                        Case{"1 kHz stopped dead, 40 dB down", 1000, 0.01, 0, 0}}) {
    SCOPED_TRACE(c.what);
    Render r = tones(2, {{c.hz, c.amplitude}});
    stop_at(r, c.hz == 1000 ? 1.00025 : 1.0 + 0.25 / 220, c.fade);
    const std::vector<double> found = clicks(r, 0, 2);
    ASSERT_EQ(found.size(), c.expected);
    if (c.expected == 1) {
      EXPECT_NEAR(found[0], 1.0, 0.005);
    }
  }
  // Steady tones, loud and bright, have large second differences but no
  // outlier among them.
  EXPECT_TRUE(clicks(tones(2, {{5000, 0.5}, {60, 0.4}}), 0, 2).empty());

  // A step into a signal counts once, and only inside the range asked for.
  Render step = tones(2, {});
  for (size_t i = kMixRate; i < step.count(); ++i)
    step.frames[2 * i + 1] = 3000;  // right side only
  ASSERT_EQ(clicks(step, 0, 2).size(), 1u);
  EXPECT_NEAR(clicks(step, 0, 2)[0], 1.0, 0.001);
  EXPECT_TRUE(clicks(step, 1.1, 2).empty());
  EXPECT_TRUE(clicks(step, 0, 0.9).empty());
}

TEST(Steps, AVoiceStoppedOrTurnedDownAtOnceIsFoundAndAttacksFadesAndBrightSoundsAreNot) {
  // -30 dBFS is a jump of 1036. 1 kHz has its crest at 1.00025 s.
  struct Case {
    const char* what;
    double amplitude, at, fade, to;  // stopped at `at` (fade 0: at once) down to `to` of itself
    size_t expected;
  };
  for (const Case& c :
       {Case{"1 kHz at -10 dBFS stopped dead at its crest", 0.3, 1.00025, 0, 0, 1},
        Case{"1 kHz at -10 dBFS halved at its crest", 0.3, 1.00025, 0, 0.5, 1},
        Case{"1 kHz at -10 dBFS faded over a tick (20 ms)", 0.3, 1.00025, 0.02, 0, 0},
        Case{"1 kHz at -34 dBFS stopped dead at its crest", 0.02, 1.00025, 0, 0, 0},
        // its slope stops dead: 2800 a sample at -10 dBFS, 930 at -20
        Case{"1 kHz at -10 dBFS stopped where it crosses zero", 0.3, 1.0, 0, 0, 1},
        Case{"1 kHz at -20 dBFS stopped where it crosses zero", 0.1, 1.0, 0, 0, 0}}) {
    SCOPED_TRACE(c.what);
    Render r = tones(2, {{1000, c.amplitude}});
    for (size_t i = 0; i < r.count(); ++i) {
      const double t = static_cast<double>(i) / kMixRate - c.at;
      const double g =
          t < 0 ? 1.0 : (c.fade > 0 && t < c.fade ? 1.0 - (1.0 - c.to) * t / c.fade : c.to);
      for (int side = 0; side < 2; ++side)
        r.frames[2 * i + side] = static_cast<int16_t>(std::lround(r.frames[2 * i + side] * g));
    }
    const std::vector<double> found = steps(r, 0, 2);
    ASSERT_EQ(found.size(), c.expected);
    if (c.expected == 1) {
      EXPECT_NEAR(found[0], 1.0, 0.005);
    }
  }
  // A note struck out of silence starts with a jump: an attack, no step.
  Render attack = tones(2, {{1000, 0.3}});
  for (size_t i = 0; i < attack.count() && i < kMixRate + 5; ++i)
    attack.frames[2 * i] = attack.frames[2 * i + 1] = 0;
  EXPECT_TRUE(steps(attack, 0, 2).empty());
  // Loud and bright, steadily: its sample-to-sample changes are its own.
  EXPECT_TRUE(steps(tones(2, {{5000, 0.5}, {60, 0.4}}), 0, 2).empty());
  // A step on one side only counts once, and only in the range asked for.
  // 300 Hz crests 1/1200 s after each whole second.
  Render one_side = tones(2, {{300, 0.3}});
  for (size_t i = kMixRate + kMixRate / 1200; i < one_side.count(); ++i) one_side.frames[2 * i] = 0;
  EXPECT_EQ(steps(one_side, 0, 2).size(), 1u) << "the left side stops dead at its crest";
  EXPECT_TRUE(steps(one_side, 1.1, 2).empty());
}

TEST(Levels, RmsCurvesPercentilesAndBalance) {
  // A sine at a tenth of full scale: -20 dB peak, -23 dB RMS.
  const Render sine = tones(10, {{440, 0.1}});
  EXPECT_NEAR(rms_db(sine, 0, sine.count()), -23.01, 0.05);
  const std::vector<double> curve = level_curve(sine, 0, 10);
  EXPECT_EQ(curve.size(), 8u) << "3-second windows, one a second";
  for (double level : curve) EXPECT_NEAR(level, -23.01, 0.05);

  EXPECT_DOUBLE_EQ(percentile({5, 1, 3, 2, 4}, 0.0), 1);
  EXPECT_DOUBLE_EQ(percentile({5, 1, 3, 2, 4}, 0.5), 3);
  EXPECT_DOUBLE_EQ(percentile({5, 1, 3, 2, 4}, 1.0), 5);

  Render louder_left = sine;
  for (size_t i = 1; i < louder_left.frames.size(); i += 2) louder_left.frames[i] /= 2;
  EXPECT_NEAR(left_right_db(louder_left), 6.02, 0.05);
  EXPECT_NEAR(left_right_db(sine), 0.0, 0.001);

  // Over a range: the first second leans left, the rest is centred.
  Render left_first = tones(3, {{440, 0.1}});
  for (size_t i = 0; i < static_cast<size_t>(kMixRate); ++i) left_first.frames[2 * i + 1] /= 2;
  EXPECT_NEAR(left_right_db(left_first, 0, 1), 6.02, 0.05);
  EXPECT_NEAR(left_right_db(left_first, 1, 3), 0.0, 0.01);
}

TEST(Spectrum, BandSharesAndEnergyAboveAFrequency) {
  const Render low_and_mid = tones(4, {{100, 0.2}, {1000, 0.2}});
  EXPECT_NEAR(band_share(low_and_mid, 0, 4, 0, 200), 0.5, 0.02);
  EXPECT_NEAR(band_share(low_and_mid, 0, 4, 200, 20000), 0.5, 0.02);
  const Render high = tones(4, {{9000, 0.2}});
  EXPECT_GT(energy_above_db(high, 0, 4, 7000) - energy_above_db(low_and_mid, 0, 4, 7000), 60.0);
  // band_db: the 9 kHz tone is in 7-11 kHz, the others are not; halving it is -6 dB.
  const Render half_high = tones(4, {{9000, 0.1}});
  EXPECT_NEAR(band_db(high, 0, 4, 7000, 11000) - band_db(half_high, 0, 4, 7000, 11000), 6.02, 0.1);
  EXPECT_GT(band_db(high, 0, 4, 7000, 11000) - band_db(low_and_mid, 0, 4, 7000, 11000), 60.0);
}

TEST(Spectrum, SideTonesBetweenATonesPartialsAreTheShareOffThem) {
  const std::vector<double> harmonic = {1, 2, 3, 4, 5, 6};
  // 440 Hz and its third harmonic, sung 12 cents sharp: all on the partials
  const double f = 440 * std::pow(2.0, 12 / 1200.0);
  PartialSplit clean = split_partials(tones(0.5, {{f, 0.3}, {3 * f, 0.1}}), 1000, 440, harmonic);
  EXPECT_LT(10 * std::log10(clean.off / (clean.on + clean.off)), -50);
  // side tones 356 Hz either side of the fundamental, each -30 dB: -27 dB off
  PartialSplit sided = split_partials(tones(0.5, {{440, 0.3}, {84, 0.3 / 31.6}, {796, 0.3 / 31.6}}),
                                      1000, 440, harmonic);
  EXPECT_NEAR(10 * std::log10(sided.off / (sided.on + sided.off)), -27.0, 0.5);
  // a bell's partials at 1 and 2.5 times its note: on them, but off a harmonic comb
  const Render bell = tones(0.5, {{440, 0.3}, {1100, 0.2}});
  PartialSplit as_bell = split_partials(bell, 1000, 440, {1, 2.5});
  PartialSplit as_harmonic = split_partials(bell, 1000, 440, harmonic);
  EXPECT_LT(as_bell.off / (as_bell.on + as_bell.off), 1e-4);
  EXPECT_NEAR(as_harmonic.off / (as_harmonic.on + as_harmonic.off), 0.2 * 0.2 / (0.09 + 0.04),
              0.02);
  // past the end: nothing
  PartialSplit none = split_partials(bell, bell.count() - 100, 440, harmonic);
  EXPECT_EQ(none.on + none.off, 0.0);
}

TEST(Spectrum, FoldedShareOfASampleGrowsWithItsPlaybackRate) {
  // Eight harmonics of equal amplitude, 64 samples a cycle.
  std::vector<double> wave(8192);
  for (size_t i = 0; i < wave.size(); ++i)
    for (int h = 1; h <= 8; ++h) wave[i] += std::sin(2 * kPi * h * static_cast<double>(i) / 64) / 8;
  // Played at 64 * 1000 samples/s: 1-8 kHz, nothing above 11.05 kHz.
  EXPECT_LT(folded_db(wave, 64 * 1000.0), -60);
  // At 64 * 2000: 2-16 kHz, harmonics 6, 7, 8 above: 3 of 8, -4.3 dB.
  EXPECT_NEAR(folded_db(wave, 64 * 2000.0), 10 * std::log10(3.0 / 8), 0.3);
  EXPECT_LT(folded_db(std::vector<double>(100, 0.0), 64 * 2000.0), -100) << "silence folds nothing";
}

TEST(RenderModule, TheModuleLoopsIntoItsBodyAndAnEndedCopyStops) {
  const std::vector<uint8_t> module = module_bytes();
  ASSERT_GT(module.size(), 96u);
  std::string error;
  Render mix;
  ASSERT_TRUE(render_module(module, 600, 5, -1, false, mix, error)) << error;
  EXPECT_FALSE(mix.ended);
  ASSERT_GE(mix.loop_at, 823 * 20 / 60.0) << "jumps back before a pass of the message";
  EXPECT_GT(mix.loop_to, 0);
  ASSERT_LT(static_cast<size_t>(mix.loop_to), mix.order_start.size());
  EXPECT_GT(mix.order_start[mix.loop_to], 0.0);
  EXPECT_NEAR(static_cast<double>(mix.count()) / kMixRate, mix.loop_at + 5, 0.01)
      << "rendering stops 5 s after the jump";
  for (size_t i = 1; i < mix.order_start.size(); ++i)
    EXPECT_GT(mix.order_start[i], mix.order_start[i - 1]) << "order " << i;

  // The same module, its order list cut after the first pattern.
  std::vector<uint8_t> first = module;
  const int orders = first[32] | first[33] << 8;
  for (int i = 1; i < orders; ++i) first[96 + i] = 255;
  Render ended;
  ASSERT_TRUE(render_module(first, 600, 5, -1, false, ended, error)) << error;
  EXPECT_TRUE(ended.ended);
  EXPECT_LT(ended.loop_at, 0);
  EXPECT_LT(static_cast<double>(ended.count()) / kMixRate, 10.0);

  // One channel alone is not the whole mix, and the interpolating mixer
  // gives other samples than the intro's.
  Render solo, smooth;
  ASSERT_TRUE(render_module(module, 20, -1, 0, false, solo, error)) << error;
  ASSERT_TRUE(render_module(module, 20, -1, -1, true, smooth, error)) << error;
  ASSERT_EQ(solo.count(), static_cast<size_t>(20 * kMixRate));
  EXPECT_LT(rms_db(solo, 0, solo.count()), rms_db(mix, 0, solo.count()) - 1);
  EXPECT_NE(std::vector<int16_t>(smooth.frames.begin(), smooth.frames.begin() + 2 * 20 * kMixRate),
            std::vector<int16_t>(mix.frames.begin(), mix.frames.begin() + 2 * 20 * kMixRate));
}

TEST(RenderModule, RowsAreTimedInPlayingOrder) {
  const std::vector<uint8_t> module = module_bytes();
  std::string error;
  Render r;
  ASSERT_TRUE(render_module(module, 20, -1, -1, false, r, error)) << error;
  ASSERT_FALSE(r.rows.empty());
  EXPECT_EQ(r.rows[0].pos, 0);
  EXPECT_EQ(r.rows[0].row, 0);
  // Speed 6, tempo 128: a row lasts 6 * 2.5 / 128 s; the times are as fine as
  // the render's chunks.
  const double row_seconds = 6 * 2.5 / 128;
  for (size_t i = 1; i < r.rows.size(); ++i) {
    SCOPED_TRACE(i);
    const bool next_row =
        r.rows[i].pos == r.rows[i - 1].pos && r.rows[i].row == r.rows[i - 1].row + 1;
    const bool next_pattern =
        r.rows[i].pos == r.rows[i - 1].pos + 1 && r.rows[i].row == 0 && r.rows[i - 1].row == 63;
    EXPECT_TRUE(next_row || next_pattern);
    EXPECT_NEAR(static_cast<double>(r.rows[i].frame - r.rows[i - 1].frame) / kMixRate, row_seconds,
                0.004);
  }
  EXPECT_NEAR(static_cast<double>(r.rows.back().frame) / kMixRate, 20 - row_seconds, row_seconds);
}

TEST(RenderModule, BytesThatAreNoModuleAreReported) {
  std::vector<uint8_t> junk(4096, 0x55);
  Render r;
  std::string error;
  EXPECT_FALSE(render_module(junk, 10, -1, -1, false, r, error));
  EXPECT_NE(error.find("does not load"), std::string::npos) << error;
}
