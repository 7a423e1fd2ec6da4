#pragma once
// Audio: an engine with one mastering voice, submix voices and source voices,
// effect chains, operation sets and callbacks, in the shape of the calls the
// sound library makes. Backed by FAudio; the adapter refuses what FAudio
// would take blindly (malformed formats and buffers, non-finite levels,
// effect indices out of range, reverb values out of range). Callbacks and
// effects run on the mixer thread and must not call back into the engine:
// calls made from there are refused with AUDIO_E_INVALID_CALL.
//
// Limits of this backing: submix and mastering voices take 1-8 channels;
// a voice whose output has more than 8 channels is folded to 8 internally
// (its send matrices are exact while their rows span at most 8 dimensions);
// WMA 2 and WMA 3 packets are decoded by libavcodec when submitted
// (audio_wma.h).
#include <vector>

#include "platform/com.h"
#include "platform/types.h"

namespace plat {

// ---- wave formats (byte layouts of the files and the APIs) ---------------
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};
struct ADPCMCOEFSET {
  i16 iCoef1;
  i16 iCoef2;
};
// MS-ADPCM with its seven standard coefficient pairs (cbSize 32).
struct ADPCMWAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD wSamplesPerBlock;
  WORD wNumCoef;
  ADPCMCOEFSET aCoef[7];
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(sizeof(ADPCMWAVEFORMAT) == 50);

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_ADPCM = 2;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x161;
constexpr WORD WAVE_FORMAT_WMAUDIO3 = 0x162;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
extern const GUID SUBTYPE_PCM;         // 00000001-0000-0010-8000-00aa00389b71
extern const GUID SUBTYPE_IEEE_FLOAT;  // 00000003-0000-0010-8000-00aa00389b71
extern const ADPCMCOEFSET kAdpcmCoefficients[7];

constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;
constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;
constexpr DWORD SPEAKER_BACK_LEFT = 0x10;
constexpr DWORD SPEAKER_BACK_RIGHT = 0x20;
constexpr DWORD SPEAKER_FRONT_LEFT_OF_CENTER = 0x40;
constexpr DWORD SPEAKER_FRONT_RIGHT_OF_CENTER = 0x80;
constexpr DWORD SPEAKER_BACK_CENTER = 0x100;
constexpr DWORD SPEAKER_SIDE_LEFT = 0x200;
constexpr DWORD SPEAKER_SIDE_RIGHT = 0x400;

// ---- engine constants and codes -------------------------------------------
constexpr u32 AUDIO_MAX_BUFFER_BYTES = 0x80000000u;
constexpr u32 AUDIO_MAX_QUEUED_BUFFERS = 64;
constexpr u32 AUDIO_MAX_CHANNELS = 64;
constexpr u32 AUDIO_MAX_MIX_CHANNELS = 8;  // submix and mastering voices
constexpr u32 AUDIO_MIN_SAMPLE_RATE = 1000;
constexpr u32 AUDIO_MAX_SAMPLE_RATE = 200000;
constexpr f32 AUDIO_MAX_VOLUME_LEVEL = 16777216.0f;
constexpr f32 AUDIO_MIN_FREQ_RATIO = 1.0f / 1024.0f;
constexpr f32 AUDIO_MAX_FREQ_RATIO = 1024.0f;
constexpr f32 AUDIO_DEFAULT_FREQ_RATIO = 2.0f;
constexpr u32 AUDIO_MAX_LOOP_COUNT = 254;
constexpr u32 AUDIO_LOOP_INFINITE = 255;
constexpr u32 AUDIO_COMMIT_NOW = 0;
constexpr u32 AUDIO_COMMIT_ALL = 0;
constexpr u32 AUDIO_INVALID_OPSET = 0xFFFFFFFFu;
constexpr u32 AUDIO_DEFAULT_CHANNELS = 0;
constexpr u32 AUDIO_DEFAULT_SAMPLERATE = 0;
constexpr u32 AUDIO_DEFAULT_PROCESSOR = 0xFFFFFFFFu;
constexpr u32 AUDIO_QUANTUM_FRAMES = 480;  // one 10 ms pass at 48 kHz

constexpr u32 AUDIO_VOICE_NOPITCH = 0x2;
constexpr u32 AUDIO_VOICE_NOSRC = 0x4;
constexpr u32 AUDIO_VOICE_USEFILTER = 0x8;
constexpr u32 AUDIO_VOICE_MUSIC = 0x10;
constexpr u32 AUDIO_PLAY_TAILS = 0x20;
constexpr u32 AUDIO_END_OF_STREAM = 0x40;
constexpr u32 AUDIO_SEND_USEFILTER = 0x80;

constexpr HRESULT AUDIO_E_INVALID_CALL = static_cast<HRESULT>(0x88960001u);
constexpr HRESULT AUDIO_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88960004u);
constexpr HRESULT AUDIO_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x88890008u);
constexpr HRESULT APO_E_FORMAT_UNSUPPORTED = static_cast<HRESULT>(0x88970001u);

// ---- records ----------------------------------------------------------------
struct AudioDeviceDetails {
  char16_t DeviceID[256];
  char16_t DisplayName[256];
  u32 Role;
  WAVEFORMATEXTENSIBLE OutputFormat;
};

struct AudioVoiceDetails {
  u32 CreationFlags;
  u32 ActiveFlags;
  u32 InputChannels;
  u32 InputSampleRate;
};

class IAudioVoice;

struct AudioSendDescriptor {
  u32 Flags;  // 0 or AUDIO_SEND_USEFILTER
  IAudioVoice* pOutputVoice;
};
struct AudioVoiceSends {
  u32 SendCount;
  const AudioSendDescriptor* pSends;
};

struct AudioEffectDescriptor {
  IUnknown* pEffect;  // an IAudioProcessor
  BOOL InitialState;  // 1 enabled
  u32 OutputChannels;
};
struct AudioEffectChain {
  u32 EffectCount;
  const AudioEffectDescriptor* pEffectDescriptors;
};

struct AudioBuffer {
  u32 Flags;  // 0 or AUDIO_END_OF_STREAM
  u32 AudioBytes;
  const u8* pAudioData;  // read in place until the buffer ends
  u32 PlayBegin;         // frames
  u32 PlayLength;        // 0: to the end
  u32 LoopBegin;
  u32 LoopLength;  // 0 with a loop count: to the end of the play region
  u32 LoopCount;   // 0-254, or AUDIO_LOOP_INFINITE
  void* pContext;
};
struct AudioBufferWma {
  const u32* pDecodedPacketCumulativeBytes;
  u32 PacketCount;
};

struct AudioVoiceState {
  void* pCurrentBufferContext;
  u32 BuffersQueued;
  u64 SamplesPlayed;  // since creation, back to 0 after each end of a stream
};

// ---- callbacks (called on the mixer thread) --------------------------------
class IAudioEngineCallback {
 public:
  virtual void OnProcessingPassStart() = 0;
  virtual void OnProcessingPassEnd() = 0;
  virtual void OnCriticalError(HRESULT error) = 0;

 protected:
  ~IAudioEngineCallback() = default;
};

class IAudioVoiceCallback {
 public:
  virtual void OnVoiceProcessingPassStart(u32 bytesRequired) = 0;
  virtual void OnVoiceProcessingPassEnd() = 0;
  virtual void OnStreamEnd() = 0;
  virtual void OnBufferStart(void* context) = 0;
  virtual void OnBufferEnd(void* context) = 0;
  virtual void OnLoopEnd(void* context) = 0;
  virtual void OnVoiceError(void* context, HRESULT error) = 0;

 protected:
  ~IAudioVoiceCallback() = default;
};

// ---- voices -------------------------------------------------------------
// Operation sets: a change made with a set other than AUDIO_COMMIT_NOW takes
// effect when the engine commits that set, together with the others in it.
class IAudioVoice {
 public:
  virtual void GetVoiceDetails(AudioVoiceDetails* details) = 0;
  virtual HRESULT SetOutputVoices(const AudioVoiceSends* sends) = 0;
  virtual HRESULT SetEffectChain(const AudioEffectChain* chain) = 0;
  virtual HRESULT EnableEffect(u32 index, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual HRESULT DisableEffect(u32 index, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual void GetEffectState(u32 index, BOOL* enabled) = 0;
  // Effect parameters reach the effect on the mixer thread before its next pass.
  virtual HRESULT SetEffectParameters(u32 index, const void* parameters, u32 size,
                                      u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual HRESULT GetEffectParameters(u32 index, void* parameters, u32 size) = 0;
  virtual HRESULT SetVolume(f32 volume, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual void GetVolume(f32* volume) = 0;
  // One volume per output channel of the voice (after its effect chain).
  virtual HRESULT SetChannelVolumes(u32 channels, const f32* volumes, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual HRESULT GetChannelVolumes(u32 channels, f32* volumes) = 0;
  // Row per destination channel, column per source channel. A null
  // destination names the voice's only send.
  virtual HRESULT SetOutputMatrix(IAudioVoice* destination, u32 sourceChannels, u32 destinationChannels,
                                  const f32* matrix, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual HRESULT GetOutputMatrix(IAudioVoice* destination, u32 sourceChannels, u32 destinationChannels,
                                  f32* matrix) = 0;
  // A voice that another voice still sends to is kept.
  virtual void DestroyVoice() = 0;

 protected:
  ~IAudioVoice() = default;
};

class IAudioSourceVoice : public IAudioVoice {
 public:
  virtual HRESULT Start(u32 flags = 0, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual HRESULT Stop(u32 flags = 0, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual HRESULT SubmitSourceBuffer(const AudioBuffer* buffer, const AudioBufferWma* wma = nullptr) = 0;
  virtual HRESULT FlushSourceBuffers() = 0;
  virtual void GetState(AudioVoiceState* state) = 0;
  // Clamped to [AUDIO_MIN_FREQ_RATIO, the voice's maximum]; non-finite refused.
  virtual HRESULT SetFrequencyRatio(f32 ratio, u32 operationSet = AUDIO_COMMIT_NOW) = 0;
  virtual void GetFrequencyRatio(f32* ratio) = 0;

 protected:
  ~IAudioSourceVoice() = default;
};

class IAudioSubmixVoice : public IAudioVoice {
 protected:
  ~IAudioSubmixVoice() = default;
};

class IAudioMasteringVoice : public IAudioVoice {
 protected:
  ~IAudioMasteringVoice() = default;
};

// ---- engine ----------------------------------------------------------------
extern const CLSID CLSID_AudioEngine;  // COM class of the engine (not initialised)
extern const IID IID_IAudioEngine;

class IAudioEngine : public IUnknown {
 public:
  virtual HRESULT GetDeviceCount(u32* count) = 0;
  virtual HRESULT GetDeviceDetails(u32 index, AudioDeviceDetails* details) = 0;
  virtual HRESULT Initialize(u32 flags = 0, u32 processor = AUDIO_DEFAULT_PROCESSOR) = 0;
  virtual HRESULT RegisterForCallbacks(IAudioEngineCallback* callback) = 0;
  virtual void UnregisterForCallbacks(IAudioEngineCallback* callback) = 0;
  // A null send list sends to the mastering voice; an empty one sends nowhere.
  virtual HRESULT CreateSourceVoice(IAudioSourceVoice** voice, const WAVEFORMATEX* format, u32 flags = 0,
                                    f32 maxFrequencyRatio = AUDIO_DEFAULT_FREQ_RATIO,
                                    IAudioVoiceCallback* callback = nullptr, const AudioVoiceSends* sends = nullptr,
                                    const AudioEffectChain* chain = nullptr) = 0;
  // Submix voices run in increasing processing stage and send only to
  // voices of a later stage or to the mastering voice.
  virtual HRESULT CreateSubmixVoice(IAudioSubmixVoice** voice, u32 channels, u32 sampleRate, u32 flags = 0,
                                    u32 processingStage = 0, const AudioVoiceSends* sends = nullptr,
                                    const AudioEffectChain* chain = nullptr) = 0;
  virtual HRESULT CreateMasteringVoice(IAudioMasteringVoice** voice, u32 channels = AUDIO_DEFAULT_CHANNELS,
                                       u32 sampleRate = AUDIO_DEFAULT_SAMPLERATE, u32 flags = 0,
                                       u32 deviceIndex = 0, const AudioEffectChain* chain = nullptr) = 0;
  virtual HRESULT StartEngine() = 0;
  virtual void StopEngine() = 0;
  virtual HRESULT CommitChanges(u32 operationSet) = 0;

 protected:
  ~IAudioEngine() = default;
};

// Creates and initialises an engine (the COM class plus Initialize).
HRESULT AudioCreate(IAudioEngine** engine, u32 flags = 0, u32 processor = AUDIO_DEFAULT_PROCESSOR);

// ---- effects ---------------------------------------------------------------
extern const IID IID_IAudioProcessor;
extern const IID IID_IAudioProcessorParameters;

constexpr u32 APO_FLAG_CHANNELS_MUST_MATCH = 0x1;
constexpr u32 APO_FLAG_FRAMERATE_MUST_MATCH = 0x2;
constexpr u32 APO_FLAG_BITSPERSAMPLE_MUST_MATCH = 0x4;
constexpr u32 APO_FLAG_BUFFERCOUNT_MUST_MATCH = 0x8;
constexpr u32 APO_FLAG_INPLACE_SUPPORTED = 0x10;
constexpr u32 APO_FLAG_INPLACE_REQUIRED = 0x20;
constexpr u32 APO_MIN_CHANNELS = 1;
constexpr u32 APO_MAX_CHANNELS = 64;
constexpr u32 APO_MIN_FRAMERATE = 1000;
constexpr u32 APO_MAX_FRAMERATE = 200000;

struct AudioProcessorRegistration {
  CLSID clsid;
  char16_t FriendlyName[256];
  char16_t CopyrightInfo[256];
  u32 MajorVersion;
  u32 MinorVersion;
  u32 Flags;
  u32 MinInputBufferCount;
  u32 MaxInputBufferCount;
  u32 MinOutputBufferCount;
  u32 MaxOutputBufferCount;
};

struct AudioLockParameters {
  const WAVEFORMATEX* pFormat;
  u32 MaxFrameCount;
};

constexpr u32 APO_BUFFER_SILENT = 0;
constexpr u32 APO_BUFFER_VALID = 1;
struct AudioProcessBuffer {
  void* pBuffer;  // interleaved 32-bit float frames
  u32 BufferFlags;
  u32 ValidFrameCount;
};

// An audio processing object: a chain entry of a voice. Registration records
// and format suggestions are task memory (CoTaskMemFree).
class IAudioProcessor : public IUnknown {
 public:
  virtual HRESULT GetRegistrationProperties(AudioProcessorRegistration** properties) = 0;
  virtual HRESULT IsInputFormatSupported(const WAVEFORMATEX* outputFormat, const WAVEFORMATEX* requestedInputFormat,
                                         WAVEFORMATEX** supportedInputFormat) = 0;
  virtual HRESULT IsOutputFormatSupported(const WAVEFORMATEX* inputFormat, const WAVEFORMATEX* requestedOutputFormat,
                                          WAVEFORMATEX** supportedOutputFormat) = 0;
  virtual HRESULT Initialize(const void* data, u32 size) = 0;
  virtual void Reset() = 0;
  virtual HRESULT LockForProcess(u32 inputCount, const AudioLockParameters* inputs, u32 outputCount,
                                 const AudioLockParameters* outputs) = 0;
  virtual void UnlockForProcess() = 0;
  virtual void Process(u32 inputCount, const AudioProcessBuffer* inputs, u32 outputCount,
                       AudioProcessBuffer* outputs, BOOL enabled) = 0;
  virtual u32 CalcInputFrames(u32 outputFrames) = 0;
  virtual u32 CalcOutputFrames(u32 inputFrames) = 0;

 protected:
  ~IAudioProcessor() = default;
};

class IAudioProcessorParameters : public IUnknown {
 public:
  virtual void SetParameters(const void* parameters, u32 size) = 0;
  virtual void GetParameters(void* parameters, u32 size) = 0;

 protected:
  ~IAudioProcessorParameters() = default;
};

// ---- built-in effects --------------------------------------------------------
extern const CLSID CLSID_AudioReverb;
extern const CLSID CLSID_AudioReverbDebug;
extern const CLSID CLSID_AudioVolumeMeter;

// Reverb: 1 or 2 input channels, output as many or 6, 20-48 kHz.
HRESULT CreateAudioReverb(IUnknown** effect);
// Volume meter: parameters are read only (AudioVolumeMeterLevels).
HRESULT CreateAudioVolumeMeter(IUnknown** effect);

#pragma pack(push, 1)
// The reverb's native parameter block (52 bytes).
struct AudioReverbParameters {
  f32 WetDryMix;         // 0-100 %
  u32 ReflectionsDelay;  // 0-300 ms
  u8 ReverbDelay;        // 0-85 ms
  u8 RearDelay;          // 0-5 ms
  u8 PositionLeft;       // 0-30
  u8 PositionRight;
  u8 PositionMatrixLeft;  // 0-30
  u8 PositionMatrixRight;
  u8 EarlyDiffusion;  // 0-15
  u8 LateDiffusion;
  u8 LowEQGain;     // 0-12
  u8 LowEQCutoff;   // 0-9
  u8 HighEQGain;    // 0-8
  u8 HighEQCutoff;  // 0-14
  f32 RoomFilterFreq;   // 20-20000 Hz
  f32 RoomFilterMain;   // -100-0 dB
  f32 RoomFilterHF;     // -100-0 dB
  f32 ReflectionsGain;  // -100-20 dB
  f32 ReverbGain;       // -100-20 dB
  f32 DecayTime;        // at least 0.1 s
  f32 Density;          // 0-100 %
  f32 RoomSize;         // 0-100 feet
};
#pragma pack(pop)
static_assert(sizeof(AudioReverbParameters) == 52);

// The environment-style description of a reverb (millibels, seconds, %).
struct AudioReverbI3DL2Parameters {
  f32 WetDryMix;
  i32 Room;
  i32 RoomHF;
  f32 RoomRolloffFactor;
  f32 DecayTime;
  f32 DecayHFRatio;
  i32 Reflections;
  f32 ReflectionsDelay;
  i32 Reverb;
  f32 ReverbDelay;
  f32 Diffusion;
  f32 Density;
  f32 HFReference;
};

void ReverbConvertI3DL2ToNative(const AudioReverbI3DL2Parameters* i3dl2, AudioReverbParameters* native);
// True when every value lies in the reverb's range (finite).
bool IsValidReverbParameters(const AudioReverbParameters& parameters);

struct AudioVolumeMeterLevels {
  f32* pPeakLevels;  // may be null
  f32* pRMSLevels;   // may be null
  u32 ChannelCount;  // at most the meter's channels
};

// ---- test hooks ----------------------------------------------------------------
namespace test {
// The gate holds the mixer: while it is closed, processing passes run only
// when asked for; closing it waits for a pass already under way. Opened again
// by OpenAudioGate and before the engine or its mastering voice goes away.
bool CloseAudioGate(IAudioEngine* engine);
bool OpenAudioGate(IAudioEngine* engine);
// Runs exactly `passes` processing passes (gate closed) or waits for that
// many (gate open); false on time-out or without a running device.
bool RunAudioPasses(IAudioEngine* engine, u32 passes, u32 timeoutMs = 10000);
// Capture of the mixed output of every pass, interleaved by the mastering
// voice's channels.
bool StartAudioCapture(IAudioEngine* engine);
std::vector<f32> TakeAudioCapture(IAudioEngine* engine);
// Engines created and not yet released by their last reference.
u32 LiveAudioEngines();
}  // namespace test

}  // namespace plat
