#include "reference_render.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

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
    std::vector<int16_t> chunk(2 * 1024);
    while (out.count() < limit) {
      size_t n = mod.read_interleaved_stereo(kMixRate, 1024, chunk.data());
      if (n == 0) break;
      out.frames.insert(out.frames.end(), chunk.begin(), chunk.begin() + 2 * n);
    }
    out.frames.resize(std::min(out.frames.size(), 2 * limit));
  } catch (const std::exception& e) {
    error = std::string("libopenmpt: ") + e.what();
    return false;
  }
  return true;
}
