#pragma once
// WMA packets for FAudio, which cannot decode them here: libavcodec turns
// each submitted packet into 16-bit PCM of exactly the length the caller's
// decoded-size table gives it, and the voice plays that PCM with the
// caller's play and loop region.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace plat::detail {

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
  // Decodes one packet and appends its interleaved 16-bit frames to `out`;
  // false (nothing appended) when the packet does not decode.
  bool Decode(const u8* packet, u32 size, std::vector<i16>* out);

 private:
  struct Codec;
  explicit WmaDecoder(Codec* codec) : m_codec(codec) {}
  Codec* m_codec;
};

// The WMA side of one source voice: decodes submitted buffers and keeps each
// one's PCM until the mixer has finished with it. FAudio sees a ticket as
// every buffer's context; the callbacks and GetState turn it back into the
// caller's context.
class WmaSourceStage {
 public:
  // Null when the format cannot be decoded.
  static std::unique_ptr<WmaSourceStage> Create(const WAVEFORMATEX* format);

  // The 16-bit PCM format FAudio plays.
  const WAVEFORMATEX& PcmFormat() const { return m_pcmFormat; }
  // Decodes a checked buffer into a PCM buffer for FAudio (its data held here
  // until Release). A packet that does not decode plays as silence.
  void Decode(const AudioBuffer& buffer, const AudioBufferWma& wma, AudioBuffer* pcm);
  // The caller's context of a ticket (null when unknown).
  void* ContextOf(void* ticket);
  // The mixer has finished with the buffer: its PCM goes.
  void Release(void* ticket);
  // Buffers submitted from now on start a new decode.
  void Restart();

 private:
  struct Decoded {
    uptr ticket;
    void* context;
    std::vector<i16> pcm;
  };
  WmaSourceStage(std::unique_ptr<WmaDecoder> decoder, const WAVEFORMATEX* format);

  std::mutex m_decodeLock;  // the decoder: one submission at a time
  std::unique_ptr<WmaDecoder> m_decoder;
  bool m_restart = false;
  u32 m_channels;
  WAVEFORMATEX m_pcmFormat{};
  std::mutex m_lock;  // the buffers, also taken on the mixer thread
  std::deque<Decoded> m_buffers;
  uptr m_nextTicket = 1;
};

}  // namespace plat::detail
