// The intro's calls into its page (web/page.h), for emscripten's linker.
// The page's own script sets Module.page up before intro.js runs.
mergeInto(LibraryManager.library, {
  intro_page_clock_ms: function () {
    return performance.timeOrigin + performance.now();
  },
  intro_page_tv_mode: function () {
    return Module.page.tvMode();
  },
  intro_page_stop_frame: function () {
    return Module.page.stopFrame();
  },
  intro_page_show: function (rgba, width, height) {
    Module.page.show(HEAPU8.buffer, rgba, width, height);
  },
  intro_page_frame_shown: function (frame, stopped) {
    Module.page.frameShown(frame, stopped !== 0);
  },
  intro_page_hand_over: function (program, fallbacks) {
    Module.page.handOver(UTF8ToString(program), UTF8ToString(fallbacks));
  },
  intro_audio_open: function (rate, channels) {
    return Module.page.audio.open(rate, channels) ? 1 : 0;
  },
  intro_audio_queued_frames: function () {
    return Module.page.audio.queuedFrames();
  },
  intro_audio_write: function (samples, frames) {
    var first = samples >> 1;
    Module.page.audio.write(HEAP16.subarray(first, first + frames * Module.page.audio.channels));
  },
  intro_audio_flush: function () {
    Module.page.audio.flush();
  },
  intro_audio_close: function () {
    Module.page.audio.close();
  },
});
