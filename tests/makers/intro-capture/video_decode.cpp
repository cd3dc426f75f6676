// The decoder for the video tests.
#include "video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

struct Decoder {
  AVFormatContext* file = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1, audio_index = -1;
  SwsContext* converter = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool sound_started = false;

  ~Decoder() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&file);
    sws_freeContext(converter);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

AVCodecContext* open_decoder(AVFormatContext* file, int index) {
  const AVCodecParameters* p = file->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(p->codec_id);
  AVCodecContext* c = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (c == nullptr) return nullptr;
  c->pkt_timebase = file->streams[index]->time_base;
  if (avcodec_parameters_to_context(c, p) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
  }
  return c;
}

void take_picture(Decoder& d, DecodedVideo& out) {
  const AVFrame* f = d.frame;
  if (d.converter == nullptr) {
    d.converter = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                 f->width, f->height, AV_PIX_FMT_RGB24,
                                 SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr,
                                 nullptr, nullptr);
    // Undo the encoder's matrix and range as a player reads them from the file.
    const int space = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int* table = sws_getCoefficients(space);
    sws_setColorspaceDetails(d.converter, table, f->color_range == AVCOL_RANGE_JPEG, table, 1, 0,
                             1 << 16, 1 << 16);
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(f->width) * f->height * 3);
  uint8_t* planes[] = {rgb.data()};
  const int strides[] = {f->width * 3};
  sws_scale(d.converter, f->data, f->linesize, 0, f->height, planes, strides);
  out.pictures.push_back(std::move(rgb));
  const AVRational tb = d.file->streams[d.video_index]->time_base;
  out.picture_pts.push_back(av_rescale_q(f->best_effort_timestamp, tb, AVRational{1, 60}));
}

bool take_sound(Decoder& d, DecodedVideo& out) {
  const AVFrame* f = d.frame;
  if (d.resampler == nullptr) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};  // the call takes its layouts unconst
    av_channel_layout_copy(&in, &f->ch_layout);
    const int code =
        swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_S16, out.sound_rate, &in,
                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (code < 0 || swr_init(d.resampler) < 0) {
      return false;
    }
  }
  if (!d.sound_started) {
    d.sound_started = true;
    const AVRational tb = d.file->streams[d.audio_index]->time_base;
    out.sound_start_seconds = static_cast<double>(f->best_effort_timestamp) * av_q2d(tb);
  }
  const int room = swr_get_out_samples(d.resampler, f != nullptr ? f->nb_samples : 0);
  const size_t at = out.sound.size();
  out.sound.resize(at + static_cast<size_t>(room) * 2);
  uint8_t* planes[] = {reinterpret_cast<uint8_t*>(out.sound.data() + at)};
  const int made = swr_convert(d.resampler, planes, room,
                               const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (made < 0) return false;
  out.sound.resize(at + static_cast<size_t>(made) * 2);
  return true;
}

// Takes every frame the decoder has ready.
bool receive(Decoder& d, AVCodecContext* c, DecodedVideo& out) {
  for (;;) {
    const int code = avcodec_receive_frame(c, d.frame);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return false;
    if (c == d.video) {
      take_picture(d, out);
    } else if (!take_sound(d, out)) {
      return false;
    }
    av_frame_unref(d.frame);
  }
}

}  // namespace

DecodedVideo decode_video(const std::string& path, int sound_rate) {
  DecodedVideo out;
  out.sound_rate = sound_rate;
  Decoder d;
  if (avformat_open_input(&d.file, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(d.file, nullptr) < 0) {
    out.problem = "cannot open " + path;
    return out;
  }
  d.video_index = av_find_best_stream(d.file, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  d.audio_index = av_find_best_stream(d.file, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d.video_index < 0 || d.audio_index < 0) {
    out.problem = "a picture stream and a sound stream are wanted";
    return out;
  }
  d.video = open_decoder(d.file, d.video_index);
  d.audio = open_decoder(d.file, d.audio_index);
  d.frame = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (d.video == nullptr || d.audio == nullptr || d.frame == nullptr || d.packet == nullptr) {
    out.problem = "no decoder";
    return out;
  }
  out.video_codec = avcodec_get_name(d.video->codec_id);
  out.audio_codec = avcodec_get_name(d.audio->codec_id);
  out.width = d.video->width;
  out.height = d.video->height;
  out.frame_rate = av_q2d(d.file->streams[d.video_index]->avg_frame_rate);
  out.duration_seconds =
      d.file->duration > 0 ? static_cast<double>(d.file->duration) / AV_TIME_BASE : 0;
  bool ok = true;
  while (ok && av_read_frame(d.file, d.packet) >= 0) {
    AVCodecContext* c = d.packet->stream_index == d.video_index   ? d.video
                        : d.packet->stream_index == d.audio_index ? d.audio
                                                                  : nullptr;
    if (c != nullptr) ok = avcodec_send_packet(c, d.packet) >= 0 && receive(d, c, out);
    av_packet_unref(d.packet);
  }
  for (AVCodecContext* c : {d.video, d.audio}) {
    ok = ok && avcodec_send_packet(c, nullptr) >= 0 && receive(d, c, out);
  }
  if (!ok) out.problem = "cannot decode " + path;
  return out;
}
