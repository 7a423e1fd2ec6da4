#pragma once
// Stream readers turn one stream inside a stream file into buffers for a
// streaming source voice. For a file in memory a reader reads (or decodes)
// straight from the file on the voice thread; for any other file it owns a
// ring in the player's stream buffer that a fill thread keeps topped up, so
// the voice thread only copies.
//
// Use: construct in place with the stream buffer (stream_reader_choice.h
// picks the class), Open (file, offset), Prepare (start frame) - which
// starts the fill thread for a file that is not in memory - then SubmitNext
// for each buffer the voice needs (or SubmitAll once, for a whole stream in
// memory), StopFill/Close when done. Operations return HRESULT-style codes:
// 0 done, 1 nothing done (too little data, no voice), E_FAIL, E_INVALIDARG,
// E_UNEXPECTED, or kOrslUnknownContainer.
#include <atomic>

#include "platform/audio.h"
#include "platform/sync.h"
#include "sound/stream_file.h"

// The data is not a container the reader knows.
constexpr plat::HRESULT kOrslUnknownContainer = static_cast<plat::HRESULT>(0x8007065Eu);

// The streaming voice's record of one submitted buffer; the buffer's
// context. The voice callbacks write the state on the mixer thread.
struct SOrslStrBufferRecord {
  std::atomic<u8> state;  // 0 free, 1 queued, 2 playing, 3 done
  u8 flags;               // kOrslBufferWrapped, kOrslBufferEndsStream
  u32 samples;            // frames in the buffer (its play length)
  u32 positionAfter;      // stream frame after the buffer
  u32 wmaDecodedBytes;    // xWMA: the one-entry decoded-size table of the packet
};
constexpr u8 kOrslBufferWrapped = 0x1;     // the buffer runs on from the loop start
constexpr u8 kOrslBufferEndsStream = 0x2;  // the last buffer of the stream

enum E_ORSL_READER_STATE : u32 {
  eORSL_READER_IDLE = 0,
  eORSL_READER_STREAMING = 1,  // the ring is refilled as it is read
  eORSL_READER_FITS = 2,       // the rest of the stream fits in the ring: read once
  eORSL_READER_COMPLETE = 3,   // no more data will come
};

struct SOrslStreamInfo {
  u8 reserved[2];
  u8 channels;
  u8 marker;  // 0xFF
  u32 sampleRate;
  u32 length;     // frames
  u32 loopStart;  // frames
  u32 lastFrame;  // length - 1
};

class COrslStrReaderBase {
 public:
  COrslStrReaderBase(void* streamBuffer, u32 streamBufferSize);
  COrslStrReaderBase(const COrslStrReaderBase&) = delete;
  COrslStrReaderBase& operator=(const COrslStrReaderBase&) = delete;
  // Derived destructors close the reader.
  virtual ~COrslStrReaderBase();

  // Reads the container at `offset` of the file (Parse); holds a reference
  // to the file until Close, and is closed again when the container is
  // refused.
  plat::HRESULT Open(COrslStrFile* file, u64 offset);
  virtual void Close() = 0;
  // Positions the stream at `startFrame` (the stream's own loop stays in
  // force; the second argument is always 0xFFFFFFFF) and, for a file not in
  // memory, sets up the ring and starts the fill thread.
  virtual plat::HRESULT Prepare(u32 startFrame, u32 loopStart) = 0;
  // Stops the fill thread; state idle.
  void StopFill();
  // Fills `buffer` (`bytes` long; at least 10 ms of audio) with the next
  // frames, or hands the next packet, and submits it with the record as
  // context: 0 submitted, 1 too little data or no voice. `loopsLeft`
  // (0xFFFFFFFF endless) counts down at each wrap to the loop start.
  virtual plat::HRESULT SubmitNext(plat::IAudioSourceVoice* voice, u8* buffer, u32 bytes,
                                   SOrslStrBufferRecord* record, u32* loopsLeft) = 0;
  // The whole stream as one buffer, for a file in memory (else 1).
  virtual plat::HRESULT SubmitAll(plat::IAudioSourceVoice* voice, SOrslStrBufferRecord* record) = 0;

  // The format the voice plays (null while no file is open).
  const plat::WAVEFORMATEX* GetFormat() const;
  u64 GetTotalBytes() const { return u64{GetBytesPerFrame()} * m_length; }
  // Frames of the loop region; 0 when the stream does not loop.
  u32 GetLoopLength() const { return m_loopLength; }
  u32 GetBytesPerFrame() const;
  u32 GetLength() const { return m_length; }
  u32 GetLoopStart() const { return m_loopStart; }
  f32 GetDuration() const { return m_duration; }
  // Fills a record the caller cleared; nothing without a file.
  void GetStreamInfo(SOrslStreamInfo* info) const;
  bool IsInMemory() const;
  // 1 when the channels come in the Vorbis order.
  virtual u32 UsesVorbisChannelOrder() const { return 0; }
  u32 GetChannels() const { return m_format.Format.nChannels; }
  virtual u32 GetLayerCount() const { return 1; }
  // Share of the ring that holds data (1 for memory files and complete streams).
  f32 GetBufferFill() const;
  u32 GetStartSample() const { return m_actualStart; }
  u32 GetRequestedStart() const { return m_requestedStart; }
  u32 GetRingSize() const { return m_ringSize; }
  // Bytes ready in the ring.
  u32 GetAvailable() const { return m_filled.load(); }
  // True once the ring holds 90 % or five seconds of audio, and always
  // without a ring.
  bool IsReady() const;
  u32 GetState() const { return m_state.load(); }
  // Wakes the fill thread unless the stream is complete.
  void WakeFill();

 protected:
  // The reader's own part of Open, with the file held.
  virtual plat::HRESULT Parse(u64 offset) = 0;
  // One step of the fill thread, called with the lock held: reserves free
  // ring space, produces into it with the lock released, publishes. Answers
  // nonzero while there is room for more.
  u32 Fill();
  // Produces up to `count` bytes (a whole number of ring units) into the
  // ring: the count, 0 at the end of the data, negative when the data
  // cannot be had (which ends it).
  virtual i64 Produce(u8* destination, u32 count);
  // At the end of the data of a looping stream: goes on at the loop start.
  virtual bool RewindToLoop();
  // Reads the next `frames` frames of a file in memory into `destination`:
  // the frames read (fewer at an early end), or negative on failure.
  virtual i64 ReadFrames(u8* destination, u32 frames);

  // Sets up the ring over `memory` (its size rounded down to whole units; a
  // stream whose `rest` fits is read once) and starts the fill thread.
  plat::HRESULT StartRing(u8* memory, u32 size, u32 unit, u64 rest);
  // Takes `bytes` from the ring (lock held); false when fewer are there.
  bool TakeFromRing(u8* destination, u32 bytes);
  // SubmitNext for PCM streams (WAV and Vorbis): loops, the end and the ring.
  plat::HRESULT SubmitPcm(plat::IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                          u32* loopsLeft);
  // Submits a filled buffer with its record (state back to 0 on failure).
  static plat::HRESULT Submit(plat::IAudioSourceVoice* voice, const plat::AudioBuffer& buffer,
                              SOrslStrBufferRecord* record, u8 flags, u32 samples, u32 positionAfter,
                              const plat::AudioBufferWma* wma = nullptr);
  // Reads a "fmt " chunk body into the cleared format: E_FAIL for a second
  // one, one larger than a format record, or one that cannot be read.
  plat::HRESULT ReadFormat(u64 position, u32 size, bool* seen);
  // What every Close does: fill thread, ring and file.
  void CloseBase();
  // Frames for a buffer of `bytes`: false (E_FAIL) below 10 ms.
  bool FramesFor(u32 bytes, u32* frames) const;
  // Ends a successful Open: the data span, read from its start; m_length is set.
  void SetDataSpan(u64 offset, u32 size);

  mutable plat::CRITICAL_SECTION m_lock;
  u8* m_streamBuffer;
  u32 m_streamBufferSize;
  plat::HANDLE m_fillThread = nullptr;
  plat::HANDLE m_fillEvent = nullptr;
  std::atomic<u32> m_stop{0};
  u8* m_ring = nullptr;
  u32 m_ringSize = 0;
  u32 m_ringUnit = 1;  // fills are whole units: frames, or packets for xWMA
  u32 m_consumed = 0;  // ring position of the oldest byte not yet taken
  std::atomic<u32> m_filled{0};
  u32 m_readPosition = 0;
  std::atomic<u32> m_state{eORSL_READER_IDLE};
  COrslStrFile* m_file = nullptr;
  u32 m_dataPosition = 0;  // bytes of the data read so far
  u32 m_dataSize = 0;
  u64 m_dataOffset = 0;    // of the data in the file
  plat::WAVEFORMATEXTENSIBLE m_format{};
  u32 m_length = 0;
  u32 m_loopStart = 0;
  u32 m_loopLength = 0;
  f32 m_duration = 0.0f;
  u32 m_framePosition = 0;  // frames handed to the voice so far
  u32 m_requestedStart = 0;
  u32 m_actualStart = 0;

 private:
  static plat::DWORD FillThreadMain(void* self);
};

// Walks the chunks of a RIFF file of the given form at `offset`: `visit`
// (id, body position relative to `offset`, declared size) answers S_OK to go
// on, S_FALSE to stop, or a failure. The walk ends at the RIFF size or the
// file's end, whichever comes first. kOrslUnknownContainer when the file
// does not start with "RIFF" and the form.
template <typename Visit>
plat::HRESULT OrslWalkRiff(COrslStrFile* file, u64 offset, const char* form, Visit visit);

constexpr u32 OrslFourCc(const char* id) {
  return u32{static_cast<u8>(id[0])} | u32{static_cast<u8>(id[1])} << 8 | u32{static_cast<u8>(id[2])} << 16 |
         u32{static_cast<u8>(id[3])} << 24;
}
constexpr u32 kOrslChunkFmt = OrslFourCc("fmt ");
constexpr u32 kOrslChunkData = OrslFourCc("data");

// Little-endian reads from byte arrays (unaligned).
u32 OrslRead32(const u8* p);
u16 OrslRead16(const u8* p);

template <typename Visit>
plat::HRESULT OrslWalkRiff(COrslStrFile* file, u64 offset, const char* form, Visit visit) {
  u8 head[12];
  if (file->Read(head, sizeof head, offset, nullptr) != 0 || OrslRead32(head) != OrslFourCc("RIFF") ||
      OrslRead32(head + 8) != OrslFourCc(form))
    return kOrslUnknownContainer;
  const u64 riffEnd = u64{OrslRead32(head + 4)} + 8;
  if (riffEnd < 13) return plat::E_FAIL;
  const u64 size = file->GetSize();
  const u64 fileEnd = size > offset ? size - offset : 0;
  const u64 end = riffEnd < fileEnd ? riffEnd : fileEnd;
  for (u64 position = 12; position + 8 <= end;) {
    u8 chunk[8];
    if (file->Read(chunk, sizeof chunk, offset + position, nullptr) != 0) return plat::E_FAIL;
    const u32 chunkSize = OrslRead32(chunk + 4);
    const plat::HRESULT hr = visit(OrslRead32(chunk), position + 8, chunkSize);
    if (hr != plat::S_OK) return plat::FAILED(hr) ? hr : plat::S_OK;
    position += 8 + u64{chunkSize} + (chunkSize & 1);
  }
  return plat::S_OK;
}
