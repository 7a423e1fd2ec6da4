// Test movies: one flat colour a frame and a sine tone, written with libav
// so that tests can check exact colours (ffv1) and ordinary files (mpeg4).
#include <cmath>
#include <numbers>

#include "platform/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace plat::video::test {

namespace {

// Owns what one encoding run allocates, so the early returns of EncodeTestMovie need no cleanup.
// The two streams belong to `out` and are freed with it.
struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;

  ~Writer() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (out) {
      // Freeing the format context does not close its file, so the file is closed first.
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Sends one frame and writes every packet the encoder has ready. A null frame flushes the
  // encoder, which then accepts no more input.
  bool Drain(AVCodecContext* codec, AVStream* stream, const AVFrame* input) {
    if (avcodec_send_frame(codec, input) < 0) return false;
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants another frame, and EOF ends a flush. Both are normal ends
      // of the loop.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return false;
      // One tick of the codec's time base is one video frame. This is set before the rescale,
      // which converts the duration along with the timestamps.
      if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
      // Writing the header may change a stream's time base. At 10 frames a second, frame 3 has
      // timestamp 3 in the codec's base and 300 in a base of milliseconds.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  }
};

// Adds a stream to `out` and opens its encoder; the caller owns the returned context. On failure
// the context is freed, while an added stream stays with `out`.
AVCodecContext* OpenEncoder(AVCodecID id, AVFormatContext* out, AVStream** stream, void (*setup)(AVCodecContext*, const TestMovie&),
                            const TestMovie& movie) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  setup(c, movie);
  c->thread_count = 1;
  // Must be set before the encoder opens, as it then puts its headers into the extradata that is
  // copied to the stream parameters below.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  *stream = avformat_new_stream(out, nullptr);
  if (!*stream || avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, c) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  (*stream)->time_base = c->time_base;
  return c;
}

}  // namespace

// Both streams are made before the header is written, and the trailer comes last. A failure part
// way can leave an incomplete file at the path.
bool EncodeTestMovie(const std::string& hostPath, const TestMovie& movie) {
  av_log_set_level(AV_LOG_FATAL);
  const bool mp4 = std::string(movie.container) == "mp4";
  Writer w;
  if (!w.packet || !w.frame) return false;
  if (avformat_alloc_output_context2(&w.out, nullptr, movie.container, hostPath.c_str()) < 0) return false;
  // The same movie gives the same bytes (no segment id or date of its own).
  w.out->flags |= AVFMT_FLAG_BITEXACT;
  w.video = OpenEncoder(
      mp4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_FFV1, w.out, &w.videoStream,
      [](AVCodecContext* c, const TestMovie& m) {
        c->width = static_cast<int>(m.width);
        c->height = static_cast<int>(m.height);
        // With a time base of one frame, the timestamp of a frame is simply its index.
        c->time_base = {1, static_cast<int>(m.fps)};
        c->framerate = {static_cast<int>(m.fps), 1};
        // Every frame is a key frame, so playback can start at any of them without decoding
        // earlier ones.
        c->gop_size = 1;
        // RGB32 in the lossless codec keeps colours exact; YUV420P loses some precision, so mp4
        // tests compare with a margin.
        c->pix_fmt = c->codec_id == AV_CODEC_ID_FFV1 ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_YUV420P;
        c->bit_rate = 400000;
      },
      movie);
  if (!w.video) return false;
  if (movie.toneHz > 0) {
    w.audio = OpenEncoder(
        mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE, w.out, &w.audioStream,
        [](AVCodecContext* c, const TestMovie& m) {
          c->sample_rate = static_cast<int>(m.audioRate);
          c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
          c->sample_fmt = c->codec_id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
          c->time_base = {1, static_cast<int>(m.audioRate)};
          c->bit_rate = 128000;
        },
        movie);
    if (!w.audio) return false;
  }
  if (avio_open(&w.out->pb, hostPath.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(w.out, nullptr) < 0) return false;

  // Video: each frame one colour, converted from BGRA to the codec's format.
  AVFrame* f = w.frame;
  f->format = w.video->pix_fmt;
  f->width = w.video->width;
  f->height = w.video->height;
  if (av_frame_get_buffer(f, 0) < 0) return false;
  // Source and target have the same size, so this only converts the pixel format.
  w.sws = sws_getContext(f->width, f->height, AV_PIX_FMT_BGRA, f->width, f->height, w.video->pix_fmt, SWS_POINT, nullptr,
                         nullptr, nullptr);
  if (!w.sws) return false;
  std::vector<u32> pixels(size_t{movie.width} * movie.height);
  for (size_t i = 0; i < movie.colours.size(); ++i) {
    std::fill(pixels.begin(), pixels.end(), movie.colours[i]);
    // The encoder may still hold a reference to the last frame's buffer. This gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(f) < 0) return false;
    const u8* src[1] = {reinterpret_cast<const u8*>(pixels.data())};
    const int pitch[1] = {static_cast<int>(movie.width * 4)};
    sws_scale(w.sws, src, pitch, 0, f->height, f->data, f->linesize);
    f->pts = static_cast<i64>(i);
    if (!w.Drain(w.video, w.videoStream, f)) return false;
  }
  if (!w.Drain(w.video, w.videoStream, nullptr)) return false;

  if (w.audio) {
    // Audio as long as the video, in the encoder's frame size.
    const i64 total = static_cast<i64>(movie.colours.size()) * movie.audioRate / movie.fps;
    // PCM reports a frame size of 0 because it takes any count, so 1024 is used. Chunks are always
    // full: 8 frames at 10 a second and 44100 Hz need 35280 samples, and 35 chunks write 35840.
    const int chunk = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    AVFrame* a = av_frame_alloc();
    if (!a) return false;
    bool ok = true;
    for (i64 at = 0; ok && at < total; at += chunk) {
      // Drops the buffer the encoder may still use and resets the fields, which is why format,
      // rate and layout are set again for each chunk.
      av_frame_unref(a);
      a->format = w.audio->sample_fmt;
      a->sample_rate = w.audio->sample_rate;
      a->nb_samples = chunk;
      ok = av_channel_layout_copy(&a->ch_layout, &w.audio->ch_layout) >= 0 && av_frame_get_buffer(a, 0) >= 0;
      for (int s = 0; ok && s < chunk; ++s) {
        // The phase comes from the sample's place in the whole track, so the tone runs on without
        // a click between chunks.
        const f64 v = movie.toneLevel * std::sin(2 * std::numbers::pi * movie.toneHz * static_cast<f64>(at + s) / movie.audioRate);
        if (a->format == AV_SAMPLE_FMT_FLTP) {
          reinterpret_cast<f32*>(a->data[0])[s] = static_cast<f32>(v);
          reinterpret_cast<f32*>(a->data[1])[s] = static_cast<f32>(v);
        } else {
          auto* d = reinterpret_cast<i16*>(a->data[0]);
          // This format interleaves left and right in one plane, where the float format has a
          // plane for each channel. A value of 0.5 becomes 16384.
          d[2 * s] = d[2 * s + 1] = static_cast<i16>(std::lround(v * 32767));
        }
      }
      a->pts = at;
      ok = ok && w.Drain(w.audio, w.audioStream, a);
    }
    av_frame_free(&a);
    if (!ok || !w.Drain(w.audio, w.audioStream, nullptr)) return false;
  }
  // The trailer completes the container; an mp4 gets its index here and cannot be opened without
  // it.
  return av_write_trailer(w.out) >= 0;
}

}  // namespace plat::video::test
