// How the module's writer tunes its samples, heard through libmikmod: a
// sample played fast lands on the player's whole periods (sharp, or stuck
// at the shortest one), a rate above 16 bits is written an octave or more
// lower with its notes raised to match, which sounds the same, and the
// pluck's notes play on a sample of their pitch class at whole steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../assets/generators/common/music_measure.h"
#include "../../assets/generators/music/instruments.h"
#include "../../assets/generators/music/pitch_classes.h"
#include "../../assets/generators/music/s3m_writer.h"

namespace {

const double kC4 = 261.6256;

// One looping sine of `period` samples a cycle, tuned so that each note
// sounds at its own pitch, and a pattern striking `notes` on channel 0, a row
// apart (a glide to the last one when `glide_last`, with no instrument).
struct Case {
  Song song;
  std::vector<Sample> samples;
};

Case one_voice(int period, const std::vector<int>& notes, bool glide_last = false) {
  Case c;
  Sample s;
  s.name = "sine";
  s.bits16 = true;
  s.c2spd = static_cast<uint32_t>(std::lround(kC4 * period));
  for (int i = 0; i < period; ++i)
    s.wave.push_back(0.5 * std::sin(2 * 3.14159265358979 * i / period));
  s.loop = true;
  s.loop_start = 0;
  s.loop_end = static_cast<uint32_t>(period);
  s.volume = 40;
  c.samples.push_back(s);
  Pattern p;
  for (size_t i = 0; i < notes.size(); ++i) {
    Cell& cell = p.cell[2 * i][0];
    cell.note = notes[i];
    cell.ins = 1;
    if (glide_last && i + 1 == notes.size()) {
      cell.ins = 0;
      cell.cmd = 'G';
      cell.info = 0xff;
    }
  }
  c.song.patterns = {p, Pattern()};
  c.song.order = {0, 1};
  return c;
}

// The rate channel 0 plays at as each struck row starts.
std::vector<double> rates_heard(const Case& c, size_t strikes) {
  Render r;
  std::string error;
  EXPECT_TRUE(render_module(write_s3m(c.song, c.samples), 3, -1, -1, false, r, error)) << error;
  std::vector<double> out;
  for (size_t i = 0; i < r.rows.size() && out.size() < strikes; ++i)
    if (r.rows[i].pos == 0 && r.rows[i].row % 2 == 0) out.push_back(r.rates[i * r.channels]);
  return out;
}

double cents(double got, double want) { return 1200 * std::log2(got / want); }

TEST(ModuleRates, AFastSampleSoundsSharpOrSticksAndTheCheckSeesIt) {
  // 2560 samples a cycle: E-2 plays at 211 kHz, D-3 would need 376 kHz,
  // past what the shortest period gives.
  Case c = one_voice(2560, {28, 38, 50});
  std::vector<double> heard = rates_heard(c, 3);
  ASSERT_EQ(heard.size(), 3u);
  const double e2 = c.samples[0].c2spd * std::pow(2.0, (28 - 48) / 12.0);
  const double e4 = c.samples[0].c2spd * std::pow(2.0, (50 - 48) / 12.0);
  EXPECT_GT(std::fabs(cents(heard[0], e2)), 2);  // whole periods: off already
  EXPECT_LT(cents(heard[2], e4), -1000);         // stuck an octave and more below
  EXPECT_NEAR(heard[1], heard[2], 1);            // D-3 and D-4 on one pitch
}

TEST(ModuleRates, RatesAboveSixteenBitsAreWrittenLowerAndSoundTheSame) {
  // 896 samples a cycle: 234,417 Hz at C-4, written as 58,604 two octaves up.
  Case plain = one_voice(896, {41, 48, 55});
  Case fitted = plain;
  std::string error;
  ASSERT_TRUE(fit_rates(fitted.song, fitted.samples, error)) << error;
  EXPECT_LE(fitted.samples[0].c2spd, 65535u);
  EXPECT_EQ(fitted.song.patterns[0].cell[0][0].note, 41 + 24);
  EXPECT_EQ(fitted.song.patterns[0].cell[4][0].note, 55 + 24);
  std::vector<double> a = rates_heard(plain, 3), b = rates_heard(fitted, 3);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(cents(b[i], a[i]), 0, 1);  // the player hears the same rate
  }
}

TEST(ModuleRates, AGlideTakesItsChannelsTuningAndANoteAboveB7IsRefused) {
  Case glide = one_voice(896, {41, 53}, true);
  std::string error;
  ASSERT_TRUE(fit_rates(glide.song, glide.samples, error)) << error;
  EXPECT_EQ(glide.song.patterns[0].cell[2][0].note, 53 + 24);

  Case high = one_voice(896, {41, 72});  // C-6 + 24 would be C-8
  EXPECT_FALSE(fit_rates(high.song, high.samples, error));
  EXPECT_NE(error.find("above B-7"), std::string::npos) << error;
}

// The pluck struck on `notes` (channel 0, a row apart), with every
// instrument of the song's own.
Case plucks(const std::vector<int>& notes, char cmd = 0) {
  Case c;
  c.samples = make_instruments();
  Pattern p;
  for (size_t i = 0; i < notes.size(); ++i) {
    Cell& cell = p.cell[2 * i][0];
    cell.note = notes[i];
    cell.ins = PLUCK;
    cell.vol = 30;
    if (i > 0) cell.cmd = cmd;
    if (cmd == 'G' && i > 0) cell.info = 0xff;
  }
  c.song.patterns = {p, Pattern()};
  c.song.order = {0, 1};
  return c;
}

TEST(ModuleRates, EachPitchClassOfThePluckPlaysAtWholeStepsAndInTune) {
  // share a sample, C-4 and E-4 have one each
  const std::vector<int> notes = {45, 57, 48, 52};
  Case c = plucks(notes);
  std::string error;
  ASSERT_TRUE(by_pitch_class(c.song, c.samples, error)) << error;
  ASSERT_EQ(c.samples.size(), static_cast<size_t>(INS_COUNT) + 3);
  EXPECT_TRUE(c.samples[PLUCK - 1].wave.empty());  // nothing plays on it now
  int a3 = c.song.patterns[0].cell[0][0].ins, a4 = c.song.patterns[0].cell[2][0].ins;
  EXPECT_EQ(a3, a4);
  EXPECT_NE(a3, c.song.patterns[0].cell[4][0].ins);
  const std::vector<Sample> tuned = c.samples;  // as composed, before the writer folds them
  Case written = c;
  ASSERT_TRUE(fit_rates(written.song, written.samples, error)) << error;
  std::vector<double> heard = rates_heard(written, notes.size());
  ASSERT_EQ(heard.size(), notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(notes[i]);
    const Sample& s = tuned[c.song.patterns[0].cell[2 * i][0].ins - 1];
    EXPECT_EQ(s.base, PLUCK);
    EXPECT_NEAR(cents(heard[i], in_tune_c2spd(s) * std::pow(2.0, (notes[i] - 48) / 12.0)), 0, 1);
    // the mixer's step, as it has it in 2048ths: a whole number within 4
    long step = static_cast<long>(heard[i]) * 2048 / kMixRate;
    long off = step % 2048;
    EXPECT_LE(std::min(off, 2048 - off), 4) << heard[i] << " Hz";
  }
}

TEST(ModuleRates, APluckSpanningFourOctavesOrGlidingIsRefused) {
  std::string error;
  Case wide = plucks({45, 93});  // period 648 / 16 is past the shortest
  EXPECT_FALSE(by_pitch_class(wide.song, wide.samples, error));
  EXPECT_NE(error.find("span more octaves"), std::string::npos) << error;
  Case glide = plucks({45, 48}, 'G');
  EXPECT_FALSE(by_pitch_class(glide.song, glide.samples, error));
  EXPECT_NE(error.find("glides"), std::string::npos) << error;
}

}  // namespace
