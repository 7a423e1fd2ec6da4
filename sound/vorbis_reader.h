#pragma once
// The Vorbis stream reader: Ogg Vorbis, plain or behind the 32-byte "VOVS"
// header, decoded by libvorbisfile to 16-bit PCM.
//
// "VOVS" header (little-endian): magic, u32 size of the Ogg data behind the
// header, u32 loop start (frames), u32 channel mask (0: by channel count),
// u32 flags (0x1 no loop, 0x10 Vorbis channel order, 0x100 byte 20 holds the
// layer count), u8 layer count (0 means 2), 11 bytes unused. The first 256
// bytes of its Ogg data are stored XORed with OrslVorbisKey. A plain Ogg
// stream loops when a comment "LOOP=<frame>" names a start inside it.
#include <vorbis/vorbisfile.h>

#include "sound/stream_reader.h"

class COrslVorbisStrReader final : public COrslStrReaderBase {
 public:
  COrslVorbisStrReader(void* streamBuffer, u32 streamBufferSize);
  ~COrslVorbisStrReader() override;

  void Close() override;
  // The decoder seeks to the frame (the start is where it arrives).
  plat::HRESULT Prepare(u32 startFrame, u32 loopStart) override;
  plat::HRESULT SubmitNext(plat::IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                           u32* loopsLeft) override {
    return SubmitPcm(voice, buffer, bytes, record, loopsLeft);
  }
  // Never whole: the caller falls back to buffers.
  plat::HRESULT SubmitAll(plat::IAudioSourceVoice*, SOrslStrBufferRecord*) override { return plat::S_FALSE; }
  u32 UsesVorbisChannelOrder() const override { return m_vorbisOrder; }
  u32 GetLayerCount() const override { return m_layers; }
  bool HasHeader() const { return m_header != 0; }

  // The decoder's data source, the Ogg data of the stream (descrambled as it
  // is read); in the shape libvorbisfile calls it.
  static size_t ReadCallback(void* buffer, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, i64 offset, int whence);

 protected:
  // Open answers kOrslUnknownContainer when neither Ogg nor "VOVS"; E_FAIL when the
  // decoder refuses the stream or its length, rate or channels.
  plat::HRESULT Parse(u64 offset) override;
  i64 Produce(u8* destination, u32 count) override;
  bool RewindToLoop() override;
  i64 ReadFrames(u8* destination, u32 frames) override;

 private:
  static int CloseCallback(void* self);
  static long TellCallback(void* self);
  // Decodes up to `bytes` into `destination`: the bytes decoded; -1 when the
  // decoder fails (a hole is skipped, never played).
  i64 Decode(u8* destination, u32 bytes);
  void CloseDecoder();

  OggVorbis_File m_decoder{};
  bool m_decoderOpen = false;
  bool m_decoderFailed = false;  // a decoder error ended the data until the next Prepare
  int m_link = 0;                // the Ogg link being decoded
  u32 m_header = 0;              // 1: behind a "VOVS" header
  u32 m_loopOff = 1;
  u32 m_vorbisOrder = 0;
  u32 m_layers = 1;
};

// The scrambling key of "VOVS" data, by byte position (0-255).
u8 OrslVorbisKey(u32 position);
// XORs the bytes of `data` that sit at data positions below 256.
void OrslVorbisScramble(u8* data, u32 size, u64 position);
// "VOVS" or "OggS" in the first four bytes.
bool OrslVorbisProbe(const u8* bytes, u32 count);
