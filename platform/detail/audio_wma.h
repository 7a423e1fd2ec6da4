#pragma once
// WMA packets for FAudio, which cannot decode them here: libavcodec turns
// the submitted packets into 16-bit PCM, each buffer of exactly the length
// the caller's decoded-size table gives it, and the voice plays that PCM with
// the caller's play and loop region.
//
// The decoder answers late: its first packets give no samples and the last
// ones come only when it is drained. The decoded stream is laid from the
// first frame of the first buffer after a restart, so a buffer goes to FAudio
// once the decoder has caught up with its last frame (or the stream ends).
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace plat::detail {

// A decoded float sample as 16-bit PCM, rounded and clamped; a sample that
// is not a number (NaN or an infinity, as a damaged packet can leave) is
// silence.
[[nodiscard]] i16 ToPcm16(f32 x);

// One libavcodec decoder for a WMA 2 or WMA 3 format.
class WmaDecoder {
 public:
  // Null when libavcodec has no decoder for the format or refuses it.
  static std::unique_ptr<WmaDecoder> Open(const WAVEFORMATEX* format);
  ~WmaDecoder();
  WmaDecoder(const WmaDecoder&) = delete;
  WmaDecoder& operator=(const WmaDecoder&) = delete;

  // Forgets the state carried from packet to packet (a new stream or a seek).
  void Reset();
  // Decodes one packet and appends the interleaved 16-bit frames the decoder
  // gives back to `out`; false (nothing appended) when the packet does not
  // decode.
  bool Decode(const u8* packet, u32 size, std::vector<i16>* out);
  // Appends the frames the decoder still holds at the end of a stream; the
  // next Decode needs a Reset first.
  void Drain(std::vector<i16>* out);

 private:
  struct Codec;
  explicit WmaDecoder(Codec* codec) : m_codec(codec) {}
  Codec* m_codec;
};

// The WMA side of one source voice: decodes submitted buffers, holds each
// until its PCM is complete, and keeps that PCM until the mixer has finished
// with it. FAudio sees a ticket as every buffer's context; the callbacks and
// GetState turn it back into the caller's context.
class WmaSourceStage {
 public:
  // A buffer waits for at most this many later packets; past that it plays
  // with silence where the decoder has not caught up (a stream of packets
  // that do not decode must not stall the voice).
  static constexpr u32 kMaxLookaheadPackets = 3;

  // Null when the format cannot be decoded.
  static std::unique_ptr<WmaSourceStage> Create(const WAVEFORMATEX* format);

  // The 16-bit PCM format FAudio plays.
  const WAVEFORMATEX& PcmFormat() const { return m_pcmFormat; }
  // Decodes a checked buffer and appends to `ready` the PCM buffers now
  // complete, in submission order (their data held here until Release).
  // A buffer that ends the stream completes every held one. Frames the
  // decoder does not give play as silence.
  void Decode(const AudioBuffer& buffer, const AudioBufferWma& wma, std::vector<AudioBuffer>* ready);
  // Completes every held buffer as it stands (a flush); buffers submitted
  // from then on start a new decode.
  void Restart(std::vector<AudioBuffer>* ready);
  // Buffers submitted but not yet complete.
  u32 HeldCount();
  // The caller's context of the first held buffer (null when none).
  void* FirstHeldContext();
  // The caller's context of a ticket (null when unknown).
  void* ContextOf(void* ticket);
  // The mixer has finished with the buffer: its PCM goes.
  void Release(void* ticket);

 private:
  struct Held {
    AudioBuffer buffer;     // the caller's, its data no longer read
    u64 begin, end;         // frames of the decode run
    u32 packetsAfter = 0;   // packets submitted after this buffer's last
  };
  struct Decoded {
    uptr ticket;
    void* context;
    std::vector<i16> pcm;
  };
  WmaSourceStage(std::unique_ptr<WmaDecoder> decoder, const WAVEFORMATEX* format);
  // Takes decoded frames of the run; those of buffers already sent go.
  void Take(const std::vector<i16>& frames);
  // Sends the first held buffer with what was decoded for it.
  void Complete(std::vector<AudioBuffer>* ready);
  void StartRun();

  std::mutex m_decodeLock;  // the decoder and the held buffers: one submission at a time
  std::unique_ptr<WmaDecoder> m_decoder;
  bool m_restart = false;
  u32 m_channels;
  WAVEFORMATEX m_pcmFormat{};
  std::deque<Held> m_held;
  std::vector<i16> m_run;  // decoded frames of the run from m_runBegin on
  u64 m_runBegin = 0;      // run frame of m_run's first
  u64 m_runDecoded = 0;    // frames the decoder has given in this run
  u64 m_runFrames = 0;     // frames the submitted buffers of this run last
  std::mutex m_lock;  // the sent buffers, also taken on the mixer thread
  std::deque<Decoded> m_buffers;
  uptr m_nextTicket = 1;
};

}  // namespace plat::detail
