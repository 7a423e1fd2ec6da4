/*
 * Runs a streamed sound on its own voice thread and holds the reader that feeds it. A caller's
 * request goes through Post into the single command slot, and the voice thread answers it from
 * ThreadMain or, during a play, from PlayLoop. A start fills the first buffers, then PlayLoop
 * replaces each buffer that ends until the reader marks the end of the stream. The voice thread
 * holds m_commandLock except while it waits, m_statusLock guards what GetStatus reads, and Startup
 * has to succeed before a command is accepted.
 */
#include "sound/stream_voice.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/com.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "sound/device.h"

using plat::AudioVoiceState;
using plat::COINIT_MULTITHREADED;
using plat::CO_E_NOTINITIALIZED;
using plat::CREATE_SUSPENDED;
using plat::CloseHandle;
using plat::CoInitializeEx;
using plat::CoUninitialize;
using plat::CreateEvent;
using plat::CreateSemaphore;
using plat::CreateThread;
using plat::CriticalSectionLock;
using plat::DWORD;
using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::E_POINTER;
using plat::E_UNEXPECTED;
using plat::FAILED;
using plat::HANDLE;
using plat::HRESULT;
using plat::IAudioSourceVoice;
using plat::INFINITE;
using plat::SPEAKER_FRONT_CENTER;
using plat::SUCCEEDED;
using plat::S_FALSE;
using plat::S_OK;
using plat::Sleep;
using plat::THREAD_PRIORITY_HIGHEST;
using plat::WAIT_OBJECT_0;
using plat::WAIT_TIMEOUT;
using plat::WAVEFORMATEX;
using plat::WAVEFORMATEXTENSIBLE;

namespace {

constexpr size_t kVoiceStack = 64 * 1024;
// One pass of PlayLoop lasts at most this long, so it is also how often status is published and
// late buffers are retried.
constexpr u32 kWaitMs = 10;
constexpr u32 kDrainWaitMs = 50;
constexpr u32 kPrefillSleepMs = 2;
constexpr u32 kBufferEndsMax = 5;
// The limit is fixed when the source voice is created; a ratio of 2 is one octave up.
constexpr f32 kStreamMaxFrequencyRatio = 2.0f;

}  // namespace

// ---- reader holder ----------------------------------------------------------------------

COrslStrReaderHolder::COrslStrReaderHolder() { InitializeCriticalSection(&m_lock); }

// Close comes first because Detach still takes the lock.
COrslStrReaderHolder::~COrslStrReaderHolder() {
  Close();
  DeleteCriticalSection(&m_lock);
}

// Refused while a reader is held, since the reader was given this memory when it was opened. A
// null buffer also sets the size to 0, and only memory files can then be opened.
HRESULT COrslStrReaderHolder::SetBuffer(void* buffer, u32 size) {
  CriticalSectionLock hold(&m_lock);
  if (m_reader) return E_FAIL;
  if (buffer && size == 0) return E_INVALIDARG;
  m_buffer = static_cast<u8*>(buffer);
  m_size = buffer ? size : 0;
  return S_OK;
}

// Takes the reader out under the lock, so that Close can shut it down afterwards without holding
// the lock.
COrslStrReaderBase* COrslStrReaderHolder::Detach() {
  CriticalSectionLock hold(&m_lock);
  COrslStrReaderBase* reader = m_reader;
  m_reader = nullptr;
  return reader;
}

// The reader is built inside m_storage, so it is ended by an explicit destructor call and not by
// delete. S_FALSE means there was nothing to close.
HRESULT COrslStrReaderHolder::Close() {
  COrslStrReaderBase* reader = Detach();
  if (!reader) return S_FALSE;
  reader->Close();
  reader->~COrslStrReaderBase();
  return S_OK;
}

// The old reader has to go first because the new one is built in the same m_storage. The new one
// reaches m_reader only after its own Open has succeeded, so other threads cannot find a
// half-opened reader.
HRESULT COrslStrReaderHolder::Open(COrslStrFile* file, u32 offset) {
  Close();
  if (!file || !file->IsOpen() || (!file->IsMemory() && !m_buffer)) return E_FAIL;
  COrslStrReaderBase* reader = OrslOpenStreamReader(&m_storage, m_buffer, m_size, file, offset);
  if (!reader) return E_FAIL;
  const HRESULT hr = reader->Open(file, offset);
  if (FAILED(hr)) {
    reader->Close();
    reader->~COrslStrReaderBase();
    return hr;
  }
  CriticalSectionLock hold(&m_lock);
  m_reader = reader;
  return hr;
}

// Turns a position in one of three units into a sample and has the reader prepare there. A
// position at or past the length is refused, so an empty stream refuses every seek.
HRESULT COrslStrReaderHolder::Seek(u32 unit, u32 value) {
  CriticalSectionLock hold(&m_lock);
  if (!m_reader) return E_FAIL;
  const u64 length = m_reader->GetLength();
  u64 sample = 0;
  switch (unit) {
    case eORSL_SEEK_SAMPLES:
      sample = value;
      break;
    case eORSL_SEEK_MS:
      // The 64-bit product keeps long positions from wrapping: at 48000 Hz, 1500 ms gives sample
      // 72000, while 100000 ms already makes a product above 32 bits.
      sample = u64{m_reader->GetFormat()->nSamplesPerSec} * value / 1000;
      break;
    // Here value carries the bits of an f32, not a whole number: 0x3E800000 is 0.25, which in a
    // stream of 1000 samples gives sample 250.
    case eORSL_SEEK_FRACTION: {
      // A fraction outside [0, 1) or not a number names no sample.
      const f64 fraction = std::bit_cast<f32>(value);
      // The test is negated because each comparison with NaN is false; asking for "below 0 or at
      // least 1" would let NaN through.
      if (!(fraction >= 0.0 && fraction < 1.0)) return E_INVALIDARG;
      sample = static_cast<u64>(static_cast<f64>(length) * fraction);
      break;
    }
    default:
      return E_INVALIDARG;
  }
  if (sample >= length) return E_INVALIDARG;
  return m_reader->Prepare(static_cast<u32>(sample), 0xFFFFFFFFu);
}

void COrslStrReaderHolder::StopFill() {
  With(0, [](COrslStrReaderBase* r) {
    r->StopFill();
    return 0;
  });
}

bool COrslStrReaderHolder::GetStreamInfo(SOrslStreamInfo* info) {
  *info = {};
  return With(false, [&](COrslStrReaderBase* r) {
    r->GetStreamInfo(info);
    return true;
  });
}

void COrslStrReaderHolder::WakeFill() {
  With(0, [](COrslStrReaderBase* r) {
    r->WakeFill();
    return 0;
  });
}

u32 COrslStrReaderHolder::GetLoopLength() {
  return With(0u, [](COrslStrReaderBase* r) { return r->GetLoopLength(); });
}
u32 COrslStrReaderHolder::GetChannels() {
  return With(0u, [](COrslStrReaderBase* r) { return r->GetChannels(); });
}
u32 COrslStrReaderHolder::GetLayerCount() {
  return With(0u, [](COrslStrReaderBase* r) { return r->GetLayerCount(); });
}
bool COrslStrReaderHolder::IsInMemory() {
  return With(false, [](COrslStrReaderBase* r) { return r->IsInMemory(); });
}
// The answer passed for the fallback is true, where the other getters pass zero or false: Prefill
// sleeps until this returns true.
bool COrslStrReaderHolder::IsReady() {
  return With(true, [](COrslStrReaderBase* r) { return r->IsReady(); });
}
u32 COrslStrReaderHolder::UsesVorbisChannelOrder() {
  return With(0u, [](COrslStrReaderBase* r) { return r->UsesVorbisChannelOrder(); });
}
f32 COrslStrReaderHolder::GetBufferFill() {
  return With(0.0f, [](COrslStrReaderBase* r) { return r->GetBufferFill(); });
}
u32 COrslStrReaderHolder::GetStartSample() {
  return With(0u, [](COrslStrReaderBase* r) { return r->GetStartSample(); });
}
u32 COrslStrReaderHolder::GetLength() {
  return With(0u, [](COrslStrReaderBase* r) { return r->GetLength(); });
}
u32 COrslStrReaderHolder::GetLoopStart() {
  return With(0u, [](COrslStrReaderBase* r) { return r->GetLoopStart(); });
}

bool COrslStrReaderHolder::GetFormat(WAVEFORMATEXTENSIBLE* out) {
  *out = {};
  return With(false, [&](COrslStrReaderBase* r) {
    const WAVEFORMATEX* format = r->GetFormat();
    if (!format) return false;
    // cbSize counts the bytes that follow the WAVEFORMATEX. The copy is capped at the size of the
    // output, and a shorter format leaves the rest zero.
    std::memcpy(out, format, std::min<size_t>(sizeof(WAVEFORMATEX) + format->cbSize, sizeof *out));
    return true;
  });
}

HRESULT COrslStrReaderHolder::SubmitNext(IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                                         u32* loopsLeft) {
  return With(E_FAIL, [&](COrslStrReaderBase* r) { return r->SubmitNext(voice, buffer, bytes, record, loopsLeft); });
}

HRESULT COrslStrReaderHolder::SubmitAll(IAudioSourceVoice* voice, SOrslStrBufferRecord* record) {
  return With(E_FAIL, [&](COrslStrReaderBase* r) { return r->SubmitAll(voice, record); });
}

// ---- streaming voice: the caller's side ------------------------------------------------------

COrslXA2Stream::COrslXA2Stream() {
  InitializeCriticalSection(&m_commandLock);
  InitializeCriticalSection(&m_statusLock);
  InitializeCriticalSection(&m_callerLock);
}

COrslXA2Stream::~COrslXA2Stream() {
  Shutdown();
  DeleteCriticalSection(&m_callerLock);
  DeleteCriticalSection(&m_statusLock);
  DeleteCriticalSection(&m_commandLock);
}

// The context is the record submitted with the buffer. In its state 0 means free, 2 started and 3
// ended.
void COrslXA2Stream::CVoiceContext::OnBufferStart(void* context) {
  static_cast<SOrslStrBufferRecord*>(context)->state.store(2);
}

// The state has to be stored before the semaphore is released: PlayLoop wakes on the semaphore and
// fails the play if the record does not read 3.
void COrslXA2Stream::CVoiceContext::OnBufferEnd(void* context) {
  static_cast<SOrslStrBufferRecord*>(context)->state.store(3);
  m_owner->m_bufferEnds.fetch_add(1);
  ReleaseSemaphore(m_owner->m_bufferEnd, 1, nullptr);
}

// Starts the voice thread, ending an earlier one first. If any handle or the thread cannot be
// made, Shutdown closes those that were.
HRESULT COrslXA2Stream::Startup(COrslDeviceCore* device) {
  if (!device) return E_POINTER;
  Shutdown();
  m_device = device;
  m_callback = nullptr;
  m_length = 0;
  m_commandEvent = CreateEvent(true, false);
  // Created signalled, because Post first waits for the previous command to be done and the first
  // command has none before it.
  m_done = CreateEvent(true, true);
  m_bufferEnd = CreateSemaphore(0, kBufferEndsMax);
  if (m_commandEvent && m_done && m_bufferEnd)
    m_thread = CreateThread(kVoiceStack, ThreadEntry, this, CREATE_SUSPENDED, nullptr);
  if (!m_thread) {
    Shutdown();
    return E_FAIL;
  }
  // The thread is created suspended so that it already has its priority when it first runs.
  SetThreadPriority(m_thread, THREAD_PRIORITY_HIGHEST);
  ResumeThread(m_thread);
  return S_OK;
}

// Can be called again or after a failed Startup, as it skips what is null. m_device is cleared
// last because Post refuses commands without it, and the wait for the thread would then never end.
void COrslXA2Stream::Shutdown() {
  if (m_thread) {
    Post(eCMD_QUIT, [](SCommand&) {});
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  for (HANDLE* h : {&m_commandEvent, &m_done, &m_bufferEnd}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  m_device = nullptr;
}

// Hands one command to the voice thread and waits for its result. m_callerLock is kept throughout,
// so no second caller can replace the slot before the result is read. It must not be used from the
// event callback: that runs on the voice thread, which would wait for an answer only it can give.
template <typename F>
HRESULT COrslXA2Stream::Post(u32 command, F fill) {
  if (!m_device) return CO_E_NOTINITIALIZED;
  CriticalSectionLock caller(&m_callerLock);
  WaitForSingleObject(m_done, INFINITE);
  {
    // Filling the slot and switching both events under the lock keeps the voice thread from taking
    // a half-written command.
    CriticalSectionLock hold(&m_commandLock);
    m_command.command = command;
    fill(m_command);
    ResetEvent(m_done);
    SetEvent(m_commandEvent);
  }
  WaitForSingleObject(m_done, INFINITE);
  CriticalSectionLock hold(&m_commandLock);
  return m_command.result;
}

// Returns once DoStart has prefilled and, unless it starts paused, started the voice. The holder
// is not owned and is used until the play is over, so it has to outlive it.
HRESULT COrslXA2Stream::Play(COrslStrReaderHolder* holder, u32 voiceFlags, f32 volume, f32 frequencyRatio,
                             u32 loopCount, u32 startFlags, u8 route) {
  if (!m_device) return CO_E_NOTINITIALIZED;
  if (!holder) return E_INVALIDARG;
  return Post(eCMD_START, [&](SCommand& c) {
    c.start = {holder, voiceFlags, volume, frequencyRatio, loopCount, startFlags, route};
  });
}

// A running play is ended and its source destroyed before the answer comes. That answer is S_FALSE
// after a Startup, with or without a play, as DoCommand has no case for a stop.
HRESULT COrslXA2Stream::StopVoice() {
  return Post(eCMD_STOP, [](SCommand&) {});
}
HRESULT COrslXA2Stream::SetPaused(bool paused) {
  return Post(eCMD_PAUSE, [&](SCommand& c) { c.pause = paused ? 1 : 0; });
}
HRESULT COrslXA2Stream::SetVolume(f32 volume) {
  return Post(eCMD_VOLUME, [&](SCommand& c) { c.value = volume; });
}
HRESULT COrslXA2Stream::SetLayerLevel(u32 layer, f32 level) {
  return Post(eCMD_LAYER_LEVEL, [&](SCommand& c) {
    c.index = layer;
    c.value = level;
  });
}
HRESULT COrslXA2Stream::SetPitch(f32 octaves) {
  return Post(eCMD_PITCH, [&](SCommand& c) { c.value = octaves; });
}
HRESULT COrslXA2Stream::SetFrequencyRatio(f32 ratio) {
  return Post(eCMD_RATIO, [&](SCommand& c) { c.value = ratio; });
}
HRESULT COrslXA2Stream::SetPan(f32 pan) {
  return Post(eCMD_PAN, [&](SCommand& c) { c.value = pan; });
}
HRESULT COrslXA2Stream::SetPan3D(f32 x, f32 y) {
  return Post(eCMD_PAN_3D, [&](SCommand& c) {
    c.value = x;
    c.panY = y;
  });
}
HRESULT COrslXA2Stream::SetLoopCount(u32 loops) {
  return Post(eCMD_LOOP_COUNT, [&](SCommand& c) { c.loops = loops; });
}
HRESULT COrslXA2Stream::SetSendLevel(f32 level) {
  return Post(eCMD_SEND_LEVEL, [&](SCommand& c) { c.value = level; });
}
// The coefficients are worked out on the caller's thread, so a description that gives no filter is
// refused without disturbing the voice thread.
HRESULT COrslXA2Stream::SetFilter(u32 filter, const SOrslFilterParams& description) {
  if (!m_device) return CO_E_NOTINITIALIZED;
  SOrslBiquadCoef block;
  if (!OrslDesignBiquad(&block, &description)) return E_INVALIDARG;
  return Post(eCMD_FILTER, [&](SCommand& c) {
    c.index = filter;
    c.filter = block;
  });
}
// Only the pointer is posted, so the array has to stay valid at least until this returns.
HRESULT COrslXA2Stream::SetMatrix(const f32* matrix) {
  return Post(eCMD_MATRIX, [&](SCommand& c) { c.matrix = matrix; });
}

// The voice thread holds m_commandLock whenever it raises an event, so function and context change
// as a pair. Startup clears the callback, so set it afterwards.
void COrslXA2Stream::SetCallback(EventCallback callback, void* context) {
  CriticalSectionLock hold(&m_commandLock);
  m_callback = callback;
  m_callbackContext = context;
}

u32 COrslXA2Stream::GetStatus(u32* loopsLeft, f32* progress, u64* samplesPlayed, f32* level) {
  CriticalSectionLock hold(&m_statusLock);
  if (loopsLeft) *loopsLeft = m_loopsLeft;
  // Progress is cut to four decimals: position 1 of 3 gives 3333 / 10000 = 0.3333. A length of 0,
  // as ClearStatus leaves it, gives 0.
  if (progress) *progress = m_length ? static_cast<f32>(u64{m_position} * 10000 / m_length) / 10000.0f : 0.0f;
  if (samplesPlayed) *samplesPlayed = m_samplesPlayed;
  if (level) *level = m_level;
  return m_state;
}

// ---- streaming voice: the voice thread ----------------------------------------------------------

DWORD COrslXA2Stream::ThreadEntry(void* self) {
  // Only a successful CoInitializeEx may be balanced by CoUninitialize.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  static_cast<COrslXA2Stream*>(self)->ThreadMain();
  if (com) CoUninitialize();
  return 0;
}

// Carries out commands one at a time. A command that ended a play is still in the slot with its
// event set, so the next wait returns at once and the command runs here.
void COrslXA2Stream::ThreadMain() {
  WaitForSingleObject(m_commandEvent, INFINITE);
  EnterCriticalSection(&m_commandLock);
  ResetEvent(m_commandEvent);
  while (m_command.command != eCMD_QUIT) {
    m_command.result = m_command.command == eCMD_START ? DoStart() : DoCommand();
    // Answered before PlayLoop, so that the caller of Play does not wait for the whole sound.
    SetEvent(m_done);
    if (m_state == eORSL_VOICE_PLAYING || m_state == eORSL_VOICE_PAUSED) PlayLoop();
    LeaveCriticalSection(&m_commandLock);
    WaitForSingleObject(m_commandEvent, INFINITE);
    EnterCriticalSection(&m_commandLock);
    ResetEvent(m_commandEvent);
  }
  m_command.result = S_OK;
  SetEvent(m_done);
  LeaveCriticalSection(&m_commandLock);
}

// Raises an event only on a real change, and after m_statusLock is released, so a slow callback
// does not hold up GetStatus.
void COrslXA2Stream::SetState(u32 state) {
  {
    CriticalSectionLock hold(&m_statusLock);
    if (m_state == state) return;
    m_state = state;
  }
  if (m_callback) m_callback(kOrslVoiceEventState, state, m_callbackContext);
}

void COrslXA2Stream::ClearStatus() {
  CriticalSectionLock hold(&m_statusLock);
  m_position = 0;
  m_samplesPlayed = 0;
  m_level = 0.0f;
  m_length = 0;
}

// Stopping comes first because an XAudio2 flush leaves the current buffer in place on a running
// voice.
void COrslXA2Stream::StopAndFlush() {
  IAudioSourceVoice* voice = m_source.Voice();
  voice->Stop(0);
  voice->FlushSourceBuffers();
}

// Ended records still count until PlayLoop has set them back to 0, so 0 means that each end has
// been answered.
u32 COrslXA2Stream::BuffersOut() const {
  u32 out = 0;
  for (const SOrslStrBufferRecord& r : m_records) out += r.state.load() != 0;
  return out;
}

// Builds the source voice for the holder's format, queues the first buffers and starts it. A
// failure once the voice exists clears the status and destroys it, and m_state stays as it was, so
// ThreadMain does not enter PlayLoop.
HRESULT COrslXA2Stream::DoStart() {
  const SStart& s = m_command.start;
  m_holder = s.holder;
  WAVEFORMATEXTENSIBLE format;
  const bool haveFormat = m_holder->GetFormat(&format);
  {
    CriticalSectionLock hold(&m_statusLock);
    m_position = 0;
    m_samplesPlayed = 0;
    m_level = 0.0f;
    m_length = m_holder->GetLength();
  }
  m_startFlags = s.startFlags;
  m_loopStart = m_holder->GetLoopStart();
  m_startSample = m_holder->GetStartSample();
  if (!haveFormat) return E_UNEXPECTED;
  const u32 channels = m_holder->GetChannels();
  if (channels == 0) return E_UNEXPECTED;
  // Only a mono stream that is not placed in 3D can be sent to the centre speaker.
  const bool centre = channels == 1 && (s.startFlags & kOrslVoiceCentre) && !(s.startFlags & kOrslVoice3D);

  SOrslStreamVoiceDesc desc{};
  desc.format = &format.Format;
  desc.monoMask = centre ? SPEAKER_FRONT_CENTER : 0;
  desc.vorbisOrder = m_holder->UsesVorbisChannelOrder();
  desc.layers = m_holder->GetLayerCount();
  desc.lfeLevel = 1.0f;
  desc.filterCount = 2;
  desc.voiceFlags = s.voiceFlags;
  desc.maxFrequencyRatio = kStreamMaxFrequencyRatio;
  desc.callback = &m_context;
  desc.route = s.route;
  desc.levelMeter = (s.startFlags & kOrslVoiceMeter) != 0;
  HRESULT hr = m_source.Create(m_device, desc);
  if (FAILED(hr)) return hr;
  IAudioSourceVoice* voice = m_source.Voice();
  voice->SetVolume(s.volume);
  voice->SetFrequencyRatio(s.frequencyRatio);

  m_loopSupported = m_holder->GetLoopLength() != 0;
  {
    CriticalSectionLock hold(&m_statusLock);
    m_loopsLeft = m_loopSupported ? s.loopCount : 0;
  }
  m_endSubmitted = 0;
  m_nextFill = m_nextComplete = 0;
  for (SOrslStrBufferRecord& r : m_records) {
    r.state.store(0);
    r.flags = 0;
    r.samples = r.positionAfter = 0;
  }
  // Uses up ends left over from the last play, such as those of flushed buffers. PlayLoop would
  // otherwise match one to a record that has not ended and fail the new play.
  while (WaitForSingleObject(m_bufferEnd, 0) == WAIT_OBJECT_0) {
  }
  m_bufferEnds.store(0);
  m_buffersAnswered.store(0);

  hr = Prefill();
  if (SUCCEEDED(hr) && !(s.startFlags & kOrslVoiceStartPaused)) hr = voice->Start(0);
  if (FAILED(hr)) {
    ClearStatus();
    m_source.Destroy();
    return hr;
  }
  SetState((s.startFlags & kOrslVoiceStartPaused) ? eORSL_VOICE_PAUSED : eORSL_VOICE_PLAYING);
  return S_OK;
}

// Queues data before the voice starts. A memory stream without a loop goes out as one buffer if
// the reader can do so; a file stream is retried until enough buffers are queued, then waits for
// the reader to be ready. The caller of Play waits all that time.
HRESULT COrslXA2Stream::Prefill() {
  if (m_holder->IsInMemory()) {
    if (!m_loopSupported) {
      const HRESULT hr = m_holder->SubmitAll(m_source.Voice(), &m_records[0]);
      if (FAILED(hr)) return hr;
      if (hr == S_OK) {
        m_nextFill = 1;
        m_endSubmitted = 1;
        return S_OK;
      }
      // Decoded streams go buffer by buffer.
    }
    for (u32 i = 0; i < kPrefillBuffers && !m_endSubmitted; ++i) {
      const HRESULT hr = SubmitNext();
      if (FAILED(hr)) return hr;
      if (hr != S_OK) break;
    }
    return S_OK;
  }
  for (u32 queued = 0; queued < kPrefillBuffers && !m_endSubmitted;) {
    const HRESULT hr = SubmitNext();
    if (FAILED(hr)) return hr;
    if (hr == S_OK)
      ++queued;
    else
      Sleep(kPrefillSleepMs);
  }
  if (!m_endSubmitted) {
    m_holder->WakeFill();
    while (!m_holder->IsReady()) Sleep(kPrefillSleepMs);
  }
  return S_OK;
}

// Fills the next slot of the ring. Unless the reader answers S_OK nothing advances, so a later
// call uses the same record and memory again.
HRESULT COrslXA2Stream::SubmitNext() {
  SOrslStrBufferRecord* record = &m_records[m_nextFill];
  u32 loops;
  {
    CriticalSectionLock hold(&m_statusLock);
    // The reader works on a copy so that m_statusLock is not held during the call. Writing it back
    // loses no update, because SetLoopCount also changes the count on this thread.
    loops = m_loopsLeft;
  }
  const HRESULT hr = m_holder->SubmitNext(m_source.Voice(), m_data[m_nextFill], kBufferBytes, record, &loops);
  if (hr != S_OK) return hr;
  {
    CriticalSectionLock hold(&m_statusLock);
    m_loopsLeft = loops;
  }
  m_nextFill = (m_nextFill + 1) % kBuffers;
  if (record->flags & kOrslBufferEndsStream) m_endSubmitted = 1;
  // The event goes out when the wrapping buffer is submitted, which is before the loop is heard.
  if ((record->flags & kOrslBufferWrapped) && m_callback) m_callback(kOrslVoiceEventLoop, m_state, m_callbackContext);
  return hr;
}

// Returns the engine's raw sample count, which the drain needs, and publishes the position folded
// into the stream.
u64 COrslXA2Stream::PublishStatus() {
  AudioVoiceState state{};
  m_source.Voice()->GetState(&state);
  u64 position = u64{m_startSample} + state.SamplesPlayed;
  // With length 1000 and loop start 200, 1900 samples played from 0 give 200 + 1700 % 800 = 300.
  // The last test keeps the divisor above 0.
  if (m_loopSupported && position >= m_length && m_loopStart < m_length)
    position = m_loopStart + (position - m_loopStart) % (m_length - m_loopStart);
  if (position > m_length) position = m_length;
  f32 level = 0.0f;
  m_source.GetLevel(&level);
  CriticalSectionLock hold(&m_statusLock);
  m_samplesPlayed = state.SamplesPlayed;
  m_level = level;
  m_position = static_cast<u32>(position);
  return state.SamplesPlayed;
}

// Applies a setting to the source voice; without one it answers S_FALSE. Pausing is handled in
// PlayLoop because it changes the state.
HRESULT COrslXA2Stream::DoCommand() {
  const SCommand& c = m_command;
  if (!m_source.Voice()) return S_FALSE;
  switch (c.command) {
    case eCMD_VOLUME:
      return m_source.Voice()->SetVolume(c.value);
    case eCMD_LAYER_LEVEL:
      return m_source.SetLayerLevel(c.index, c.value);
    case eCMD_PITCH:
      return m_source.SetPitch(c.value);
    case eCMD_RATIO:
      return m_source.Voice()->SetFrequencyRatio(c.value);
    case eCMD_PAN:
      return (m_startFlags & kOrslVoice3D) ? S_FALSE : m_source.SetPan(c.value);
    case eCMD_PAN_3D:
      if (!(m_startFlags & kOrslVoice3D)) return S_FALSE;
      return m_source.SetPan3D(c.value, c.panY, (m_startFlags & kOrslVoiceCentre) != 0);
    case eCMD_LOOP_COUNT:
      if (m_loopSupported) {
        {
          CriticalSectionLock hold(&m_statusLock);
          m_loopsLeft = c.loops;
        }
        if (m_callback) m_callback(kOrslVoiceEventLoop, m_state, m_callbackContext);
      }
      return S_FALSE;
    case eCMD_SEND_LEVEL:
      return m_source.SetSendLevel(c.value);
    case eCMD_FILTER:
      return m_source.SetFilterParams(c.index, c.filter);
    case eCMD_MATRIX:
      return m_source.SetMatrix(c.matrix);
    default:
      return S_FALSE;
  }
}

// Runs one play to its end, entered and left with m_commandLock held. Each way out has to set the
// stopped or failed state first, or ThreadMain would enter again without a source.
void COrslXA2Stream::PlayLoop() {
  bool draining = false;
  // Counts ended buffers that the reader could not replace yet; they are made up when a wait times
  // out.
  u32 deferred = 0;
  u64 lastPlayed = 0;
  u64 consumed = 0;  // frames of the buffers that have ended
  // The semaphore stands first because the lowest signalled handle wins: an ended buffer is
  // answered before a waiting command.
  const HANDLE handles[2] = {m_bufferEnd, m_commandEvent};
  auto leave = [&](u32 state, bool flush) {
    if (flush)
      StopAndFlush();
    else
      m_source.Voice()->Stop(0);
    SetState(state);
  };
  for (;;) {
    // The lock is free only during this wait, which is when Post can fill the slot.
    LeaveCriticalSection(&m_commandLock);
    const DWORD wait = WaitForMultipleObjects(2, handles, false, draining ? kDrainWaitMs : kWaitMs);
    EnterCriticalSection(&m_commandLock);
    const u64 played = PublishStatus();
    const bool command = wait == WAIT_OBJECT_0 + 1;
    const bool ends = command && (m_command.command == eCMD_QUIT || m_command.command == eCMD_START ||
                                  m_command.command == eCMD_STOP);
    // A pass that finds the count no higher than before ends the play: counts of 480, 960, 960
    // stop it on the third.
    if (draining) {
      // The last buffer has ended; the play is over once nothing more comes out.
      if (played <= lastPlayed) {
        leave(eORSL_VOICE_STOPPED, false);
        break;
      }
      lastPlayed = played;
      if (ends) {
        leave(eORSL_VOICE_STOPPED, true);
        break;
      }
      continue;  // other commands wait for the drain to end
    }
    if (wait == WAIT_TIMEOUT) {
      HRESULT hr = S_OK;
      while (deferred != 0 && !m_endSubmitted && (hr = SubmitNext()) == S_OK) --deferred;
      if (FAILED(hr)) {
        leave(eORSL_VOICE_FAILED, true);  // the reader cannot go on
        break;
      }
    } else if (wait == WAIT_OBJECT_0) {
      // Buffers end in the order they were submitted, so each semaphore count belongs to the next
      // record in the ring.
      SOrslStrBufferRecord& record = m_records[m_nextComplete];
      m_nextComplete = (m_nextComplete + 1) % kBuffers;
      if (record.state.load() != 3) {
        leave(eORSL_VOICE_FAILED, true);
        break;
      }
      record.state.store(0);
      // A record that only carries the end of the stream has 0 samples, so the sum stays 0 when
      // nothing was played.
      consumed += record.samples;
      HRESULT hr = S_OK;
      if (!m_endSubmitted) {
        hr = SubmitNext();
        if (hr == S_FALSE) {
          ++deferred;
          m_lateSubmissions.fetch_add(1);
        }
      } else if (consumed == 0) {
        SetState(eORSL_VOICE_STOPPED);  // nothing to play out
        break;
      } else if (BuffersOut() == 0) {
        // The engine counts played samples from 0 again after the end of a
        // stream: the drain watches the count from here on.
        draining = true;
        lastPlayed = played;
      }
      if (FAILED(hr)) {
        leave(eORSL_VOICE_FAILED, true);
        break;
      }
      m_buffersAnswered.fetch_add(1);
    } else if (command) {
      if (ends) {
        // The event stays set and m_done unset, which leaves the command for ThreadMain.
        leave(eORSL_VOICE_STOPPED, true);
        break;  // the command itself is carried out once the play is over
      }
      HRESULT result = S_FALSE;
      bool failed = false;
      if (m_command.command == eCMD_PAUSE) {
        const bool pause = m_command.pause != 0;
        // Pausing acts only on a playing voice and resuming only on a paused one; otherwise the
        // answer is S_FALSE.
        if (m_state == (pause ? eORSL_VOICE_PLAYING : eORSL_VOICE_PAUSED)) {
          // Stop keeps the queued buffers, so Start goes on from the same place.
          result = pause ? m_source.Voice()->Stop(0) : m_source.Voice()->Start(0);
          failed = FAILED(result);
          if (failed) StopAndFlush();
          SetState(failed ? eORSL_VOICE_FAILED : pause ? eORSL_VOICE_PAUSED : eORSL_VOICE_PLAYING);
        }
      } else {
        result = DoCommand();
      }
      m_command.result = result;
      // This command is finished here, so its event is reset; the next wait would otherwise return
      // for it again.
      ResetEvent(m_commandEvent);
      SetEvent(m_done);
      if (failed) break;
    }
  }
  ClearStatus();
  m_source.Destroy();
  m_holder = nullptr;
  // Buffers that ended unanswered (flushed, or the last one) need no answer now.
  m_buffersAnswered.store(m_bufferEnds.load());
}
