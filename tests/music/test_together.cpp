// How far apart two voices on one pitch class sound, as gen_music reads it
// off libmikmod's render: a pad held under a bell struck over it, with the
// song's own instruments, the bell's tuning moved by a known number of cents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../assets/generators/common/music_measure.h"
#include "../../assets/generators/music/held_notes.h"
#include "../../assets/generators/music/instruments.h"
#include "../../assets/generators/music/s3m_writer.h"

namespace {

// The left pad holds A-3 from row 0; the bell strikes `bell_note` on row 4,
// heard as if it were `sharp` cents above its own tuning. The file keeps only
// the channels a song plays, so the two take the first two.
std::vector<Unison> pad_under_bell(int bell_note, double sharp) {
  std::vector<Sample> samples = make_instruments();
  Song song;
  Pattern p;
  p.cell[0][1] = Cell{45, PAD, 40, 0, 0, false};
  p.cell[4][0] = Cell{bell_note, BELL, 40, 0, 0, false};
  song.patterns = {p, Pattern()};
  song.order = {0, 1};
  Song fitted = song;
  std::vector<Sample> fitted_samples = samples;
  std::string error;
  EXPECT_TRUE(fit_rates(fitted, fitted_samples, error)) << error;
  Render mix;
  EXPECT_TRUE(render_module(write_s3m(fitted, fitted_samples), 3, -1, -1, false, mix, error))
      << error;
  // what the measure takes for the bell's pitch, moved down: the bell heard sharp
  Sample& bell = samples[BELL - 1];
  bell.in_tune_c2spd = in_tune_c2spd(bell) * std::pow(2.0, -sharp / 1200);
  return unisons(mix, song, samples, 3);
}

TEST(TogetherInCents, ABellOverAPadOnItsPitchClassIsMeasuredByHowFarApartTheySound) {
  struct Row {
    int bell_note;
    bool together;
    const char* what;
  };
  const Row rows[] = {
      {57, true, "an octave up"},
      {69, true, "two octaves up"},
      {59, false, "a tone off"},
      {58, false, "a semitone off"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<Unison> base = pad_under_bell(r.bell_note, 0);
    if (!r.together) {
      EXPECT_TRUE(base.empty());
      continue;
    }
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].a_ins, BELL);  // its channel comes first
    EXPECT_EQ(base[0].b_ins, PAD);
    EXPECT_EQ(base[0].a_note, r.bell_note);
    EXPECT_EQ(base[0].b_note, 45);
    EXPECT_NEAR(base[0].seconds, 4 * 6 * 2.5 / 128, 0.01);
    for (double sharp : {4.0, -7.5}) {
      std::vector<Unison> moved = pad_under_bell(r.bell_note, sharp);
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_NEAR(moved[0].cents - base[0].cents, sharp, 0.01) << sharp;
    }
  }
}

}  // namespace
