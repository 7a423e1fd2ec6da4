// The audio engine on FAudio: our engine, voice and effect interfaces over
// FAudio's, with the checks FAudio leaves to its callers, the fold of voices
// wider than 8 channels, and the mixer hook that captures the output and
// gates the processing passes for tests.
// Ours first: FAudio's header defines the speaker-position names as macros.
#include "platform/detail/audio_internal.h"
#include "platform/detail/audio_wma.h"
#include "platform/detail/sdl_start.h"
#include "platform/platform.h"

#include <FAPO.h>
#include <FAudio.h>
#include <FAudioFX.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace plat {

// ToFa and FromFa only reinterpret format pointers, so a size difference here would make FAudio
// read past our records or stop short of their end.
static_assert(sizeof(FAudioWaveFormatEx) == sizeof(WAVEFORMATEX));
static_assert(sizeof(FAudioWaveFormatExtensible) == sizeof(WAVEFORMATEXTENSIBLE));
// GetRegistrationProperties copies this record with one memcpy in both directions, which is why
// the sizes must agree.
static_assert(sizeof(FAPORegistrationProperties) == sizeof(AudioProcessorRegistration));
// Reverb blocks pass to FAudio byte for byte through NativeEffectImpl. The offset check below
// covers what the size alone cannot: two structs of equal size may still pad or order their fields
// differently.
static_assert(sizeof(FAudioFXReverbParameters) == sizeof(AudioReverbParameters));
static_assert(offsetof(FAudioFXReverbParameters, RoomFilterFreq) == offsetof(AudioReverbParameters, RoomFilterFreq));

namespace {

using detail::EffectKind;
using detail::EffectSlot;

// Set while the mixer thread runs a pass: callbacks and effects run there,
// and a call into the engine from there would deadlock or re-enter FAudio.
thread_local bool t_onMixer = false;

// Engines made and not yet released (a reference kept too many shows here).
std::atomic<u32> g_liveEngines{0};

// These three go to FAudio as its allocator for the engine and for the built-in effects. Memory
// can therefore cross the border: a block made here with EngineMalloc may be freed by FAudio, and
// one made by FAudio may be freed here with EngineFree. Memory handed to our own callers uses
// CoTaskMemAlloc instead, so the two kinds must not be mixed.
void* FAUDIOCALL EngineMalloc(size_t size) { return std::malloc(size); }
void FAUDIOCALL EngineFree(void* pointer) { std::free(pointer); }
void* FAUDIOCALL EngineRealloc(void* pointer, size_t size) { return std::realloc(pointer, size); }

// Reinterprets without a copy, so the result lives exactly as long as the argument. A null pointer
// stays null.
const FAudioWaveFormatEx* ToFa(const WAVEFORMATEX* format) {
  return reinterpret_cast<const FAudioWaveFormatEx*>(format);
}
const WAVEFORMATEX* FromFa(const FAudioWaveFormatEx* format) { return reinterpret_cast<const WAVEFORMATEX*>(format); }

// Size of the stack arrays used to translate buffer records on the mixer thread, where nothing
// should be allocated. A larger count is refused in the lock calls, and the process calls return
// without touching the buffers.
constexpr u32 kMaxProcessBuffers = 4;

// A copy of a format suggestion in the engine's memory (FAudio frees it).
FAudioWaveFormatEx* CopyFormatForEngine(WAVEFORMATEX* format) {
  // Takes over the suggestion: whatever happens below, a non-null argument is freed with
  // CoTaskMemFree, so the caller must not use it afterwards.
  if (!format) return nullptr;
  // The length follows cbSize but is capped at the extensible record. With the usual 18-byte
  // header, cbSize 0 copies 18 bytes, cbSize 22 copies 40, and a larger cbSize still copies 40, so
  // the copy cannot overrun the block allocated below.
  size_t size = std::min<size_t>(sizeof(WAVEFORMATEX) + format->cbSize, sizeof(WAVEFORMATEXTENSIBLE));
  auto* copy = static_cast<FAudioWaveFormatEx*>(EngineMalloc(sizeof(WAVEFORMATEXTENSIBLE)));
  if (copy) std::memcpy(copy, format, size);
  CoTaskMemFree(format);
  return copy;
}

// Fills the caller's array of kMaxProcessBuffers entries. A null list is accepted only with a
// count of zero. The format pointers are borrowed from FAudio and are not copied.
bool ToLockParameters(u32 count, const FAPOLockForProcessBufferParameters* in, AudioLockParameters* out) {
  if (count > kMaxProcessBuffers || (count && !in)) return false;
  for (u32 i = 0; i < count; ++i) out[i] = {FromFa(in[i].pFormat), in[i].MaxFrameCount};
  return true;
}

// Calls a processor's Process with FAudio's buffer records.
void ProcessThrough(IAudioProcessor* processor, u32 inputCount, const FAPOProcessBufferParameters* inputs,
                    u32 outputCount, FAPOProcessBufferParameters* outputs, int32_t enabled) {
  // Without this check the loops below would write past the four-entry arrays.
  if (inputCount > kMaxProcessBuffers || outputCount > kMaxProcessBuffers) return;
  AudioProcessBuffer in[kMaxProcessBuffers];
  AudioProcessBuffer out[kMaxProcessBuffers];
  for (u32 i = 0; i < inputCount; ++i)
    in[i] = {inputs[i].pBuffer, static_cast<u32>(inputs[i].BufferFlags), inputs[i].ValidFrameCount};
  for (u32 i = 0; i < outputCount; ++i)
    out[i] = {outputs[i].pBuffer, static_cast<u32>(outputs[i].BufferFlags), outputs[i].ValidFrameCount};
  // The processor works on local records, but the sample pointers in them are FAudio's own, so the
  // audio itself needs no copy back. Only the flags and frame counts the processor may have
  // changed are returned below.
  processor->Process(inputCount, in, outputCount, out, enabled);
  for (u32 i = 0; i < outputCount; ++i) {
    // Anything other than the valid flag is reported as silent, so an unexpected value from a
    // processor never reaches FAudio.
    outputs[i].BufferFlags = out[i].BufferFlags == APO_BUFFER_VALID ? FAPO_BUFFER_VALID : FAPO_BUFFER_SILENT;
    outputs[i].ValidFrameCount = out[i].ValidFrameCount;
  }
}

// Effect parameters wait here until the effect's next pass, which hands them
// over on the mixer thread. (FAudio's own path keeps a copy of every block it
// is given for the life of the voice.)
struct PendingParameters {
  // Guards data. The mixer takes it only when ready is set, so a pass with nothing waiting costs
  // one atomic load and cannot be held up by a caller in Post.
  std::mutex lock;
  std::vector<u8> data;
  std::atomic<bool> ready{false};

  // Replaces a block that has not been delivered yet: two posts between passes leave only the
  // second. The bytes are copied, so the caller's memory may go away on return.
  void Post(const void* parameters, u32 size) {
    std::lock_guard<std::mutex> guard(lock);
    data.assign(static_cast<const u8*>(parameters), static_cast<const u8*>(parameters) + size);
    ready.store(true, std::memory_order_release);
  }
  // Runs apply with the lock held, so apply must not post to the same object. Clearing ready
  // inside the lock keeps updates from getting lost: a Post that was waiting for the lock sets the
  // flag again afterwards, and its block goes out on the next pass.
  template <typename Apply>
  void Deliver(Apply apply) {
    if (!ready.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(lock);
    apply(data.data(), static_cast<u32>(data.size()));
    ready.store(false, std::memory_order_relaxed);
  }
};

// ---- effect objects behind FAudio's effect interface ---------------------------
// Every entry of an FAudio chain is one of these (the built-in effects too,
// through NativeEffectImpl), so parameters always travel the same way.
struct EffectBridge {
  // Of turns the FAPO address straight back into the bridge, which works only while this member
  // sits at offset zero.
  FAPO fapo;  // first: FAudio hands this address back
  std::atomic<i32> refs;
  IAudioProcessor* processor;
  // Null when the processor offers no parameter interface. Otherwise it holds a second reference
  // to the processor, gained by QueryInterface and given back separately in Release.
  IAudioProcessorParameters* parameters;
  PendingParameters pending;

  static EffectBridge* Of(void* fapo) { return reinterpret_cast<EffectBridge*>(fapo); }

  static int32_t FAUDIOCALL AddRef(void* self) { return ++Of(self)->refs; }
  static int32_t FAUDIOCALL Release(void* self) {
    EffectBridge* bridge = Of(self);
    i32 refs = --bridge->refs;
    if (refs == 0) {
      if (bridge->parameters) bridge->parameters->Release();
      bridge->processor->Release();
      // The object was built by placement new in EngineMalloc memory, so the destructor is called
      // by hand and the block goes back through EngineFree. A plain delete would use the wrong
      // allocator.
      bridge->~EffectBridge();
      EngineFree(bridge);
    }
    return refs;
  }
  static uint32_t FAUDIOCALL GetRegistrationProperties(void* self, FAPORegistrationProperties** out) {
    if (!out) return static_cast<uint32_t>(E_POINTER);
    *out = nullptr;
    // The record changes allocators on the way: the processor's copy comes from CoTaskMemAlloc and
    // is freed here, and FAudio receives a new one. The processor's record is freed before the
    // out-of-memory check, so it does not leak when the new block could not be had.
    AudioProcessorRegistration* properties = nullptr;
    HRESULT hr = Of(self)->processor->GetRegistrationProperties(&properties);
    if (FAILED(hr)) return static_cast<uint32_t>(hr);
    // FAudio frees the record with its own allocator.
    auto* copy = static_cast<FAPORegistrationProperties*>(EngineMalloc(sizeof(FAPORegistrationProperties)));
    if (copy && properties) std::memcpy(copy, properties, sizeof(*copy));
    CoTaskMemFree(properties);
    if (!copy) return static_cast<uint32_t>(E_OUTOFMEMORY);
    *out = copy;
    return 0;
  }
  static uint32_t FAUDIOCALL IsInputFormatSupported(void* self, const FAudioWaveFormatEx* output,
                                                    const FAudioWaveFormatEx* requested,
                                                    FAudioWaveFormatEx** supported) {
    // The processor is asked for a suggestion only if FAudio wants one. A suggestion is moved to
    // engine memory whatever the result code is, because a refused format may come with a proposed
    // one.
    WAVEFORMATEX* suggestion = nullptr;
    HRESULT hr = Of(self)->processor->IsInputFormatSupported(FromFa(output), FromFa(requested),
                                                             supported ? &suggestion : nullptr);
    if (supported) *supported = CopyFormatForEngine(suggestion);
    return static_cast<uint32_t>(hr);
  }
  static uint32_t FAUDIOCALL IsOutputFormatSupported(void* self, const FAudioWaveFormatEx* input,
                                                     const FAudioWaveFormatEx* requested,
                                                     FAudioWaveFormatEx** supported) {
    WAVEFORMATEX* suggestion = nullptr;
    HRESULT hr = Of(self)->processor->IsOutputFormatSupported(FromFa(input), FromFa(requested),
                                                              supported ? &suggestion : nullptr);
    if (supported) *supported = CopyFormatForEngine(suggestion);
    return static_cast<uint32_t>(hr);
  }
  static uint32_t FAUDIOCALL Initialize(void* self, const void* data, uint32_t size) {
    return static_cast<uint32_t>(Of(self)->processor->Initialize(data, size));
  }
  static void FAUDIOCALL Reset(void* self) { Of(self)->processor->Reset(); }
  static uint32_t FAUDIOCALL LockForProcess(void* self, uint32_t inputCount,
                                            const FAPOLockForProcessBufferParameters* inputs, uint32_t outputCount,
                                            const FAPOLockForProcessBufferParameters* outputs) {
    AudioLockParameters in[kMaxProcessBuffers];
    AudioLockParameters out[kMaxProcessBuffers];
    // Both lists are converted before the processor sees either, so a bad count or a missing list
    // leaves the processor unlocked and unchanged.
    if (!ToLockParameters(inputCount, inputs, in) || !ToLockParameters(outputCount, outputs, out))
      return static_cast<uint32_t>(E_INVALIDARG);
    return static_cast<uint32_t>(Of(self)->processor->LockForProcess(inputCount, in, outputCount, out));
  }
  static void FAUDIOCALL UnlockForProcess(void* self) { Of(self)->processor->UnlockForProcess(); }
  static void FAUDIOCALL Process(void* self, uint32_t inputCount, const FAPOProcessBufferParameters* inputs,
                                 uint32_t outputCount, FAPOProcessBufferParameters* outputs, int32_t enabled) {
    EffectBridge* bridge = Of(self);
    // Waiting parameters go in before the audio, so a block posted before this pass already shapes
    // this pass's output. Because SetParameters and Process both run here on the mixer thread, a
    // processor reached through the bridge never has one interrupt the other.
    if (bridge->parameters)
      bridge->pending.Deliver([&](const void* data, u32 size) { bridge->parameters->SetParameters(data, size); });
    ProcessThrough(bridge->processor, inputCount, inputs, outputCount, outputs, enabled);
  }
  static uint32_t FAUDIOCALL CalcInputFrames(void* self, uint32_t frames) {
    return Of(self)->processor->CalcInputFrames(frames);
  }
  static uint32_t FAUDIOCALL CalcOutputFrames(void* self, uint32_t frames) {
    return Of(self)->processor->CalcOutputFrames(frames);
  }
  // Called by the adapter on any thread: kept for the next pass.
  static void FAUDIOCALL SetParameters(void* self, const void* parameters, uint32_t size) {
    // A block for a processor without a parameter interface is dropped, since Process would have
    // nobody to deliver it to.
    if (Of(self)->parameters) Of(self)->pending.Post(parameters, size);
  }
  static void FAUDIOCALL GetParameters(void* self, void* parameters, uint32_t size) {
    // Reads the processor directly, on the calling thread. A block still waiting in pending is not
    // visible here until a pass has delivered it.
    if (Of(self)->parameters) Of(self)->parameters->GetParameters(parameters, size);
  }

  // Takes over the caller's reference to the processor; one reference held.
  static FAPO* Create(IAudioProcessor* processor) {
    // On null the caller still owns its reference to the processor and has to release it, as
    // BuildChain does. On success the bridge starts with one reference, which belongs to the
    // caller.
    void* memory = EngineMalloc(sizeof(EffectBridge));
    if (!memory) return nullptr;
    auto* bridge = new (memory) EffectBridge{
        {AddRef, Release, GetRegistrationProperties, IsInputFormatSupported, IsOutputFormatSupported, Initialize,
         Reset, LockForProcess, UnlockForProcess, Process, CalcInputFrames, CalcOutputFrames, SetParameters,
         GetParameters},
        {1},
        processor,
        nullptr,
        {}};
    void* parameters = nullptr;
    // A failed query is normal for an effect without parameters; the member then stays null, and
    // the bridge's parameter functions do nothing.
    if (SUCCEEDED(processor->QueryInterface(IID_IAudioProcessorParameters, &parameters)))
      bridge->parameters = static_cast<IAudioProcessorParameters*>(parameters);
    return &bridge->fapo;
  }
};

// ---- the fold of wide voices --------------------------------------------------
// The last entry of the chain of a voice whose output has more than 8
// channels: it mixes the n channels into 8 with the gain matrix it is given
// (8 rows of n), so FAudio only ever sees voices of at most 8 channels.
struct FoldEffect {
  // Kept first for the same reason as in EffectBridge: the address FAudio passes back is cast to
  // the whole object.
  FAPO fapo;
  std::atomic<i32> refs;
  u32 inputs;
  PendingParameters pending;
  // Rows are packed at the real width, not at the array's maximum. With 12 inputs, row 1 begins at
  // gains[12] and the gain from channel 3 to output 1 is gains[15].
  f32 gains[AUDIO_MAX_MIX_CHANNELS * AUDIO_MAX_CHANNELS];

  static FoldEffect* Of(void* fapo) { return reinterpret_cast<FoldEffect*>(fapo); }
  // Exact byte size of a gain block: for 12 inputs, 8 * 12 * 4 = 384 bytes. PushFold must send
  // precisely this much, because Process ignores a block of another size.
  static u32 ParameterSize(u32 inputs) { return AUDIO_MAX_MIX_CHANNELS * inputs * sizeof(f32); }

  static int32_t FAUDIOCALL AddRef(void* self) { return ++Of(self)->refs; }
  static int32_t FAUDIOCALL Release(void* self) {
    FoldEffect* fold = Of(self);
    i32 refs = --fold->refs;
    if (refs == 0) {
      fold->~FoldEffect();
      EngineFree(fold);
    }
    return refs;
  }
  static uint32_t FAUDIOCALL GetRegistrationProperties(void*, FAPORegistrationProperties** out) {
    auto* properties = static_cast<FAPORegistrationProperties*>(EngineMalloc(sizeof(FAPORegistrationProperties)));
    if (!properties) return static_cast<uint32_t>(E_OUTOFMEMORY);
    std::memset(properties, 0, sizeof(*properties));
    properties->MajorVersion = 1;
    // The flags demand equal rate, sample size and buffer count but say nothing about equal
    // channel counts: the fold exists to take n channels in and give 8 out.
    properties->Flags = FAPO_FLAG_FRAMERATE_MUST_MATCH | FAPO_FLAG_BITSPERSAMPLE_MUST_MATCH |
                        FAPO_FLAG_BUFFERCOUNT_MUST_MATCH;
    properties->MinInputBufferCount = properties->MaxInputBufferCount = 1;
    properties->MinOutputBufferCount = properties->MaxOutputBufferCount = 1;
    *out = properties;
    return 0;
  }
  // Serves both format queries and accepts everything without a suggestion. The channel counts are
  // enforced later, in LockForProcess.
  static uint32_t FAUDIOCALL FormatSupported(void*, const FAudioWaveFormatEx*, const FAudioWaveFormatEx*,
                                             FAudioWaveFormatEx** supported) {
    if (supported) *supported = nullptr;
    return 0;
  }
  static uint32_t FAUDIOCALL Initialize(void*, const void*, uint32_t) { return 0; }
  static void FAUDIOCALL Nothing(void*) {}
  static uint32_t FAUDIOCALL LockForProcess(void* self, uint32_t inputCount,
                                            const FAPOLockForProcessBufferParameters* inputs, uint32_t outputCount,
                                            const FAPOLockForProcessBufferParameters* outputs) {
    // Process walks the buffers with fixed strides of n and 8 samples, so any other layout has to
    // be refused before a pass can run.
    if (inputCount != 1 || outputCount != 1 || inputs[0].pFormat->nChannels != Of(self)->inputs ||
        outputs[0].pFormat->nChannels != AUDIO_MAX_MIX_CHANNELS)
      return static_cast<uint32_t>(APO_E_FORMAT_UNSUPPORTED);
    return 0;
  }
  // The enabled argument is ignored on purpose of the layout: input and output differ in width, so
  // there is no form in which the samples could simply pass through.
  static void FAUDIOCALL Process(void* self, uint32_t inputCount, const FAPOProcessBufferParameters* inputs,
                                 uint32_t outputCount, FAPOProcessBufferParameters* outputs, int32_t) {
    if (inputCount != 1 || outputCount != 1) return;
    FoldEffect* fold = Of(self);
    const u32 frames = inputs[0].ValidFrameCount;
    auto* out = static_cast<f32*>(outputs[0].pBuffer);
    outputs[0].ValidFrameCount = frames;
    outputs[0].BufferFlags = inputs[0].BufferFlags;
    // Silent input need not hold zeros in its buffer, so the output is cleared instead of mixed.
    // Waiting gains stay pending during silence and are picked up by the first pass with valid
    // input.
    if (inputs[0].BufferFlags != FAPO_BUFFER_VALID) {
      std::memset(out, 0, sizeof(f32) * AUDIO_MAX_MIX_CHANNELS * frames);
      return;
    }
    // The whole gain matrix changes between two passes, never in the middle of one, so all frames
    // of a pass are mixed with one consistent set.
    fold->pending.Deliver([&](const void* data, u32 size) {
      if (size == ParameterSize(fold->inputs)) std::memcpy(fold->gains, data, size);
    });
    const auto* in = static_cast<const f32*>(inputs[0].pBuffer);
    const u32 n = fold->inputs;
    // Computes y[r] as the sum of gains[r * n + c] * x[c] per frame. With gains 0.5 and 0.25 on
    // channels 0 and 9 of row 0, and samples 0.4 and 0.8 there, output 0 is 0.2 + 0.2 = 0.4.
    for (u32 f = 0; f < frames; ++f) {
      const f32* x = in + static_cast<size_t>(f) * n;
      f32* y = out + static_cast<size_t>(f) * AUDIO_MAX_MIX_CHANNELS;
      for (u32 r = 0; r < AUDIO_MAX_MIX_CHANNELS; ++r) {
        const f32* g = fold->gains + r * n;
        f32 sum = 0.0f;
        for (u32 c = 0; c < n; ++c) sum += g[c] * x[c];
        y[r] = sum;
      }
    }
  }
  // Input and output frame counts are equal, so one function answers both of FAudio's frame
  // calculations.
  static uint32_t FAUDIOCALL SameFrames(void*, uint32_t frames) { return frames; }
  static void FAUDIOCALL SetParameters(void* self, const void* parameters, uint32_t size) {
    Of(self)->pending.Post(parameters, size);
  }
  static void FAUDIOCALL GetParameters(void*, void*, uint32_t) {}

  static FAPO* Create(u32 inputs) {
    void* memory = EngineMalloc(sizeof(FoldEffect));
    if (!memory) return nullptr;
    auto* fold = new (memory) FoldEffect{{AddRef, Release, GetRegistrationProperties, FormatSupported,
                                          FormatSupported, Initialize, Nothing, LockForProcess, Nothing, Process,
                                          SameFrames, SameFrames, SetParameters, GetParameters},
                                         {1},
                                         inputs,
                                         {},
                                         {}};
    // Until the first gains arrive, channel c feeds output c.
    for (u32 c = 0; c < std::min(inputs, AUDIO_MAX_MIX_CHANNELS); ++c) fold->gains[c * inputs + c] = 1.0f;
    return &fold->fapo;
  }
};

// ---- FAudio's reverb and volume meter behind our effect interfaces --------------
class NativeEffectImpl final : public detail::NativeEffect {
 public:
  // Takes over the caller's reference to the FAPO and gives it back when the last reference to
  // this object goes.
  NativeEffectImpl(FAPO* fapo, EffectKind kind) : m_fapo(fapo), m_kind(kind) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IAudioProcessor) {
      *object = static_cast<IAudioProcessor*>(this);
    } else if (iid == IID_IAudioProcessorParameters) {
      *object = static_cast<IAudioProcessorParameters*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // Reached only when an interface was found, so a refused request leaves the count as it was.
    AddRef();
    return S_OK;
  }
  u32 AddRef() override { return ++m_refs; }
  u32 Release() override {
    u32 refs = --m_refs;
    if (refs == 0) {
      m_fapo->Release(m_fapo);
      delete this;
    }
    return refs;
  }
  HRESULT GetRegistrationProperties(AudioProcessorRegistration** properties) override {
    if (!properties) return E_POINTER;
    *properties = nullptr;
    FAPORegistrationProperties* own = nullptr;
    HRESULT hr = static_cast<HRESULT>(m_fapo->GetRegistrationProperties(m_fapo, &own));
    if (FAILED(hr)) return hr;
    // Callers free the record with CoTaskMemFree, so the one FAudio allocated is copied and then
    // returned to the engine's allocator.
    auto* copy = static_cast<AudioProcessorRegistration*>(CoTaskMemAlloc(sizeof(AudioProcessorRegistration)));
    if (copy) std::memcpy(copy, own, sizeof(*copy));
    EngineFree(own);
    if (!copy) return E_OUTOFMEMORY;
    *properties = copy;
    return S_OK;
  }
  HRESULT IsInputFormatSupported(const WAVEFORMATEX* output, const WAVEFORMATEX* requested,
                                 WAVEFORMATEX** supported) override {
    return FormatQuery(m_fapo->IsInputFormatSupported, output, requested, supported);
  }
  HRESULT IsOutputFormatSupported(const WAVEFORMATEX* input, const WAVEFORMATEX* requested,
                                  WAVEFORMATEX** supported) override {
    return FormatQuery(m_fapo->IsOutputFormatSupported, input, requested, supported);
  }
  HRESULT Initialize(const void* data, u32 size) override {
    return static_cast<HRESULT>(m_fapo->Initialize(m_fapo, data, size));
  }
  void Reset() override { m_fapo->Reset(m_fapo); }
  HRESULT LockForProcess(u32 inputCount, const AudioLockParameters* inputs, u32 outputCount,
                         const AudioLockParameters* outputs) override {
    if (inputCount > kMaxProcessBuffers || outputCount > kMaxProcessBuffers) return E_INVALIDARG;
    FAPOLockForProcessBufferParameters in[kMaxProcessBuffers] = {};
    FAPOLockForProcessBufferParameters out[kMaxProcessBuffers] = {};
    for (u32 i = 0; i < inputCount; ++i) in[i] = {ToFa(inputs[i].pFormat), inputs[i].MaxFrameCount};
    for (u32 i = 0; i < outputCount; ++i) out[i] = {ToFa(outputs[i].pFormat), outputs[i].MaxFrameCount};
    HRESULT hr = static_cast<HRESULT>(m_fapo->LockForProcess(m_fapo, inputCount, in, outputCount, out));
    // Remembers the width the effect was locked with, because GetParameters must size its meter
    // request by it. It is stored only after success; a refused lock leaves the former value.
    if (SUCCEEDED(hr) && inputCount > 0) m_channels.store(inputs[0].pFormat->nChannels);
    return hr;
  }
  void UnlockForProcess() override {
    // Cleared before the unlock, so that a GetParameters call starting from now on reports zero
    // levels instead of asking an effect that is no longer locked.
    m_channels.store(0);
    m_fapo->UnlockForProcess(m_fapo);
  }
  void Process(u32 inputCount, const AudioProcessBuffer* inputs, u32 outputCount, AudioProcessBuffer* outputs,
               BOOL enabled) override {
    if (inputCount > kMaxProcessBuffers || outputCount > kMaxProcessBuffers) return;
    FAPOProcessBufferParameters in[kMaxProcessBuffers];
    FAPOProcessBufferParameters out[kMaxProcessBuffers];
    for (u32 i = 0; i < inputCount; ++i)
      in[i] = {inputs[i].pBuffer, inputs[i].BufferFlags ? FAPO_BUFFER_VALID : FAPO_BUFFER_SILENT,
               inputs[i].ValidFrameCount};
    for (u32 i = 0; i < outputCount; ++i)
      out[i] = {outputs[i].pBuffer, outputs[i].BufferFlags ? FAPO_BUFFER_VALID : FAPO_BUFFER_SILENT,
                outputs[i].ValidFrameCount};
    // The sample pointers are shared with the caller; only flags and frame counts are translated,
    // and the effect's answers are copied back below.
    m_fapo->Process(m_fapo, inputCount, in, outputCount, out, enabled);
    for (u32 i = 0; i < outputCount; ++i) {
      outputs[i].BufferFlags = out[i].BufferFlags == FAPO_BUFFER_VALID ? APO_BUFFER_VALID : APO_BUFFER_SILENT;
      outputs[i].ValidFrameCount = out[i].ValidFrameCount;
    }
  }
  u32 CalcInputFrames(u32 frames) override { return m_fapo->CalcInputFrames(m_fapo, frames); }
  u32 CalcOutputFrames(u32 frames) override { return m_fapo->CalcOutputFrames(m_fapo, frames); }
  void SetParameters(const void* parameters, u32 size) override {
    // The method has no result to report with, so a block that fails the check is dropped and the
    // effect keeps its present parameters.
    if (SUCCEEDED(detail::CheckEffectParameters(m_kind, parameters, size)))
      m_fapo->SetParameters(m_fapo, parameters, size);
  }
  // The two kinds differ: a reverb block is copied whole and must have the exact size, while the
  // meter's record holds pointers to arrays the caller supplies and states their length in
  // ChannelCount.
  void GetParameters(void* parameters, u32 size) override {
    if (!parameters) return;
    if (m_kind == EffectKind::Reverb) {
      if (size == sizeof(AudioReverbParameters)) m_fapo->GetParameters(m_fapo, parameters, size);
      return;
    }
    if (size != sizeof(AudioVolumeMeterLevels)) return;
    // The meter writes as many levels as it measures: read into arrays of
    // that width, then hand out what the caller has room for.
    auto* levels = static_cast<AudioVolumeMeterLevels*>(parameters);
    f32 peaks[AUDIO_MAX_CHANNELS] = {};
    f32 rms[AUDIO_MAX_CHANNELS] = {};
    const u32 channels = m_channels.load();
    // An effect that is not locked has no measurements; the arrays stay at zero, and zeros are
    // what the caller receives.
    if (channels > 0) {
      FAudioFXVolumeMeterLevels own{peaks, rms, channels};
      m_fapo->GetParameters(m_fapo, &own, sizeof(own));
    }
    // The cap keeps reads inside the local arrays whatever count the caller states. A meter locked
    // at 2 channels and asked for 6 gives two measured levels followed by four zeros. Either
    // output array may be null and is then skipped.
    for (u32 c = 0; c < std::min<u32>(levels->ChannelCount, AUDIO_MAX_CHANNELS); ++c) {
      if (levels->pPeakLevels) levels->pPeakLevels[c] = peaks[c];
      if (levels->pRMSLevels) levels->pRMSLevels[c] = rms[c];
    }
  }
  EffectKind Kind() const override { return m_kind; }

 private:
  // Private, so the object cannot be deleted except through Release, which also returns the FAPO.
  ~NativeEffectImpl() = default;

  using FormatQueryFn = uint32_t(FAUDIOCALL*)(void*, const FAudioWaveFormatEx*, const FAudioWaveFormatEx*,
                                              FAudioWaveFormatEx**);
  // Shared by both format queries, which differ only in the function pointer passed in. A
  // suggestion arrives in engine memory and leaves in CoTaskMemAlloc memory; if that allocation
  // fails the caller sees a null suggestion with the query's own result code.
  HRESULT FormatQuery(FormatQueryFn query, const WAVEFORMATEX* other, const WAVEFORMATEX* requested,
                      WAVEFORMATEX** supported) {
    FAudioWaveFormatEx* own = nullptr;
    HRESULT hr = static_cast<HRESULT>(query(m_fapo, ToFa(other), ToFa(requested), supported ? &own : nullptr));
    if (supported) {
      *supported = nullptr;
      if (own) {
        auto* copy = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
        if (copy)
          std::memcpy(copy, own, std::min<size_t>(sizeof(WAVEFORMATEX) + own->cbSize, sizeof(WAVEFORMATEXTENSIBLE)));
        EngineFree(own);
        *supported = copy;
      }
    }
    return hr;
  }

  FAPO* m_fapo;
  EffectKind m_kind;
  std::atomic<u32> m_refs{1};
  // Atomic because the lock calls and GetParameters may run on different threads.
  std::atomic<u32> m_channels{0};  // input channels while locked
};

// The new object starts with one reference, which goes to the caller. The effect pointer is null
// on every failure after the first check.
HRESULT CreateNative(EffectKind kind, IUnknown** effect) {
  if (!effect) return E_POINTER;
  *effect = nullptr;
  FAPO* fapo = nullptr;
  uint32_t hr = kind == EffectKind::Reverb
                    ? FAudioCreateReverbWithCustomAllocatorEXT(&fapo, 0, EngineMalloc, EngineFree, EngineRealloc)
                    : FAudioCreateVolumeMeterWithCustomAllocatorEXT(&fapo, 0, EngineMalloc, EngineFree,
                                                                     EngineRealloc);
  // A creation that reports success without an object is treated as lack of memory, so that the
  // wrapper never holds a null FAPO.
  if (hr != 0 || !fapo) return hr ? static_cast<HRESULT>(hr) : E_OUTOFMEMORY;
  *effect = static_cast<IAudioProcessor*>(new NativeEffectImpl(fapo, kind));
  return S_OK;
}

// ---- voices ------------------------------------------------------------------
class FaEngine;

// Carries FAudio's voice callbacks to the user's interface. It is a member of the source voice
// because FAudio keeps its address for as long as the voice lives, so it must neither move nor go
// away earlier.
struct VoiceCallbackBridge {
  FAudioVoiceCallback fa;  // first: FAudio hands this address back
  IAudioVoiceCallback* user;    // may be null for a WMA voice
  detail::WmaSourceStage* wma;  // turns the tickets of decoded WMA buffers back into contexts

  static VoiceCallbackBridge* Of(FAudioVoiceCallback* cb) { return reinterpret_cast<VoiceCallbackBridge*>(cb); }
  // For a WMA voice the context FAudio returns is a ticket of the decoder stage, not the pointer
  // the application submitted. Each callback with a context must go through here before the user
  // sees it.
  void* Context(void* context) const { return wma ? wma->ContextOf(context) : context; }
  static void FAUDIOCALL OnBufferEnd(FAudioVoiceCallback* cb, void* context) {
    VoiceCallbackBridge* b = Of(cb);
    // The context is looked up before the ticket is released on the next line; in the other order
    // there would be no ticket left to translate. The release happens without a user callback as
    // well, which is why a WMA voice installs the bridge even when no callback was given.
    if (b->user) b->user->OnBufferEnd(b->Context(context));
    if (b->wma) b->wma->Release(context);
  }
  static void FAUDIOCALL OnBufferStart(FAudioVoiceCallback* cb, void* context) {
    if (Of(cb)->user) Of(cb)->user->OnBufferStart(Of(cb)->Context(context));
  }
  static void FAUDIOCALL OnLoopEnd(FAudioVoiceCallback* cb, void* context) {
    if (Of(cb)->user) Of(cb)->user->OnLoopEnd(Of(cb)->Context(context));
  }
  static void FAUDIOCALL OnStreamEnd(FAudioVoiceCallback* cb) {
    if (Of(cb)->user) Of(cb)->user->OnStreamEnd();
  }
  static void FAUDIOCALL OnVoiceError(FAudioVoiceCallback* cb, void* context, uint32_t error) {
    if (Of(cb)->user) Of(cb)->user->OnVoiceError(Of(cb)->Context(context), static_cast<HRESULT>(error));
  }
  static void FAUDIOCALL OnPassEnd(FAudioVoiceCallback* cb) {
    if (Of(cb)->user) Of(cb)->user->OnVoiceProcessingPassEnd();
  }
  static void FAUDIOCALL OnPassStart(FAudioVoiceCallback* cb, uint32_t bytes) {
    if (Of(cb)->user) Of(cb)->user->OnVoiceProcessingPassStart(bytes);
  }
};

// One heap object per registered callback. FAudio holds the address of fa, so the bridge must be
// unregistered before it is deleted.
struct EngineCallbackBridge {
  FAudioEngineCallback fa;  // first: FAudio hands this address back
  IAudioEngineCallback* user;

  static IAudioEngineCallback* Of(FAudioEngineCallback* cb) {
    return reinterpret_cast<EngineCallbackBridge*>(cb)->user;
  }
  static void FAUDIOCALL OnCriticalError(FAudioEngineCallback* cb, uint32_t error) {
    Of(cb)->OnCriticalError(static_cast<HRESULT>(error));
  }
  static void FAUDIOCALL OnPassEnd(FAudioEngineCallback* cb) { Of(cb)->OnProcessingPassEnd(); }
  static void FAUDIOCALL OnPassStart(FAudioEngineCallback* cb) { Of(cb)->OnProcessingPassStart(); }
};

struct EffectInfo {
  EffectKind kind;
  // Not a reference of our own: the pointer stays valid because FAudio keeps the chain's effects
  // alive until the chain is replaced or the voice is destroyed.
  FAPO* fapo;  // held by FAudio while the chain is set
};

// FAudio's chain for checked slots, with the fold appended for wide outputs;
// holds one reference to every FAudio effect until Release.
struct FaChain {
  // Holds the fold as a last extra entry for wide voices, whereas infos lists just the caller's
  // effects. The indexes of both agree for those effects.
  std::vector<FAudioEffectDescriptor> descriptors;
  std::vector<EffectInfo> infos;
  FAPO* fold = nullptr;

  // An empty chain becomes a null pointer, meaning no effects. Otherwise the result points into
  // storage and into descriptors, so both must outlive the FAudio call and the vector must not
  // grow in between.
  const FAudioEffectChain* Get(FAudioEffectChain* storage) {
    if (descriptors.empty()) return nullptr;
    *storage = {static_cast<uint32_t>(descriptors.size()), descriptors.data()};
    return storage;
  }
  void Release() {
    // Covers the fold too, since it is among the descriptors. The infos keep their pointers, which
    // is fine only while FAudio holds references to the same effects.
    for (FAudioEffectDescriptor& d : descriptors) d.pEffect->Release(d.pEffect);
    descriptors.clear();
  }
};

// Consumes the slots' references.
HRESULT BuildChain(std::vector<EffectSlot>* slots, u32 outputChannels, FaChain* chain) {
  HRESULT hr = S_OK;
  for (EffectSlot& slot : *slots) {
    FAPO* fapo = EffectBridge::Create(slot.processor);
    if (!fapo) {
      slot.processor->Release();
      hr = E_OUTOFMEMORY;
      // The loop goes on after a failure so that the remaining slots are consumed too; stopping
      // here would leak their processor references. The chain built so far is released at the end.
      continue;
    }
    chain->descriptors.push_back({fapo, slot.enabled, slot.outputChannels});
    chain->infos.push_back({slot.kind, fapo});
  }
  slots->clear();
  // Example: a voice whose chain ends in 12 channels gets the fold as its last effect and shows
  // FAudio 8 output channels. One that ends in 8 or fewer gets none.
  if (SUCCEEDED(hr) && outputChannels > AUDIO_MAX_MIX_CHANNELS) {
    chain->fold = FoldEffect::Create(outputChannels);
    if (chain->fold)
      chain->descriptors.push_back({chain->fold, 1, AUDIO_MAX_MIX_CHANNELS});
    else
      hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) chain->Release();
  return hr;
}

// The part shared by source, submix and mastering voices. Its methods check the arguments, keep
// the records FAudio lacks and pass the rest on. Calls arriving on the mixer thread are refused
// first, before a lock is taken, because a pass that waited for the graph lock could block the
// thread holding it.
class VoiceCore {
 public:
  enum class Type { Source, Submix, Master };
  struct Send {
    VoiceCore* voice;
    u32 flags;
  };

  VoiceCore(FaEngine* engine, Type type) : m_engine(engine), m_type(type) {}
  // DestroyVoice deletes the voice through this base, so the destructor must be virtual.
  virtual ~VoiceCore() = default;
  virtual IAudioVoice* Interface() = 0;

  FaEngine* m_engine;
  Type m_type;
  FAudioVoice* m_fa = nullptr;
  u32 m_inputChannels = 0;
  u32 m_outputChannels = 0;  // after the chain, as callers see it
  u32 m_sampleRate = 0;
  u32 m_stage = 0;
  // Raw pointers to voices, kept valid by the rule that DestroyVoice refuses while another voice
  // still sends to this one.
  std::vector<Send> m_sends;
  std::vector<EffectInfo> m_effects;
  // Fold of a wide voice: channel volumes and one matrix per send, applied
  // through the fold effect at index m_effects.size() and 8-channel sends.
  FAPO* m_fold = nullptr;
  // The values the caller set, at full width. PushFold rebuilds everything sent to FAudio from
  // these two records, and the getters answer from them, since FAudio knows only the folded 8
  // channels.
  std::vector<f32> m_foldVolumes;
  std::vector<std::vector<f32>> m_foldMatrices;

  // IAudioVoice, for every kind.
  void GetVoiceDetails(AudioVoiceDetails* details);
  HRESULT SetOutputVoices(const AudioVoiceSends* sends);
  HRESULT SetEffectChain(const AudioEffectChain* chain);
  HRESULT EnableEffect(u32 index, u32 operationSet, bool enable);
  void GetEffectState(u32 index, BOOL* enabled);
  HRESULT SetEffectParameters(u32 index, const void* parameters, u32 size, u32 operationSet);
  HRESULT GetEffectParameters(u32 index, void* parameters, u32 size);
  HRESULT SetVolume(f32 volume, u32 operationSet);
  void GetVolume(f32* volume);
  HRESULT SetChannelVolumes(u32 channels, const f32* volumes, u32 operationSet);
  HRESULT GetChannelVolumes(u32 channels, f32* volumes);
  HRESULT SetOutputMatrix(IAudioVoice* destination, u32 sourceChannels, u32 destinationChannels, const f32* matrix,
                          u32 operationSet);
  HRESULT GetOutputMatrix(IAudioVoice* destination, u32 sourceChannels, u32 destinationChannels, f32* matrix);
  void DestroyVoice();

  // Effects run at the rate of the voice's output.
  u32 EffectRate() const {
    // A source voice resamples to its destinations' rate before its effects run; ResolveSends has
    // made sure all destinations share one rate, so the first stands for them all. A 44100 Hz
    // source sending to a 48000 Hz voice has its chain checked at 48000.
    return m_type == Type::Source && !m_sends.empty() ? m_sends[0].voice->m_sampleRate : m_sampleRate;
  }
  void AdoptChain(FaChain* chain);
  void ResetFold();
  HRESULT PushFold(u32 operationSet);
  i32 FindSend(IAudioVoice* destination) const;
};

// FAudio's send list for checked sends (never null: an empty list sends nowhere).
struct FaSends {
  std::vector<FAudioSendDescriptor> descriptors;
  FAudioVoiceSends list;
  explicit FaSends(const std::vector<VoiceCore::Send>& sends) {
    for (const VoiceCore::Send& s : sends) descriptors.push_back({s.flags, s.voice->m_fa});
    list = {static_cast<uint32_t>(descriptors.size()), descriptors.data()};
  }
};

// Joins a public voice interface to VoiceCore. The calls are written with VoiceCore:: in front
// because both bases declare the same names; without the qualifier a method would find its own
// override and call itself forever.
template <typename Base>
class FaVoice : public Base, public VoiceCore {
 public:
  FaVoice(FaEngine* engine, Type type) : VoiceCore(engine, type) {}
  IAudioVoice* Interface() override { return this; }

  void GetVoiceDetails(AudioVoiceDetails* d) override { VoiceCore::GetVoiceDetails(d); }
  HRESULT SetOutputVoices(const AudioVoiceSends* s) override { return VoiceCore::SetOutputVoices(s); }
  HRESULT SetEffectChain(const AudioEffectChain* c) override { return VoiceCore::SetEffectChain(c); }
  HRESULT EnableEffect(u32 i, u32 op) override { return VoiceCore::EnableEffect(i, op, true); }
  HRESULT DisableEffect(u32 i, u32 op) override { return VoiceCore::EnableEffect(i, op, false); }
  void GetEffectState(u32 i, BOOL* e) override { VoiceCore::GetEffectState(i, e); }
  HRESULT SetEffectParameters(u32 i, const void* p, u32 s, u32 op) override {
    return VoiceCore::SetEffectParameters(i, p, s, op);
  }
  HRESULT GetEffectParameters(u32 i, void* p, u32 s) override { return VoiceCore::GetEffectParameters(i, p, s); }
  HRESULT SetVolume(f32 v, u32 op) override { return VoiceCore::SetVolume(v, op); }
  void GetVolume(f32* v) override { VoiceCore::GetVolume(v); }
  HRESULT SetChannelVolumes(u32 n, const f32* v, u32 op) override { return VoiceCore::SetChannelVolumes(n, v, op); }
  HRESULT GetChannelVolumes(u32 n, f32* v) override { return VoiceCore::GetChannelVolumes(n, v); }
  HRESULT SetOutputMatrix(IAudioVoice* d, u32 s, u32 n, const f32* m, u32 op) override {
    return VoiceCore::SetOutputMatrix(d, s, n, m, op);
  }
  HRESULT GetOutputMatrix(IAudioVoice* d, u32 s, u32 n, f32* m) override {
    return VoiceCore::GetOutputMatrix(d, s, n, m);
  }
  void DestroyVoice() override { VoiceCore::DestroyVoice(); }
};

class FaSourceVoice final : public FaVoice<IAudioSourceVoice> {
 public:
  explicit FaSourceVoice(FaEngine* engine) : FaVoice(engine, Type::Source) {}

  HRESULT Start(u32 flags, u32 operationSet) override;
  HRESULT Stop(u32 flags, u32 operationSet) override;
  HRESULT SubmitSourceBuffer(const AudioBuffer* buffer, const AudioBufferWma* wma) override;
  HRESULT FlushSourceBuffers() override;
  void GetState(AudioVoiceState* state) override;
  HRESULT SetFrequencyRatio(f32 ratio, u32 operationSet) override;
  void GetFrequencyRatio(f32* ratio) override;
  // Hands decoded WMA buffers to FAudio in order.
  HRESULT SubmitDecoded(const std::vector<AudioBuffer>& ready);

  detail::SourceFormat m_format{};
  f32 m_maxRatio = AUDIO_DEFAULT_FREQ_RATIO;
  VoiceCallbackBridge m_callback{};
  // Null for a PCM voice. The callback bridge holds a plain pointer to the same object, so it has
  // to live until FAudio has destroyed the voice; DestroyVoice keeps that order by deleting the
  // wrapper last.
  std::unique_ptr<detail::WmaSourceStage> m_wma;  // WMA voices: FAudio plays the decoded PCM
};

using FaSubmixVoice = FaVoice<IAudioSubmixVoice>;
using FaMasteringVoice = FaVoice<IAudioMasteringVoice>;

// ---- engine ------------------------------------------------------------------
class FaEngine final : public IAudioEngine {
 public:
  static FaEngine* Construct();

  HRESULT QueryInterface(const IID& iid, void** object) override;
  u32 AddRef() override { return ++m_refs; }
  u32 Release() override;
  HRESULT GetDeviceCount(u32* count) override;
  HRESULT GetDeviceDetails(u32 index, AudioDeviceDetails* details) override;
  HRESULT Initialize(u32 flags, u32 processor) override;
  HRESULT RegisterForCallbacks(IAudioEngineCallback* callback) override;
  void UnregisterForCallbacks(IAudioEngineCallback* callback) override;
  HRESULT CreateSourceVoice(IAudioSourceVoice** voice, const WAVEFORMATEX* format, u32 flags, f32 maxFrequencyRatio,
                            IAudioVoiceCallback* callback, const AudioVoiceSends* sends,
                            const AudioEffectChain* chain) override;
  HRESULT CreateSubmixVoice(IAudioSubmixVoice** voice, u32 channels, u32 sampleRate, u32 flags, u32 processingStage,
                            const AudioVoiceSends* sends, const AudioEffectChain* chain) override;
  HRESULT CreateMasteringVoice(IAudioMasteringVoice** voice, u32 channels, u32 sampleRate, u32 flags,
                               u32 deviceIndex, const AudioEffectChain* chain) override;
  HRESULT StartEngine() override;
  void StopEngine() override;
  HRESULT CommitChanges(u32 operationSet) override;

  // Sends of a voice (null: the mastering voice), checked against the graph.
  HRESULT ResolveSends(const VoiceCore* sender, u32 senderStage, const AudioVoiceSends* sends, u32 noSrcRate,
                       std::vector<VoiceCore::Send>* out);
  bool IsDestination(const VoiceCore* voice) const;
  void Forget(VoiceCore* voice);
  // Hands parameters to one of our FAudio effects now or at its set's commit.
  void PostParameters(FAPO* fapo, const void* parameters, u32 size, u32 operationSet);

  void SetGate(bool closed);
  bool RunPasses(u32 passes, u32 timeoutMs);
  bool StartCapture();
  std::vector<f32> TakeCapture();

  FAudio* m_audio = nullptr;
  // Guards the voice graph and every voice's own records.
  std::recursive_mutex m_graphLock;

 private:
  FaEngine() = default;
  ~FaEngine() = default;
  static void FAUDIOCALL EngineProcedure(FAudioEngineCallEXT defaultProcedure, FAudio* audio, float* output,
                                         void* user);
  void MixerPasses(FAudioEngineCallEXT defaultProcedure, FAudio* audio, float* output);
  HRESULT Register(VoiceCore* voice, FaChain* chain);

  std::atomic<u32> m_refs{1};
  bool m_initialized = false;
  std::vector<VoiceCore*> m_voices;
  VoiceCore* m_master = nullptr;
  std::vector<EngineCallbackBridge*> m_callbacks;
  // Effect parameters posted for an operation set wait here, because they bypass FAudio's own
  // deferred operations. The reference keeps the effect alive if its voice is destroyed before the
  // commit.
  struct QueuedParameters {
    u32 operationSet;
    FAPO* fapo;  // one reference held
    std::vector<u8> data;
  };
  std::vector<QueuedParameters> m_queued;

  // Guards the fields from here to the end of the class. The condition variable signals a change
  // of the gate, new tickets and each finished pass.
  std::mutex m_gateLock;
  std::condition_variable m_gateCv;
  bool m_gateClosed = false;
  bool m_inPass = false;  // the mixer is inside a pass
  bool m_closing = false;
  // Passes asked for and not yet begun while the gate is closed. m_passes counts the finished ones
  // and never goes back, so a waiter can compare it with a target.
  u64 m_tickets = 0;
  u64 m_passes = 0;
  u32 m_outputSamples = 0;
  bool m_capturing = false;
  std::vector<f32> m_capture;
};

FaEngine* FaEngine::Construct() {
  // The driver hint matters only before SDL's audio starts. If the program has already started it,
  // its choice of driver is left alone.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    detail::PrepareSdl();
    // Headless runs need no sound card: SDL's dummy driver plays into nothing.
    if (IsHeadless())
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    else
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  FAudio* audio = nullptr;
  // The engine comes back constructed but not initialized; Initialize has to follow before voices
  // can be made, which m_initialized enforces.
  if (FAudioCOMConstructWithCustomAllocatorEXT(&audio, 7, EngineMalloc, EngineFree, EngineRealloc) != 0 || !audio)
    return nullptr;
  auto* engine = new FaEngine();
  ++g_liveEngines;
  engine->m_audio = audio;
  // Installed before any voice exists, so that no pass can slip by the gate and the capture.
  // FAudio keeps the plain engine pointer, which is why the engine is deleted only after
  // FAudio_Release.
  FAudio_SetEngineProcedureEXT(audio, EngineProcedure, engine);
  return engine;
}

HRESULT FaEngine::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IAudioEngine) {
    AddRef();
    *object = static_cast<IAudioEngine*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

u32 FaEngine::Release() {
  u32 refs = --m_refs;
  if (refs != 0) return refs;
  {
    std::lock_guard<std::mutex> lock(m_gateLock);
    // Set together with opening the gate, so that a later SetGate(true) has no effect and the
    // mixer cannot be trapped while its device is being closed.
    m_closing = true;
    m_gateClosed = false;
  }
  m_gateCv.notify_all();
  {
    // Voices left behind go first, senders before their destinations.
    std::lock_guard<std::recursive_mutex> lock(m_graphLock);
    // Every round removes one voice, since DestroyVoice ends in Forget, which takes it out of
    // m_voices. For a source feeding a submix feeding the master, the order is source, submix,
    // master.
    while (!m_voices.empty()) {
      VoiceCore* victim = m_voices.front();
      for (VoiceCore* v : m_voices) {
        if (!IsDestination(v)) {
          victim = v;
          break;
        }
      }
      // DestroyVoice refuses a voice that is still a destination. Removing any sends to the victim
      // guarantees that it goes through, without which this loop would not end.
      for (VoiceCore* v : m_voices) v->m_sends.erase(std::remove_if(v->m_sends.begin(), v->m_sends.end(),
                                                                    [&](const VoiceCore::Send& s) {
                                                                      return s.voice == victim;
                                                                    }),
                                                     v->m_sends.end());
      victim->DestroyVoice();
    }
  }
  // After the voices are gone these may be the last references to their effects. The blocks are
  // dropped, as no commit can follow.
  for (QueuedParameters& q : m_queued) q.fapo->Release(q.fapo);
  for (EngineCallbackBridge* bridge : m_callbacks) {
    FAudio_UnregisterForCallbacks(m_audio, &bridge->fa);
    delete bridge;
  }
  // FAudio goes after everything that still uses it: voices, queued effects and callbacks. The
  // wrapper follows last because FAudio's engine procedure holds its address.
  FAudio_Release(m_audio);
  delete this;
  --g_liveEngines;
  return 0;
}

HRESULT FaEngine::GetDeviceCount(u32* count) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if (!count) return E_INVALIDARG;
  return static_cast<HRESULT>(FAudio_GetDeviceCount(m_audio, count));
}

HRESULT FaEngine::GetDeviceDetails(u32 index, AudioDeviceDetails* details) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if (!details) return E_INVALIDARG;
  u32 count = 0;
  FAudio_GetDeviceCount(m_audio, &count);
  // The index is checked against a fresh count, so an index past the list gives E_INVALIDARG
  // rather than whatever FAudio would return.
  if (index >= count) return E_INVALIDARG;
  FAudioDeviceDetails own;
  HRESULT hr = static_cast<HRESULT>(FAudio_GetDeviceDetails(m_audio, index, &own));
  if (FAILED(hr)) return hr;
  // Copied unit by unit because the character types differ. Both strings are copied at full
  // length, terminator included.
  for (int i = 0; i < 256; ++i) {
    details->DeviceID[i] = static_cast<char16_t>(own.DeviceID[i]);
    details->DisplayName[i] = static_cast<char16_t>(own.DisplayName[i]);
  }
  details->Role = own.Role;
  std::memcpy(&details->OutputFormat, &own.OutputFormat, sizeof(details->OutputFormat));
  return S_OK;
}

HRESULT FaEngine::Initialize(u32 flags, u32 processor) {
  // A second call is refused, even after an engine made by AudioCreate, which has initialized it
  // already. A failed attempt leaves the flag clear, so it can be repeated.
  if (t_onMixer || m_initialized) return AUDIO_E_INVALID_CALL;
  HRESULT hr = static_cast<HRESULT>(FAudio_Initialize(m_audio, flags, processor));
  if (SUCCEEDED(hr)) m_initialized = true;
  return hr;
}

HRESULT FaEngine::RegisterForCallbacks(IAudioEngineCallback* callback) {
  if (t_onMixer || !m_initialized) return AUDIO_E_INVALID_CALL;
  if (!callback) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(m_graphLock);
  // Registering the same callback again succeeds without a second entry, so its methods run once
  // per pass and one unregister call is enough to end them.
  for (EngineCallbackBridge* bridge : m_callbacks)
    if (bridge->user == callback) return S_OK;
  auto* bridge = new EngineCallbackBridge{
      {EngineCallbackBridge::OnCriticalError, EngineCallbackBridge::OnPassEnd, EngineCallbackBridge::OnPassStart},
      callback};
  HRESULT hr = static_cast<HRESULT>(FAudio_RegisterForCallbacks(m_audio, &bridge->fa));
  if (FAILED(hr)) {
    delete bridge;
    return hr;
  }
  m_callbacks.push_back(bridge);
  return S_OK;
}

void FaEngine::UnregisterForCallbacks(IAudioEngineCallback* callback) {
  if (t_onMixer) return;
  std::lock_guard<std::recursive_mutex> lock(m_graphLock);
  for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it) {
    if ((*it)->user == callback) {
      // FAudio lets go of the bridge before it is deleted; the other way round, a pass could call
      // through freed memory. An unknown callback is ignored.
      FAudio_UnregisterForCallbacks(m_audio, &(*it)->fa);
      delete *it;
      m_callbacks.erase(it);
      return;
    }
  }
}

// Turns the caller's send list into checked voices. A null list means the mastering voice, which
// must then exist, while a list with no entries is valid and sends nowhere. On failure out may
// hold part of the list, so callers must not use it then. noSrcRate is the rate the destinations
// must have, or 0 for no such demand.
HRESULT FaEngine::ResolveSends(const VoiceCore* sender, u32 senderStage, const AudioVoiceSends* sends,
                               u32 noSrcRate, std::vector<VoiceCore::Send>* out) {
  out->clear();
  if (!sends) {
    if (!m_master) return AUDIO_E_INVALID_CALL;
    out->push_back({m_master, 0});
  } else {
    if (sends->SendCount > 0 && !sends->pSends) return E_INVALIDARG;
    for (u32 i = 0; i < sends->SendCount; ++i) {
      const AudioSendDescriptor& d = sends->pSends[i];
      VoiceCore* target = nullptr;
      // Looks the interface pointer up among the living voices and does not call through it, so a
      // stale or foreign pointer is turned away with E_INVALIDARG.
      for (VoiceCore* v : m_voices)
        if (v->Interface() == d.pOutputVoice) target = v;
      if (!target || target == sender || (d.Flags & ~AUDIO_SEND_USEFILTER) != 0) return E_INVALIDARG;
      if (target->m_type == VoiceCore::Type::Source) return AUDIO_E_INVALID_CALL;
      // A submix may feed only submixes of a higher stage: stage 1 to stage 2 passes, 1 to 1 or 2
      // to 1 does not. Besides giving a processing order this rules out cycles among submixes.
      if (sender && sender->m_type == VoiceCore::Type::Submix && target->m_type == VoiceCore::Type::Submix &&
          target->m_stage <= senderStage)
        return AUDIO_E_INVALID_CALL;
      for (const VoiceCore::Send& s : *out)
        if (s.voice == target) return E_INVALIDARG;
      out->push_back({target, d.Flags});
    }
  }
  // One output rate for every destination; a voice without resampling needs its own.
  for (const VoiceCore::Send& s : *out) {
    // Example: destinations at 48000 and 44100 are refused together. With noSrcRate 44100, a
    // single destination at 48000 is refused too.
    if (s.voice->m_sampleRate != out->front().voice->m_sampleRate) return AUDIO_E_INVALID_CALL;
    if (noSrcRate && s.voice->m_sampleRate != noSrcRate) return AUDIO_E_INVALID_CALL;
  }
  return S_OK;
}

bool FaEngine::IsDestination(const VoiceCore* voice) const {
  for (const VoiceCore* v : m_voices)
    for (const VoiceCore::Send& s : v->m_sends)
      if (s.voice == voice) return true;
  return false;
}

void FaEngine::Forget(VoiceCore* voice) {
  // Called from DestroyVoice under the graph lock, after FAudio has destroyed its voice. With the
  // mastering voice gone the sample count drops to zero, which makes RunPasses return false at
  // once instead of waiting for passes that cannot come, and a new mastering voice may be created.
  m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
  if (m_master == voice) {
    m_master = nullptr;
    std::lock_guard<std::mutex> lock(m_gateLock);
    m_outputSamples = 0;
  }
}

// Last step of creation, after FAudio has accepted the voice. From here on the voice can be found
// by ResolveSends. If pushing the fold fails, the caller must undo the creation with DestroyVoice,
// not a plain delete, because FAudio and m_voices know the voice by now.
HRESULT FaEngine::Register(VoiceCore* voice, FaChain* chain) {
  voice->AdoptChain(chain);
  m_voices.push_back(voice);
  if (!voice->m_fold) return S_OK;
  voice->ResetFold();
  return voice->PushFold(AUDIO_COMMIT_NOW);
}

HRESULT FaEngine::CreateSourceVoice(IAudioSourceVoice** voice, const WAVEFORMATEX* format, u32 flags,
                                    f32 maxFrequencyRatio, IAudioVoiceCallback* callback,
                                    const AudioVoiceSends* sends, const AudioEffectChain* chain) {
  if (t_onMixer || !m_initialized) return AUDIO_E_INVALID_CALL;
  if (!voice) return E_INVALIDARG;
  *voice = nullptr;
  detail::SourceFormat sourceFormat;
  HRESULT hr = detail::CheckSourceFormat(format, &sourceFormat);
  if (FAILED(hr)) return hr;
  const u32 knownFlags = AUDIO_VOICE_NOPITCH | AUDIO_VOICE_NOSRC | AUDIO_VOICE_USEFILTER | AUDIO_VOICE_MUSIC;
  if ((flags & ~knownFlags) != 0 || !detail::IsValidMaxFrequencyRatio(maxFrequencyRatio)) return E_INVALIDARG;
  // The decoder stage is created before the lock is taken and before a voice exists, so a stream
  // it cannot handle needs no cleanup.
  std::unique_ptr<detail::WmaSourceStage> wma;
  if (sourceFormat.wma) {
    wma = detail::WmaSourceStage::Create(format);
    if (!wma) return AUDIO_E_UNSUPPORTED_FORMAT;
  }

  std::lock_guard<std::recursive_mutex> lock(m_graphLock);
  auto* source = new FaSourceVoice(this);
  source->m_wma = std::move(wma);
  source->m_inputChannels = sourceFormat.channels;
  source->m_sampleRate = sourceFormat.sampleRate;
  source->m_format = sourceFormat;
  source->m_maxRatio = maxFrequencyRatio;
  // The sends have to be resolved before the chain is checked, because EffectRate reads the rate
  // of the first destination. Stage 0 is passed but not compared, since stages matter only for
  // submix senders.
  hr = ResolveSends(source, 0, sends, (flags & AUDIO_VOICE_NOSRC) ? sourceFormat.sampleRate : 0, &source->m_sends);
  std::vector<EffectSlot> slots;
  u32 outputChannels = 0;
  if (SUCCEEDED(hr))
    hr = detail::CheckEffectChain(chain, sourceFormat.channels, source->EffectRate(), &slots, &outputChannels);
  FaChain faChain;
  if (SUCCEEDED(hr)) hr = BuildChain(&slots, outputChannels, &faChain);
  if (FAILED(hr)) {
    // FAudio knows nothing of the voice yet, so a plain delete is right. BuildChain has released
    // its effects itself if it was the step that failed.
    delete source;
    return hr;
  }
  FaSends faSends(source->m_sends);
  source->m_callback = {{VoiceCallbackBridge::OnBufferEnd, VoiceCallbackBridge::OnBufferStart,
                         VoiceCallbackBridge::OnLoopEnd, VoiceCallbackBridge::OnStreamEnd,
                         VoiceCallbackBridge::OnVoiceError, VoiceCallbackBridge::OnPassEnd,
                         VoiceCallbackBridge::OnPassStart},
                        callback,
                        source->m_wma.get()};
  // A WMA voice is presented to FAudio as a PCM voice in the decoder's output format; the caller's
  // format is used only by the decoder.
  const WAVEFORMATEX* played = source->m_wma ? &source->m_wma->PcmFormat() : format;
  FAudioEffectChain chainStorage;
  hr = static_cast<HRESULT>(FAudio_CreateSourceVoice(
      m_audio, &source->m_fa, ToFa(played), flags, maxFrequencyRatio,
      callback || source->m_wma ? &source->m_callback.fa : nullptr, &faSends.list, faChain.Get(&chainStorage)));
  source->m_outputChannels = outputChannels;
  if (FAILED(hr)) {
    faChain.Release();
    delete source;
    return hr;
  }
  hr = Register(source, &faChain);
  if (FAILED(hr)) {
    source->DestroyVoice();
    return hr;
  }
  *voice = source;
  return S_OK;
}

HRESULT FaEngine::CreateSubmixVoice(IAudioSubmixVoice** voice, u32 channels, u32 sampleRate, u32 flags,
                                    u32 processingStage, const AudioVoiceSends* sends,
                                    const AudioEffectChain* chain) {
  if (t_onMixer || !m_initialized) return AUDIO_E_INVALID_CALL;
  if (!voice) return E_INVALIDARG;
  *voice = nullptr;
  // Input is limited to 8 channels, yet a chain may widen the output beyond that; BuildChain then
  // adds a fold.
  if (channels < 1 || channels > AUDIO_MAX_MIX_CHANNELS || !detail::IsValidSampleRate(sampleRate) ||
      (flags & ~AUDIO_VOICE_USEFILTER) != 0)
    return E_INVALIDARG;

  std::lock_guard<std::recursive_mutex> lock(m_graphLock);
  auto* submix = new FaSubmixVoice(this, VoiceCore::Type::Submix);
  submix->m_inputChannels = channels;
  submix->m_sampleRate = sampleRate;
  submix->m_stage = processingStage;
  // The submix's own rate is passed as the required one: it does not resample, so its destinations
  // must run at the same rate.
  HRESULT hr = ResolveSends(submix, processingStage, sends, sampleRate, &submix->m_sends);
  std::vector<EffectSlot> slots;
  u32 outputChannels = 0;
  if (SUCCEEDED(hr)) hr = detail::CheckEffectChain(chain, channels, sampleRate, &slots, &outputChannels);
  FaChain faChain;
  if (SUCCEEDED(hr)) hr = BuildChain(&slots, outputChannels, &faChain);
  if (FAILED(hr)) {
    delete submix;
    return hr;
  }
  FaSends faSends(submix->m_sends);
  FAudioEffectChain chainStorage;
  hr = static_cast<HRESULT>(FAudio_CreateSubmixVoice(m_audio, &submix->m_fa, channels, sampleRate, flags,
                                                     processingStage, &faSends.list, faChain.Get(&chainStorage)));
  submix->m_outputChannels = outputChannels;
  if (FAILED(hr)) {
    faChain.Release();
    delete submix;
    return hr;
  }
  hr = Register(submix, &faChain);
  if (FAILED(hr)) {
    submix->DestroyVoice();
    return hr;
  }
  *voice = submix;
  return S_OK;
}

HRESULT FaEngine::CreateMasteringVoice(IAudioMasteringVoice** voice, u32 channels, u32 sampleRate, u32 flags,
                                       u32 deviceIndex, const AudioEffectChain* chain) {
  if (t_onMixer || !m_initialized) return AUDIO_E_INVALID_CALL;
  if (!voice) return E_INVALIDARG;
  *voice = nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_graphLock);
  // One mastering voice per engine; a new one is possible once DestroyVoice has run on the old.
  if (m_master) return AUDIO_E_INVALID_CALL;
  AudioDeviceDetails device;
  HRESULT hr = GetDeviceDetails(deviceIndex, &device);
  if (FAILED(hr)) return hr;
  if (channels == AUDIO_DEFAULT_CHANNELS)
    channels = std::min<u32>(std::max<u32>(device.OutputFormat.Format.nChannels, 1), AUDIO_MAX_MIX_CHANNELS);
  if (sampleRate == AUDIO_DEFAULT_SAMPLERATE) sampleRate = device.OutputFormat.Format.nSamplesPerSec;
  if (channels > AUDIO_MAX_MIX_CHANNELS || !detail::IsValidSampleRate(sampleRate) || flags != 0) return E_INVALIDARG;
  std::vector<EffectSlot> slots;
  u32 outputChannels = 0;
  hr = detail::CheckEffectChain(chain, channels, sampleRate, &slots, &outputChannels);
  if (FAILED(hr)) return hr;
  // Nothing follows the mastering voice that could convert channels, so its chain must keep the
  // count. The slots are released by hand because BuildChain, which would consume them, has not
  // run.
  if (outputChannels != channels) {
    detail::ReleaseEffectSlots(&slots);
    return E_INVALIDARG;
  }
  FaChain faChain;
  hr = BuildChain(&slots, outputChannels, &faChain);
  if (FAILED(hr)) return hr;
  auto* master = new FaMasteringVoice(this, VoiceCore::Type::Master);
  master->m_inputChannels = master->m_outputChannels = channels;
  master->m_sampleRate = sampleRate;
  FAudioEffectChain chainStorage;
  hr = static_cast<HRESULT>(FAudio_CreateMasteringVoice(m_audio, &master->m_fa, channels, sampleRate, flags,
                                                        deviceIndex, faChain.Get(&chainStorage)));
  if (FAILED(hr)) {
    faChain.Release();
    delete master;
    return hr;
  }
  m_master = master;
  // The result can be ignored: the output is at most 8 channels wide, so there is no fold to push
  // and Register returns S_OK.
  Register(master, &faChain);
  uint32_t numerator = 0;
  uint32_t denominator = 1;
  FAudio_GetProcessingQuantum(m_audio, &numerator, &denominator);
  {
    std::lock_guard<std::mutex> gate(m_gateLock);
    // Samples in one pass over all channels, the amount MixerPasses clears and captures. With a
    // quantum of 1/100 second, 48000 Hz stereo gives 48000 * 1 / 100 = 480 frames, times 2
    // channels is 960. The product is formed in 64 bits so that a large numerator cannot overflow
    // it.
    m_outputSamples = static_cast<u32>(static_cast<u64>(sampleRate) * numerator / std::max<uint32_t>(denominator, 1)) *
                      channels;
  }
  *voice = master;
  return S_OK;
}

HRESULT FaEngine::StartEngine() {
  if (t_onMixer || !m_initialized) return AUDIO_E_INVALID_CALL;
  return static_cast<HRESULT>(FAudio_StartEngine(m_audio));
}

void FaEngine::StopEngine() {
  if (!t_onMixer && m_initialized) FAudio_StopEngine(m_audio);
}

void FaEngine::PostParameters(FAPO* fapo, const void* parameters, u32 size, u32 operationSet) {
  if (operationSet == AUDIO_COMMIT_NOW) {
    // Immediate here means posted at once; the effect itself takes the block at its next pass,
    // through PendingParameters.
    fapo->SetParameters(fapo, parameters, size);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(m_graphLock);
  // The reference and the byte copy make the entry independent of the voice and of the caller's
  // memory until the commit.
  fapo->AddRef(fapo);
  const auto* bytes = static_cast<const u8*>(parameters);
  m_queued.push_back({operationSet, fapo, std::vector<u8>(bytes, bytes + size)});
}

HRESULT FaEngine::CommitChanges(u32 operationSet) {
  if (t_onMixer || !m_initialized) return AUDIO_E_INVALID_CALL;
  {
    std::lock_guard<std::recursive_mutex> lock(m_graphLock);
    auto due = [&](const QueuedParameters& q) {
      return operationSet == AUDIO_COMMIT_ALL || q.operationSet == operationSet;
    };
    // Entries go out in the order they were posted, so when a set holds two blocks for one effect
    // the later one wins.
    for (QueuedParameters& q : m_queued) {
      if (!due(q)) continue;
      q.fapo->SetParameters(q.fapo, q.data.data(), static_cast<u32>(q.data.size()));
      q.fapo->Release(q.fapo);
    }
    // The same predicate selects the entries to erase, so exactly those released above disappear
    // and no reference is dropped twice or kept.
    m_queued.erase(std::remove_if(m_queued.begin(), m_queued.end(), due), m_queued.end());
  }
  // Volumes, matrices and start or stop commands of the set are held by FAudio and follow here.
  // The graph lock is already free at this point.
  return static_cast<HRESULT>(FAudio_CommitOperationSet(m_audio, operationSet));
}

void FAUDIOCALL FaEngine::EngineProcedure(FAudioEngineCallEXT defaultProcedure, FAudio* audio, float* output,
                                          void* user) {
  static_cast<FaEngine*>(user)->MixerPasses(defaultProcedure, audio, output);
}

void FaEngine::MixerPasses(FAudioEngineCallEXT defaultProcedure, FAudio* audio, float* output) {
  std::unique_lock<std::mutex> lock(m_gateLock);
  // With the gate closed and no ticket the mixer thread sleeps here inside the device's request
  // for audio. Opening the gate or granting a ticket wakes it.
  m_gateCv.wait(lock, [&] { return !m_gateClosed || m_tickets > 0; });
  // With the gate closed, every pass asked for runs now, back to back.
  do {
    // Cannot go below zero: a closed gate gets here only after the wait or the loop condition has
    // seen a ticket, with the lock held since. RunPasses(3) on a closed gate thus runs three
    // rounds in one device request, each overwriting output, so the device plays the last while
    // the capture holds all three.
    if (m_gateClosed) --m_tickets;
    const u32 samples = m_outputSamples;
    m_inPass = true;
    // The mixing runs without the gate lock, so callbacks may take as long as they need while
    // other threads can still read or change the gate. m_inPass tells them that a pass is under
    // way.
    lock.unlock();
    std::memset(output, 0, sizeof(f32) * samples);  // a pass adds into its output
    t_onMixer = true;
    defaultProcedure(audio, output);
    t_onMixer = false;
    lock.lock();
    m_inPass = false;
    // Appends while the lock is held, so TakeCapture sees whole passes and never part of one.
    if (m_capturing) m_capture.insert(m_capture.end(), output, output + samples);
    ++m_passes;
    m_gateCv.notify_all();
  } while (m_gateClosed && m_tickets > 0);
}

void FaEngine::SetGate(bool closed) {
  {
    std::unique_lock<std::mutex> lock(m_gateLock);
    m_gateClosed = closed && !m_closing;
    // A pass already running when the gate closes must finish first, so that
    // captures and pass counts hold only the passes that were asked for.
    if (m_gateClosed && !t_onMixer) m_gateCv.wait(lock, [&] { return !m_inPass; });
  }
  m_gateCv.notify_all();
}

bool FaEngine::RunPasses(u32 passes, u32 timeoutMs) {
  std::unique_lock<std::mutex> lock(m_gateLock);
  // Zero until a mastering voice exists, and without one there is no mixer to run a pass.
  if (m_outputSamples == 0) return false;
  // Example: with 10 passes done, a request for 3 waits for the count to reach 13. On a closed
  // gate the tickets let those passes through; on an open gate the call just waits for them to
  // happen in the device's own time. The result is false when the time runs out first.
  const u64 target = m_passes + passes;
  if (m_gateClosed) m_tickets += passes;
  m_gateCv.notify_all();
  return m_gateCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_passes >= target; });
}

bool FaEngine::StartCapture() {
  std::lock_guard<std::mutex> lock(m_gateLock);
  m_capturing = true;
  m_capture.clear();
  return true;
}

std::vector<f32> FaEngine::TakeCapture() {
  std::lock_guard<std::mutex> lock(m_gateLock);
  std::vector<f32> out;
  // The swap leaves an empty buffer behind and capturing goes on, so successive calls return
  // successive stretches of output without overlap.
  out.swap(m_capture);
  return out;
}

// ---- voice operations ----------------------------------------------------------
void VoiceCore::AdoptChain(FaChain* chain) {
  // Called after FAudio has accepted the chain. The old records are replaced before our references
  // are dropped, and from then on the pointers rest on FAudio's references alone.
  m_effects = chain->infos;
  m_fold = chain->fold;
  chain->Release();  // FAudio holds its own references now
}

void VoiceCore::ResetFold() {
  const u32 n = m_outputChannels;
  // Starts a wide voice at unit volumes and straight-through matrices. Used when the voice is
  // created and after its send list changed, because m_foldMatrices must keep one matrix per send
  // in the order of m_sends. The caller has to run PushFold afterwards.
  m_foldVolumes.assign(n, 1.0f);
  m_foldMatrices.clear();
  for (const Send& s : m_sends) {
    // Until told otherwise, channel c feeds destination channel c.
    const u32 d = s.voice->m_inputChannels;
    std::vector<f32> matrix(static_cast<size_t>(d) * n, 0.0f);
    // A matrix has d rows of n values. For 12 channels into stereo it has 24 entries, with ones at
    // 0 and 13; channels 2 to 11 are not heard.
    for (u32 c = 0; c < std::min(n, d); ++c) matrix[c * n + c] = 1.0f;
    m_foldMatrices.push_back(std::move(matrix));
  }
}

// Finds an orthonormal basis (at most 8 rows) of the send matrices' rows,
// earlier sends first: the fold mixes the channels onto that basis (with the
// channel volumes), and each send's 8-channel matrix maps the basis back.
HRESULT VoiceCore::PushFold(u32 operationSet) {
  // Why a basis: one fold serves all sends, yet the sends may want different mixes. If the rows of
  // all matrices lie in a space of at most 8 dimensions, 8 channels carry everything. Two stereo
  // destinations ask for at most 4 rows, so they always fit.
  const u32 n = m_outputChannels;
  constexpr u32 kRows = AUDIO_MAX_MIX_CHANNELS;
  std::vector<f64> basis;
  u32 rank = 0;
  std::vector<f64> row(n);
  for (const std::vector<f32>& matrix : m_foldMatrices) {
    // Stops at 8 basis rows. A later row is then represented by its projection on the rows found
    // so far, which is why earlier sends come first.
    for (size_t r = 0; r * n < matrix.size() && rank < kRows; ++r) {
      f64 norm0 = 0.0;
      for (u32 c = 0; c < n; ++c) {
        row[c] = matrix[r * n + c];
        norm0 += row[c] * row[c];
      }
      // A destination channel that receives nothing adds no direction, and skipping it avoids
      // dividing by zero below.
      if (norm0 == 0.0) continue;
      // Gram-Schmidt: removes from the row what the basis already covers. With basis row (1, 0,
      // 0), the row (1, 1, 0) has the dot product 1 and leaves (0, 1, 0), a new direction.
      for (u32 k = 0; k < rank; ++k) {
        f64 dot = 0.0;
        for (u32 c = 0; c < n; ++c) dot += row[c] * basis[k * n + c];
        for (u32 c = 0; c < n; ++c) row[c] -= dot * basis[k * n + c];
      }
      f64 norm = 0.0;
      for (u32 c = 0; c < n; ++c) norm += row[c] * row[c];
      // Compares squared lengths, so a remainder shorter than about a millionth of the row counts
      // as rounding noise. Normalizing such a rest would add a meaningless direction and use up
      // one of the 8 rows. A repeated or scaled row ends here.
      if (norm <= 1e-12 * norm0) continue;
      norm = std::sqrt(norm);
      for (u32 c = 0; c < n; ++c) basis.push_back(row[c] / norm);
      ++rank;
    }
  }
  std::vector<f32> gains(static_cast<size_t>(kRows) * n, 0.0f);
  for (u32 k = 0; k < rank; ++k)
    for (u32 c = 0; c < n; ++c) gains[k * n + c] = static_cast<f32>(basis[k * n + c] * m_foldVolumes[c]);
  // The gains go through our own queue and the matrices through FAudio's, both under the same
  // operation set, so that a commit applies the two halves together. Unused rows are zero, which
  // silences their channels.
  m_engine->PostParameters(m_fold, gains.data(), static_cast<u32>(gains.size() * sizeof(f32)), operationSet);
  HRESULT hr = S_OK;
  for (size_t i = 0; i < m_sends.size() && SUCCEEDED(hr); ++i) {
    const u32 d = m_sends[i].voice->m_inputChannels;
    const std::vector<f32>& matrix = m_foldMatrices[i];
    std::vector<f32> mapped(static_cast<size_t>(d) * kRows, 0.0f);
    for (u32 j = 0; j < d; ++j)
      for (u32 k = 0; k < rank; ++k) {
        // The dot product is the share of basis row k in destination row j. Continuing the example
        // above, rows (1, 0, 0) and (1, 1, 0) become (1, 0) and (1, 1): destination 1 gets back
        // the sum of both basis channels, which is what its matrix row asked for.
        f64 dot = 0.0;
        for (u32 c = 0; c < n; ++c) dot += matrix[j * n + c] * basis[k * n + c];
        mapped[j * kRows + k] = static_cast<f32>(dot);
      }
    hr = static_cast<HRESULT>(
        FAudioVoice_SetOutputMatrix(m_fa, m_sends[i].voice->m_fa, kRows, d, mapped.data(), operationSet));
  }
  return hr;
}

i32 VoiceCore::FindSend(IAudioVoice* destination) const {
  // A null destination is accepted only when there is exactly one send, as it would otherwise be
  // ambiguous. The index found also selects the matching entry of m_foldMatrices.
  if (!destination) return m_sends.size() == 1 ? 0 : -1;
  for (size_t i = 0; i < m_sends.size(); ++i)
    if (m_sends[i].voice->Interface() == destination) return static_cast<i32>(i);
  return -1;
}

void VoiceCore::GetVoiceDetails(AudioVoiceDetails* details) {
  if (t_onMixer || !details) return;
  FAudioVoiceDetails own;
  FAudioVoice_GetVoiceDetails(m_fa, &own);
  *details = {own.CreationFlags, own.ActiveFlags, own.InputChannels, own.InputSampleRate};
}

HRESULT VoiceCore::SetOutputVoices(const AudioVoiceSends* sends) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if (m_type == Type::Master) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  std::vector<Send> resolved;
  u32 noSrcRate = 0;
  if (m_type == Type::Submix) noSrcRate = m_sampleRate;
  if (m_type == Type::Source) {
    auto* source = static_cast<FaSourceVoice*>(this);
    FAudioVoiceDetails own;
    FAudioVoice_GetVoiceDetails(m_fa, &own);
    // The creation flag is read back from FAudio since the voice keeps no copy. A source made
    // without resampling may move only to destinations at its own rate.
    if (own.CreationFlags & AUDIO_VOICE_NOSRC) noSrcRate = source->m_format.sampleRate;
  }
  HRESULT hr = m_engine->ResolveSends(this, m_stage, sends, noSrcRate, &resolved);
  if (FAILED(hr)) return hr;
  // The chain was checked at the old output rate; a source voice keeps its rate.
  if (m_type == Type::Source && !m_effects.empty() && !resolved.empty() &&
      resolved[0].voice->m_sampleRate != EffectRate())
    return AUDIO_E_INVALID_CALL;
  FaSends faSends(resolved);
  hr = static_cast<HRESULT>(FAudioVoice_SetOutputVoices(m_fa, &faSends.list));
  if (FAILED(hr)) return hr;
  // The records change only once FAudio has accepted the list, so a refused call leaves the voice
  // as it was.
  m_sends = std::move(resolved);
  if (!m_fold) return S_OK;
  ResetFold();
  return PushFold(AUDIO_COMMIT_NOW);
}

HRESULT VoiceCore::SetEffectChain(const AudioEffectChain* chain) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  std::vector<EffectSlot> slots;
  u32 outputChannels = 0;
  HRESULT hr = detail::CheckEffectChain(chain, m_inputChannels, EffectRate(), &slots, &outputChannels);
  if (FAILED(hr)) return hr;
  // The output width is fixed at creation because the volumes and matrices are sized by it. This
  // also means that a voice either has a fold for life or never has one.
  if (outputChannels != m_outputChannels) {
    detail::ReleaseEffectSlots(&slots);
    return AUDIO_E_INVALID_CALL;
  }
  FaChain faChain;
  hr = BuildChain(&slots, outputChannels, &faChain);
  if (FAILED(hr)) return hr;
  FAudioEffectChain chainStorage;
  hr = static_cast<HRESULT>(FAudioVoice_SetEffectChain(m_fa, faChain.Get(&chainStorage)));
  if (FAILED(hr)) {
    faChain.Release();
    return hr;
  }
  AdoptChain(&faChain);
  // The new chain carries a new fold effect with its starting gains, so the recorded volumes and
  // matrices must be sent again.
  return m_fold ? PushFold(AUDIO_COMMIT_NOW) : S_OK;
}

HRESULT VoiceCore::EnableEffect(u32 index, u32 operationSet, bool enable) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  // The fold is not among m_effects, so a caller cannot switch it off or reach its parameters by
  // index.
  if (index >= m_effects.size()) return E_INVALIDARG;
  return static_cast<HRESULT>(enable ? FAudioVoice_EnableEffect(m_fa, index, operationSet)
                                     : FAudioVoice_DisableEffect(m_fa, index, operationSet));
}

void VoiceCore::GetEffectState(u32 index, BOOL* enabled) {
  if (t_onMixer || !enabled) return;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  if (index >= m_effects.size()) return;
  int32_t state = 0;
  FAudioVoice_GetEffectState(m_fa, index, &state);
  *enabled = state ? 1 : 0;
}

HRESULT VoiceCore::SetEffectParameters(u32 index, const void* parameters, u32 size, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  if (index >= m_effects.size()) return E_INVALIDARG;
  HRESULT hr = detail::CheckEffectParameters(m_effects[index].kind, parameters, size);
  if (FAILED(hr)) return hr;
  // Goes to the effect itself rather than through FAudio's parameter call, using the same path as
  // the fold gains. The commit set decides when the block is posted.
  m_engine->PostParameters(m_effects[index].fapo, parameters, size, operationSet);
  return S_OK;
}

HRESULT VoiceCore::GetEffectParameters(u32 index, void* parameters, u32 size) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  if (index >= m_effects.size()) return E_INVALIDARG;
  HRESULT hr = detail::CheckEffectParametersRead(m_effects[index].kind, parameters, size);
  if (FAILED(hr)) return hr;
  return static_cast<HRESULT>(FAudioVoice_GetEffectParameters(m_fa, index, parameters, size));
}

HRESULT VoiceCore::SetVolume(f32 volume, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if (!detail::IsValidLevel(volume)) return E_INVALIDARG;
  return static_cast<HRESULT>(FAudioVoice_SetVolume(m_fa, volume, operationSet));
}

void VoiceCore::GetVolume(f32* volume) {
  if (!t_onMixer && volume) FAudioVoice_GetVolume(m_fa, volume);
}

HRESULT VoiceCore::SetChannelVolumes(u32 channels, const f32* volumes, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  if (channels != m_outputChannels || !detail::AreValidLevels(volumes, channels)) return E_INVALIDARG;
  if (m_fold) {
    // The record takes the new values at once, even for a deferred set, because PushFold computes
    // the gains from it; a later change in the same set then builds on this one.
    m_foldVolumes.assign(volumes, volumes + channels);
    return PushFold(operationSet);
  }
  return static_cast<HRESULT>(FAudioVoice_SetChannelVolumes(m_fa, channels, volumes, operationSet));
}

HRESULT VoiceCore::GetChannelVolumes(u32 channels, f32* volumes) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  if (channels != m_outputChannels || !volumes) return E_INVALIDARG;
  if (m_fold)
    std::copy(m_foldVolumes.begin(), m_foldVolumes.end(), volumes);
  else
    FAudioVoice_GetChannelVolumes(m_fa, channels, volumes);
  return S_OK;
}

HRESULT VoiceCore::SetOutputMatrix(IAudioVoice* destination, u32 sourceChannels, u32 destinationChannels,
                                   const f32* matrix, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  // The index must be looked up under the lock, as SetOutputVoices could otherwise change the
  // sends between lookup and use.
  const i32 send = FindSend(destination);
  if (send < 0) return AUDIO_E_INVALID_CALL;
  VoiceCore* target = m_sends[send].voice;
  if (sourceChannels != m_outputChannels || destinationChannels != target->m_inputChannels ||
      !detail::AreValidLevels(matrix, static_cast<size_t>(sourceChannels) * destinationChannels))
    return E_INVALIDARG;
  if (m_fold) {
    // The layout is one row per destination channel with a value for each source channel, the same
    // as FAudio expects, so entry [d * sourceChannels + s] is the level from s to d.
    m_foldMatrices[send].assign(matrix, matrix + static_cast<size_t>(sourceChannels) * destinationChannels);
    return PushFold(operationSet);
  }
  return static_cast<HRESULT>(
      FAudioVoice_SetOutputMatrix(m_fa, target->m_fa, sourceChannels, destinationChannels, matrix, operationSet));
}

HRESULT VoiceCore::GetOutputMatrix(IAudioVoice* destination, u32 sourceChannels, u32 destinationChannels,
                                   f32* matrix) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_graphLock);
  const i32 send = FindSend(destination);
  if (send < 0) return AUDIO_E_INVALID_CALL;
  VoiceCore* target = m_sends[send].voice;
  if (!matrix || sourceChannels != m_outputChannels || destinationChannels != target->m_inputChannels)
    return E_INVALIDARG;
  if (m_fold)
    std::copy(m_foldMatrices[send].begin(), m_foldMatrices[send].end(), matrix);
  else
    FAudioVoice_GetOutputMatrix(m_fa, target->m_fa, sourceChannels, destinationChannels, matrix);
  return S_OK;
}

void VoiceCore::DestroyVoice() {
  if (t_onMixer) return;
  // Kept in a local because the guard must unlock the engine's mutex after this object has been
  // deleted.
  FaEngine* engine = m_engine;
  std::lock_guard<std::recursive_mutex> lock(engine->m_graphLock);
  // A voice that others still send to is left alive and the call does nothing. Senders have to be
  // destroyed or redirected first.
  if (engine->IsDestination(this)) return;
  // Closing the device waits for the mixer thread, which must not sit at the gate.
  if (m_type == Type::Master) engine->SetGate(false);
  // FAudio stops using the voice, its callback bridge and its effects before the wrapper that owns
  // the bridge and the decoder is deleted.
  FAudioVoice_DestroyVoice(m_fa);
  engine->Forget(this);
  delete this;
}

HRESULT FaSourceVoice::Start(u32 flags, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if (flags != 0) return E_INVALIDARG;
  return static_cast<HRESULT>(FAudioSourceVoice_Start(m_fa, 0, operationSet));
}

HRESULT FaSourceVoice::Stop(u32 flags, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if ((flags & ~AUDIO_PLAY_TAILS) != 0) return E_INVALIDARG;
  return static_cast<HRESULT>(FAudioSourceVoice_Stop(m_fa, flags, operationSet));
}

// The fields are listed in FAudio's order. The audio data is passed by address, so it has to stay
// in place until the buffer has ended.
FAudioBuffer ToFa(const AudioBuffer& b) {
  return {b.Flags,     b.AudioBytes, b.pAudioData, b.PlayBegin, b.PlayLength,
          b.LoopBegin, b.LoopLength, b.LoopCount,  b.pContext};
}

HRESULT FaSourceVoice::SubmitSourceBuffer(const AudioBuffer* buffer, const AudioBufferWma* wma) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  HRESULT hr = detail::CheckSourceBuffer(m_format, buffer, wma);
  if (FAILED(hr)) return hr;
  FAudioVoiceState state;
  FAudioSourceVoice_GetState(m_fa, &state, FAUDIO_VOICE_NOSAMPLESPLAYED);
  const u32 held = m_wma ? m_wma->HeldCount() : 0;
  // Buffers still held by the decoder count against the limit too, since they will reach FAudio's
  // queue later. The sample counter is not needed for this test, so its calculation is skipped by
  // the flag above.
  if (state.BuffersQueued + held >= AUDIO_MAX_QUEUED_BUFFERS) return AUDIO_E_INVALID_CALL;
  if (!m_wma) {
    const FAudioBuffer own = ToFa(*buffer);
    return static_cast<HRESULT>(FAudioSourceVoice_SubmitSourceBuffer(m_fa, &own, nullptr));
  }
  std::vector<AudioBuffer> ready;
  // One submitted buffer need not yield one decoded buffer: the list holds whatever is ready now,
  // and an empty list makes SubmitDecoded return S_OK.
  m_wma->Decode(*buffer, *wma, &ready);
  return SubmitDecoded(ready);
}

HRESULT FaSourceVoice::SubmitDecoded(const std::vector<AudioBuffer>& ready) {
  HRESULT result = S_OK;
  for (const AudioBuffer& pcm : ready) {
    const FAudioBuffer own = ToFa(pcm);
    const HRESULT hr = static_cast<HRESULT>(FAudioSourceVoice_SubmitSourceBuffer(m_fa, &own, nullptr));
    if (FAILED(hr)) {
      // A buffer FAudio refused will never have its OnBufferEnd, so its ticket is given back here.
      // The loop carries on with the rest, and the last failure is the one returned.
      m_wma->Release(pcm.pContext);
      result = hr;
    }
  }
  return result;
}

HRESULT FaSourceVoice::FlushSourceBuffers() {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  if (m_wma) {
    // Held buffers go to FAudio first, so that the flush ends them as it
    // ends the others.
    std::vector<AudioBuffer> ready;
    m_wma->Restart(&ready);
    (void)SubmitDecoded(ready);
  }
  return static_cast<HRESULT>(FAudioSourceVoice_FlushSourceBuffers(m_fa));
}

void FaSourceVoice::GetState(AudioVoiceState* state) {
  if (t_onMixer || !state) return;
  FAudioVoiceState own;
  FAudioSourceVoice_GetState(m_fa, &own, 0);
  void* context = own.pCurrentBufferContext;
  u32 queued = own.BuffersQueued;
  if (m_wma) {
    // Buffers the decoder has not caught up with are queued too.
    context = context ? m_wma->ContextOf(context) : m_wma->FirstHeldContext();
    queued += m_wma->HeldCount();
  }
  *state = {context, queued, own.SamplesPlayed};
}

HRESULT FaSourceVoice::SetFrequencyRatio(f32 ratio, u32 operationSet) {
  if (t_onMixer) return AUDIO_E_INVALID_CALL;
  f32 clamped = 1.0f;
  // The limit is the maximum given at creation, which FAudio used to size the voice. FAudio
  // receives the clamped value, so GetFrequencyRatio may return something other than what was set.
  HRESULT hr = detail::ClampFrequencyRatio(ratio, m_maxRatio, &clamped);
  if (FAILED(hr)) return hr;
  return static_cast<HRESULT>(FAudioSourceVoice_SetFrequencyRatio(m_fa, clamped, operationSet));
}

void FaSourceVoice::GetFrequencyRatio(f32* ratio) {
  if (!t_onMixer && ratio) FAudioSourceVoice_GetFrequencyRatio(m_fa, ratio);
}

// Null for a null engine and for any other implementation of the interface, which makes the test
// functions below report failure instead of casting blindly.
FaEngine* AsFaEngine(IAudioEngine* engine) { return engine ? dynamic_cast<FaEngine*>(engine) : nullptr; }

// Creates with one reference, lets QueryInterface add the caller's and drops its own: the count
// goes 1, 2, 1. If the interface is not supported, the same Release destroys the object.
template <typename Creator>
HRESULT CreateAs(Creator create, const IID& iid, void** object) {
  IUnknown* created = nullptr;
  HRESULT hr = create(&created);
  if (FAILED(hr)) return hr;
  hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

}  // namespace

HRESULT CreateAudioReverb(IUnknown** effect) { return CreateNative(EffectKind::Reverb, effect); }
HRESULT CreateAudioVolumeMeter(IUnknown** effect) { return CreateNative(EffectKind::VolumeMeter, effect); }

HRESULT AudioCreate(IAudioEngine** engine, u32 flags, u32 processor) {
  if (!engine) return E_INVALIDARG;
  *engine = nullptr;
  FaEngine* created = FaEngine::Construct();
  if (!created) return E_FAIL;
  HRESULT hr = created->Initialize(flags, processor);
  if (FAILED(hr)) {
    // This is the only reference, so the failed engine is torn down completely and the caller's
    // pointer stays null.
    created->Release();
    return hr;
  }
  *engine = created;
  return S_OK;
}

namespace detail {
// Maps a class id to a function that creates the object, or to an empty function for an id this
// module does not serve. An engine made this way still needs Initialize, unlike one from
// AudioCreate.
ClassCreator FindAudioClass(const CLSID& clsid) {
  if (clsid == CLSID_AudioEngine) {
    return [](const IID& iid, void** object) {
      return CreateAs(
          [](IUnknown** out) {
            FaEngine* engine = FaEngine::Construct();
            *out = engine;
            return engine ? S_OK : E_FAIL;
          },
          iid, object);
    };
  }
  if (clsid == CLSID_AudioReverb || clsid == CLSID_AudioReverbDebug)
    return [](const IID& iid, void** object) { return CreateAs(CreateAudioReverb, iid, object); };
  if (clsid == CLSID_AudioVolumeMeter)
    return [](const IID& iid, void** object) { return CreateAs(CreateAudioVolumeMeter, iid, object); };
  return {};
}
}  // namespace detail

namespace test {
// The result tells whether the engine is one of ours, not what state the gate was in. On return no
// pass is running.
bool CloseAudioGate(IAudioEngine* engine) {
  FaEngine* fa = AsFaEngine(engine);
  if (fa) fa->SetGate(true);
  return fa != nullptr;
}
bool OpenAudioGate(IAudioEngine* engine) {
  FaEngine* fa = AsFaEngine(engine);
  if (fa) fa->SetGate(false);
  return fa != nullptr;
}
bool RunAudioPasses(IAudioEngine* engine, u32 passes, u32 timeoutMs) {
  FaEngine* fa = AsFaEngine(engine);
  return fa && fa->RunPasses(passes, timeoutMs);
}
bool StartAudioCapture(IAudioEngine* engine) {
  FaEngine* fa = AsFaEngine(engine);
  return fa && fa->StartCapture();
}
// An engine of another kind gives an empty vector, the same as a capture in which no pass has run
// yet.
std::vector<f32> TakeAudioCapture(IAudioEngine* engine) {
  FaEngine* fa = AsFaEngine(engine);
  return fa ? fa->TakeCapture() : std::vector<f32>{};
}
u32 LiveAudioEngines() { return g_liveEngines.load(); }
}  // namespace test

}  // namespace plat
