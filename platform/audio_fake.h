#pragma once
// A recording stand-in for the audio engine, for tests of code above it: it
// keeps every call as a line of text, holds the state a real engine would
// (volumes, matrices, chains, queued buffers), applies operation sets at
// commit, fails chosen calls on request and steps processing passes by hand.
// It checks arguments with the same rules as the real engine. Not thread-safe:
// one test thread drives it.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace plat::test {

class FakeAudioEngine;

// What a fake voice holds; voices are numbered #1, #2, ... in creation order.
struct FakeAudioVoiceState {
  enum class Type { Source, Submix, Master };
  struct Effect {
    IAudioProcessor* processor;  // one reference held
    bool builtIn;                // the engine's reverb or volume meter
    bool enabled;
    u32 outputChannels;
    std::vector<u8> parameters;  // last parameters given to a built-in effect
  };
  struct Buffer {
    AudioBuffer buffer;
    u64 end;        // end of the play region (frames)
    u64 position;   // next frame
    u32 loopsDone;
    bool started;
  };

  u32 id = 0;
  Type type = Type::Source;
  u32 inputChannels = 0;
  u32 outputChannels = 0;
  u32 sampleRate = 0;
  u32 flags = 0;
  u32 stage = 0;
  f32 volume = 1.0f;
  std::vector<f32> channelVolumes;
  std::vector<FakeAudioVoiceState*> sends;
  std::map<u32, std::vector<f32>> matrices;  // by destination id
  std::vector<Effect> effects;
  // Source voices.
  WAVEFORMATEXTENSIBLE format{};
  u32 framesPerBlock = 1;
  u32 blockAlign = 0;
  f32 maxFrequencyRatio = AUDIO_DEFAULT_FREQ_RATIO;
  f32 frequencyRatio = 1.0f;
  bool started = false;
  std::deque<Buffer> buffers;
  std::vector<void*> flushed;  // contexts whose end is reported at the next pass
  u64 samplesPlayed = 0;
  IAudioVoiceCallback* callback = nullptr;

  virtual ~FakeAudioVoiceState() = default;
  virtual IAudioVoice* Interface() = 0;
  FakeAudioEngine* engine = nullptr;
};

class FakeAudioEngine final : public IAudioEngine {
 public:
  // Reference count 1; the last Release deletes it.
  static FakeAudioEngine* Create();

  // Recorded calls in order, e.g. "#3.SetVolume(0.8, op=5) = 0x0".
  std::vector<std::string> TakeLog();
  // The (skip + 1)-th next call of the method (its name, e.g. "SetVolume")
  // returns `result` and changes nothing.
  void FailCall(const std::string& method, HRESULT result, u32 skip = 0);
  // The device list (by default one device: 2 channels, 48000 Hz, mask 0x3).
  void SetDevices(const std::vector<AudioDeviceDetails>& devices);
  static AudioDeviceDetails MakeDevice(u32 channels, u32 sampleRate, u32 channelMask);
  // One 10 ms pass: engine and voice callbacks; started source voices play
  // 480 frames times their ratio (and their rate over 48000).
  void RunPass();

  // Voices by number or interface; null when there is none.
  FakeAudioVoiceState* Voice(u32 id);
  FakeAudioVoiceState* Find(IAudioVoice* voice);
  size_t VoiceCount() const { return m_voices.size(); }
  size_t CallbackCount() const { return m_callbacks.size(); }
  size_t PendingOperations() const { return m_pending.size(); }

  // IUnknown and IAudioEngine.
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

  // Used by the fake voices.
  HRESULT Begin(const std::string& method);
  HRESULT Log(const std::string& line, HRESULT result);
  void Apply(u32 operationSet, std::function<void()> change);
  HRESULT ResolveSends(const FakeAudioVoiceState* sender, const AudioVoiceSends* sends,
                       std::vector<FakeAudioVoiceState*>* out);
  HRESULT BuildEffects(const AudioEffectChain* chain, u32 inputChannels, u32 sampleRate,
                       std::vector<FakeAudioVoiceState::Effect>* effects, u32* outputChannels);
  void Destroy(FakeAudioVoiceState* voice);
  static std::string Name(const FakeAudioVoiceState* voice);

 private:
  FakeAudioEngine();
  ~FakeAudioEngine();
  void PlaySource(FakeAudioVoiceState* voice);
  FakeAudioVoiceState* Add(FakeAudioVoiceState* voice);

  u32 m_refs = 1;
  bool m_initialized = false;
  bool m_running = true;
  u32 m_nextId = 1;
  std::vector<std::string> m_log;
  struct Failure {
    std::string method;
    HRESULT result;
    u32 skip;
  };
  std::vector<Failure> m_failures;
  std::vector<AudioDeviceDetails> m_devices;
  std::vector<IAudioEngineCallback*> m_callbacks;
  std::vector<FakeAudioVoiceState*> m_voices;
  FakeAudioVoiceState* m_master = nullptr;
  struct Pending {
    u32 operationSet;
    std::function<void()> change;
  };
  std::vector<Pending> m_pending;
};

// Makes CoCreateInstance of CLSID_AudioEngine hand out `engine` (one more
// reference each time); null restores the real engine.
void UseFakeAudioEngine(FakeAudioEngine* engine);

}  // namespace plat::test
