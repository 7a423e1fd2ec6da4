/*
 * Recognises RIFF/WAVE data, turns its chunks into a format, a length and a loop, and serves the
 * sample data as whole frames. The probe looks only at bytes in hand, while Parse walks the file
 * and sets the data span that the later steps rely on. Prepare then sets the byte position; a
 * stream in memory needs no more, any other starts the ring. ReadFrames reads on from that
 * position and RewindToLoop moves it back to the loop start, while SubmitAll hands a stream in
 * memory to the voice in place.
 */
#include "sound/wav_reader.h"

#include <cstring>

using plat::AUDIO_END_OF_STREAM;
using plat::AUDIO_MAX_SAMPLE_RATE;
using plat::AUDIO_MIN_SAMPLE_RATE;
using plat::AudioBuffer;
using plat::E_FAIL;
using plat::E_UNEXPECTED;
using plat::FAILED;
using plat::GUID;
using plat::HRESULT;
using plat::IAudioSourceVoice;
using plat::SUBTYPE_IEEE_FLOAT;
using plat::SUBTYPE_PCM;
using plat::S_FALSE;
using plat::S_OK;
using plat::WAVEFORMATEX;
using plat::WAVE_FORMAT_EXTENSIBLE;
using plat::WAVE_FORMAT_IEEE_FLOAT;
using plat::WAVE_FORMAT_PCM;
using plat::WORD;

namespace {

constexpr u32 kSmpl = OrslFourCc("smpl");
// 36 fixed bytes and one 24-byte loop record; further records are never read.
constexpr u32 kSmplBytes = 60;

// PCM or float as the format record says it (plain with no extra bytes, or
// extensible with its 22); 0 for anything else.
WORD PcmKind(WORD tag, WORD cbSize, const GUID* subFormat) {
  if ((tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT) && cbSize == 0) return tag;
  if (tag != WAVE_FORMAT_EXTENSIBLE || cbSize != 22 || !subFormat) return 0;
  if (*subFormat == SUBTYPE_PCM) return WAVE_FORMAT_PCM;
  if (*subFormat == SUBTYPE_IEEE_FLOAT) return WAVE_FORMAT_IEEE_FLOAT;
  return 0;
}

}  // namespace

bool OrslWavProbe(const u8* bytes, u32 count) {
  if (!bytes || count < 13 || OrslRead32(bytes) != OrslFourCc("RIFF") || OrslRead32(bytes + 8) != OrslFourCc("WAVE"))
    return false;
  // The position is 64-bit, so a chunk size near 4 GB steps past `count` instead of wrapping
  // round.
  for (u64 position = 12; position + 8 <= count;) {
    const u32 size = OrslRead32(bytes + position + 4);
    if (OrslRead32(bytes + position) == kOrslChunkFmt) {
      if (size < 16 || size > 40 || position + 8 + size > count) return false;
      const u8* body = bytes + position + 8;
      // A 16-byte format record ends before its extra-size field, which then counts as 0.
      const WORD cbSize = size >= 18 ? OrslRead16(body + 16) : 0;
      GUID sub{};
      if (size >= 40) std::memcpy(&sub, body + 24, sizeof sub);
      return PcmKind(OrslRead16(body), cbSize, size >= 40 ? &sub : nullptr) != 0;
    }
    // Chunks are padded to even sizes: one of 101 bytes moves the position by 8 + 101 + 1 = 110.
    position += 8 + u64{size} + (size & 1);
  }
  return false;
}

HRESULT COrslWavStrReader::Parse(u64 offset) {
  COrslStrFile* file = m_file;
  bool haveFormat = false, haveData = false, haveSmpl = false;
  u8 smpl[kSmplBytes] = {};
  u64 dataBody = 0;
  u32 dataSize = 0;
  const u64 fileSize = file->GetSize();
  const HRESULT hr = OrslWalkRiff(file, offset, "WAVE", [&](u32 id, u64 body, u32 size) -> HRESULT {
    if (id == kOrslChunkFmt) return ReadFormat(offset + body, size, &haveFormat);
    if (id == kOrslChunkData) {
      // The walk never passes the file's end, so the body starts inside it.
      dataBody = body;
      dataSize = static_cast<u32>(std::min<u64>(size, fileSize - offset - body));
      haveData = true;
      return S_FALSE;
    }
    if (id == kSmpl) {
      if (haveSmpl || size < kSmplBytes) return E_FAIL;
      if (file->Read(smpl, kSmplBytes, offset + body, nullptr) != 0) return E_FAIL;
      haveSmpl = true;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  if (!haveFormat || !haveData) return E_FAIL;

  const WAVEFORMATEX& f = m_format.Format;
  const WORD kind = PcmKind(f.wFormatTag, f.cbSize, &m_format.SubFormat);
  const u32 frameBytes = GetBytesPerFrame();
  const bool pcmBits = f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
                       f.wBitsPerSample == 32;
  // This must come before the division below, which a frame size of 0 would break.
  if (f.nChannels < 1 || f.nChannels > 8 || kind == 0 || (kind == WAVE_FORMAT_PCM && !pcmBits) ||
      f.nSamplesPerSec < AUDIO_MIN_SAMPLE_RATE || f.nSamplesPerSec > AUDIO_MAX_SAMPLE_RATE || frameBytes == 0)
    return E_UNEXPECTED;
  m_length = dataSize / frameBytes;
  m_loopStart = m_loopLength = 0;
  // A chunk that fails this test isn't an error: the stream keeps its full length and has no loop.
  if (haveSmpl && OrslRead32(smpl + 28) >= 1 && OrslRead32(smpl + 32) == 0 && OrslRead32(smpl + 40) == 0) {
    const u32 start = OrslRead32(smpl + 44);
    u32 end = OrslRead32(smpl + 48);
    // This also refuses any loop over an empty stream, so `m_length - 1` below can't wrap.
    if (start >= m_length) return E_UNEXPECTED;
    if (end == m_length) end = m_length - 1;  // writers that give the end exclusive
    if (end < start || end > m_length - 1) return E_UNEXPECTED;
    // The stream ends with its loop.
    m_loopStart = start;
    // Frames behind the loop are cut off: a loop of 1000-2999 in 4800 frames leaves a length of
    // 3000 and a loop length of 2000.
    m_length = end + 1;
    m_loopLength = end - start + 1;
  }
  SetDataSpan(offset + dataBody, m_length * frameBytes);
  return S_OK;
}

HRESULT COrslWavStrReader::Prepare(u32 startFrame, u32) {
  StopFill();
  if (!m_file) return E_FAIL;
  m_requestedStart = startFrame;
  const u32 frameBytes = GetBytesPerFrame();
  // The product is taken in 64 bits, so a huge start can't wrap to a small offset. Once it passes,
  // the 32-bit product below fits.
  if (u64{frameBytes} * startFrame >= m_dataSize) return E_FAIL;
  m_dataPosition = frameBytes * startFrame;
  m_actualStart = startFrame;
  m_framePosition = startFrame;
  if (m_file->IsMemory()) return S_OK;
  // At 48000 Hz and 4 bytes a frame the ring needs 96000 bytes.
  if (!m_streamBuffer || m_streamBufferSize < u64{m_format.Format.nSamplesPerSec} * frameBytes / 2) return E_FAIL;
  return StartRing(m_streamBuffer, m_streamBufferSize, frameBytes, m_dataSize - m_dataPosition);
}

HRESULT COrslWavStrReader::SubmitAll(IAudioSourceVoice* voice, SOrslStrBufferRecord* record) {
  if (!m_file || !m_file->IsMemory() || !voice || !record) return S_FALSE;
  const u8* data = m_file->GetPointer(m_dataOffset);
  if (!data) return E_FAIL;
  AudioBuffer xa{};
  xa.Flags = AUDIO_END_OF_STREAM;
  xa.AudioBytes = m_dataSize;
  xa.pAudioData = data;
  // The buffer covers all the data and the start is skipped by PlayBegin; Prepare has made sure
  // that it lies before the end.
  xa.PlayBegin = m_actualStart;
  xa.PlayLength = m_length - m_actualStart;
  xa.pContext = record;
  return Submit(voice, xa, record, kOrslBufferEndsStream, xa.PlayLength, m_length);
}

bool COrslWavStrReader::RewindToLoop() {
  m_dataPosition = m_loopStart * GetBytesPerFrame();
  return true;
}

i64 COrslWavStrReader::ReadFrames(u8* destination, u32 frames) {
  const u32 bytes = frames * GetBytesPerFrame();
  // The position never passes the data size, so the subtraction can't wrap. It moves only after a
  // full read, so a failed one leaves it in place.
  if (bytes > m_dataSize - m_dataPosition) return -1;
  if (m_file->Read(destination, bytes, m_dataOffset + m_dataPosition, nullptr) != 0) return -1;
  m_dataPosition += bytes;
  return frames;
}
