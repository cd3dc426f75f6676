// The video writer. Pictures are widened by whole pixels here (sites
// re-scale small videos blurrily), then converted by libswscale; sound is
// converted by libswresample and cut into the encoder's frame size.
#include "video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/pacer.h"
#include "part_file.h"

namespace {

// The encoders' share of a machine that other work runs on too.
constexpr int MAX_ENCODER_THREADS = 6;

struct FormSettings {
  const char* video_encoder;
  const char* video_codec_name;
  AVPixelFormat pixels;
  const char* audio_encoder;
  const char* audio_codec_name;
  int audio_rate;  // 0: the soundtrack's own rate
  long audio_bit_rate;
};

// In the order of VideoForm.
const FormSettings FORMS[] = {
    {"libx264", "H.264", AV_PIX_FMT_YUV420P, "aac", "AAC", 48000, 192000},
    {"libvpx-vp9", "VP9", AV_PIX_FMT_YUV420P, "libopus", "Opus", 48000, 128000},
    {"libx264rgb", "lossless H.264 RGB", AV_PIX_FMT_BGR0, "flac", "FLAC", 0, 0},
};

const FormSettings& settings_of(VideoForm form) { return FORMS[static_cast<int>(form)]; }

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

struct VideoFile {
  std::string path;
  std::string temporary;
  VideoForm form = VideoForm::Mp4;
  int width = 0, height = 0, scale = 1;
  int input_rate = 0;
  AVFormatContext* muxer = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  SwsContext* converter = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  std::vector<uint8_t> scaled;  // RGB24, the display widened by `scale`
  int64_t pictures = 0;
  int64_t samples_out = 0;          // at the encoder's rate
  std::vector<uint8_t*> converted;  // resampler output, one plane per channel (or one)
  int converted_capacity = 0;
};

namespace {

void free_video(VideoFile* v) {
  if (v->muxer != nullptr) {
    if (v->muxer->pb != nullptr) avio_closep(&v->muxer->pb);
    avformat_free_context(v->muxer);
  }
  avcodec_free_context(&v->video);
  avcodec_free_context(&v->audio);
  sws_freeContext(v->converter);
  swr_free(&v->resampler);
  if (v->fifo != nullptr) av_audio_fifo_free(v->fifo);
  av_frame_free(&v->picture);
  av_frame_free(&v->sound);
  av_packet_free(&v->packet);
  if (!v->converted.empty()) av_freep(&v->converted[0]);
  delete v;
}

// A name beside `path`, unused until now, that no reader takes for the
// finished file.
bool make_temporary(VideoFile& v, std::string& error) {
  const int fd = create_part_file(v.path, v.temporary, error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int encoder_threads() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(cores, MAX_ENCODER_THREADS));
}

bool open_video_encoder(VideoFile& v, const FormSettings& f, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(f.video_encoder);
  if (codec == nullptr) {
    error = std::string("this FFmpeg has no ") + f.video_codec_name + " encoder (" +
            f.video_encoder + ") for " + video_form_extension(v.form) + " files";
    return false;
  }
  v.video_stream = avformat_new_stream(v.muxer, nullptr);
  v.video = avcodec_alloc_context3(codec);
  if (v.video_stream == nullptr || v.video == nullptr) {
    error = "out of memory";
    return false;
  }
  AVCodecContext* c = v.video;
  c->width = v.width * v.scale;
  c->height = v.height * v.scale;
  c->pix_fmt = f.pixels;
  c->time_base = AVRational{1, FRAME_RATE};
  c->framerate = AVRational{FRAME_RATE, 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->thread_count = encoder_threads();
  c->gop_size = 4 * FRAME_RATE;
  if (v.form != VideoForm::Matroska) {
    // BT.709, limited range, as the converter is told below; tagged so
    // that players undo it the same way.
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
  }
  if (v.form == VideoForm::Matroska) {
    // Quantiser 0 codes RGB without loss; unlike an intra-only lossless codec
    // (FFV1 made 19 times the bytes) it codes the still picture only once.
    av_opt_set(c->priv_data, "preset", "medium", 0);
    av_opt_set(c->priv_data, "qp", "0", 0);
  } else if (v.form == VideoForm::Mp4) {
    av_opt_set(c->priv_data, "preset", "medium", 0);
    av_opt_set(c->priv_data, "crf", "18", 0);
  } else if (v.form == VideoForm::WebM) {
    c->bit_rate = 0;  // constant quality
    av_opt_set(c->priv_data, "crf", "30", 0);
    av_opt_set(c->priv_data, "deadline", "good", 0);
    av_opt_set(c->priv_data, "cpu-used", "4", 0);
    av_opt_set(c->priv_data, "row-mt", "1", 0);
  }
  if (v.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int code = avcodec_open2(c, codec, nullptr);
  if (code < 0) {
    error = std::string("cannot start the ") + f.video_codec_name + " encoder: " + av_message(code);
    return false;
  }
  avcodec_parameters_from_context(v.video_stream->codecpar, c);
  v.video_stream->time_base = c->time_base;
  v.video_stream->avg_frame_rate = c->framerate;

  v.picture = av_frame_alloc();
  if (v.picture == nullptr) {
    error = "out of memory";
    return false;
  }
  v.picture->format = c->pix_fmt;
  v.picture->width = c->width;
  v.picture->height = c->height;
  if (av_frame_get_buffer(v.picture, 0) < 0) {
    error = "out of memory";
    return false;
  }
  v.converter = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height,
                               c->pix_fmt, SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND,
                               nullptr, nullptr, nullptr);
  if (v.converter == nullptr) {
    error = "libswscale cannot convert RGB to the encoder's pixels";
    return false;
  }
  if (v.form != VideoForm::Matroska) {
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(v.converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  v.scaled.assign(static_cast<size_t>(c->width) * c->height * 3, 0);
  return true;
}

bool open_audio_encoder(VideoFile& v, const FormSettings& f, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(f.audio_encoder);
  if (codec == nullptr) {
    error = std::string("this FFmpeg has no ") + f.audio_codec_name + " encoder (" +
            f.audio_encoder + ") for " + video_form_extension(v.form) + " files";
    return false;
  }
  v.audio_stream = avformat_new_stream(v.muxer, nullptr);
  v.audio = avcodec_alloc_context3(codec);
  if (v.audio_stream == nullptr || v.audio == nullptr) {
    error = "out of memory";
    return false;
  }
  AVCodecContext* c = v.audio;
  c->sample_rate = f.audio_rate != 0 ? f.audio_rate : v.input_rate;
  // The encoder's own first sample format (planar float for AAC, 16-bit for FLAC).
  c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  if (v.form == VideoForm::Matroska) c->sample_fmt = AV_SAMPLE_FMT_S16;  // exact
  // Not const: libswresample's call takes its layouts unconst.
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  c->bit_rate = f.audio_bit_rate;
  c->time_base = AVRational{1, c->sample_rate};
  if (v.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int code = avcodec_open2(c, codec, nullptr);
  if (code < 0) {
    error = std::string("cannot start the ") + f.audio_codec_name + " encoder: " + av_message(code);
    return false;
  }
  avcodec_parameters_from_context(v.audio_stream->codecpar, c);
  v.audio_stream->time_base = c->time_base;

  if (swr_alloc_set_opts2(&v.resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                          AV_SAMPLE_FMT_S16, v.input_rate, 0, nullptr) < 0 ||
      swr_init(v.resampler) < 0) {
    error = "libswresample cannot convert the soundtrack for the encoder";
    return false;
  }
  v.fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096);
  v.sound = av_frame_alloc();
  if (v.fifo == nullptr || v.sound == nullptr) {
    error = "out of memory";
    return false;
  }
  return true;
}

// Sends `frame` (null: the end) and writes whatever packets come out.
bool encode(VideoFile& v, AVCodecContext* c, AVStream* stream, AVFrame* frame, std::string& error) {
  int code = avcodec_send_frame(c, frame);
  while (code >= 0) {
    code = avcodec_receive_packet(c, v.packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) break;
    av_packet_rescale_ts(v.packet, c->time_base, stream->time_base);
    v.packet->stream_index = stream->index;
    code = av_interleaved_write_frame(v.muxer, v.packet);  // takes the packet's data
  }
  error = "cannot write " + v.path + ": " + av_message(code);
  return false;
}

// The encoder's frame size; 0 means any, where a small block keeps the
// sound interleaved closely with the pictures.
int audio_frame_size(const VideoFile& v) {
  return v.audio->frame_size > 0 ? v.audio->frame_size : 1024;
}

// Encodes whole frames from the queue; at the end also the rest, padded
// with silence when the encoder takes only whole frames.
bool drain_fifo(VideoFile& v, bool at_end, std::string& error) {
  const int size = audio_frame_size(v);
  const bool small_last = (v.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 ||
                          v.audio->frame_size == 0;
  while (av_audio_fifo_size(v.fifo) >= size || (at_end && av_audio_fifo_size(v.fifo) > 0)) {
    const int available = std::min(size, av_audio_fifo_size(v.fifo));
    const int count = available < size && !small_last ? size : available;
    av_frame_unref(v.sound);
    v.sound->nb_samples = count;
    v.sound->format = v.audio->sample_fmt;
    v.sound->sample_rate = v.audio->sample_rate;
    av_channel_layout_copy(&v.sound->ch_layout, &v.audio->ch_layout);
    if (av_frame_get_buffer(v.sound, 0) < 0) {
      error = "out of memory";
      return false;
    }
    if (count > available) {
      av_samples_set_silence(v.sound->extended_data, available, count - available,
                             v.audio->ch_layout.nb_channels, v.audio->sample_fmt);
    }
    av_audio_fifo_read(v.fifo, reinterpret_cast<void**>(v.sound->extended_data), available);
    v.sound->pts = v.samples_out;
    v.samples_out += count;
    if (!encode(v, v.audio, v.audio_stream, v.sound, error)) return false;
  }
  return true;
}

// Converts input samples (null: the resampler's remainder) into the queue.
bool resample(VideoFile& v, const int16_t* samples, int count, std::string& error) {
  const int wanted = swr_get_out_samples(v.resampler, count);
  if (wanted > v.converted_capacity) {
    if (!v.converted.empty()) av_freep(&v.converted[0]);
    v.converted.assign(v.audio->ch_layout.nb_channels, nullptr);
    if (av_samples_alloc(v.converted.data(), nullptr, v.audio->ch_layout.nb_channels, wanted,
                         v.audio->sample_fmt, 0) < 0) {
      error = "out of memory";
      return false;
    }
    v.converted_capacity = wanted;
  }
  const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(samples)};
  const int made = v.converted.empty()
                       ? 0
                       : swr_convert(v.resampler, v.converted.data(), v.converted_capacity,
                                     samples != nullptr ? in : nullptr, count);
  if (made < 0 ||
      (made > 0 &&
       av_audio_fifo_write(v.fifo, reinterpret_cast<void**>(v.converted.data()), made) < made)) {
    error = "cannot convert the soundtrack";
    return false;
  }
  return true;
}

void widen_picture(VideoFile& v, const RgbImage& picture) {
  const int k = v.scale;
  const size_t out_stride = static_cast<size_t>(v.width) * k * 3;
  for (int y = 0; y < v.height; ++y) {
    const uint8_t* in = picture.rgb.data() + static_cast<size_t>(y) * v.width * 3;
    uint8_t* out = v.scaled.data() + static_cast<size_t>(y) * k * out_stride;
    uint8_t* p = out;
    for (int x = 0; x < v.width; ++x, in += 3) {
      for (int i = 0; i < k; ++i, p += 3) std::memcpy(p, in, 3);
    }
    for (int i = 1; i < k; ++i) std::memcpy(out + i * out_stride, out, out_stride);
  }
}

}  // namespace

VideoFile* open_video(const std::string& path, int width, int height, int scale, int sample_rate,
                      std::string& error) {
  VideoForm form;
  if (!video_form_of(path, form)) {
    error = "cannot tell the form of '" + path + "' from its name: use .mp4, .webm or .mkv";
    return nullptr;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write " + path + ": it is a folder";
    return nullptr;
  }
  const FormSettings& f = settings_of(form);
  // The encoders' statistics are not for the maker; their errors are.
  av_log_set_level(AV_LOG_ERROR);
  auto* v = new VideoFile;
  v->path = path;
  v->form = form;
  v->width = width;
  v->height = height;
  v->scale = scale;
  v->input_rate = sample_rate;
  v->packet = av_packet_alloc();
  int code = avformat_alloc_output_context2(&v->muxer, nullptr, nullptr, path.c_str());
  bool ok = v->packet != nullptr && code >= 0 && v->muxer != nullptr;
  if (!ok)
    error = "this FFmpeg cannot write " + std::string(video_form_extension(form)) +
            " files: " + av_message(code);
  ok = ok && open_video_encoder(*v, f, error) && open_audio_encoder(*v, f, error) &&
       make_temporary(*v, error);
  if (ok) {
    // The MP4 muxer opens the file again by this name to move its index.
    // FFmpeg takes a name like "a:b.mkv" for protocol "a"; "file:" says it is a file.
    const std::string url = "file:" + v->temporary;
    av_freep(&v->muxer->url);
    v->muxer->url = av_strdup(url.c_str());
    code = avio_open(&v->muxer->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
      error = "cannot write " + path + ": " + av_message(code);
      ok = false;
    }
  }
  if (ok) {
    AVDictionary* options = nullptr;
    // The index first, so that a page can start playing before the whole file is there.
    if (form == VideoForm::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(v->muxer, &options);
    av_dict_free(&options);
    if (code < 0) {
      error = "cannot write " + path + ": " + av_message(code);
      ok = false;
    }
  }
  if (!ok) {
    abandon_video(v);
    return nullptr;
  }
  return v;
}

bool add_video_picture(VideoFile& v, const RgbImage& picture, std::string& error) {
  widen_picture(v, picture);
  if (av_frame_make_writable(v.picture) < 0) {
    error = "out of memory";
    return false;
  }
  const uint8_t* in[] = {v.scaled.data()};
  const int in_stride[] = {v.width * v.scale * 3};
  sws_scale(v.converter, in, in_stride, 0, v.height * v.scale, v.picture->data,
            v.picture->linesize);
  v.picture->pts = v.pictures++;
  return encode(v, v.video, v.video_stream, v.picture, error);
}

bool add_video_sound(VideoFile& v, const int16_t* samples, long sample_frames, std::string& error) {
  constexpr long BLOCK = 8192;
  for (long done = 0; done < sample_frames; done += BLOCK) {
    const int count = static_cast<int>(std::min(BLOCK, sample_frames - done));
    if (!resample(v, samples + done * 2, count, error) || !drain_fifo(v, false, error))
      return false;
  }
  return true;
}

bool finish_video(VideoFile* v, std::string& error) {
  if (v->pictures == 0) {
    // Players take a file of no picture for a broken one: the old file stays.
    error = "no frame for " + v->path + ": nothing is written";
    abandon_video(v);
    return false;
  }
  bool ok = resample(*v, nullptr, 0, error) && drain_fifo(*v, true, error) &&
            encode(*v, v->audio, v->audio_stream, nullptr, error) &&
            encode(*v, v->video, v->video_stream, nullptr, error);
  if (ok) {
    const int code = av_write_trailer(v->muxer);
    if (code < 0) {
      error = "cannot finish " + v->path + ": " + av_message(code);
      ok = false;
    }
  }
  if (ok) {
    const int code = avio_closep(&v->muxer->pb);
    if (code < 0) {
      error = "cannot finish " + v->path + ": " + av_message(code);
      ok = false;
    }
  }
  if (ok && std::rename(v->temporary.c_str(), v->path.c_str()) != 0) {
    error = "cannot name the finished file " + v->path + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok) release_part_file(v->temporary);
  if (!ok) {
    abandon_video(v);
    return false;
  }
  free_video(v);
  return true;
}

void abandon_video(VideoFile* v) {
  if (v == nullptr) return;
  if (v->muxer != nullptr && v->muxer->pb != nullptr) avio_closep(&v->muxer->pb);
  if (!v->temporary.empty()) unlink(v->temporary.c_str()), release_part_file(v->temporary);
  free_video(v);
}
