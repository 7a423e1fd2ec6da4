// WMA decoding for the audio engine's source voices, and the encoder the
// tests make WMA packets with, both on libavcodec.
#include "platform/audio_wma.h"

#include "platform/detail/audio_internal.h"
#include "platform/detail/audio_wma.h"
#include "platform/saturate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>

namespace plat {
namespace detail {
namespace {

// The settings of xWMA files, which carry none: WMA 2 with the exponent
// code, the bit reservoir and variable block lengths; WMA 3 with 16-bit
// samples and its usual frame layout.
constexpr u8 kXwmaWma2Setup[10] = {0, 0, 0, 0, 0x1F, 0, 0, 0, 0, 0};
// The fewest setup bytes each codec needs. A format that carries fewer gets the built-in settings
// instead.
constexpr u32 kWma2SetupBytes = 6;
constexpr u32 kWma3SetupBytes = 18;

// The log level belongs to the whole process, so it is set once, whichever thread comes first, and
// not again on later calls.
void QuietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// Atomic because a test may change it while another thread decodes. Null means that samples pass
// unchanged.
std::atomic<test::WmaSampleFilter> g_wmaSampleFilter{nullptr};

// A float sample of the decoded frame, through the test filter when one is set.
f32 FloatSample(const AVFrame* frame, bool planar, u32 channels, size_t s, u32 c, u64 first,
                test::WmaSampleFilter filter) {
  // Planar frames keep each channel in its own plane. Interleaved ones use plane 0 alone, where
  // sample s of channel c is at s * channels + c.
  const f32 x = planar ? reinterpret_cast<const f32*>(frame->extended_data[c])[s]
                       : reinterpret_cast<const f32*>(frame->extended_data[0])[s * channels + c];
  return filter ? filter(first + s, c, x) : x;
}

// Appends a decoded frame's samples as interleaved 16-bit values; `first`
// is the frame's index in the decoder's output.
bool AppendFrame(const AVFrame* frame, u32 channels, u64 first, std::vector<i16>* out) {
  // The copy below steps by the expected channel count, so a frame with another layout is refused
  // before anything is read.
  if (frame->ch_layout.nb_channels != static_cast<int>(channels) || frame->nb_samples < 0) return false;
  const size_t n = static_cast<size_t>(frame->nb_samples);
  const size_t base = out->size();
  out->resize(base + n * channels);
  i16* dst = out->data() + base;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  // Read once, so that one filter applies to the whole frame even if it is changed meanwhile.
  const test::WmaSampleFilter filter = g_wmaSampleFilter.load(std::memory_order_relaxed);
  for (size_t s = 0; s < n; ++s) {
    for (u32 c = 0; c < channels; ++c) {
      i16 value = 0;
      switch (format) {
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_FLT:
          value = ToPcm16(FloatSample(frame, format == AV_SAMPLE_FMT_FLTP, channels, s, c, first, filter));
          break;
        case AV_SAMPLE_FMT_S16P:
          value = reinterpret_cast<const i16*>(frame->extended_data[c])[s];
          break;
        case AV_SAMPLE_FMT_S16:
          value = reinterpret_cast<const i16*>(frame->extended_data[0])[s * channels + c];
          break;
        default:
          // Takes back the room added above, so a refused frame leaves the output as it was.
          out->resize(base);
          return false;
      }
      dst[s * channels + c] = value;
    }
  }
  return true;
}

WORD WmaTag(const WAVEFORMATEX* format) {
  if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return format->wFormatTag;
  // For an extensible format the codec tag is the low 16 bits of the sub-format's first field.
  return static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat.Data1);
}

}  // namespace

i16 ToPcm16(f32 x) {
  // A damaged packet can decode to samples that are not numbers: silence.
  if (!std::isfinite(x)) return 0;
  // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 scales to 32768, one more than an i16
  // holds, so the result needs saturating.
  return SaturateToInt<i16>(std::nearbyint(x * 32768.0f));
}

// Owns the three libavcodec objects. Their free functions accept null, so a Codec that was only
// partly set up is also destroyed correctly.
struct WmaDecoder::Codec {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  u32 channels = 0;
  u64 framesOut = 0;  // frames given since the decoder was opened or reset
  ~Codec() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

// Returns null for a format that is not WMA, a missing decoder, a failed allocation or settings
// the decoder refuses. Until the last line the unique_ptr owns the Codec, so each early return
// frees what exists so far.
std::unique_ptr<WmaDecoder> WmaDecoder::Open(const WAVEFORMATEX* format) {
  if (!IsWmaFormat(format)) return nullptr;
  QuietLibav();
  const bool wma3 = WmaTag(format) == WAVE_FORMAT_WMAUDIO3;
  const AVCodec* decoder = avcodec_find_decoder(wma3 ? AV_CODEC_ID_WMAPRO : AV_CODEC_ID_WMAV2);
  if (!decoder) return nullptr;
  auto codec = std::make_unique<Codec>();
  codec->channels = format->nChannels;
  codec->context = avcodec_alloc_context3(decoder);
  codec->packet = av_packet_alloc();
  codec->frame = av_frame_alloc();
  if (!codec->context || !codec->packet || !codec->frame) return nullptr;
  AVCodecContext* c = codec->context;
  // The stream parameters and the setup bytes must be in place before avcodec_open2, which reads
  // them to configure the decoder.
  c->sample_rate = static_cast<int>(format->nSamplesPerSec);
  av_channel_layout_default(&c->ch_layout, format->nChannels);
  c->bit_rate = static_cast<i64>(format->nAvgBytesPerSec) * 8;
  c->block_align = format->nBlockAlign;
  c->bits_per_coded_sample = format->wBitsPerSample;

  // The setup bytes: the format's own when it carries enough of them (never
  // more than a format record holds), else the xWMA settings.
  u8 setup[sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)] = {};
  // An extensible format's extra bytes are its mask and sub-format, not codec setup, so they count
  // as none. A WMA 2 format with 10 extra bytes uses its own; with 4 it falls below the needed 6
  // and gets the defaults.
  const u32 own = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 0 : std::min<u32>(format->cbSize, sizeof(setup));
  const u32 needed = wma3 ? kWma3SetupBytes : kWma2SetupBytes;
  u32 setupSize = own;
  if (own >= needed) {
    std::memcpy(setup, reinterpret_cast<const u8*>(format) + sizeof(WAVEFORMATEX), own);
  } else if (wma3) {
    const u32 mask = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE
                         ? reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->dwChannelMask
                         : 0;
    setup[0] = 16;
    std::memcpy(setup + 2, &mask, sizeof(mask));
    setup[14] = 0xE0;
    setupSize = kWma3SetupBytes;
  } else {
    std::memcpy(setup, kXwmaWma2Setup, sizeof(kXwmaWma2Setup));
    setupSize = sizeof(kXwmaWma2Setup);
  }
  // libavcodec may read past the end of the setup bytes, so they need zeroed padding. They come
  // from its own allocator because avcodec_free_context frees them.
  c->extradata = static_cast<u8*>(av_mallocz(setupSize + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!c->extradata) return nullptr;
  std::memcpy(c->extradata, setup, setupSize);
  c->extradata_size = static_cast<int>(setupSize);
  if (avcodec_open2(c, decoder, nullptr) < 0) return nullptr;
  return std::unique_ptr<WmaDecoder>(new WmaDecoder(codec.release()));
}

// Defined here because Codec is complete only in this file, and delete needs the complete type to
// run its destructor.
WmaDecoder::~WmaDecoder() { delete m_codec; }

// Throws away frames the decoder still holds back and lets it take packets again after a Drain.
// Sample indices for the filter start again at 0.
void WmaDecoder::Reset() {
  avcodec_flush_buffers(m_codec->context);
  m_codec->framesOut = 0;
}

namespace {

// Appends every frame the decoder has ready; false when one cannot be taken.
bool ReceiveFrames(AVCodecContext* context, AVFrame* frame, u32 channels, u64* framesOut, std::vector<i16>* out) {
  bool ok = true;
  // The loop goes on after a frame that cannot be taken, so that the decoder is emptied before the
  // next packet. Such frames still count in framesOut, which keeps later indices in step.
  while (avcodec_receive_frame(context, frame) == 0) {
    ok = ok && AppendFrame(frame, channels, *framesOut, out);
    if (frame->nb_samples > 0) *framesOut += static_cast<u64>(frame->nb_samples);
    av_frame_unref(frame);
  }
  return ok;
}

}  // namespace

// Takes one packet and appends whatever frames are ready, which may be none, as the decoder can
// hold output back. On failure the output returns to its earlier length.
bool WmaDecoder::Decode(const u8* packet, u32 size, std::vector<i16>* out) {
  AVPacket* p = m_codec->packet;
  // Copies the packet because libavcodec reads beyond its end and av_new_packet adds the padding
  // for that.
  if (av_new_packet(p, static_cast<int>(size)) < 0) return false;
  std::memcpy(p->data, packet, size);
  const int sent = avcodec_send_packet(m_codec->context, p);
  av_packet_unref(p);
  if (sent < 0) return false;
  const size_t base = out->size();
  if (ReceiveFrames(m_codec->context, m_codec->frame, m_codec->channels, &m_codec->framesOut, out)) return true;
  out->resize(base);
  return false;
}

void WmaDecoder::Drain(std::vector<i16>* out) {
  // A null packet tells the decoder that the stream has ended, so it gives out its remaining
  // frames. It takes no more packets until Reset.
  if (avcodec_send_packet(m_codec->context, nullptr) < 0) return;
  const size_t base = out->size();
  if (!ReceiveFrames(m_codec->context, m_codec->frame, m_codec->channels, &m_codec->framesOut, out)) out->resize(base);
}

// Turns WMA buffers into PCM buffers. Decode queues a buffer with its frame range, Take collects
// the decoded frames and Complete cuts them into PCM buffers whose context is a ticket. The caller
// turns a ticket back into its own context with ContextOf and frees the samples with Release.
std::unique_ptr<WmaSourceStage> WmaSourceStage::Create(const WAVEFORMATEX* format) {
  std::unique_ptr<WmaDecoder> decoder = WmaDecoder::Open(format);
  if (!decoder) return nullptr;
  return std::unique_ptr<WmaSourceStage>(new WmaSourceStage(std::move(decoder), format));
}

WmaSourceStage::WmaSourceStage(std::unique_ptr<WmaDecoder> decoder, const WAVEFORMATEX* format)
    : m_decoder(std::move(decoder)), m_channels(format->nChannels) {
  // 2 bytes per sample: stereo gives a block of 4 bytes, and 192000 bytes per second at 48000 Hz.
  const WORD align = static_cast<WORD>(m_channels * 2);
  m_pcmFormat = {WAVE_FORMAT_PCM,           static_cast<WORD>(m_channels), format->nSamplesPerSec,
                 format->nSamplesPerSec * align, align, 16, 0};
}

void WmaSourceStage::StartRun() {
  // Held buffers store positions counted from the start of their run, which would mean nothing
  // once the counters return to 0.
  assert(m_held.empty());
  m_decoder->Reset();
  m_run.clear();
  m_runBegin = m_runDecoded = m_runFrames = 0;
  m_restart = false;
}

// m_run starts at frame m_runBegin, and frames before that are dropped. With m_runBegin at 1000,
// 800 frames decoded and 512 more arriving, the first 200 are skipped and 312 kept.
void WmaSourceStage::Take(const std::vector<i16>& frames) {
  const u64 count = frames.size() / m_channels;
  const u64 from = m_runDecoded;
  m_runDecoded += count;
  if (m_runDecoded <= m_runBegin) return;  // all of it belongs to buffers already sent
  const u64 skip = m_runBegin > from ? m_runBegin - from : 0;
  m_run.insert(m_run.end(), frames.begin() + static_cast<std::ptrdiff_t>(skip * m_channels), frames.end());
}

// Finishes the oldest held buffer at exactly the length its packet table promised, so its play and
// loop regions still fit. If 800 of 1000 frames are there, 200 of silence follow.
void WmaSourceStage::Complete(std::vector<AudioBuffer>* ready) {
  assert(!m_held.empty() && m_held.front().begin == m_runBegin);
  const Held held = m_held.front();
  m_held.pop_front();
  const size_t wanted = static_cast<size_t>(held.end - held.begin) * m_channels;
  const size_t taken = std::min(wanted, m_run.size());
  Decoded decoded{0, held.buffer.pContext, {}};
  decoded.pcm.reserve(wanted);
  decoded.pcm.assign(m_run.begin(), m_run.begin() + static_cast<std::ptrdiff_t>(taken));
  decoded.pcm.resize(wanted, 0);
  m_run.erase(m_run.begin(), m_run.begin() + static_cast<std::ptrdiff_t>(taken));
  // Moves on by the full length even when frames were missing; if they arrive later, Take drops
  // them, so the next buffer still starts at its own position.
  m_runBegin = held.end;

  // Keeps the caller's flags and regions and replaces just the data, the size and the context.
  AudioBuffer pcm = held.buffer;
  pcm.AudioBytes = static_cast<u32>(decoded.pcm.size() * sizeof(i16));
  pcm.pAudioData = reinterpret_cast<const u8*>(decoded.pcm.data());
  // m_lock guards the finished buffers and the ticket counter, apart from the lock that covers
  // decoding.
  std::lock_guard<std::mutex> guard(m_lock);
  decoded.ticket = m_nextTicket++;
  pcm.pContext = reinterpret_cast<void*>(decoded.ticket);
  m_buffers.push_back(std::move(decoded));  // the samples stay where they are
  ready->push_back(pcm);
}

void WmaSourceStage::Decode(const AudioBuffer& buffer, const AudioBufferWma& wma, std::vector<AudioBuffer>* ready) {
  std::lock_guard<std::mutex> guard(m_decodeLock);
  // The decoder is reset when the next run's first buffer arrives, not when the old run ends.
  if (m_restart) StartRun();
  const u32 frameBytes = m_channels * 2;
  // The last cumulative entry is the size of the whole buffer once decoded: 16384 bytes of stereo
  // are 4096 frames. The table must have at least one entry, as PacketCount is also a divisor
  // below.
  const u64 frames = wma.pDecodedPacketCumulativeBytes[wma.PacketCount - 1] / frameBytes;
  Held held{buffer, m_runFrames, m_runFrames + frames};
  // The packets are decoded before this call returns, so the held copy does not keep a pointer to
  // the caller's data.
  held.buffer.pAudioData = nullptr;
  held.buffer.AudioBytes = 0;
  m_held.push_back(held);
  m_runFrames += frames;

  const u32 packetBytes = buffer.AudioBytes / wma.PacketCount;
  std::vector<i16> decoded;
  for (u32 i = 0; i < wma.PacketCount; ++i) {
    decoded.clear();
    // The result is not looked at: a packet that fails adds no frames, and decoding goes on with
    // the next one.
    m_decoder->Decode(buffer.pAudioData + static_cast<size_t>(i) * packetBytes, packetBytes, &decoded);
    Take(decoded);
  }
  // Counts, for each buffer but the newest, the packets decoded since it was queued.
  for (size_t i = 0; i + 1 < m_held.size(); ++i) m_held[i].packetsAfter += wma.PacketCount;
  // Nothing more will come in this run, so the decoder is drained and each held buffer is
  // finished, with silence where frames are missing.
  if (buffer.Flags & AUDIO_END_OF_STREAM) {
    decoded.clear();
    m_decoder->Drain(&decoded);
    Take(decoded);
    while (!m_held.empty()) Complete(ready);
    m_restart = true;
    return;
  }
  // The decoder's output lags behind its input, so a buffer's last frames may need packets of the
  // next one. The packet limit keeps a buffer whose frames never come from being held for good.
  while (!m_held.empty() &&
         (m_runDecoded >= m_held.front().end || m_held.front().packetsAfter >= kMaxLookaheadPackets))
    Complete(ready);
}

// Hands out the held buffers without draining the decoder; the frames still inside it are
// discarded by the reset at the next Decode.
void WmaSourceStage::Restart(std::vector<AudioBuffer>* ready) {
  std::lock_guard<std::mutex> guard(m_decodeLock);
  while (!m_held.empty()) Complete(ready);
  m_restart = true;
}

u32 WmaSourceStage::HeldCount() {
  std::lock_guard<std::mutex> guard(m_decodeLock);
  return static_cast<u32>(m_held.size());
}

void* WmaSourceStage::FirstHeldContext() {
  std::lock_guard<std::mutex> guard(m_decodeLock);
  return m_held.empty() ? nullptr : m_held.front().buffer.pContext;
}

// Takes m_lock alone, so a lookup does not wait for packets being decoded. Null can mean an
// unknown ticket or a caller whose context was null.
void* WmaSourceStage::ContextOf(void* ticket) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Decoded& d : m_buffers)
    if (d.ticket == reinterpret_cast<uptr>(ticket)) return d.context;
  return nullptr;
}

// Frees the samples that the PCM buffer points to, so it must come after the player is done with
// them. An unknown ticket is ignored.
void WmaSourceStage::Release(void* ticket) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
    if (it->ticket == reinterpret_cast<uptr>(ticket)) {
      m_buffers.erase(it);
      return;
    }
  }
}

}  // namespace detail

namespace test {

void SetWmaSampleFilter(WmaSampleFilter filter) { detail::g_wmaSampleFilter.store(filter); }

bool EncodeWma(const i16* pcm, u32 frames, u32 channels, u32 sampleRate, u32 bitRate, WmaEncoding* out) {
  if (!pcm || !out || channels < 1 || channels > 2) return false;
  detail::QuietLibav();
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  if (!encoder) return false;
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = c && frame && packet;
  if (ok) {
    c->sample_rate = static_cast<int>(sampleRate);
    av_channel_layout_default(&c->ch_layout, static_cast<int>(channels));
    c->bit_rate = bitRate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The encoder chooses its frame size and block size while it opens, and the loop below depends
    // on both.
    ok = avcodec_open2(c, encoder, nullptr) >= 0 && c->frame_size > 0 && c->block_align > 0;
  }
  *out = {};
  auto drain = [&] {
    while (ok && avcodec_receive_packet(c, packet) == 0) {
      // Packets are exactly one block long; keep them so.
      std::vector<u8> block(static_cast<size_t>(c->block_align), 0);
      // A shorter packet is filled up with zeros and a longer one is cut.
      std::memcpy(block.data(), packet->data, std::min<size_t>(block.size(), static_cast<size_t>(packet->size)));
      out->packets.insert(out->packets.end(), block.begin(), block.end());
      av_packet_unref(packet);
    }
  };
  // The encoder primes its output with one frame, the decoder drops two:
  // one more frame of silence in front puts the decoded samples where `pcm`
  // has them. The encoder leaves out its last frame: one of silence behind
  // keeps the end of `pcm`.
  const u32 lead = ok ? static_cast<u32>(c->frame_size) : 0;
  const u64 total = u64{lead} + frames + lead;
  for (u64 at = 0; ok && at < total;) {
    // Only the last piece can be short: with a frame size of 2048 and 3000 frames the total is
    // 7096, sent as three pieces of 2048 and one of 952.
    const u32 n = static_cast<u32>(std::min<u64>(static_cast<u64>(c->frame_size), total - at));
    frame->nb_samples = static_cast<int>(n);
    // av_frame_unref below resets the frame, so its format, rate, layout and buffer are set anew
    // in each round.
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    ok = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    for (u32 ch = 0; ok && ch < channels; ++ch) {
      auto* dst = reinterpret_cast<f32*>(frame->data[ch]);
      for (u32 s = 0; s < n; ++s) {
        const u64 t = at + s;
        // Silence before and after the input; in between, samples are divided by 32768, the
        // inverse of the scale in ToPcm16.
        dst[s] = t < lead || t >= u64{lead} + frames ? 0.0f : static_cast<f32>(pcm[(t - lead) * channels + ch]) / 32768.0f;
      }
    }
    frame->pts = static_cast<i64>(at);
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    av_frame_unref(frame);
    drain();
    at += n;
  }
  // A null frame ends the stream, and the drain after it collects the packets the encoder still
  // held.
  ok = ok && avcodec_send_frame(c, nullptr) >= 0;
  drain();
  if (ok) {
    const u32 setup = static_cast<u32>(std::max(c->extradata_size, 0));
    // Describes the stream the way Open reads it: bytes per second, which Open multiplies by 8,
    // the block size, and the encoder's setup bytes straight after the struct.
    const WAVEFORMATEX format{WAVE_FORMAT_WMAUDIO2,
                              static_cast<WORD>(channels),
                              sampleRate,
                              static_cast<DWORD>(c->bit_rate / 8),
                              static_cast<WORD>(c->block_align),
                              16,
                              static_cast<WORD>(setup)};
    out->format.resize(sizeof(format) + setup);
    std::memcpy(out->format.data(), &format, sizeof(format));
    if (setup) std::memcpy(out->format.data() + sizeof(format), c->extradata, setup);
    out->blockAlign = static_cast<u32>(c->block_align);
    out->framesPerPacket = static_cast<u32>(c->frame_size);
  }
  // Reached on success and failure alike; the free functions accept null, so a failed allocation
  // above needs no case of its own.
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return ok && !out->packets.empty();
}

}  // namespace test
}  // namespace plat
