/*
 * Plays a movie file through libav: it demuxes and decodes, converts pictures to 32-bit BGRA for a
 * presenter and sound to 16-bit stereo for a source voice. RenderFile opens the file, Run starts a
 * thread in Impl::Play, and that thread paces each picture against the platform clock. Callers
 * steer it through a target state and a stop flag under one mutex, and a condition variable
 * announces progress back. Positions are in 100 ns units, or in bytes when the caller selects a
 * region of the file. Decoding objects are replaced or freed only once the thread has finished.
 */
#include "platform/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/detail/video_io.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/time.h"

namespace plat::video {

const char kDemuxerWhitelist[] = "matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,avi,mpeg,asf";
const char kDecoderWhitelist[] =
    "ffv1,mpeg4,h264,hevc,mpeg1video,mpeg2video,vp8,vp9,theora,wmv1,wmv2,wmv3,vc1,"
    "aac,mp3,mp2,ac3,vorbis,opus,flac,pcm_s16le,pcm_s16be,pcm_s24le,pcm_f32le,wmav1,wmav2";

namespace {

// The time base of the graph's positions: one second is 10'000'000 units, so a 40 ms frame lasts
// 400'000.
constexpr AVRational kHundredNs{1, 10'000'000};
constexpr u32 kMaxFrameSide = 8192;
constexpr u32 kAudioRate = 48000;
// Audio decoded ahead of the mixer: enough for the video clock's hiccups,
// bounded so a long movie never sits in memory whole.
constexpr u32 kMaxQueuedAudioBuffers = 64;
// The duration of a movie whose container does not say, until it has ended.
constexpr i64 kUnknown = std::numeric_limits<i64>::max() / 2;

// The log level is global to libav, so it is set once per process however many graphs are opened.
void QuietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

i64 Now100ns() {
  i64 count = 0, frequency = 1;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  if (frequency == 10'000'000) return count;
  // The product needs 128 bits: with a 1 GHz counter, count * 10'000'000 would pass the i64 range
  // after about 15 minutes of counting.
  return static_cast<i64>(static_cast<__int128>(count) * 10'000'000 / frequency);
}

// Feeds libav from the region [start, stop) of the file, with position counted from start. For a
// region 100 to 150 at position 40, a request for 64 bytes is cut to 10 and read at file offset
// 140. A read that yields nothing is reported as end of file, so an I/O error looks like the end
// of the movie.
int ReadRegion(void* opaque, uint8_t* buffer, int size) {
  auto* r = static_cast<detail::RegionReader*>(opaque);
  const u64 length = r->stop - r->start;
  if (size <= 0 || r->position >= length) return AVERROR_EOF;
  const u32 want = static_cast<u32>(std::min<u64>(static_cast<u64>(size), length - r->position));
  const u32 got = r->read(r->start + r->position, buffer, want);
  if (got == 0) return AVERROR_EOF;
  r->position += std::min(got, want);
  return static_cast<int>(std::min(got, want));
}

// Moves the position within the region without touching the file. A target beyond the end is
// accepted, and the next ReadRegion then answers end of file; a negative or overflowing target is
// refused and leaves the position as it was.
int64_t SeekRegion(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<detail::RegionReader*>(opaque);
  const i64 length = static_cast<i64>(r->stop - r->start);
  // AVSEEK_FORCE is a flag that may be combined with the seek mode, so it has to go before the
  // comparisons below.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return length;
  i64 base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<i64>(r->position);
  else if (whence == SEEK_END)
    base = length;
  else if (whence != SEEK_SET)
    return AVERROR(EINVAL);
  i64 target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return AVERROR(EINVAL);
  r->position = static_cast<u64>(target);
  return target;
}

// A demuxer may not reach past the region: no second file, no URL.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Stores the context in *out before the steps that can still fail. On false the caller may
// therefore hold a half-opened context, which ~Demuxer or the caller's own cleanup frees.
bool OpenDecoder(const AVStream* stream, AVCodecContext** out) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec || !av_match_list(codec->name, kDecoderWhitelist, ',')) return false;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return false;
  *out = context;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0) return false;
  context->thread_count = 1;
  context->pkt_timebase = stream->time_base;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
  const int opened = avcodec_open2(context, codec, &options);
  av_dict_free(&options);
  return opened >= 0;
}

}  // namespace

namespace detail {

// The format context goes first because it still refers to io. With custom I/O, closing it does
// not free io, so that is done here. The buffer is taken from io->buffer because libav may have
// replaced the one OpenDemuxer allocated.
Demuxer::~Demuxer() {
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  if (format) avformat_close_input(&format);
  if (io) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
}

// Fills an empty Demuxer in stages. On failure, whatever was already stored in d stays there for
// its destructor, so the caller just discards d. The I/O context keeps the reader pointer, so the
// reader must stay at its address and outlive d.
HRESULT OpenDemuxer(RegionReader* reader, bool withAudio, Demuxer* d) {
  assert(reader && d && !d->format && !d->io);
  constexpr int kBufferSize = 64 << 10;
  auto* buffer = static_cast<u8*>(av_malloc(kBufferSize));
  if (!buffer) return E_OUTOFMEMORY;
  d->io = avio_alloc_context(buffer, kBufferSize, 0, reader, ReadRegion, nullptr, SeekRegion);
  if (!d->io) {
    // The I/O context would have owned the buffer; without one it must be freed by hand.
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return E_OUTOFMEMORY;
  format->pb = d->io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = RefuseOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kDemuxerWhitelist, 0);
  av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return VFW_E_UNSUPPORTED_STREAM;  // libav freed the context
  // Stored only after a successful open, since a failed avformat_open_input frees the context and
  // the destructor would otherwise close it again.
  d->format = format;
  if (avformat_find_stream_info(format, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  d->videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d->videoStream < 0) return VFW_E_UNSUPPORTED_STREAM;
  if (!OpenDecoder(format->streams[d->videoStream], &d->video)) return VFW_E_UNSUPPORTED_STREAM;
  if (d->video->width <= 0 || d->video->height <= 0 || static_cast<u32>(d->video->width) > kMaxFrameSide ||
      static_cast<u32>(d->video->height) > kMaxFrameSide)
    return VFW_E_UNSUPPORTED_STREAM;
  if (withAudio) {
    // Passing the video stream as the related one makes libav prefer sound from the same program.
    // A negative result means there is no sound track, which is not an error.
    d->audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, d->videoStream, nullptr, 0);
    // A sound track the decoders refuse leaves the movie silent.
    if (d->audioStream >= 0 && !OpenDecoder(format->streams[d->audioStream], &d->audio)) {
      avcodec_free_context(&d->audio);
      d->audioStream = -1;
    }
  }
  return S_OK;
}

}  // namespace detail

// Shared by the calling thread and the decode thread. The lock covers the states, the position and
// the thread flags. While Play runs, it uses the demuxer, the converters, the picture buffer and
// the queued audio without the lock, so the other methods must see the thread finished before
// replacing them.
struct Graph::Impl {
  mutable std::mutex lock;
  std::condition_variable wake;

  HANDLE file = INVALID_HANDLE_VALUE;
  u64 fileSize = 0;
  detail::RegionReader reader;
  std::unique_ptr<detail::Demuxer> demux;
  bool demuxFresh = false;  // nothing read since the demuxer was opened
  IPresenter* presenter = nullptr;
  IAudioEngine* engine = nullptr;
  IAudioSourceVoice* voice = nullptr;
  std::deque<std::vector<i16>> audioBuffers;  // submitted, oldest first

  TimeFormat timeFormat = TimeFormat::MediaTime;
  i64 duration = 0;
  i64 startTime = 0, stopTime = 0, current = 0;
  i64 lastEnd = 0;  // end of the last frame presented
  // target is what the caller asked for and state is what playback has reached. While they differ,
  // GetState reports an intermediate state.
  u32 state = State_Stopped, target = State_Stopped;
  i32 volume = 0;
  bool deviceReady = false;
  FrameFormat frameFormat;

  std::thread thread;
  // True while no thread has been started, so positions can be set before the first Run.
  bool threadDone = true;
  std::atomic<bool> stopRequested{false};

  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  std::vector<u8> bgra;

  bool open() const { return demux != nullptr; }

  // Builds the new demuxer aside and swaps it in on success, so a failure leaves demux pointing at
  // the old one. Success also resets the start, stop and current positions, which is why Run saves
  // its range first.
  HRESULT Reopen() {
    auto fresh = std::make_unique<detail::Demuxer>();
    reader.position = 0;
    const HRESULT hr = detail::OpenDemuxer(&reader, engine != nullptr, fresh.get());
    if (FAILED(hr)) return hr;
    demux = std::move(fresh);
    demuxFresh = true;
    const AVFormatContext* f = demux->format;
    // The length comes from the container, else from the video stream, else it is kUnknown.
    // kUnknown is half the i64 range, which leaves room to add frame times without overflow.
    i64 length = f->duration != AV_NOPTS_VALUE ? av_rescale_q(f->duration, AV_TIME_BASE_Q, kHundredNs) : 0;
    const AVStream* v = f->streams[demux->videoStream];
    if (length <= 0 && v->duration != AV_NOPTS_VALUE) length = av_rescale_q(v->duration, v->time_base, kHundredNs);
    duration = length > 0 ? length : kUnknown;
    startTime = current = 0;
    stopTime = duration;
    return S_OK;
  }

  // Takes a finished decode thread out (the caller does not hold the lock).
  void Reap() {
    std::thread finished;
    {
      std::lock_guard<std::mutex> l(lock);
      if (!thread.joinable() || !threadDone) return;
      // The thread is moved out under the lock but joined after releasing it.
      finished = std::move(thread);
    }
    finished.join();
  }

  // Stops the thread and waits for it; the state becomes stopped.
  void Halt() {
    std::thread running;
    {
      std::lock_guard<std::mutex> l(lock);
      // The flag changes under the lock, so WaitUntil cannot test it and then start waiting
      // between the change and the notification. The join has to happen without the lock, because
      // Play takes it for its last step.
      stopRequested = true;
      target = State_Stopped;
      running = std::move(thread);
    }
    wake.notify_all();
    if (running.joinable()) running.join();
    std::lock_guard<std::mutex> l(lock);
    state = State_Stopped;
    if (voice) {
      voice->Stop();
      voice->FlushSourceBuffers();
    }
  }

  void ApplyVolume() {
    if (!voice) return;
    // Volume is in hundredths of a decibel and the voice takes an amplitude factor: -2000 is -20
    // dB and gives 10^-1 = 0.1, while 0 gives 1.0.
    const f32 level = volume <= kVolumeSilence ? 0.0f : static_cast<f32>(std::pow(10.0, volume / 2000.0));
    voice->SetVolume(level);
  }

  i64 FrameTicks() const {
    const AVStream* v = demux->format->streams[demux->videoStream];
    // Prefers the average rate and falls back to r_frame_rate, then to 25 frames per second. A
    // rate of 25/1 is inverted to 1/25 s, which is 400'000 units.
    AVRational rate = v->avg_frame_rate.num > 0 && v->avg_frame_rate.den > 0 ? v->avg_frame_rate : v->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 400'000;
    return av_rescale_q(1, av_inv_q(rate), kHundredNs);
  }

  // Sleeps until the platform clock reaches `due`; false when asked to stop.
  bool WaitUntil(i64 due) {
    std::unique_lock<std::mutex> l(lock);
    while (!stopRequested) {
      const i64 left = due - Now100ns();
      if (left <= 0) return true;
      // Short real waits: the manual clock moves without telling anyone.
      wake.wait_for(l, std::chrono::microseconds(std::clamp<i64>(left / 10, 1, 2000)));
    }
    return false;
  }

  // Returns false when the movie cannot go on.
  bool Present(const AVFrame* frame, i64 base, i64 frameTicks, bool* pastStop) {
    const AVStream* v = demux->format->streams[demux->videoStream];
    i64 pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = 0;
    // Subtracting the stream's start time puts its first frame at 0. With a 1/90000 time base, a
    // timestamp of 93000 and a start of 90000, 3000 ticks remain, which is 333'333 units.
    if (v->start_time != AV_NOPTS_VALUE) pts -= v->start_time;
    const i64 start = av_rescale_q(pts, v->time_base, kHundredNs);
    // A seek lands on a key frame at or before the requested start, so the frames in between are
    // decoded but not shown.
    if (start < startTime) return true;
    // A stop inside the movie cuts there; at its natural end every frame
    // plays (containers often end their duration at the last frame's start).
    if (stopTime < duration && start >= stopTime) {
      *pastStop = true;
      return true;
    }
    const u32 width = static_cast<u32>(frame->width), height = static_cast<u32>(frame->height);
    if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide) return false;
    // The device is created from the first picture shown, and again if the size changes mid-movie.
    // deviceReady is cleared before the attempt, so after a failed initialization ReleaseMovie
    // does not terminate a device that never came up.
    if (!deviceReady || width != frameFormat.width || height != frameFormat.height) {
      if (deviceReady) presenter->TerminateDevice();
      deviceReady = false;
      frameFormat = {width, height, kFormatX8R8G8B8};
      u32 surfaces = 3;
      if (FAILED(presenter->InitializeDevice(frameFormat, &surfaces))) return false;
      deviceReady = true;
      bgra.assign(size_t{width} * height * 4, 0);
    }
    // Reuses the converter while size and pixel format stay the same and replaces it otherwise.
    // Source and target sizes are equal, so only the pixel format changes.
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                               frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    u8* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(width * 4), 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, pitches) != frame->height) return false;
    // Conversion is done before the wait, so its cost does not delay the picture. A stop request
    // during the wait drops the picture and returns true, because stopping is not a failure.
    if (!WaitUntil(base + start)) return true;
    // A cut stop also shortens the last frame: start 800'000 plus 400'000 with a stop at 1'000'000
    // ends at 1'000'000.
    const i64 end = stopTime < duration ? std::min(start + frameTicks, stopTime) : start + frameTicks;
    // The state settles before the frame shows (whoever sees the frame sees
    // the graph running); the position moves after it (whoever sees the
    // position at a frame has that frame).
    {
      std::lock_guard<std::mutex> l(lock);
      if (target == State_Running) state = State_Running;
    }
    wake.notify_all();
    Frame out{bgra.data(), width, height, width * 4, start, end};
    // Called without the lock, so a presenter may ask the graph for its position from inside the
    // call.
    presenter->PresentImage(out);
    {
      std::lock_guard<std::mutex> l(lock);
      current = start;
      lastEnd = end;
    }
    wake.notify_all();
    return true;
  }

  bool QueueAudio(const AVFrame* frame) {
    if (!voice) return true;
    // The resampler is set up from the first audio frame and kept for the movie; its output must
    // match the format RenderFile gives the voice.
    if (!swr) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr) < 0)
        return false;
    }
    // This is an upper bound on the output, in samples per channel. The buffer holds twice that
    // for stereo and is shrunk to what was really made before it is submitted.
    const int room = swr_get_out_samples(swr, frame->nb_samples);
    if (room <= 0) return true;
    std::vector<i16> samples(static_cast<size_t>(room) * 2);
    u8* out[1] = {reinterpret_cast<u8*>(samples.data())};
    const int made = swr_convert(swr, out, room, const_cast<const u8**>(frame->extended_data), frame->nb_samples);
    if (made < 0) return false;
    if (made == 0) return true;
    samples.resize(static_cast<size_t>(made) * 2);
    return Submit(std::move(samples));
  }

  bool Submit(std::vector<i16> samples) {
    // Drop what the voice has played; wait while too much is queued.
    for (;;) {
      // BuffersQueued is how many buffers the voice still holds. If 10 are kept here and it
      // reports 7, the 3 oldest have been played and can be released.
      AudioVoiceState s{};
      voice->GetState(&s);
      while (audioBuffers.size() > s.BuffersQueued) audioBuffers.pop_front();
      if (s.BuffersQueued < kMaxQueuedAudioBuffers || stopRequested) break;
      // Waiting here holds up the whole decode thread, pictures included, until the voice has
      // played a buffer. At 1024 samples a buffer, 64 of them hold about 1.4 seconds of sound.
      std::unique_lock<std::mutex> l(lock);
      wake.wait_for(l, std::chrono::milliseconds(2));
    }
    if (stopRequested) return true;
    // Stored before submission because the voice is given a pointer into the stored vector. A
    // deque does not move its other elements when one is added or removed at an end, so earlier
    // pointers stay valid.
    audioBuffers.push_back(std::move(samples));
    const std::vector<i16>& held = audioBuffers.back();
    AudioBuffer buffer{};
    buffer.AudioBytes = static_cast<u32>(held.size() * sizeof(i16));
    buffer.pAudioData = reinterpret_cast<const u8*>(held.data());
    return SUCCEEDED(voice->SubmitSourceBuffer(&buffer));
  }

  // The decode thread: reads, decodes and presents until the end, the stop
  // position or a stop request.
  void Play(i64 base) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const i64 frameTicks = FrameTicks();
    bool failed = !packet || !frame, pastStop = false, ended = false;
    while (!failed && !pastStop && !stopRequested && !ended) {
      const int read = av_read_frame(demux->format, packet);
      AVCodecContext* codec = nullptr;
      bool isVideo = false;
      // End of file and a read error are handled alike: no more packets come, and both decoders
      // are drained of the frames they still hold.
      if (read < 0) {
        ended = true;  // drain both decoders
      } else if (packet->stream_index == demux->videoStream) {
        codec = demux->video;
        isVideo = true;
      } else if (packet->stream_index == demux->audioStream) {
        codec = demux->audio;
      }
      for (AVCodecContext* c : {demux->video, demux->audio}) {
        // Normally only the decoder that owns the packet passes this test. A packet of another
        // stream leaves codec null and matches neither; at the end both pass.
        if (!c || (!ended && c != codec)) continue;
        if (avcodec_send_packet(c, ended ? nullptr : packet) < 0 && !ended) continue;  // a bad packet is skipped
        // Taking frames until the decoder has no more keeps it ready to accept the next packet.
        while (!failed && !pastStop && avcodec_receive_frame(c, frame) >= 0) {
          const bool video = ended ? c == demux->video : isVideo;
          failed = video ? !Present(frame, base, frameTicks, &pastStop) : !QueueAudio(frame);
          av_frame_unref(frame);
        }
      }
      av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    // The last frame stays for its time before the movie counts as ended.
    if (!failed && !pastStop && lastEnd > 0) WaitUntil(base + lastEnd);
    {
      std::lock_guard<std::mutex> l(lock);
      // A movie that ran to its natural end gets its real length here: with an unknown duration
      // and a last frame ending at 52'000'000, both duration and stopTime become 52'000'000. The
      // target stays running after the end, so another Run does nothing until the graph is
      // stopped.
      if (!stopRequested) {
        // At its stop the movie counts as running at the stop position.
        if (stopTime >= duration) duration = stopTime = std::max(stopTime == kUnknown ? 0 : stopTime, lastEnd);
        current = stopTime;
        if (target == State_Running) state = State_Running;
      }
      if (failed) target = State_Stopped;
      if (target == State_Stopped) state = State_Stopped;
      // Set in the same locked section as the final state, so whoever sees the thread done also
      // sees where it ended.
      threadDone = true;
    }
    wake.notify_all();
  }

  // Also cleans up after a RenderFile that failed halfway, so each step copes with something that
  // was never created. The order matters: the thread ends first, the voice goes before the samples
  // it was given, and the demuxer goes before the file it reads.
  void ReleaseMovie() {
    Halt();
    if (deviceReady) presenter->TerminateDevice();
    deviceReady = false;
    if (voice) voice->DestroyVoice();
    voice = nullptr;
    audioBuffers.clear();
    demux.reset();
    sws_freeContext(sws);
    sws = nullptr;
    swr_free(&swr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    presenter = nullptr;
    engine = nullptr;
    timeFormat = TimeFormat::MediaTime;
    state = target = State_Stopped;
    volume = 0;
  }
};

Graph::Graph() : m_impl(std::make_unique<Impl>()) {}
// Closing joins the decode thread; destroying a std::thread that is still joinable would terminate
// the program.
Graph::~Graph() { Close(); }

HRESULT Graph::RenderFile(const WCHAR* path, IPresenter* presenter, IAudioEngine* audio) {
  Impl& g = *m_impl;
  if (!path || !presenter) return E_POINTER;
  if (g.open()) return VFW_E_WRONG_STATE;
  QuietLibav();
  g.file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (g.file == INVALID_HANDLE_VALUE) return VFW_E_NOT_FOUND;
  i64 size = 0;
  if (!GetFileSizeEx(g.file, &size) || size <= 0) {
    g.ReleaseMovie();
    return VFW_E_UNSUPPORTED_STREAM;
  }
  g.fileSize = static_cast<u64>(size);
  const HANDLE file = g.file;
  g.reader.read = [file](u64 offset, void* buffer, u32 count) -> u32 {
    DWORD got = 0;
    return ReadFileAt(file, buffer, count, &got, offset) ? got : 0;
  };
  g.reader.start = 0;
  g.reader.stop = g.fileSize;
  // Set before Reopen, which opens a sound decoder only when there is an engine.
  g.engine = audio;
  g.presenter = presenter;
  if (const HRESULT hr = g.Reopen(); FAILED(hr)) {
    g.ReleaseMovie();
    return hr;
  }
  if (audio && g.demux->audioStream >= 0) {
    // 16-bit stereo PCM: 4 bytes per sample pair and 48000 * 4 = 192'000 bytes per second. It has
    // to agree with the resampler output in QueueAudio.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kAudioRate, kAudioRate * 4, 4, 16, 0};
    if (FAILED(audio->CreateSourceVoice(&g.voice, &format))) g.voice = nullptr;  // the movie plays silent
  }
  return S_OK;
}

void Graph::Close() {
  if (m_impl->open()) m_impl->ReleaseMovie();
}

bool Graph::IsOpen() const { return m_impl->open(); }

HRESULT Graph::Run() {
  Impl& g = *m_impl;
  if (!g.open()) return E_FAIL;
  // Collects a thread that has already ended, so a thread still joinable further down is one that
  // is winding down.
  g.Reap();
  {
    std::lock_guard<std::mutex> l(g.lock);
    if (g.target == State_Running) return S_OK;
  }
  if (g.thread.joinable()) g.Halt();  // a stop still in progress ends first
  // A demuxer that has been played is opened afresh rather than rewound. Reopen resets the range,
  // so the caller's range is saved and fitted to the new duration.
  if (!g.demuxFresh) {
    const i64 start = g.startTime, stop = g.stopTime;
    if (const HRESULT hr = g.Reopen(); FAILED(hr)) return hr;
    g.startTime = std::min(start, g.duration);
    g.stopTime = std::clamp(stop, g.startTime, g.duration);
  }
  g.demuxFresh = false;
  if (g.startTime > 0) {
    const AVStream* v = g.demux->format->streams[g.demux->videoStream];
    const i64 at = av_rescale_q(g.startTime, kHundredNs, v->time_base);
    if (av_seek_frame(g.demux->format, g.demux->videoStream, at, AVSEEK_FLAG_BACKWARD) >= 0) {
      // Drops what the decoders buffered before the jump. If the seek fails, decoding goes on from
      // where the demuxer stands and Present still skips pictures before startTime.
      avcodec_flush_buffers(g.demux->video);
      if (g.demux->audio) avcodec_flush_buffers(g.demux->audio);
    }
  }
  if (g.voice) {
    g.ApplyVolume();
    g.voice->Start();
  }
  // base is the clock reading at which movie time 0 would have played. Starting at 20'000'000 with
  // the clock at 500'000'000 gives 480'000'000, so the picture at 2 seconds is due at once.
  const i64 base = Now100ns() - g.startTime;
  std::lock_guard<std::mutex> l(g.lock);
  g.stopRequested = false;
  g.threadDone = false;
  g.target = State_Running;
  // The state stays stopped until the first picture is due, so GetState reports the start as
  // intermediate until then.
  g.state = State_Stopped;
  g.current = g.startTime;
  g.lastEnd = 0;
  g.thread = std::thread([&g, base] { g.Play(base); });
  return S_OK;
}

HRESULT Graph::Stop() {
  if (!m_impl->open()) return E_FAIL;
  m_impl->Halt();
  return S_OK;
}

// Asks for a stop without waiting for it. Play settles the state when it leaves its loop, a later
// GetState, Run or SetPositions joins the thread, and the voice keeps running until GetState or
// Halt stops it.
HRESULT Graph::StopWhenReady() {
  Impl& g = *m_impl;
  if (!g.open()) return E_FAIL;
  {
    std::lock_guard<std::mutex> l(g.lock);
    g.stopRequested = true;
    g.target = State_Stopped;
    if (g.threadDone) g.state = State_Stopped;
  }
  g.wake.notify_all();
  return S_OK;
}

// Hands out the requested state and tells through the return value whether it has been reached.
// Just after Run that is State_Running with VFW_S_STATE_INTERMEDIATE. A timeout of 0 does not
// wait.
HRESULT Graph::GetState(u32 timeoutMs, u32* state) {
  Impl& g = *m_impl;
  if (!state) return E_POINTER;
  if (!g.open()) return E_FAIL;
  g.Reap();
  std::unique_lock<std::mutex> l(g.lock);
  if (g.state != g.target && timeoutMs > 0)
    g.wake.wait_for(l, std::chrono::milliseconds(timeoutMs), [&g] { return g.state == g.target; });
  const bool moving = g.state != g.target;
  const bool stoppedVoice = !moving && g.state == State_Stopped && g.voice;
  *state = g.target;
  l.unlock();
  if (stoppedVoice) g.voice->Stop();
  return moving ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

HRESULT Graph::SetTimeFormat(TimeFormat format) {
  Impl& g = *m_impl;
  if (!g.open()) return E_FAIL;
  std::lock_guard<std::mutex> l(g.lock);
  // Byte positions select a region and reopen the movie, so the switch is refused until the thread
  // has finished.
  if (format == TimeFormat::Byte && (g.target != State_Stopped || !g.threadDone)) return VFW_E_WRONG_STATE;
  g.timeFormat = format;
  return S_OK;
}

TimeFormat Graph::GetTimeFormat() const { return m_impl->timeFormat; }

HRESULT Graph::SetPositions(i64 start, i64 stop) {
  Impl& g = *m_impl;
  if (!g.open()) return E_FAIL;
  g.Reap();
  {
    std::lock_guard<std::mutex> l(g.lock);
    if (g.target != State_Stopped || !g.threadDone) return VFW_E_WRONG_STATE;
  }
  if (g.timeFormat == TimeFormat::Byte) {
    // stop is exclusive and an empty region is refused, whereas in media time start may equal
    // stop.
    if (start < 0 || stop <= start || static_cast<u64>(stop) > g.fileSize) return E_INVALIDARG;
    if (static_cast<u64>(start) == g.reader.start && static_cast<u64>(stop) == g.reader.stop) return S_OK;
    const detail::RegionReader old = g.reader;
    g.reader.start = static_cast<u64>(start);
    g.reader.stop = static_cast<u64>(stop);
    if (const HRESULT hr = g.Reopen(); FAILED(hr)) {
      // Assigning into the same reader object keeps the address the demuxer's I/O context holds.
      // The caller gets the error of the region it asked for.
      g.reader = old;
      (void)g.Reopen();
      return hr;
    }
    return S_OK;
  }
  if (start < 0 || stop < start) return E_INVALIDARG;
  std::lock_guard<std::mutex> l(g.lock);
  g.startTime = std::min(start, g.duration);
  // A stop past the end becomes the duration, which Present and Play treat as the natural end and
  // not as a cut.
  g.stopTime = std::min(stop, g.duration);
  g.current = g.startTime;
  return S_OK;
}

HRESULT Graph::GetPositions(i64* current, i64* stop) {
  Impl& g = *m_impl;
  if (!g.open()) return E_FAIL;
  std::lock_guard<std::mutex> l(g.lock);
  if (g.timeFormat == TimeFormat::Byte) {
    // In byte format the current position is the start of the region; it does not advance with
    // playback.
    if (current) *current = static_cast<i64>(g.reader.start);
    if (stop) *stop = static_cast<i64>(g.reader.stop);
  } else {
    if (current) *current = g.current;
    if (stop) *stop = g.stopTime;
  }
  return S_OK;
}

HRESULT Graph::GetCurrentPosition(i64* current) { return GetPositions(current, nullptr); }

HRESULT Graph::GetDuration(i64* duration) {
  Impl& g = *m_impl;
  if (!duration) return E_POINTER;
  if (!g.open()) return E_FAIL;
  std::lock_guard<std::mutex> l(g.lock);
  *duration = g.timeFormat == TimeFormat::Byte ? static_cast<i64>(g.reader.stop - g.reader.start) : g.duration;
  return S_OK;
}

// Takes effect at once and is applied again by Run. Without a voice, because the movie is silent
// or no engine was given, it answers E_NOTIMPL.
HRESULT Graph::put_Volume(i32 volume) {
  Impl& g = *m_impl;
  if (!g.open()) return E_FAIL;
  if (volume < kVolumeSilence || volume > 0) return E_INVALIDARG;
  if (!g.voice) return E_NOTIMPL;
  g.volume = volume;
  g.ApplyVolume();
  return S_OK;
}

HRESULT Graph::get_Volume(i32* volume) {
  if (!volume) return E_POINTER;
  if (!m_impl->voice) return E_NOTIMPL;
  *volume = m_impl->volume;
  return S_OK;
}

Device* Device::Create() { return new Device(); }
u32 Device::AddRef() { return ++m_refs; }
u32 Device::Release() {
  // The count is copied first because the object may be gone by the time it is returned.
  const u32 left = --m_refs;
  if (left == 0) delete this;
  return left;
}

}  // namespace plat::video
