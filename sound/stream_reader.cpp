/*
 * Feeds PCM from an open stream file to a source voice. Data of a memory file is read straight
 * into the voice's buffer; other data passes through a ring that a thread refills, Fill calling
 * Produce to write and SubmitPcm calling TakeFromRing to read. The ring state goes from idle to
 * fitting or streaming, then to complete once no more data will come, and StopFill returns it to
 * idle. m_lock guards the positions but is released during Produce, so a slow read does not block
 * submissions. The fill thread must have ended before the ring or the file is let go.
 */
#include "sound/stream_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/com.h"
#include "platform/thread.h"

using plat::AUDIO_END_OF_STREAM;
using plat::AudioBuffer;
using plat::AudioBufferWma;
using plat::COINIT_MULTITHREADED;
using plat::CoInitializeEx;
using plat::CoUninitialize;
using plat::CreateEvent;
using plat::CreateThread;
using plat::CriticalSectionLock;
using plat::DWORD;
using plat::E_FAIL;
using plat::FAILED;
using plat::HRESULT;
using plat::IAudioSourceVoice;
using plat::INFINITE;
using plat::SUCCEEDED;
using plat::S_FALSE;
using plat::S_OK;
using plat::WAIT_OBJECT_0;
using plat::WAVEFORMATEX;

namespace {

// Bounds one step of the fill thread. The stop flag is looked at between steps, so StopFill waits
// for at most one Produce call of this size.
constexpr u32 kFillStepBytes = 262144;
constexpr size_t kFillStackBytes = 64 * 1024;

}  // namespace

u32 OrslRead32(const u8* p) {
  // Little-endian and free of alignment needs: the bytes 10 27 00 00 (hex) give 10000. Widening to
  // u32 first keeps the shift by 24 out of the sign bit.
  return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}
u16 OrslRead16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// The stream buffer stays the caller's and is not freed here. Without one the size counts as 0,
// whatever was passed.
COrslStrReaderBase::COrslStrReaderBase(void* streamBuffer, u32 streamBufferSize)
    : m_streamBuffer(static_cast<u8*>(streamBuffer)), m_streamBufferSize(streamBuffer ? streamBufferSize : 0) {
  InitializeCriticalSection(&m_lock);
}

// The lock goes last because CloseBase waits for the fill thread, which takes it on its way out.
COrslStrReaderBase::~COrslStrReaderBase() {
  CloseBase();
  DeleteCriticalSection(&m_lock);
}

const WAVEFORMATEX* COrslStrReaderBase::GetFormat() const { return m_file ? &m_format.Format : nullptr; }

u32 COrslStrReaderBase::GetBytesPerFrame() const {
  return u32{m_format.Format.wBitsPerSample} * m_format.Format.nChannels / 8;
}

void COrslStrReaderBase::GetStreamInfo(SOrslStreamInfo* info) const {
  // Without a file the caller's structure is left untouched, so it should hold sensible values
  // beforehand.
  if (!m_file) return;
  info->reserved[0] = info->reserved[1] = 0;
  info->channels = static_cast<u8>(m_format.Format.nChannels);
  info->marker = 0xFF;
  info->sampleRate = m_format.Format.nSamplesPerSec;
  info->length = m_length;
  info->loopStart = m_loopStart;
  info->lastFrame = m_length - 1;
}

bool COrslStrReaderBase::IsInMemory() const { return m_file && m_file->IsMemory(); }

// A complete ring counts as full even while it drains, because no refill is coming. The check for
// an empty ring size also keeps the division from dividing by zero.
f32 COrslStrReaderBase::GetBufferFill() const {
  if (!m_file) return 0.0f;
  if (m_file->IsMemory()) return 1.0f;
  const u32 state = m_state.load();
  if (state == eORSL_READER_IDLE || m_ringSize == 0) return 0.0f;
  if (state == eORSL_READER_COMPLETE) return 1.0f;
  return static_cast<f32>(m_filled.load()) / static_cast<f32>(m_ringSize);
}

// Ready means 90 percent full or five seconds of sound. At 192000 bytes a second five seconds are
// 960000 bytes, so a 524288-byte ring gets there by its fill, at about 471860 bytes. Where no
// filling is going on, the answer is true, so that nobody waits for data that will not come.
bool COrslStrReaderBase::IsReady() const {
  if (!m_file || m_file->IsMemory()) return true;
  const u32 state = m_state.load();
  if (state == eORSL_READER_IDLE || state == eORSL_READER_COMPLETE || m_ringSize == 0) return true;
  const f32 available = static_cast<f32>(m_filled.load());
  if (available / static_cast<f32>(m_ringSize) >= 0.9f) return true;
  const u32 perSecond = m_format.Format.nAvgBytesPerSec;
  return perSecond != 0 && available / static_cast<f32>(perSecond) >= 5.0f;
}

void COrslStrReaderBase::WakeFill() {
  CriticalSectionLock lock(&m_lock);
  if (m_fillEvent && m_state.load() != eORSL_READER_COMPLETE) SetEvent(m_fillEvent);
}

HRESULT COrslStrReaderBase::Open(COrslStrFile* file, u64 offset) {
  Close();
  if (!file || !file->IsOpen()) return E_FAIL;
  file->AddRef();
  m_file = file;
  const HRESULT hr = Parse(offset);
  // Undoes a half-finished opening, including the reference taken above.
  if (FAILED(hr)) Close();
  return hr;
}

// Fails on a second format or one larger than the structure. A shorter one leaves the remaining
// fields at zero, since the structure is cleared first.
HRESULT COrslStrReaderBase::ReadFormat(u64 position, u32 size, bool* seen) {
  if (*seen || size > sizeof(m_format)) return E_FAIL;
  m_format = {};
  if (m_file->Read(&m_format, size, position, nullptr) != 0) return E_FAIL;
  *seen = true;
  return S_OK;
}

void COrslStrReaderBase::CloseBase() {
  // Comes first, since the fill thread may still be writing to the ring and reading from the file.
  StopFill();
  m_ring = nullptr;
  m_ringSize = 0;
  if (m_file) m_file->Release();
  m_file = nullptr;
  m_duration = 0.0f;
}

// Needs m_length and the format to be set already, as the duration is worked out from them: 9600
// frames at 48000 Hz give 0.2 s.
void COrslStrReaderBase::SetDataSpan(u64 offset, u32 size) {
  m_dataSize = size;
  m_dataPosition = 0;
  m_dataOffset = offset;
  m_duration = static_cast<f32>(m_length) / static_cast<f32>(m_format.Format.nSamplesPerSec);
}

// Counts whole frames and rejects buffers shorter than 10 ms. With 4-byte frames at 48000 Hz the
// least is 480 frames, or 1920 bytes.
bool COrslStrReaderBase::FramesFor(u32 bytes, u32* frames) const {
  const u32 frameBytes = GetBytesPerFrame();
  const u32 rate = m_format.Format.nSamplesPerSec;
  if (frameBytes == 0 || rate == 0) return false;
  *frames = bytes / frameBytes;
  return static_cast<f32>(*frames) / static_cast<f32>(rate) >= 0.01f;
}

// ---- fill thread ------------------------------------------------------------

HRESULT COrslStrReaderBase::StartRing(u8* memory, u32 size, u32 unit, u64 rest) {
  m_ringUnit = unit;
  m_ring = memory;
  m_ringSize = size / unit * unit;
  m_readPosition = m_consumed = 0;
  m_filled.store(0);
  // Data that does not loop and fits as a whole shrinks the ring to its own size, so a full ring
  // then means that everything has been read. A looping stream keeps streaming even if it would
  // fit.
  if (m_loopLength == 0 && rest <= m_ringSize) {
    m_ringSize = static_cast<u32>(rest);
    m_state.store(eORSL_READER_FITS);
  } else {
    m_state.store(eORSL_READER_STREAMING);
  }
  if (m_ring && m_ringSize != 0) {
    // Resets itself after each wake and starts out signalled, so the first fill needs no call from
    // outside.
    m_fillEvent = CreateEvent(false, true);
    m_stop.store(0);
    m_fillThread = m_fillEvent ? CreateThread(kFillStackBytes, FillThreadMain, this, 0, nullptr) : nullptr;
    if (m_fillThread) return S_OK;
  }
  StopFill();
  return E_FAIL;
}

DWORD COrslStrReaderBase::FillThreadMain(void* self) {
  auto* reader = static_cast<COrslStrReaderBase*>(self);
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (;;) {
    const DWORD wait = WaitForSingleObject(reader->m_fillEvent, INFINITE);
    CriticalSectionLock lock(&reader->m_lock);
    if (reader->m_stop.load() != 0) break;
    // Asks for another step through the event instead of looping inside the lock, which lets a
    // submission or a stop get in between.
    if (wait == WAIT_OBJECT_0 && reader->Fill() != 0 && reader->m_state.load() != eORSL_READER_COMPLETE)
      SetEvent(reader->m_fillEvent);
  }
  if (com) CoUninitialize();
  return 0;
}

// The caller must not hold m_lock, because the thread needs it to see the stop flag. The flag is
// set before the event, so that the wake-up finds it.
void COrslStrReaderBase::StopFill() {
  if (m_fillThread) {
    m_stop.store(1);
    SetEvent(m_fillEvent);
    WaitForSingleObject(m_fillThread, INFINITE);
    CloseHandle(m_fillThread);
    m_fillThread = nullptr;
  }
  if (m_fillEvent) {
    CloseHandle(m_fillEvent);
    m_fillEvent = nullptr;
  }
  m_state.store(eORSL_READER_IDLE);
}

// Called with m_lock held and returns nonzero if another step is worthwhile.
u32 COrslStrReaderBase::Fill() {
  const u32 filled = m_filled.load();
  if (!m_ring || filled >= m_ringSize || m_state.load() == eORSL_READER_COMPLETE) return 0;
  const u32 write = static_cast<u32>((u64{m_consumed} + filled) % m_ringSize);
  // Limited by the free space, the distance to the ring's end and the step size. With a ring of
  // 1000, 800 consumed and 500 filled, writing starts at 300 and may take up to 500 before the
  // unit rounding.
  u32 count = std::min({m_ringSize - filled, m_ringSize - write, kFillStepBytes});
  count = count / m_ringUnit * m_ringUnit;
  if (count == 0) return 0;
  // The space being written stays free while unlocked: TakeFromRing moves the read position on and
  // lowers the fill by the same amount, so their sum, the write position, does not change.
  LeaveCriticalSection(&m_lock);
  i64 produced = Produce(m_ring + write, count);
  EnterCriticalSection(&m_lock);
  if (produced < 0) {
    // The data cannot be had: what is in the ring plays out.
    m_state.store(eORSL_READER_COMPLETE);
    return 0;
  }
  if (produced == 0) {
    // At the end of looping data the source goes back to the loop start and the next step writes
    // on seamlessly behind the last bytes.
    if (m_state.load() == eORSL_READER_STREAMING && m_loopLength != 0 && RewindToLoop()) return 1;
    m_state.store(eORSL_READER_COMPLETE);
    return 0;
  }
  produced = std::min<i64>(produced, count);
  if (m_filled.fetch_add(static_cast<u32>(produced)) + static_cast<u32>(produced) < m_ringSize) return 1;
  // If data was taken before the ring first filled up, this point is not reached; the end then
  // shows when Produce returns 0.
  if (m_state.load() == eORSL_READER_FITS) m_state.store(eORSL_READER_COMPLETE);
  return 0;
}

i64 COrslStrReaderBase::Produce(u8* destination, u32 count) {
  // The default: the data's bytes as they are in the file.
  const u32 n = std::min(count, m_dataSize - m_dataPosition);
  if (n == 0) return 0;
  if (m_file->Read(destination, n, m_dataOffset + m_dataPosition, nullptr) != 0) return -1;
  m_dataPosition += n;
  return n;
}

bool COrslStrReaderBase::RewindToLoop() { return false; }

i64 COrslStrReaderBase::ReadFrames(u8*, u32) { return -1; }

// Gives all the bytes or none. Across the end of the ring it copies two parts: 300 bytes from
// position 900 of 1000 are 100 from the end and 200 from the start. Falling below half wakes the
// fill thread.
bool COrslStrReaderBase::TakeFromRing(u8* destination, u32 bytes) {
  if (m_filled.load() < bytes) return false;
  const u32 first = std::min(bytes, m_ringSize - m_readPosition);
  std::memcpy(destination, m_ring + m_readPosition, first);
  if (bytes > first) std::memcpy(destination + first, m_ring, bytes - first);
  m_readPosition = static_cast<u32>((u64{m_readPosition} + bytes) % m_ringSize);
  m_consumed = m_readPosition;
  m_filled.fetch_sub(bytes);
  if (m_filled.load() < m_ringSize / 2 && m_state.load() != eORSL_READER_COMPLETE && m_fillEvent)
    SetEvent(m_fillEvent);
  return true;
}

// ---- submissions ----------------------------------------------------------------

HRESULT COrslStrReaderBase::Submit(IAudioSourceVoice* voice, const AudioBuffer& buffer, SOrslStrBufferRecord* record,
                                   u8 flags, u32 samples, u32 positionAfter, const AudioBufferWma* wma) {
  // The record is complete before the submission, since the voice may report on the buffer from
  // its own thread before the call returns. A failed submission frees the record again.
  record->flags = flags;
  record->samples = samples;
  record->positionAfter = positionAfter;
  record->state.store(1);
  const HRESULT hr = voice->SubmitSourceBuffer(&buffer, wma);
  if (FAILED(hr)) record->state.store(0);
  return hr;
}

HRESULT COrslStrReaderBase::SubmitPcm(IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                                      u32* loopsLeft) {
  // S_FALSE means that there is nothing to submit at present, E_FAIL that the request or the data
  // is bad. The caller's loop count is written only once the data is in the buffer.
  u32 frames = 0;
  if (!buffer || !record || !loopsLeft || !FramesFor(bytes, &frames)) return E_FAIL;
  if (!voice || !m_file) return S_FALSE;
  const u32 frameBytes = GetBytesPerFrame();
  const bool memory = m_file->IsMemory();
  u32 loops = *loopsLeft;
  u8 flags = 0;
  bool end = false;
  u32 position = 0;
  {
    CriticalSectionLock lock(&m_lock);
    if (!memory) frames = std::min(frames, m_filled.load() / frameBytes);
    // At most one wrap a buffer, so the position stays inside the loop.
    if (m_loopLength != 0) frames = std::min(frames, m_loopLength);
    const u32 loopEnd = m_loopStart + m_loopLength;
    position = m_framePosition + frames;
    // With a loop of 2400 frames from 0 and 960 frames due at 1920, memory data is cut to 480 and
    // goes on from 0. The ring already holds the loop's start behind its end, so there all 960 are
    // taken and the position becomes 480. A count of 0xFFFFFFFF is not used up.
    if (m_loopLength != 0 && position >= loopEnd && loops != 0) {
      if (loops != 0xFFFFFFFFu) --loops;
      flags |= kOrslBufferWrapped;
      if (memory) frames = loopEnd - m_framePosition;  // up to the loop's end, on from its start next time
      position = memory ? m_loopStart : position - m_loopLength;
    } else if (position >= m_length) {
      frames = m_length - std::min(m_framePosition, m_length);
      position = m_length;
      end = true;
    }
    if (!memory) {
      // No more data will come: the buffer that takes the rest ends the stream.
      if (m_state.load() == eORSL_READER_COMPLETE && frames * frameBytes == m_filled.load() &&
          !(flags & kOrslBufferWrapped))
        end = true;
      // The ring has run dry but more data is coming, so the caller can try again later.
      if (frames == 0 && !end) return S_FALSE;
      if (frames != 0 && !TakeFromRing(buffer, frames * frameBytes)) return S_FALSE;
    }
  }
  if (memory && frames != 0) {
    const i64 read = ReadFrames(buffer, frames);
    if (read < 0) return E_FAIL;
    if (static_cast<u32>(read) < frames) {
      // The decoder ended early: so does the stream.
      frames = static_cast<u32>(read);
      position = m_framePosition + frames;
      flags &= static_cast<u8>(~kOrslBufferWrapped);
      // The wrap did not happen after all, so the loop it used up is given back.
      loops = *loopsLeft;
      end = true;
    } else if ((flags & kOrslBufferWrapped) && !RewindToLoop()) {
      return E_FAIL;
    }
  }
  u32 samples = frames;
  if (frames == 0) {
    // The data ended right after a buffer that did not say so: one silent
    // frame carries the end of the stream.
    std::memset(buffer, 0, frameBytes);
    samples = 1;
    position = m_framePosition;
  }
  *loopsLeft = loops;
  m_framePosition = position;
  AudioBuffer xa{};
  xa.Flags = end ? AUDIO_END_OF_STREAM : 0;
  xa.AudioBytes = samples * frameBytes;
  xa.pAudioData = buffer;
  xa.pContext = record;
  // Records the real frame count, so the silent frame that only carries the end counts as 0
  // samples.
  return Submit(voice, xa, record, static_cast<u8>(flags | (end ? kOrslBufferEndsStream : 0)), frames, position);
}
