// Reads the stamps a real run left (frame_stamps) and prints the intervals
// between presented frames and each frame's place against the 60 Hz grid,
// as key=value lines.
//   pacing_stats STAMPS_FILE [PERIOD_US]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Nearest-rank percentile of a sorted list.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * sorted.size()));
  if (rank < 1) rank = 1;
  return sorted[rank - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pacing_stats STAMPS_FILE [PERIOD_US]\n");
    return 2;
  }
  const double period = argc > 2 ? std::atof(argv[2]) : 16666.0;
  std::FILE* in = std::fopen(argv[1], "r");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<long long> stamps;
  char line[256];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    if (line[0] == '#') {
      char key[64], value[128];
      if (std::sscanf(line, "# %63s %127s", key, value) == 2) std::printf("%s=%s\n", key, value);
      continue;
    }
    stamps.push_back(std::atoll(line));
  }
  std::fclose(in);
  if (stamps.size() < 4) {
    std::fprintf(stderr, "pacing_stats: only %zu frames\n", stamps.size());
    return 1;
  }
  // The pacer lays its grid at the first frame and does not hold back the
  // second: the intervals are counted from the second frame on.
  std::vector<double> intervals, off_period, grid_offsets;
  long slow = 0;
  for (size_t i = 2; i < stamps.size(); ++i) {
    const double d = static_cast<double>(stamps[i] - stamps[i - 1]);
    intervals.push_back(d);
    off_period.push_back(std::fabs(d - period));
    if (d > 1.5 * period) ++slow;
  }
  double lowest = 1e300;
  std::vector<double> raw;
  for (size_t i = 1; i < stamps.size(); ++i) {
    const double o =
        static_cast<double>(stamps[i] - stamps[1]) - static_cast<double>(i - 1) * period;
    raw.push_back(o);
    lowest = std::min(lowest, o);
  }
  // Each frame's lateness after the earliest one, against the grid.
  for (double o : raw) grid_offsets.push_back(o - lowest);
  std::sort(intervals.begin(), intervals.end());
  std::sort(off_period.begin(), off_period.end());
  std::sort(grid_offsets.begin(), grid_offsets.end());
  double sum = 0;
  for (double d : intervals) sum += d;
  std::printf("frames=%zu\nintervals=%zu\n", stamps.size(), intervals.size());
  std::printf(
      "interval_median_us=%.0f\ninterval_p99_us=%.0f\ninterval_min_us=%.0f\ninterval_max_us=%.0f\n",
      percentile(intervals, 50), percentile(intervals, 99), intervals.front(), intervals.back());
  std::printf("interval_mean_us=%.2f\n", sum / intervals.size());
  std::printf("deviation_median_us=%.0f\ndeviation_p99_us=%.0f\n", percentile(off_period, 50),
              percentile(off_period, 99));
  std::printf(
      "grid_lateness_median_us=%.0f\ngrid_lateness_p99_us=%.0f\ngrid_lateness_max_us=%.0f\n",
      percentile(grid_offsets, 50), percentile(grid_offsets, 99), grid_offsets.back());
  std::printf("slow_frames=%ld\n", slow);
  std::printf("span_us=%lld\n", stamps.back() - stamps[1]);
  return 0;
}
