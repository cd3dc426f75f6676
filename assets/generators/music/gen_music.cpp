// gen_music: writes the intro's music, an original Scream Tracker 3 module.
// Every instrument is synthesised here and every note is composed here, so
// each run writes the same bytes.
//
// usage: gen_music OUT.s3m          write the module, then play it and check it
//        gen_music --measure IN.s3m  play a module and print the same figures
//
// instruments.*  the samples          score.*   the patterns and their order
// pitch_classes.* a sample per struck pitch class of the pluck
// s3m_writer.*   the file format      checks.*  what the module is held to

#include <cstdio>
#include <string>
#include <vector>

#include "checks.h"
#include "instruments.h"
#include "pitch_classes.h"
#include "s3m_writer.h"
#include "score.h"

namespace {

bool read_bytes(const char* path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--measure") {
    std::vector<uint8_t> file;
    if (!read_bytes(argv[2], file)) {
      std::fprintf(stderr, "gen_music: cannot read %s\n", argv[2]);
      return 1;
    }
    std::printf("%s:\n", argv[2]);
    return check_module(file, nullptr, nullptr) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.s3m | --measure IN.s3m\n", argv[0]);
    return 2;
  }
  std::vector<Sample> samples = make_instruments();
  for (const Sample& s : samples) {
    if (s.wave.size() * (s.bits16 ? 2 : 1) > kMostSampleBytes) {
      std::fprintf(stderr, "gen_music: sample '%s' exceeds %zu bytes\n", s.name.c_str(),
                   kMostSampleBytes);
      return 1;
    }
  }
  Song song = compose();
  std::string error;
  if (!by_pitch_class(song, samples, error)) {
    std::fprintf(stderr, "gen_music: %s\n", error.c_str());
    return 1;
  }
  // The checks read the notes as composed; the file holds them as fitted.
  Song fitted = song;
  std::vector<Sample> fitted_samples = samples;
  if (!fit_rates(fitted, fitted_samples, error)) {
    std::fprintf(stderr, "gen_music: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> file = write_s3m(fitted, fitted_samples);
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "gen_music: cannot write %s\n", argv[1]);
    return 1;
  }
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "gen_music: write error on %s\n", argv[1]);
    return 1;
  }
  // Written first, so that a module out of bounds can still be listened to.
  std::printf("%s:\n", argv[1]);
  return check_module(file, &song, &samples) ? 0 : 1;
}
