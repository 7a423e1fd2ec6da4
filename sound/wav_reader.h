#pragma once
// The WAV stream reader: RIFF/WAVE with PCM (8, 16, 24 or 32 bits) or
// 32-bit float, plain or extensible, 1-8 channels, with the first forward
// loop of a "smpl" chunk (its end frame inclusive; the stream ends with the
// loop).
#include "sound/stream_reader.h"

class COrslWavStrReader final : public COrslStrReaderBase {
 public:
  COrslWavStrReader(void* streamBuffer, u32 streamBufferSize) : COrslStrReaderBase(streamBuffer, streamBufferSize) {}
  ~COrslWavStrReader() override { Close(); }

  void Close() override { CloseBase(); }
  // E_FAIL for a start at or past the end, and for a stream buffer shorter
  // than half a second of the stream.
  plat::HRESULT Prepare(u32 startFrame, u32 loopStart) override;
  plat::HRESULT SubmitNext(plat::IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                           u32* loopsLeft) override {
    return SubmitPcm(voice, buffer, bytes, record, loopsLeft);
  }
  // One buffer over the data in place, from the start frame to the end.
  plat::HRESULT SubmitAll(plat::IAudioSourceVoice* voice, SOrslStrBufferRecord* record) override;

 protected:
  // Open answers kOrslUnknownContainer when not RIFF/WAVE; E_FAIL for malformed chunks;
  // E_UNEXPECTED for formats and loops it cannot play.
  plat::HRESULT Parse(u64 offset) override;
  bool RewindToLoop() override;
  i64 ReadFrames(u8* destination, u32 frames) override;

};

// Whether the first bytes of a stream are a WAVE file this reader can play:
// "RIFF", "WAVE" and, within the bytes, a "fmt " chunk of 16-40 bytes with
// PCM or float (plain, or extensible with 22 extra bytes).
bool OrslWavProbe(const u8* bytes, u32 count);
