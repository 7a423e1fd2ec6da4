#pragma once
// Test helpers for the stream readers: a source voice that keeps a copy of
// everything submitted to it, stream files over test bytes (in memory or as a
// file on disk), and a loop that drives a reader the way a streaming voice
// does.
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "sound/stream_reader.h"
#include "sound/vorbis_reader.h"
#include "tools/testing/wait.h"

namespace orsl_test {

using plat::HRESULT;

class CRecordingSourceVoice final : public plat::IAudioSourceVoice {
 public:
  struct Submission {
    plat::AudioBuffer buffer;  // pAudioData points at the copy below
    std::vector<u8> data;
    std::vector<u32> wmaTable;
    SOrslStrBufferRecord* record;
    // The record as it was handed over.
    u8 flags;
    u32 samples;
    u32 positionAfter;
  };
  std::vector<Submission> submissions;
  HRESULT failWith = plat::S_OK;  // the answer to the next submissions

  HRESULT SubmitSourceBuffer(const plat::AudioBuffer* buffer, const plat::AudioBufferWma* wma) override {
    if (plat::FAILED(failWith)) return failWith;
    auto* record = static_cast<SOrslStrBufferRecord*>(buffer->pContext);
    Submission s{*buffer,
                 {buffer->pAudioData, buffer->pAudioData + buffer->AudioBytes},
                 {},
                 record,
                 record->flags,
                 record->samples,
                 record->positionAfter};
    if (wma) s.wmaTable.assign(wma->pDecodedPacketCumulativeBytes, wma->pDecodedPacketCumulativeBytes + wma->PacketCount);
    s.buffer.pAudioData = nullptr;
    submissions.push_back(std::move(s));
    return plat::S_OK;
  }
  // The bytes of every PCM submission's play region, in order (the silent
  // frame that only carries the end of a stream left out).
  std::vector<u8> PlayedPcm(u32 frameBytes) const {
    std::vector<u8> out;
    for (const Submission& s : submissions) {
      if (s.samples == 0) continue;
      const u32 frames = static_cast<u32>(s.data.size() / frameBytes);
      const u32 begin = s.buffer.PlayBegin;
      const u32 length = s.buffer.PlayLength ? s.buffer.PlayLength : frames - begin;
      out.insert(out.end(), s.data.begin() + static_cast<std::ptrdiff_t>(begin) * frameBytes,
                 s.data.begin() + static_cast<std::ptrdiff_t>(begin + length) * frameBytes);
    }
    return out;
  }
  bool Ended() const { return !submissions.empty() && (submissions.back().buffer.Flags & plat::AUDIO_END_OF_STREAM); }

  void GetVoiceDetails(plat::AudioVoiceDetails*) override {}
  HRESULT SetOutputVoices(const plat::AudioVoiceSends*) override { return plat::S_OK; }
  HRESULT SetEffectChain(const plat::AudioEffectChain*) override { return plat::S_OK; }
  HRESULT EnableEffect(u32, u32) override { return plat::S_OK; }
  HRESULT DisableEffect(u32, u32) override { return plat::S_OK; }
  void GetEffectState(u32, plat::BOOL*) override {}
  HRESULT SetEffectParameters(u32, const void*, u32, u32) override { return plat::S_OK; }
  HRESULT GetEffectParameters(u32, void*, u32) override { return plat::S_OK; }
  HRESULT SetVolume(f32, u32) override { return plat::S_OK; }
  void GetVolume(f32*) override {}
  HRESULT SetChannelVolumes(u32, const f32*, u32) override { return plat::S_OK; }
  HRESULT GetChannelVolumes(u32, f32*) override { return plat::S_OK; }
  HRESULT SetOutputMatrix(plat::IAudioVoice*, u32, u32, const f32*, u32) override { return plat::S_OK; }
  HRESULT GetOutputMatrix(plat::IAudioVoice*, u32, u32, f32*) override { return plat::S_OK; }
  void DestroyVoice() override {}
  HRESULT Start(u32, u32) override { return plat::S_OK; }
  HRESULT Stop(u32, u32) override { return plat::S_OK; }
  HRESULT FlushSourceBuffers() override { return plat::S_OK; }
  void GetState(plat::AudioVoiceState*) override {}
  HRESULT SetFrequencyRatio(f32, u32) override { return plat::S_OK; }
  void GetFrequencyRatio(f32*) override {}
};

// A memory stream file over its own copy of the bytes.
struct MemoryStream {
  std::vector<u8> bytes;
  COrslStrFile file;
  explicit MemoryStream(std::vector<u8> data) : bytes(std::move(data)) {
    file.OpenMemory(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
  }
};

// A stream file over the bytes written to a file on disk; counts its reads.
class CCountingFile final : public COrslStrFile {
 public:
  i32 Read(void* buffer, u32 size, u64 offset, u32* error) override {
    ++reads;
    bytesRead += size;
    if (failFrom != 0 && offset + size > failFrom) return eORSL_STR_FILE_READ_FAILED;
    return COrslStrFile::Read(buffer, size, offset, error);
  }
  std::atomic<u32> reads{0};
  std::atomic<u64> bytesRead{0};
  u64 failFrom = 0;  // reads reaching past this offset fail (0: none)
};

// Bytes held in memory but read as a file on disk is, so a reader runs its
// ring and fill thread (without disk time). Reads reaching past `gateFrom`
// wait until the gate opens.
class CHeldFile final : public COrslStrFile {
 public:
  explicit CHeldFile(std::vector<u8> bytes, u64 gateFrom = ~u64{0})
      : m_bytes(std::move(bytes)), m_gateFrom(gateFrom), m_gate(plat::CreateEvent(true, false)) {
    m_size = m_bytes.size();
    m_kind = eORSL_STR_FILE_OTHER;
  }
  ~CHeldFile() override {
    OpenGate();
    plat::CloseHandle(m_gate);
  }
  void OpenGate() { plat::SetEvent(m_gate); }
  i32 Read(void* buffer, u32 size, u64 offset, u32* error) override {
    if (error) *error = 0;
    if (offset + size > m_gateFrom) plat::WaitForSingleObject(m_gate, plat::INFINITE);
    if (offset > m_size || size > m_size - offset) return eORSL_STR_FILE_READ_FAILED;
    std::memcpy(buffer, m_bytes.data() + offset, size);
    return eORSL_STR_FILE_OK;
  }

 private:
  std::vector<u8> m_bytes;
  u64 m_gateFrom;
  plat::HANDLE m_gate;
};

inline bool WriteHostFile(const std::string& hostPath, const std::vector<u8>& bytes) {
  const std::string path = plat::HostPathToWindows(hostPath);
  plat::HANDLE file = plat::CreateFileA(path.c_str(), plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
  if (file == plat::INVALID_HANDLE_VALUE) return false;
  plat::DWORD written = 0;
  const bool ok = plat::WriteFile(file, bytes.data(), static_cast<plat::DWORD>(bytes.size()), &written) &&
                  written == bytes.size();
  plat::CloseHandle(file);
  return ok;
}

// Submits buffers until the stream ends (or `maxBuffers`), as a streaming
// voice would, waiting for the fill thread when the ring runs short.
inline HRESULT Drain(COrslStrReaderBase* reader, CRecordingSourceVoice* voice, u32 bufferBytes, u32 loops,
                     u32 maxBuffers = 100000) {
  std::vector<u8> buffer(bufferBytes);
  std::vector<SOrslStrBufferRecord> records(maxBuffers > 4096 ? 4096 : maxBuffers);
  for (u32 n = 0; n < maxBuffers && !voice->Ended();) {
    HRESULT hr = reader->SubmitNext(voice, buffer.data(), bufferBytes, &records[n % records.size()], &loops);
    if (hr == plat::S_FALSE) {
      if (reader->IsInMemory()) __builtin_trap();  // nothing to wait for: the reader lost its way
      // The fill thread catches up; not within the hang guard means it stopped.
      if (!talv::testing::WaitUntil([&] {
            hr = reader->SubmitNext(voice, buffer.data(), bufferBytes, &records[n % records.size()], &loops);
            return hr != plat::S_FALSE;
          }))
        return plat::E_FAIL;
    }
    if (plat::FAILED(hr)) return hr;
    ++n;
  }
  return plat::S_OK;
}

// A reader over bytes in memory, opened at `offset`.
template <typename Reader>
struct OpenedInMemory {
  MemoryStream stream;
  Reader reader{nullptr, 0};
  HRESULT open;
  explicit OpenedInMemory(std::vector<u8> bytes, u64 offset = 0) : stream(std::move(bytes)) {
    open = reader.Open(&stream.file, offset);
  }
  // The PCM played from `start` to the end, round the loop `loops` times
  // (nothing when the stream does not end).
  std::vector<u8> Play(u32 loops, u32 start = 0) {
    CRecordingSourceVoice voice;
    if (reader.Prepare(start, 0xFFFFFFFFu) != plat::S_OK || Drain(&reader, &voice, 32768, loops) != plat::S_OK ||
        !voice.Ended())
      return {};
    return voice.PlayedPcm(reader.GetBytesPerFrame());
  }
};

// What the fuzz targets do with outside bytes: a reader opens them as a
// stream in memory (at offset 0 and at `offset`), then plays a bounded
// number of buffers, round its loop twice, and the whole stream at once.
inline void ExerciseReader(COrslStrReaderBase* reader, const u8* data, size_t size, u64 offset, u32 start) {
  COrslStrFile file;
  if (file.OpenMemory(data ? data : reinterpret_cast<const u8*>(""), static_cast<u32>(size), nullptr) != 0) return;
  for (u64 at : {u64{0}, offset}) {
    if (plat::FAILED(reader->Open(&file, at))) continue;
    const u32 length = reader->GetLength();
    CRecordingSourceVoice voice;
    if (plat::SUCCEEDED(reader->Prepare(length ? start % length : 0, 0xFFFFFFFFu)) &&
        Drain(reader, &voice, 16384, 2, 64) == plat::S_OK && !voice.submissions.empty() &&
        voice.submissions.back().positionAfter > length)
      __builtin_trap();  // a position past the stream
    SOrslStrBufferRecord record{};
    if (plat::SUCCEEDED(reader->Prepare(0, 0xFFFFFFFFu))) reader->SubmitAll(&voice, &record);
    reader->Close();  // before the file goes
  }
}

// Ogg data behind a "VOVS" header, its first 256 bytes scrambled.
inline std::vector<u8> MakeVovs(const std::vector<u8>& ogg, u32 loopStart, u32 mask, u32 flags, u8 layers = 0) {
  std::vector<u8> out(32, 0);
  const u32 words[5] = {OrslFourCc("VOVS"), static_cast<u32>(ogg.size()), loopStart, mask, flags};
  std::memcpy(out.data(), words, sizeof words);
  out[20] = layers;
  out.insert(out.end(), ogg.begin(), ogg.end());
  OrslVorbisScramble(out.data() + 32, static_cast<u32>(ogg.size()), 0);
  return out;
}

// The 16-bit PCM libvorbisfile decodes from Ogg bytes (holes skipped), for
// comparison with what a reader delivers.
inline std::vector<u8> DecodeOggDirect(const std::vector<u8>& ogg) {
  struct Source {
    const std::vector<u8>* bytes;
    size_t position;
  } source{&ogg, 0};
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* out, size_t size, size_t count, void* self) -> size_t {
    auto* s = static_cast<Source*>(self);
    const size_t n = std::min(size * count, s->bytes->size() - s->position);
    std::memcpy(out, s->bytes->data() + s->position, n);
    s->position += n;
    return n / size;
  };
  callbacks.seek_func = [](void* self, ogg_int64_t offset, int whence) -> int {
    auto* s = static_cast<Source*>(self);
    const i64 base = whence == 0 ? 0 : whence == 1 ? static_cast<i64>(s->position) : static_cast<i64>(s->bytes->size());
    if (base + offset < 0 || base + offset > static_cast<i64>(s->bytes->size())) return -1;
    s->position = static_cast<size_t>(base + offset);
    return 0;
  };
  callbacks.tell_func = [](void* self) -> long { return static_cast<long>(static_cast<Source*>(self)->position); };
  OggVorbis_File vf;
  std::vector<u8> out;
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return out;
  std::vector<char> chunk(65536);
  for (;;) {
    int link = 0;
    const long n = ov_read(&vf, chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, &link);
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    out.insert(out.end(), chunk.data(), chunk.data() + n);
  }
  ov_clear(&vf);
  return out;
}

}  // namespace orsl_test
