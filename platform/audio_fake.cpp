/*
 * Plays no sound, but keeps voices, queued buffers and parameters as plain state for tests and
 * logs calls with their results. A setter typically asks Begin for a planned failure, validates,
 * logs, then gives the change to Apply, which runs it at once or holds it for CommitChanges. The
 * engine owns its voices: Add numbers them, and Destroy or the engine's destructor deletes them.
 * Time moves only in RunPass, which consumes frames of started source voices and fires callbacks.
 * Voices can be created only after Initialize, and RunPass does nothing unless StartEngine has
 * succeeded.
 */
#include "platform/audio_fake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/detail/audio_internal.h"

namespace plat::test {

namespace {

using Type = FakeAudioVoiceState::Type;

std::string Hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", v);
  return text;
}

// Six significant digits keep float noise out of the log: 0.1f prints as 0.1.
std::string Num(f64 v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

std::string List(const f32* values, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + Num(values[i]);
  return text + "]";
}

// This must tell kinds apart the same way as CheckEffectChain, or parameters would be checked by
// the rules of another kind.
detail::EffectKind KindOf(IAudioProcessor* processor) {
  auto* native = dynamic_cast<detail::NativeEffect*>(processor);
  return native ? native->Kind() : detail::EffectKind::User;
}

std::string Op(u32 operationSet) { return "op=" + std::to_string(operationSet); }

// One object is both the interface the caller holds and the state the engine and the tests look
// into. Source, submix and mastering voices share this code; where they differ, the type field
// decides.
template <typename Base>
class FakeVoice : public Base, public FakeAudioVoiceState {
 public:
  // The two bases lie at different addresses in the object. Find and Target compare this result
  // with the pointer a caller passes in, so it has to be the interface part and not the state
  // part.
  IAudioVoice* Interface() override { return this; }
  std::string Call(const char* method) const { return FakeAudioEngine::Name(this) + "." + method; }

  void GetVoiceDetails(AudioVoiceDetails* details) override {
    if (details) *details = {flags, flags, inputChannels, sampleRate};
  }

  HRESULT SetOutputVoices(const AudioVoiceSends* list) override {
    HRESULT hr = engine->Begin("SetOutputVoices");
    std::vector<FakeAudioVoiceState*> resolved;
    // A mastering voice is the end of the chain and has no destinations to set.
    if (SUCCEEDED(hr)) hr = type == Type::Master ? AUDIO_E_INVALID_CALL : engine->ResolveSends(this, list, &resolved);
    std::string names;
    // ResolveSends keeps what it found before an error, so the line of a rejected call can name
    // the destinations that came before the bad one.
    for (FakeAudioVoiceState* s : resolved) names += (names.empty() ? "" : " ") + FakeAudioEngine::Name(s);
    engine->Log(Call("SetOutputVoices") + "([" + names + "])", hr);
    if (FAILED(hr)) return hr;
    sends = resolved;
    // Matrices are stored per destination. New routing starts without them, even for a destination
    // that was there before, and GetOutputMatrix then reports zeros.
    matrices.clear();
    return S_OK;
  }

  HRESULT SetEffectChain(const AudioEffectChain* chain) override {
    HRESULT hr = engine->Begin("SetEffectChain");
    std::vector<Effect> built;
    u32 out = 0;
    if (SUCCEEDED(hr)) hr = engine->BuildEffects(chain, inputChannels, sampleRate, &built, &out);
    // A new chain may not change the output channel count, because the channel volumes and
    // matrices are sized by it: a stereo voice can't gain a reverb with 6 outputs this way. The
    // references in the built list are given back here, since the voice never takes them.
    if (SUCCEEDED(hr) && out != outputChannels) {
      for (Effect& e : built) e.processor->Release();
      hr = AUDIO_E_INVALID_CALL;
    }
    engine->Log(Call("SetEffectChain") + "(" + std::to_string(chain ? chain->EffectCount : 0) + ")", hr);
    if (FAILED(hr)) return hr;
    // The old chain is released only after the new one was accepted, so a failed call leaves the
    // voice as it was. An effect present in both chains survives, as its new reference is already
    // held.
    for (Effect& e : effects) e.processor->Release();
    effects = std::move(built);
    return S_OK;
  }

  // The public name is passed in so that Begin matches the planned failures of the right method
  // and the log shows it.
  HRESULT Enable(const char* method, u32 index, u32 operationSet, bool enable) {
    HRESULT hr = engine->Begin(method);
    if (SUCCEEDED(hr) && index >= effects.size()) hr = E_INVALIDARG;
    engine->Log(Call(method) + "(" + std::to_string(index) + ", " + Op(operationSet) + ")", hr);
    if (SUCCEEDED(hr)) engine->Apply(operationSet, [this, index, enable] { effects[index].enabled = enable; });
    return hr;
  }
  HRESULT EnableEffect(u32 index, u32 operationSet) override {
    return Enable("EnableEffect", index, operationSet, true);
  }
  HRESULT DisableEffect(u32 index, u32 operationSet) override {
    return Enable("DisableEffect", index, operationSet, false);
  }
  // A bad index leaves the caller's value untouched, as there is no result to report it with.
  void GetEffectState(u32 index, BOOL* enabled) override {
    if (enabled && index < effects.size()) *enabled = effects[index].enabled;
  }

  HRESULT SetEffectParameters(u32 index, const void* parameters, u32 size, u32 operationSet) override {
    HRESULT hr = engine->Begin("SetEffectParameters");
    if (SUCCEEDED(hr)) {
      if (index >= effects.size())
        hr = E_INVALIDARG;
      else
        hr = detail::CheckEffectParameters(KindOf(effects[index].processor), parameters, size);
    }
    std::string values;
    // If the size is a multiple of four, the block is logged as floats whatever its real layout
    // is; otherwise the line has just the byte count.
    if (SUCCEEDED(hr) && size % sizeof(f32) == 0)
      values = ", " + List(static_cast<const f32*>(parameters), size / sizeof(f32));
    engine->Log(Call("SetEffectParameters") + "(" + std::to_string(index) + ", " + std::to_string(size) + " bytes" +
                    values + ", " + Op(operationSet) + ")",
                hr);
    if (FAILED(hr)) return hr;
    // The change may run as late as CommitChanges, when the caller's memory can be gone, so the
    // bytes are copied now.
    std::vector<u8> copy(static_cast<const u8*>(parameters), static_cast<const u8*>(parameters) + size);
    engine->Apply(operationSet, [this, index, copy] {
      Effect& e = effects[index];
      // For built-in effects the fake just remembers the bytes and does not pass them to the
      // effect object. User effects get them through their parameter interface; one without that
      // interface is skipped silently, though the call has already returned or will return S_OK.
      if (e.builtIn) {
        e.parameters = copy;
        return;
      }
      void* object = nullptr;
      if (SUCCEEDED(e.processor->QueryInterface(IID_IAudioProcessorParameters, &object))) {
        auto* p = static_cast<IAudioProcessorParameters*>(object);
        p->SetParameters(copy.data(), static_cast<u32>(copy.size()));
        p->Release();
      }
    });
    return S_OK;
  }

  HRESULT GetEffectParameters(u32 index, void* parameters, u32 size) override {
    if (index >= effects.size()) return E_INVALIDARG;
    Effect& e = effects[index];
    HRESULT hr = detail::CheckEffectParametersRead(KindOf(e.processor), parameters, size);
    if (FAILED(hr)) return hr;
    // Until parameters are first set the stored block is empty, its size doesn't match, and the
    // effect object is asked instead. For the volume meter that is the usual path, because
    // CheckEffectParameters refuses to set it.
    if (e.builtIn && e.parameters.size() == size) {
      std::memcpy(parameters, e.parameters.data(), size);
      return S_OK;
    }
    void* object = nullptr;
    if (FAILED(e.processor->QueryInterface(IID_IAudioProcessorParameters, &object))) return E_INVALIDARG;
    auto* p = static_cast<IAudioProcessorParameters*>(object);
    p->GetParameters(parameters, size);
    p->Release();
    return S_OK;
  }

  HRESULT SetVolume(f32 v, u32 operationSet) override {
    HRESULT hr = engine->Begin("SetVolume");
    if (SUCCEEDED(hr) && !detail::IsValidLevel(v)) hr = E_INVALIDARG;
    engine->Log(Call("SetVolume") + "(" + Num(v) + ", " + Op(operationSet) + ")", hr);
    // With a deferred operation set GetVolume keeps returning the old value until the commit,
    // while the log already shows the new one.
    if (SUCCEEDED(hr)) engine->Apply(operationSet, [this, v] { volume = v; });
    return hr;
  }
  void GetVolume(f32* v) override {
    if (v) *v = volume;
  }

  HRESULT SetChannelVolumes(u32 channels, const f32* volumes, u32 operationSet) override {
    HRESULT hr = engine->Begin("SetChannelVolumes");
    // The count is compared before the values are read, so AreValidLevels touches no more than
    // outputChannels entries. The log below lists the values only if they passed, and prints the
    // bare count otherwise.
    if (SUCCEEDED(hr) && (channels != outputChannels || !detail::AreValidLevels(volumes, channels)))
      hr = E_INVALIDARG;
    engine->Log(Call("SetChannelVolumes") + "(" + (SUCCEEDED(hr) ? List(volumes, channels) : std::to_string(channels)) +
                    ", " + Op(operationSet) + ")",
                hr);
    if (FAILED(hr)) return hr;
    std::vector<f32> copy(volumes, volumes + channels);
    engine->Apply(operationSet, [this, copy] { channelVolumes = copy; });
    return S_OK;
  }
  HRESULT GetChannelVolumes(u32 channels, f32* volumes) override {
    if (channels != outputChannels || !volumes) return E_INVALIDARG;
    std::copy(channelVolumes.begin(), channelVolumes.end(), volumes);
    return S_OK;
  }

  FakeAudioVoiceState* Target(IAudioVoice* destination) {
    // A null destination stands for the only one. With no destination or with several it is
    // ambiguous and gives null, which the matrix calls turn into AUDIO_E_INVALID_CALL.
    if (!destination) return sends.size() == 1 ? sends[0] : nullptr;
    for (FakeAudioVoiceState* s : sends)
      if (s->Interface() == destination) return s;
    return nullptr;
  }

  HRESULT SetOutputMatrix(IAudioVoice* destination, u32 source, u32 dest, const f32* matrix,
                          u32 operationSet) override {
    HRESULT hr = engine->Begin("SetOutputMatrix");
    FakeAudioVoiceState* target = Target(destination);
    if (SUCCEEDED(hr) && !target) hr = AUDIO_E_INVALID_CALL;
    // Both dimensions must match the voices before the matrix is read, since their product is the
    // number of entries. The product is formed in size_t; for a stereo voice into 6 channels it is
    // 12.
    if (SUCCEEDED(hr) && (source != outputChannels || dest != target->inputChannels ||
                          !detail::AreValidLevels(matrix, static_cast<size_t>(source) * dest)))
      hr = E_INVALIDARG;
    engine->Log(Call("SetOutputMatrix") + "(" + (target ? FakeAudioEngine::Name(target) : std::string("?")) + ", " +
                    std::to_string(source) + "x" + std::to_string(dest) +
                    (SUCCEEDED(hr) ? ", " + List(matrix, static_cast<size_t>(source) * dest) : std::string()) + ", " +
                    Op(operationSet) + ")",
                hr);
    if (FAILED(hr)) return hr;
    std::vector<f32> copy(matrix, matrix + static_cast<size_t>(source) * dest);
    // The matrix is filed under the id, so a deferred change needs no pointer to the destination
    // when it runs.
    const u32 targetId = target->id;
    engine->Apply(operationSet, [this, targetId, copy] { matrices[targetId] = copy; });
    return S_OK;
  }
  HRESULT GetOutputMatrix(IAudioVoice* destination, u32 source, u32 dest, f32* matrix) override {
    FakeAudioVoiceState* target = Target(destination);
    if (!target) return AUDIO_E_INVALID_CALL;
    if (!matrix || source != outputChannels || dest != target->inputChannels) return E_INVALIDARG;
    auto it = matrices.find(target->id);
    const size_t count = static_cast<size_t>(source) * dest;
    // A matrix that was never set reads as zeros; no default mix is worked out.
    if (it == matrices.end())
      std::fill(matrix, matrix + count, 0.0f);
    else
      std::copy(it->second.begin(), it->second.end(), matrix);
    return S_OK;
  }

  // The voice may be deleted inside this call, so nothing of it may be used afterwards.
  void DestroyVoice() override { engine->Destroy(this); }
};

class FakeSourceVoice final : public FakeVoice<IAudioSourceVoice> {
 public:
  HRESULT Start(u32 startFlags, u32 operationSet) override {
    HRESULT hr = engine->Begin("Start");
    if (SUCCEEDED(hr) && startFlags != 0) hr = E_INVALIDARG;
    engine->Log(Call("Start") + "(" + Op(operationSet) + ")", hr);
    // Starting just sets a flag. Buffers begin to move with the next RunPass.
    if (SUCCEEDED(hr)) engine->Apply(operationSet, [this] { started = true; });
    return hr;
  }
  HRESULT Stop(u32 stopFlags, u32 operationSet) override {
    HRESULT hr = engine->Begin("Stop");
    // AUDIO_PLAY_TAILS is accepted and shows up in the log, but the voice stops the same way with
    // or without it. Queued buffers keep their position, so a later Start goes on from there.
    if (SUCCEEDED(hr) && (stopFlags & ~AUDIO_PLAY_TAILS) != 0) hr = E_INVALIDARG;
    engine->Log(Call("Stop") + "(" + Hex(stopFlags) + ", " + Op(operationSet) + ")", hr);
    if (SUCCEEDED(hr)) engine->Apply(operationSet, [this] { started = false; });
    return hr;
  }
  HRESULT SubmitSourceBuffer(const AudioBuffer* buffer, const AudioBufferWma* wma) override {
    HRESULT hr = engine->Begin("SubmitSourceBuffer");
    // The description from CreateSourceVoice is put together again from the stored fields, so that
    // buffers go through the same checks as the shared rules define.
    const detail::SourceFormat info{inputChannels, sampleRate, blockAlign, framesPerBlock,
                                    format.Format.wFormatTag == WAVE_FORMAT_ADPCM,
                                    detail::IsWmaFormat(&format.Format)};
    if (SUCCEEDED(hr)) hr = detail::CheckSourceBuffer(info, buffer, wma);
    if (SUCCEEDED(hr) && buffers.size() >= AUDIO_MAX_QUEUED_BUFFERS) hr = AUDIO_E_INVALID_CALL;
    std::string args;
    if (buffer)
      args = Hex(buffer->Flags) + ", " + std::to_string(buffer->AudioBytes) + " bytes, play " +
             std::to_string(buffer->PlayBegin) + "+" + std::to_string(buffer->PlayLength) + ", loop " +
             std::to_string(buffer->LoopBegin) + "+" + std::to_string(buffer->LoopLength) + " x" +
             std::to_string(buffer->LoopCount);
    engine->Log(Call("SubmitSourceBuffer") + "(" + args + ")", hr);
    if (FAILED(hr)) return hr;
    const u64 total = detail::SourceBufferFrames(info, *buffer, wma);
    // The end is stored as an absolute frame: start 100 and length 400 give 500, and length 0
    // means the end of the data. PlaySource compares it directly with the position.
    const u64 end = buffer->PlayLength ? buffer->PlayBegin + static_cast<u64>(buffer->PlayLength) : total;
    // Only the descriptor is copied, not the samples it points to. Playback here counts frames and
    // doesn't read the data again.
    buffers.push_back({*buffer, end, buffer->PlayBegin, 0, false});
    return S_OK;
  }
  HRESULT FlushSourceBuffers() override {
    HRESULT hr = engine->Begin("FlushSourceBuffers");
    engine->Log(Call("FlushSourceBuffers") + "()", hr);
    if (FAILED(hr)) return hr;
    // The buffer being played stays; the others end at the next pass.
    size_t keep = !buffers.empty() && buffers.front().started ? 1 : 0;
    // Removed buffers leave the count in GetState at once, but their contexts wait in the flushed
    // list until PlaySource reports them through OnBufferEnd.
    while (buffers.size() > keep) {
      flushed.push_back(buffers.back().buffer.pContext);
      buffers.pop_back();
    }
    std::reverse(flushed.begin(), flushed.end());
    return S_OK;
  }
  void GetState(AudioVoiceState* state) override {
    if (!state) return;
    *state = {buffers.empty() ? nullptr : buffers.front().buffer.pContext, static_cast<u32>(buffers.size()),
              samplesPlayed};
  }
  HRESULT SetFrequencyRatio(f32 ratio, u32 operationSet) override {
    HRESULT hr = engine->Begin("SetFrequencyRatio");
    f32 clamped = 1.0f;
    if (SUCCEEDED(hr)) hr = detail::ClampFrequencyRatio(ratio, maxFrequencyRatio, &clamped);
    // The log shows the ratio that was asked for, while the voice gets the clamped one: a request
    // above the maximum is logged as is and read back as the maximum.
    engine->Log(Call("SetFrequencyRatio") + "(" + Num(ratio) + ", " + Op(operationSet) + ")", hr);
    if (SUCCEEDED(hr)) engine->Apply(operationSet, [this, clamped] { frequencyRatio = clamped; });
    return hr;
  }
  void GetFrequencyRatio(f32* ratio) override {
    if (ratio) *ratio = frequencyRatio;
  }
};

}  // namespace

// ---- engine ------------------------------------------------------------------

FakeAudioEngine::FakeAudioEngine() { m_devices.push_back(MakeDevice(2, 48000, 0x3)); }

// Voices still alive are deleted directly, without log lines and without the check for senders
// that Destroy makes. Their effect references are given back first.
FakeAudioEngine::~FakeAudioEngine() {
  while (!m_voices.empty()) {
    FakeAudioVoiceState* voice = m_voices.back();
    for (auto& e : voice->effects) e.processor->Release();
    m_voices.pop_back();
    delete voice;
  }
}

FakeAudioEngine* FakeAudioEngine::Create() { return new FakeAudioEngine(); }

// The format is 32-bit float, hence 4 bytes per sample: 2 channels at 48000 Hz give a block of 8
// bytes and 384000 bytes per second.
AudioDeviceDetails FakeAudioEngine::MakeDevice(u32 channels, u32 sampleRate, u32 channelMask) {
  AudioDeviceDetails d{};
  const char16_t name[] = u"Fake Device";
  std::copy(std::begin(name), std::end(name), d.DisplayName);
  d.Role = 0xF;
  WAVEFORMATEXTENSIBLE& f = d.OutputFormat;
  f.Format = {WAVE_FORMAT_EXTENSIBLE, static_cast<WORD>(channels), sampleRate, sampleRate * channels * 4,
              static_cast<WORD>(channels * 4), 32, 22};
  f.Samples.wValidBitsPerSample = 32;
  f.dwChannelMask = channelMask;
  f.SubFormat = SUBTYPE_IEEE_FLOAT;
  return d;
}

// Swapping empties the stored log, so the next call returns only the lines written since this one.
std::vector<std::string> FakeAudioEngine::TakeLog() {
  std::vector<std::string> out;
  out.swap(m_log);
  return out;
}

// The skip count is the number of matching calls let through before the failure: with 2, the third
// call of that method fails. The name is the bare method name, without the voice number the log
// puts in front.
void FakeAudioEngine::FailCall(const std::string& method, HRESULT result, u32 skip) {
  m_failures.push_back({method, result, skip});
}

void FakeAudioEngine::SetDevices(const std::vector<AudioDeviceDetails>& devices) { m_devices = devices; }

HRESULT FakeAudioEngine::Begin(const std::string& method) {
  for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
    if (it->method != method) continue;
    // An entry still waiting counts this call and the search goes on, so several entries for one
    // method count down side by side until one fires.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    HRESULT result = it->result;
    // A planned failure is used up once. The result has to be read before the entry is erased.
    m_failures.erase(it);
    return result;
  }
  return S_OK;
}

HRESULT FakeAudioEngine::Log(const std::string& line, HRESULT result) {
  m_log.push_back(line + " = " + Hex(static_cast<u32>(result)));
  return result;
}

// The callable must own what it needs, as a deferred one runs after the caller has returned.
// Validation and logging happen before this point, so CommitChanges reports no error for a single
// change.
void FakeAudioEngine::Apply(u32 operationSet, std::function<void()> change) {
  if (operationSet == AUDIO_COMMIT_NOW)
    change();
  else
    m_pending.push_back({operationSet, std::move(change)});
}

std::string FakeAudioEngine::Name(const FakeAudioVoiceState* voice) { return "#" + std::to_string(voice->id); }

FakeAudioVoiceState* FakeAudioEngine::Voice(u32 id) {
  for (FakeAudioVoiceState* v : m_voices)
    if (v->id == id) return v;
  return nullptr;
}

// The pointer is compared but never followed, so null or a foreign voice just gives null.
FakeAudioVoiceState* FakeAudioEngine::Find(IAudioVoice* voice) {
  for (FakeAudioVoiceState* v : m_voices)
    if (v->Interface() == voice) return v;
  return nullptr;
}

HRESULT FakeAudioEngine::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IAudioEngine) {
    AddRef();
    *object = static_cast<IAudioEngine*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

u32 FakeAudioEngine::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  u32 refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT FakeAudioEngine::GetDeviceCount(u32* count) {
  HRESULT hr = Begin("GetDeviceCount");
  // A planned failure takes precedence over the argument check, and the output is written only
  // after both have passed. The other calls of the engine keep to this order.
  if (SUCCEEDED(hr) && !count) hr = E_INVALIDARG;
  Log("GetDeviceCount()", hr);
  if (SUCCEEDED(hr)) *count = static_cast<u32>(m_devices.size());
  return hr;
}

HRESULT FakeAudioEngine::GetDeviceDetails(u32 index, AudioDeviceDetails* details) {
  HRESULT hr = Begin("GetDeviceDetails");
  if (SUCCEEDED(hr) && (!details || index >= m_devices.size())) hr = E_INVALIDARG;
  Log("GetDeviceDetails(" + std::to_string(index) + ")", hr);
  if (SUCCEEDED(hr)) *details = m_devices[index];
  return hr;
}

HRESULT FakeAudioEngine::Initialize(u32 flags, u32 processor) {
  HRESULT hr = Begin("Initialize");
  if (SUCCEEDED(hr) && m_initialized) hr = AUDIO_E_INVALID_CALL;
  Log("Initialize(" + Hex(flags) + ", " + Hex(processor) + ")", hr);
  if (SUCCEEDED(hr)) m_initialized = true;
  return hr;
}

HRESULT FakeAudioEngine::RegisterForCallbacks(IAudioEngineCallback* callback) {
  HRESULT hr = Begin("RegisterForCallbacks");
  if (SUCCEEDED(hr) && !callback) hr = E_INVALIDARG;
  Log("RegisterForCallbacks()", hr);
  // Registering the same callback again succeeds but adds nothing, so it is called once per pass
  // and one unregister removes it.
  if (SUCCEEDED(hr) && std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end())
    m_callbacks.push_back(callback);
  return hr;
}

void FakeAudioEngine::UnregisterForCallbacks(IAudioEngineCallback* callback) {
  Log("UnregisterForCallbacks()", S_OK);
  m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

HRESULT FakeAudioEngine::ResolveSends(const FakeAudioVoiceState* sender, const AudioVoiceSends* sends,
                                      std::vector<FakeAudioVoiceState*>* out) {
  out->clear();
  // No list at all means the mastering voice, which must exist by then. A list with a count of 0
  // is different: it succeeds and leaves the voice without destinations.
  if (!sends) {
    if (!m_master) return AUDIO_E_INVALID_CALL;
    out->push_back(m_master);
    return S_OK;
  }
  if (sends->SendCount > 0 && !sends->pSends) return E_INVALIDARG;
  for (u32 i = 0; i < sends->SendCount; ++i) {
    FakeAudioVoiceState* target = Find(sends->pSends[i].pOutputVoice);
    // Unknown voices, the sender itself and duplicates are refused. Uniqueness matters because
    // matrices are filed by destination.
    if (!target || target == sender || std::find(out->begin(), out->end(), target) != out->end())
      return E_INVALIDARG;
    if (target->type == Type::Source) return AUDIO_E_INVALID_CALL;
    // A submix may send only to a submix of a strictly later stage: 1 to 2 is fine, 2 to 2 or 2 to
    // 1 is not. Along with the ban on source voices as targets this keeps the routing free of
    // loops.
    if (sender->type == Type::Submix && target->type == Type::Submix && target->stage <= sender->stage)
      return AUDIO_E_INVALID_CALL;
    out->push_back(target);
  }
  return S_OK;
}

HRESULT FakeAudioEngine::BuildEffects(const AudioEffectChain* chain, u32 inputChannels, u32 sampleRate,
                                      std::vector<FakeAudioVoiceState::Effect>* effects, u32* outputChannels) {
  std::vector<detail::EffectSlot> slots;
  HRESULT hr = detail::CheckEffectChain(chain, inputChannels, sampleRate, &slots, outputChannels);
  if (FAILED(hr)) return hr;
  // The references held by the slots pass to the effects here without a further AddRef. Whoever
  // drops an entry of this list has to call Release on its processor.
  effects->clear();
  for (detail::EffectSlot& slot : slots)
    effects->push_back({slot.processor, slot.kind != detail::EffectKind::User, slot.enabled != 0,
                        slot.outputChannels, {}});
  return S_OK;
}

// outputChannels must be set before this call, because the channel volumes are sized by it and
// start at 1. Ids count upward and are not given out again after a voice is destroyed.
FakeAudioVoiceState* FakeAudioEngine::Add(FakeAudioVoiceState* voice) {
  voice->engine = this;
  voice->id = m_nextId++;
  voice->channelVolumes.assign(voice->outputChannels, 1.0f);
  m_voices.push_back(voice);
  return voice;
}

namespace {
std::string Sends(const std::vector<FakeAudioVoiceState*>& sends) {
  std::string names;
  for (FakeAudioVoiceState* s : sends) names += (names.empty() ? "" : " ") + FakeAudioEngine::Name(s);
  return "[" + names + "]";
}
std::string Effects(const std::vector<FakeAudioVoiceState::Effect>& effects) {
  std::string text;
  for (const auto& e : effects)
    text += (text.empty() ? "" : " ") + std::to_string(e.outputChannels) + (e.enabled ? " on" : " off");
  return "[" + text + "]";
}
}  // namespace

HRESULT FakeAudioEngine::CreateSourceVoice(IAudioSourceVoice** voice, const WAVEFORMATEX* format, u32 flags,
                                           f32 maxFrequencyRatio, IAudioVoiceCallback* callback,
                                           const AudioVoiceSends* sends, const AudioEffectChain* chain) {
  HRESULT hr = Begin("CreateSourceVoice");
  if (voice) *voice = nullptr;
  // A missing output pointer is E_INVALIDARG; a valid one on an engine that isn't initialized is
  // AUDIO_E_INVALID_CALL.
  if (SUCCEEDED(hr) && (!voice || !m_initialized)) hr = voice ? AUDIO_E_INVALID_CALL : E_INVALIDARG;
  detail::SourceFormat info{};
  if (SUCCEEDED(hr)) hr = detail::CheckSourceFormat(format, &info);
  const u32 known = AUDIO_VOICE_NOPITCH | AUDIO_VOICE_NOSRC | AUDIO_VOICE_USEFILTER | AUDIO_VOICE_MUSIC;
  if (SUCCEEDED(hr) && ((flags & ~known) != 0 || !detail::IsValidMaxFrequencyRatio(maxFrequencyRatio)))
    hr = E_INVALIDARG;
  // The voice is made before the checks are through because ResolveSends needs a sender with its
  // type set. It joins the engine only in Add, so on failure a plain delete is enough.
  auto* source = new FakeSourceVoice();
  source->type = Type::Source;
  std::vector<FakeAudioVoiceState*> resolved;
  if (SUCCEEDED(hr)) hr = ResolveSends(source, sends, &resolved);
  std::vector<FakeAudioVoiceState::Effect> effects;
  u32 out = 0;
  // Effects of a new source are checked at the rate of its first destination. An 11025 Hz source
  // sent to a 48000 Hz voice may thus carry a reverb, which needs 20000 to 48000.
  const u32 rate = resolved.empty() ? info.sampleRate : resolved[0]->sampleRate;
  // This is the last check that can fail, so the failure path below has no effect references to
  // give back.
  if (SUCCEEDED(hr)) hr = BuildEffects(chain, info.channels, rate, &effects, &out);
  std::string line = "CreateSourceVoice(";
  if (SUCCEEDED(hr))
    line += "#" + std::to_string(m_nextId) + " tag=" + Hex(format->wFormatTag) + " ch=" + std::to_string(info.channels) +
            " rate=" + std::to_string(info.sampleRate) + " flags=" + Hex(flags) + " ratio=" + Num(maxFrequencyRatio) +
            " sends=" + Sends(resolved) + " effects=" + Effects(effects);
  Log(line + ")", hr);
  if (FAILED(hr)) {
    delete source;
    return hr;
  }
  // The copy is limited to the size of the stored structure. The extension of an ADPCM format is
  // longer and gets cut, which is harmless here because the block size and frames per block are
  // kept in fields of their own.
  std::memcpy(&source->format, format,
              std::min<size_t>(sizeof(WAVEFORMATEX) + format->cbSize, sizeof(WAVEFORMATEXTENSIBLE)));
  source->inputChannels = info.channels;
  source->outputChannels = out;
  source->sampleRate = info.sampleRate;
  source->blockAlign = info.blockAlign;
  source->framesPerBlock = info.framesPerBlock;
  source->flags = flags;
  source->maxFrequencyRatio = maxFrequencyRatio;
  source->callback = callback;
  source->sends = resolved;
  source->effects = std::move(effects);
  Add(source);
  *voice = source;
  return S_OK;
}

HRESULT FakeAudioEngine::CreateSubmixVoice(IAudioSubmixVoice** voice, u32 channels, u32 sampleRate, u32 flags,
                                           u32 processingStage, const AudioVoiceSends* sends,
                                           const AudioEffectChain* chain) {
  HRESULT hr = Begin("CreateSubmixVoice");
  if (voice) *voice = nullptr;
  if (SUCCEEDED(hr) && (!voice || !m_initialized)) hr = voice ? AUDIO_E_INVALID_CALL : E_INVALIDARG;
  if (SUCCEEDED(hr) && (channels < 1 || channels > AUDIO_MAX_MIX_CHANNELS || !detail::IsValidSampleRate(sampleRate) ||
                        (flags & ~AUDIO_VOICE_USEFILTER) != 0))
    hr = E_INVALIDARG;
  auto* submix = new FakeVoice<IAudioSubmixVoice>();
  submix->type = Type::Submix;
  // The stage has to be set before ResolveSends, which compares it with the stages of the
  // destinations.
  submix->stage = processingStage;
  std::vector<FakeAudioVoiceState*> resolved;
  if (SUCCEEDED(hr)) hr = ResolveSends(submix, sends, &resolved);
  std::vector<FakeAudioVoiceState::Effect> effects;
  u32 out = 0;
  if (SUCCEEDED(hr)) hr = BuildEffects(chain, channels, sampleRate, &effects, &out);
  std::string line = "CreateSubmixVoice(";
  if (SUCCEEDED(hr))
    line += "#" + std::to_string(m_nextId) + " ch=" + std::to_string(channels) + " rate=" + std::to_string(sampleRate) +
            " flags=" + Hex(flags) + " stage=" + Hex(processingStage) + " sends=" + Sends(resolved) +
            " effects=" + Effects(effects);
  Log(line + ")", hr);
  if (FAILED(hr)) {
    delete submix;
    return hr;
  }
  submix->inputChannels = channels;
  submix->outputChannels = out;
  submix->sampleRate = sampleRate;
  submix->flags = flags;
  submix->sends = resolved;
  submix->effects = std::move(effects);
  Add(submix);
  *voice = submix;
  return S_OK;
}

HRESULT FakeAudioEngine::CreateMasteringVoice(IAudioMasteringVoice** voice, u32 channels, u32 sampleRate, u32 flags,
                                              u32 deviceIndex, const AudioEffectChain* chain) {
  HRESULT hr = Begin("CreateMasteringVoice");
  if (voice) *voice = nullptr;
  // There can be one mastering voice at a time; a second one is refused until the first is
  // destroyed.
  if (SUCCEEDED(hr) && (!voice || !m_initialized || m_master)) hr = voice ? AUDIO_E_INVALID_CALL : E_INVALIDARG;
  if (SUCCEEDED(hr) && (deviceIndex >= m_devices.size() || flags != 0)) hr = E_INVALIDARG;
  if (SUCCEEDED(hr)) {
    const WAVEFORMATEX& device = m_devices[deviceIndex].OutputFormat.Format;
    // The defaults are replaced with the device's values first, so the checks below and the log
    // see real numbers. A device with more channels than the mixer takes is reduced to that limit.
    if (channels == AUDIO_DEFAULT_CHANNELS) channels = std::min<u32>(device.nChannels, AUDIO_MAX_MIX_CHANNELS);
    if (sampleRate == AUDIO_DEFAULT_SAMPLERATE) sampleRate = device.nSamplesPerSec;
    if (channels < 1 || channels > AUDIO_MAX_MIX_CHANNELS || !detail::IsValidSampleRate(sampleRate))
      hr = E_INVALIDARG;
  }
  std::vector<FakeAudioVoiceState::Effect> effects;
  u32 out = 0;
  if (SUCCEEDED(hr)) hr = BuildEffects(chain, channels, sampleRate, &effects, &out);
  // The chain must give back as many channels as it gets, as the voice uses one count for input
  // and output. This check comes after BuildEffects, so the references must be released by hand.
  if (SUCCEEDED(hr) && out != channels) {
    for (auto& e : effects) e.processor->Release();
    hr = E_INVALIDARG;
  }
  std::string line = "CreateMasteringVoice(";
  if (SUCCEEDED(hr))
    line += "#" + std::to_string(m_nextId) + " ch=" + std::to_string(channels) + " rate=" + std::to_string(sampleRate) +
            " device=" + std::to_string(deviceIndex) + " effects=" + Effects(effects);
  Log(line + ")", hr);
  if (FAILED(hr)) return hr;
  auto* master = new FakeVoice<IAudioMasteringVoice>();
  master->type = Type::Master;
  master->inputChannels = master->outputChannels = channels;
  master->sampleRate = sampleRate;
  master->effects = std::move(effects);
  m_master = Add(master);
  *voice = master;
  return S_OK;
}

HRESULT FakeAudioEngine::StartEngine() {
  HRESULT hr = Begin("StartEngine");
  Log("StartEngine()", hr);
  if (SUCCEEDED(hr)) m_running = true;
  return hr;
}

void FakeAudioEngine::StopEngine() {
  Log("StopEngine()", S_OK);
  m_running = false;
}

HRESULT FakeAudioEngine::CommitChanges(u32 operationSet) {
  HRESULT hr = Begin("CommitChanges");
  Log("CommitChanges(" + std::to_string(operationSet) + ")", hr);
  if (FAILED(hr)) return hr;
  std::vector<Pending> keep;
  std::vector<Pending> now;
  // The changes are split into those of this set and the rest, both in the order they were made.
  // If one value was set twice, the later call therefore wins.
  for (Pending& p : m_pending)
    (operationSet == AUDIO_COMMIT_ALL || p.operationSet == operationSet ? now : keep).push_back(std::move(p));
  // The list is replaced before the changes run, so they work on a finished queue.
  m_pending = std::move(keep);
  for (Pending& p : now) p.change();
  return S_OK;
}

void FakeAudioEngine::Destroy(FakeAudioVoiceState* voice) {
  for (FakeAudioVoiceState* v : m_voices) {
    // A voice that others still send to is kept and only the log tells, since the call returns
    // nothing. Senders have to be destroyed or rerouted first.
    if (std::find(v->sends.begin(), v->sends.end(), voice) != v->sends.end()) {
      Log(Name(voice) + ".DestroyVoice() kept: still a destination", AUDIO_E_INVALID_CALL);
      return;
    }
  }
  Log(Name(voice) + ".DestroyVoice()", S_OK);
  for (auto& e : voice->effects) e.processor->Release();
  m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
  // Clearing this lets a new mastering voice be created and keeps ResolveSends from handing out a
  // deleted one.
  if (m_master == voice) m_master = nullptr;
  delete voice;
}

void FakeAudioEngine::PlaySource(FakeAudioVoiceState* voice) {
  IAudioVoiceCallback* cb = voice->callback;
  if (cb) cb->OnVoiceProcessingPassStart(0);
  // Flushed buffers are reported whether or not the voice is started, and before new frames are
  // consumed.
  for (void* context : voice->flushed)
    if (cb) cb->OnBufferEnd(context);
  voice->flushed.clear();
  if (voice->started) {
    // The quantum is counted at 48000 Hz, so a 24000 Hz source at ratio 1 uses half as many frames
    // and at ratio 2 the full number.
    f64 exact = static_cast<f64>(AUDIO_QUANTUM_FRAMES) * voice->frequencyRatio * voice->sampleRate / 48000.0;
    u64 frames = static_cast<u64>(std::llround(exact));
    while (frames > 0 && !voice->buffers.empty()) {
      FakeAudioVoiceState::Buffer& b = voice->buffers.front();
      if (!b.started) {
        b.started = true;
        if (cb) cb->OnBufferStart(b.buffer.pContext);
      }
      const AudioBuffer& a = b.buffer;
      // LoopCount is the number of jumps back. With play 0..1000, loop 200..600 and a count of 2,
      // the voice plays 0..600, 200..600 and then 200..1000, in total 1800 frames.
      const bool looping = a.LoopCount != 0 && (a.LoopCount == AUDIO_LOOP_INFINITE || b.loopsDone < a.LoopCount);
      const u64 loopEnd = a.LoopLength ? static_cast<u64>(a.LoopBegin) + a.LoopLength : b.end;
      const u64 end = looping ? loopEnd : b.end;
      // The test for end above position avoids an unsigned wrap.
      const u64 take = std::min(frames, end > b.position ? end - b.position : 0);
      b.position += take;
      frames -= take;
      voice->samplesPlayed += take;
      // Stopping short of the end means the frames of this pass are used up, so the loop condition
      // ends the pass here.
      if (b.position < end) continue;
      if (looping) {
        b.position = a.LoopBegin;
        ++b.loopsDone;
        if (cb) cb->OnLoopEnd(a.pContext);
        continue;
      }
      // The context and the flag are copied out because pop_front destroys the buffer they are
      // read from.
      void* context = a.pContext;
      const bool endOfStream = (a.Flags & AUDIO_END_OF_STREAM) != 0;
      voice->buffers.pop_front();
      // The counter restarts before the callbacks, so GetState called from OnBufferEnd already
      // sees 0.
      if (endOfStream) voice->samplesPlayed = 0;
      if (cb) cb->OnBufferEnd(context);
      if (endOfStream && cb) cb->OnStreamEnd();
    }
  }
  if (cb) cb->OnVoiceProcessingPassEnd();
}

void FakeAudioEngine::RunPass() {
  // While the engine is stopped no callback fires, not even for flushed buffers; they wait for the
  // first pass after StartEngine.
  if (!m_running) return;
  for (IAudioEngineCallback* cb : m_callbacks) cb->OnProcessingPassStart();
  // Submix and mastering voices have nothing to advance here, as no sound is mixed.
  for (FakeAudioVoiceState* v : m_voices)
    if (v->type == Type::Source) PlaySource(v);
  for (IAudioEngineCallback* cb : m_callbacks) cb->OnProcessingPassEnd();
}

void UseFakeAudioEngine(FakeAudioEngine* engine) {
  if (!engine) {
    OverrideClass(CLSID_AudioEngine, {});
    return;
  }
  // The override keeps a plain pointer and takes no reference of its own, so the engine must
  // outlive it; a call with null puts an empty function in its place. Creating the class this way
  // hands out the same engine with one more reference.
  OverrideClass(CLSID_AudioEngine, [engine](const IID& iid, void** object) { return engine->QueryInterface(iid, object); });
}

}  // namespace plat::test
