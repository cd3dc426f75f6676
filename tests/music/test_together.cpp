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

// The song's instruments, made once: they take a while under an emulator.
const std::vector<Sample>& instruments() {
  static const std::vector<Sample> made = make_instruments();
  return made;
}

// The left pad holds A-3 from row 0; the bell strikes `bell_note` on row 4.
// The file keeps only the channels a song plays, so the two take the first
// two.
struct PadUnderBell {
  Song song;
  Render mix;

  explicit PadUnderBell(int bell_note) {
    Pattern p;
    p.cell[0][1] = Cell{45, PAD, 40, 0, 0, false};
    p.cell[4][0] = Cell{bell_note, BELL, 40, 0, 0, false};
    song.patterns = {p, Pattern()};
    song.order = {0, 1};
    Song fitted = song;
    std::vector<Sample> fitted_samples = instruments();
    std::string error;
    EXPECT_TRUE(fit_rates(fitted, fitted_samples, error)) << error;
    EXPECT_TRUE(render_module(write_s3m(fitted, fitted_samples), 3, -1, -1, false, mix, error))
        << error;
  }

  // The pairs found with the bell heard `sharp` cents above its own tuning:
  // what the measure takes for its pitch, moved down.
  std::vector<Unison> pairs(double sharp) const {
    std::vector<Sample> samples = instruments();
    Sample& bell = samples[BELL - 1];
    bell.in_tune_c2spd = in_tune_c2spd(bell) * std::pow(2.0, -sharp / 1200);
    return unisons(mix, song, samples, 3);
  }
};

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
    const PadUnderBell heard(r.bell_note);
    std::vector<Unison> base = heard.pairs(0);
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
      std::vector<Unison> moved = heard.pairs(sharp);
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_NEAR(moved[0].cents - base[0].cents, sharp, 0.01) << sharp;
    }
  }
}

}  // namespace
