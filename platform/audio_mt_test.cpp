// The FAudio-backed engine with its mixer thread: passes stepped through the
// gate, the captured mix, callbacks, operation sets, bridged effects and the
// fold of voices wider than 8 channels.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace plat {
namespace {

// Frames the mixer makes in one pass. The captured output is interleaved stereo, so one pass adds
// kFrames * 2 floats to it.
constexpr u32 kFrames = AUDIO_QUANTUM_FRAMES;

// The size fields are derived from 4-byte samples: 1 channel at 48000 gives a block of 4 bytes and
// 192000 bytes a second, 12 channels give 48 and 2304000.
WAVEFORMATEX FloatFormat(u32 channels, u32 rate = 48000) {
  return {WAVE_FORMAT_IEEE_FLOAT, static_cast<WORD>(channels), rate, rate * channels * 4,
          static_cast<WORD>(channels * 4), 32, 0};
}

// An engine with a stereo mastering voice, the gate closed and the output captured.
struct Engine {
  IAudioEngine* engine = nullptr;
  IAudioMasteringVoice* master = nullptr;

  // Uses EXPECT because googletest's ASSERT macros return from the function and so cannot stand in
  // a constructor. The gate closes before the capture starts, but a pass may already be under way;
  // that is why tests throw away the result of a first Run.
  Engine() {
    EXPECT_EQ(AudioCreate(&engine), S_OK);
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
    test::CloseAudioGate(engine);
    test::StartAudioCapture(engine);
  }
  ~Engine() {
    // The gate opens first so that the mixer is not held while the voice and the engine go away.
    // Tests destroy their own voices before this runs.
    test::OpenAudioGate(engine);
    if (master) master->DestroyVoice();
    engine->Release();
  }
  // Steps the mixer and hands back what was captured since the last call. Each call empties the
  // capture, so a Run whose result is ignored drops those passes.
  std::vector<f32> Run(u32 passes) {
    EXPECT_TRUE(test::RunAudioPasses(engine, passes));
    return test::TakeAudioCapture(engine);
  }
};

// A looping buffer of constant values, one per channel.
struct ConstantBuffer {
  // Interleaved samples that the voice reads through buffer.pAudioData. This object must outlive
  // the queued buffer, so tests destroy the voice before it leaves scope.
  std::vector<f32> samples;
  AudioBuffer buffer{};
  // Repeats the values once per frame: {0.1, 0.2} becomes 0.1, 0.2, 0.1, 0.2 and so on, and
  // AudioBytes is frames * channels * 4.
  ConstantBuffer(const std::vector<f32>& values, u32 frames = kFrames) {
    for (u32 f = 0; f < frames; ++f) samples.insert(samples.end(), values.begin(), values.end());
    buffer.AudioBytes = static_cast<u32>(samples.size() * sizeof(f32));
    // Taken after the last insert, since growth moves the storage. A copy of this struct would
    // still point into the vector of the original.
    buffer.pAudioData = reinterpret_cast<const u8*>(samples.data());
    buffer.LoopCount = AUDIO_LOOP_INFINITE;
  }
};

// The counters are atomic because the mixer thread raises them while the test thread reads them.
struct PassCounter : IAudioEngineCallback {
  std::atomic<u32> starts{0}, ends{0};
  void OnProcessingPassStart() override { ++starts; }
  void OnProcessingPassEnd() override { ++ends; }
  void OnCriticalError(HRESULT) override {}
};

TEST(AudioEngineMt, GateRunsExactlyTheAskedPassesAndCapturesEach) {
  Engine e;
  PassCounter counter;
  ASSERT_EQ(e.engine->RegisterForCallbacks(&counter), S_OK);
  e.Run(1);  // the pass the mixer may have been waiting in
  const u32 before = counter.ends;
  std::vector<f32> out = e.Run(7);
  EXPECT_EQ(counter.ends - before, 7u);
  // Equal counts show that Run returned between passes, with none begun and not yet ended.
  EXPECT_EQ(counter.starts.load(), counter.ends.load());
  EXPECT_EQ(out.size(), 7u * kFrames * 2);
  e.engine->UnregisterForCallbacks(&counter);
  e.Run(2);
  EXPECT_EQ(counter.ends - before, 7u);
}

TEST(AudioEngineMt, SourceVoiceReachesTheMixThroughItsOutputMatrix) {
  Engine e;
  WAVEFORMATEX format = FloatFormat(1);
  IAudioSourceVoice* voice = nullptr;
  // The voice does no rate conversion, so its 48000 Hz format has to match the master. The samples
  // then reach the mix unchanged apart from the matrix.
  ASSERT_EQ(e.engine->CreateSourceVoice(&voice, &format, AUDIO_VOICE_NOSRC), S_OK);
  // One source channel to two outputs: 0.25 arrives as 0.25 on the left and 0.25 * 0.5 = 0.125 on
  // the right.
  const f32 matrix[2] = {1.0f, 0.5f};
  ASSERT_EQ(voice->SetOutputMatrix(nullptr, 1, 2, matrix), S_OK);
  ConstantBuffer data({0.25f});
  ASSERT_EQ(voice->SubmitSourceBuffer(&data.buffer), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  e.Run(1);
  std::vector<f32> out = e.Run(2);
  ASSERT_EQ(out.size(), 2u * kFrames * 2);
  for (size_t f = 0; f < out.size() / 2; ++f) {
    ASSERT_FLOAT_EQ(out[2 * f], 0.25f) << f;
    ASSERT_FLOAT_EQ(out[2 * f + 1], 0.125f) << f;
  }
  voice->DestroyVoice();
}

TEST(AudioEngineMt, OperationSetChangesWaitForTheirCommit) {
  Engine e;
  WAVEFORMATEX format = FloatFormat(1);
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(e.engine->CreateSourceVoice(&voice, &format, AUDIO_VOICE_NOSRC), S_OK);
  const f32 matrix[2] = {1.0f, 1.0f};
  ASSERT_EQ(voice->SetOutputMatrix(nullptr, 1, 2, matrix), S_OK);
  ConstantBuffer data({0.5f});
  ASSERT_EQ(voice->SubmitSourceBuffer(&data.buffer), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  e.Run(1);
  // Volume 0.5 is filed under operation set 7 and must not be heard yet: the next pass still ends
  // on 0.5. After the commit it ends on 0.5 * 0.5 = 0.25. Reading the last sample keeps the check
  // independent of how a change enters at the start of a pass.
  ASSERT_EQ(voice->SetVolume(0.5f, 7), S_OK);
  EXPECT_FLOAT_EQ(e.Run(1).back(), 0.5f);
  ASSERT_EQ(e.engine->CommitChanges(7), S_OK);
  EXPECT_FLOAT_EQ(e.Run(1).back(), 0.25f);
  voice->DestroyVoice();
}

// Counts the voice callbacks and tries to call back into the engine from one.
struct VoiceEvents : IAudioVoiceCallback {
  IAudioSourceVoice* voice = nullptr;
  std::atomic<u32> bufferStarts{0}, bufferEnds{0}, streamEnds{0}, passStarts{0};
  // Starts as S_OK so that the test also fails if OnBufferEnd never stores a result.
  std::atomic<HRESULT> reentry{S_OK};
  void OnVoiceProcessingPassStart(u32) override { ++passStarts; }
  void OnVoiceProcessingPassEnd() override {}
  void OnStreamEnd() override { ++streamEnds; }
  void OnBufferStart(void*) override { ++bufferStarts; }
  void OnBufferEnd(void*) override {
    ++bufferEnds;
    reentry = voice->SetVolume(0.5f);
  }
  void OnLoopEnd(void*) override {}
  void OnVoiceError(void*, HRESULT) override {}
};

TEST(AudioEngineMt, VoiceCallbacksRunOnTheMixerAndCannotCallBack) {
  Engine e;
  WAVEFORMATEX format = FloatFormat(1);
  VoiceEvents events;
  // The voice pointer is written straight into the callback object, so it is set before a buffer
  // can end and OnBufferEnd can use it.
  ASSERT_EQ(e.engine->CreateSourceVoice(&events.voice, &format, AUDIO_VOICE_NOSRC, 1.0f, &events), S_OK);
  ConstantBuffer data({0.1f}, 700);
  // Replaces the endless loop of ConstantBuffer; otherwise neither the buffer nor the stream would
  // end. The 700 frames have to finish within the three passes below.
  data.buffer.LoopCount = 0;
  data.buffer.Flags = AUDIO_END_OF_STREAM;
  ASSERT_EQ(events.voice->SubmitSourceBuffer(&data.buffer), S_OK);
  ASSERT_EQ(events.voice->Start(), S_OK);
  e.Run(3);
  EXPECT_EQ(events.bufferStarts.load(), 1u);
  EXPECT_EQ(events.bufferEnds.load(), 1u);
  EXPECT_EQ(events.streamEnds.load(), 1u);
  EXPECT_GE(events.passStarts.load(), 2u);
  EXPECT_EQ(events.reentry.load(), AUDIO_E_INVALID_CALL);
  AudioVoiceState state;
  events.voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  EXPECT_EQ(state.SamplesPlayed, 0u);  // counting starts again after the end of a stream
  events.voice->DestroyVoice();
}

// An in-place effect that scales by its one parameter; records where its
// parameters arrive.
class ScaleEffect final : public IAudioProcessor, public IAudioProcessorParameters {
 public:
  // The object lives on the test's stack and the test holds this first reference. Release only
  // counts down and deletes nothing, so the count must be back at 1 once the voices are gone.
  std::atomic<u32> refs{1};
  f32 scale = 1.0f;
  std::atomic<bool> parametersOffMixer{false};
  // SetParameters compares its thread with this one to tell whether a change came straight from
  // the test thread instead of the mixer.
  std::thread::id creator = std::this_thread::get_id();
  std::atomic<u32> locks{0};

  // The two bases sit at different addresses in the object, so each interface needs its own cast.
  // IUnknown goes through IAudioProcessor because a direct cast would be ambiguous. Success adds a
  // reference that the caller must release.
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IAudioProcessor)
      *object = static_cast<IAudioProcessor*>(this);
    else if (iid == IID_IAudioProcessorParameters)
      *object = static_cast<IAudioProcessorParameters*>(this);
    else
      return E_NOINTERFACE;
    ++refs;
    return S_OK;
  }
  u32 AddRef() override { return ++refs; }
  u32 Release() override { return --refs; }
  HRESULT GetRegistrationProperties(AudioProcessorRegistration** out) override {
    // Allocated with CoTaskMemAlloc because, by COM convention, the caller frees the block with
    // CoTaskMemFree.
    auto* p = static_cast<AudioProcessorRegistration*>(CoTaskMemAlloc(sizeof(AudioProcessorRegistration)));
    std::memset(p, 0, sizeof(*p));
    p->Flags = 0x3F;
    p->MajorVersion = 1;
    p->MinInputBufferCount = p->MaxInputBufferCount = p->MinOutputBufferCount = p->MaxOutputBufferCount = 1;
    *out = p;
    return S_OK;
  }
  HRESULT IsInputFormatSupported(const WAVEFORMATEX*, const WAVEFORMATEX*, WAVEFORMATEX** s) override {
    if (s) *s = nullptr;
    return S_OK;
  }
  HRESULT IsOutputFormatSupported(const WAVEFORMATEX*, const WAVEFORMATEX*, WAVEFORMATEX** s) override {
    if (s) *s = nullptr;
    return S_OK;
  }
  HRESULT Initialize(const void*, u32) override { return S_OK; }
  void Reset() override {}
  HRESULT LockForProcess(u32, const AudioLockParameters*, u32, const AudioLockParameters*) override {
    ++locks;
    return S_OK;
  }
  void UnlockForProcess() override {}
  // Works in place: samples are scaled in the input buffer, and only the flags and the frame count
  // are written to the output. The factor 2 in the loop fixes the effect to stereo. Disabled or
  // silent input passes through untouched.
  void Process(u32, const AudioProcessBuffer* in, u32, AudioProcessBuffer* out, BOOL enabled) override {
    auto* samples = static_cast<f32*>(in[0].pBuffer);
    if (enabled && in[0].BufferFlags == APO_BUFFER_VALID)
      for (u32 i = 0; i < in[0].ValidFrameCount * 2; ++i) samples[i] *= scale;
    out[0].BufferFlags = in[0].BufferFlags;
    out[0].ValidFrameCount = in[0].ValidFrameCount;
  }
  u32 CalcInputFrames(u32 n) override { return n; }
  u32 CalcOutputFrames(u32 n) override { return n; }
  void SetParameters(const void* p, u32 size) override {
    if (std::this_thread::get_id() == creator) parametersOffMixer = true;
    // A block of another size is ignored and leaves the scale as it was.
    if (size == sizeof(f32)) std::memcpy(&scale, p, sizeof(f32));
  }
  void GetParameters(void* p, u32 size) override {
    if (size == sizeof(f32)) std::memcpy(p, &scale, sizeof(f32));
  }
};

TEST(AudioEngineMt, OwnEffectsRunInASubmixChainAndTakeParametersOnTheMixer) {
  Engine e;
  ScaleEffect effect;
  // The effect starts enabled and puts out two channels, which matches the stereo submix and the
  // stereo loop in Process.
  AudioEffectDescriptor descriptor{static_cast<IAudioProcessor*>(&effect), 1, 2};
  AudioEffectChain chain{1, &descriptor};
  IAudioSubmixVoice* submix = nullptr;
  ASSERT_EQ(e.engine->CreateSubmixVoice(&submix, 2, 48000, 0, 0, nullptr, &chain), S_OK);
  EXPECT_EQ(effect.locks.load(), 1u);
  WAVEFORMATEX format = FloatFormat(2);
  IAudioSourceVoice* voice = nullptr;
  AudioSendDescriptor send{0, submix};
  AudioVoiceSends sends{1, &send};
  ASSERT_EQ(e.engine->CreateSourceVoice(&voice, &format, AUDIO_VOICE_NOSRC, 1.0f, nullptr, &sends), S_OK);
  ConstantBuffer data({0.1f, 0.2f});
  ASSERT_EQ(voice->SubmitSourceBuffer(&data.buffer), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  const f32 scale = 3.0f;
  ASSERT_EQ(submix->SetEffectParameters(0, &scale, sizeof(scale)), S_OK);
  // The parameter change is queued for the mixer, so two passes go by before the output is read:
  // 0.1 * 3 = 0.3 and 0.2 * 3 = 0.6.
  e.Run(2);
  std::vector<f32> out = e.Run(1);
  EXPECT_NEAR(out[0], 0.3f, 1e-6f);
  EXPECT_NEAR(out[1], 0.6f, 1e-6f);
  EXPECT_FALSE(effect.parametersOffMixer.load());
  f32 readBack = 0.0f;
  ASSERT_EQ(submix->GetEffectParameters(0, &readBack, sizeof(readBack)), S_OK);
  EXPECT_EQ(readBack, 3.0f);
  ASSERT_EQ(submix->DisableEffect(0), S_OK);
  e.Run(1);
  out = e.Run(1);
  EXPECT_NEAR(out[0], 0.1f, 1e-6f);
  // The chain holds one effect, so index 1 is just past its end.
  EXPECT_EQ(submix->EnableEffect(1), E_INVALIDARG);
  voice->DestroyVoice();
  submix->DestroyVoice();
  EXPECT_EQ(effect.refs.load(), 1u);  // the engine let go of its references
}

TEST(AudioEngineMt, WideVoicesAreFoldedWithExactSendMatrices) {
  Engine e;
  IAudioSubmixVoice* main = nullptr;
  IAudioSubmixVoice* second = nullptr;
  ASSERT_EQ(e.engine->CreateSubmixVoice(&main, 8, 48000, 0, 0), S_OK);
  ASSERT_EQ(e.engine->CreateSubmixVoice(&second, 2, 48000, 0, 0), S_OK);
  // Main submix: slot 2 to the left output and slot 5 to the right.
  f32 pick[2 * 8] = {};
  // Matrices are stored by output row: the entry for output r and input c is at r * inputs + c.
  pick[0 * 8 + 2] = 1.0f;
  pick[1 * 8 + 5] = 1.0f;
  ASSERT_EQ(main->SetOutputMatrix(nullptr, 8, 2, pick), S_OK);
  // Mutes the second submix so that the first check hears the main one alone.
  const f32 zero[4] = {};
  ASSERT_EQ(second->SetOutputMatrix(nullptr, 2, 2, zero), S_OK);

  constexpr u32 n = 12;
  std::vector<f32> values;
  // Channel c carries (c + 1) / 100, so a sum in the output shows which channels went into it.
  for (u32 c = 0; c < n; ++c) values.push_back(0.01f * static_cast<f32>(c + 1));
  WAVEFORMATEX format = FloatFormat(n);
  AudioSendDescriptor sendList[2] = {{0, main}, {0, second}};
  AudioVoiceSends sends{2, sendList};
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(e.engine->CreateSourceVoice(&voice, &format, AUDIO_VOICE_NOSRC, 1.0f, nullptr, &sends), S_OK);
  AudioVoiceDetails details;
  voice->GetVoiceDetails(&details);
  // The voice must report the 12 channels it was created with, not a folded width.
  EXPECT_EQ(details.InputChannels, n);

  // Two layers of six: channel c and c + 6 feed slot c.
  std::vector<f32> routing(8 * n, 0.0f);
  // Eight rows of 12 entries. For c = 2 this sets entries 26 and 32, so channels 2 and 8 feed slot
  // 2. Rows 6 and 7 stay zero.
  for (u32 c = 0; c < 6; ++c) routing[c * n + c] = routing[c * n + c + 6] = 1.0f;
  ASSERT_EQ(voice->SetOutputMatrix(main, n, 8, routing.data()), S_OK);
  std::vector<f32> layers(n, 1.0f);
  for (u32 c = 6; c < n; ++c) layers[c] = 0.5f;
  ASSERT_EQ(voice->SetChannelVolumes(n, layers.data()), S_OK);
  ConstantBuffer data(values);
  ASSERT_EQ(voice->SubmitSourceBuffer(&data.buffer), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  e.Run(2);
  std::vector<f32> out = e.Run(1);
  // Left is slot 2: 0.03 + 0.5 * 0.09 = 0.075. Right is slot 5: 0.06 + 0.5 * 0.12 = 0.12.
  EXPECT_NEAR(out[0], values[2] + 0.5f * values[8], 1e-6f);
  EXPECT_NEAR(out[1], values[5] + 0.5f * values[11], 1e-6f);

  // A second send whose rows are sums of the main rows stays exact.
  std::vector<f32> stereo(2 * n, 0.0f);
  for (u32 c = 0; c < n; ++c) {
    // Left takes the rows of slots 2 and 0, that is channels 2, 8, 0 and 6; right takes the row of
    // slot 5.
    stereo[c] = routing[2 * n + c] + routing[0 * n + c];
    stereo[n + c] = routing[5 * n + c];
  }
  ASSERT_EQ(voice->SetOutputMatrix(second, n, 2, stereo.data()), S_OK);
  const f32 passLeft[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(second->SetOutputMatrix(nullptr, 2, 2, passLeft), S_OK);
  // With the main submix muted, only the second send is heard: 0.03 + 0.01 + 0.5 * (0.09 + 0.07) =
  // 0.12.
  const f32 silent[2 * 8] = {};
  ASSERT_EQ(main->SetOutputMatrix(nullptr, 8, 2, silent), S_OK);
  e.Run(2);
  out = e.Run(1);
  EXPECT_NEAR(out[0], values[2] + values[0] + 0.5f * (values[8] + values[6]), 1e-6f);

  std::vector<f32> readBack(2 * n);
  ASSERT_EQ(voice->GetOutputMatrix(second, n, 2, readBack.data()), S_OK);
  // Compared exactly: the caller gets back the 2 by 12 matrix it set, whatever form the fold gives
  // it inside.
  EXPECT_EQ(readBack, stereo);
  std::vector<f32> volumesBack(n);
  ASSERT_EQ(voice->GetChannelVolumes(n, volumesBack.data()), S_OK);
  EXPECT_EQ(volumesBack, layers);
  voice->DestroyVoice();
  main->DestroyVoice();
  second->DestroyVoice();
}

TEST(AudioEngineMt, ReverbAndVolumeMeterWorkInChains) {
  Engine e;
  IUnknown* reverb = nullptr;
  IUnknown* meter = nullptr;
  ASSERT_EQ(CreateAudioReverb(&reverb), S_OK);
  ASSERT_EQ(CreateAudioVolumeMeter(&meter), S_OK);
  AudioEffectDescriptor reverbDescriptor{reverb, 1, 6};
  AudioEffectChain reverbChain{1, &reverbDescriptor};
  IAudioSubmixVoice* room = nullptr;
  IAudioSubmixVoice* main = nullptr;
  // The main submix has stage 2 and the room stage 1, because a submix must be processed before
  // the one it sends to.
  ASSERT_EQ(e.engine->CreateSubmixVoice(&main, 8, 48000, 0, 2), S_OK);
  AudioSendDescriptor toMain{0, main};
  AudioVoiceSends sends{1, &toMain};
  ASSERT_EQ(e.engine->CreateSubmixVoice(&room, 2, 48000, 0, 1, &sends, &reverbChain), S_OK);
  // The test gives up its own reference; the chain keeps the effect alive from here on.
  reverb->Release();

  AudioReverbI3DL2Parameters hall = {100, -1000, -600, 0.0f, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100, 100, 5000};
  AudioReverbParameters native;
  ReverbConvertI3DL2ToNative(&hall, &native);
  ASSERT_EQ(room->SetEffectParameters(0, &native, sizeof(native)), S_OK);
  AudioReverbParameters bad = native;
  bad.ReflectionsDelay = 301;
  EXPECT_EQ(room->SetEffectParameters(0, &bad, sizeof(bad)), E_INVALIDARG);
  // Each refused block starts again from the good one, so exactly one field is wrong at a time.
  bad = native;
  // NaN makes every ordered comparison false, so a check written as "below minimum or above
  // maximum" would let it pass.
  bad.DecayTime = NAN;
  EXPECT_EQ(room->SetEffectParameters(0, &bad, sizeof(bad)), E_INVALIDARG);
  EXPECT_EQ(room->SetEffectParameters(0, &native, 20), E_INVALIDARG);
  e.Run(1);
  AudioReverbParameters readBack{};
  ASSERT_EQ(room->GetEffectParameters(0, &readBack, sizeof(readBack)), S_OK);
  // Also shows that none of the refused blocks replaced the accepted one.
  EXPECT_EQ(readBack.ReflectionsDelay, native.ReflectionsDelay);

  AudioEffectDescriptor meterDescriptor{meter, 1, 1};
  AudioEffectChain meterChain{1, &meterDescriptor};
  IAudioSubmixVoice* metered = nullptr;
  ASSERT_EQ(e.engine->CreateSubmixVoice(&metered, 1, 48000, 0, 0, nullptr, &meterChain), S_OK);
  meter->Release();
  WAVEFORMATEX format = FloatFormat(1);
  AudioSendDescriptor toMetered{0, metered};
  AudioVoiceSends meteredSends{1, &toMetered};
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(e.engine->CreateSourceVoice(&voice, &format, AUDIO_VOICE_NOSRC, 1.0f, nullptr, &meteredSends), S_OK);
  ConstantBuffer data({0.25f});
  ASSERT_EQ(voice->SubmitSourceBuffer(&data.buffer), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  e.Run(3);
  // No RMS level can be negative, so an untouched value fails the check. The RMS of a constant
  // 0.25 is 0.25.
  f32 rms = -1.0f;
  AudioVolumeMeterLevels levels{nullptr, &rms, 1};
  ASSERT_EQ(metered->GetEffectParameters(0, &levels, sizeof(levels)), S_OK);
  EXPECT_NEAR(rms, 0.25f, 1e-4f);
  EXPECT_EQ(metered->SetEffectParameters(0, &levels, sizeof(levels)), E_INVALIDARG);

  // Voices go from source to target, since a voice cannot be destroyed while another still sends
  // to it.
  voice->DestroyVoice();
  metered->DestroyVoice();
  room->DestroyVoice();
  main->DestroyVoice();
}

TEST(AudioEngineMt, ReleasingTheEngineWithTheGateClosedAndVoicesLeftFinishes) {
  IAudioEngine* engine = nullptr;
  ASSERT_EQ(AudioCreate(&engine), S_OK);
  IAudioMasteringVoice* master = nullptr;
  ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
  IAudioSubmixVoice* submix = nullptr;
  ASSERT_EQ(engine->CreateSubmixVoice(&submix, 2, 48000), S_OK);
  test::CloseAudioGate(engine);
  ASSERT_TRUE(test::RunAudioPasses(engine, 2));
  // Neither voice is destroyed and the gate is still closed, so Release has to free the mixer and
  // clean up by itself. A hang here is the failure this test looks for.
  EXPECT_EQ(engine->Release(), 0u);
}

// An engine made and released on a thread of ours: what the audio layer kept
// for that thread goes with it (the leak check of the sanitizer build).
TEST(AudioEngineMt, AnEngineOnAnotherThreadLeavesNothingBehind) {
  HANDLE thread = CreateThread(
      0,
      [](void*) -> DWORD {
        // The results travel in the exit code, which the test thread checks: 1 means no engine, 2
        // no mastering voice, 0 success. The engine is released in both of the latter cases.
        IAudioEngine* engine = nullptr;
        if (FAILED(AudioCreate(&engine))) return 1;
        IAudioMasteringVoice* master = nullptr;
        const bool ok = SUCCEEDED(engine->CreateMasteringVoice(&master, 2, 48000));
        if (ok) master->DestroyVoice();
        engine->Release();
        return ok ? 0 : 2;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // Starts as a failure, so the check below does not pass if the exit code is never written.
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(thread);
}

}  // namespace
}  // namespace plat
