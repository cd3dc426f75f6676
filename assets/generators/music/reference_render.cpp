#include "reference_render.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

bool render_reference(const std::vector<uint8_t>& module, double seconds, int solo, Render& out,
                      std::string& error) {
  out = Render{};
  try {
    openmpt::module_ext mod(module);
    mod.set_repeat_count(0);
    mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 8);
    if (solo >= 0) {
      auto* interactive =
          static_cast<openmpt::ext::interactive*>(mod.get_interface(openmpt::ext::interactive_id));
      if (!interactive) {
        error = "libopenmpt has no interactive interface";
        return false;
      }
      for (int ch = 0; ch < mod.get_num_channels(); ++ch)
        if (ch != solo) interactive->set_channel_mute_status(ch, true);
    }
    const size_t limit = static_cast<size_t>(seconds * kMixRate);
    // Floating point, rounded here: the 16-bit output is dithered with
    // noise that differs from run to run.
    // ~3 ms chunks: the resolution of the rows' times, as in render_module
    const size_t chunk_frames = 64;
    std::vector<float> chunk(2 * chunk_frames);
    while (out.count() < limit) {
      const int pos = mod.get_current_order(), row = mod.get_current_row();
      if (out.rows.empty() || out.rows.back().pos != pos || out.rows.back().row != row)
        out.rows.push_back({pos, row, out.count()});
      size_t n = mod.read_interleaved_stereo(kMixRate, chunk_frames, chunk.data());
      if (n == 0) break;
      for (size_t i = 0; i < 2 * n; ++i) {
        double v =
            std::lround(std::max(-1.0, std::min(1.0, static_cast<double>(chunk[i]))) * 32767.0);
        out.frames.push_back(static_cast<int16_t>(v));
      }
    }
    out.frames.resize(std::min(out.frames.size(), 2 * limit));
  } catch (const std::exception& e) {
    error = std::string("libopenmpt: ") + e.what();
    return false;
  }
  return true;
}
