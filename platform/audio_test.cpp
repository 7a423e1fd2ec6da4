// What the audio engine refuses before FAudio sees it, the reverb parameter
// conversion, and the recording fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_fake.h"

namespace plat {
namespace {

using ::testing::ElementsAre;

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();

// Derives the dependent fields so that they agree: 2 channels of 16 bits give a block of 4 bytes
// and, at 48000 Hz, 192000 bytes per second. Nothing is checked here, so a test can also ask for 0
// channels or 12 bits.
WAVEFORMATEX Pcm(u32 channels, u32 bits, u32 rate = 48000) {
  const WORD align = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, static_cast<WORD>(channels), rate, rate * align, align, static_cast<WORD>(bits), 0};
}

// Builds a consistent MS ADPCM format. blockAlign must be at least 7 * channels, because the
// subtraction for the samples per block is unsigned and would wrap below that.
ADPCMWAVEFORMAT Adpcm(u32 channels, u32 blockAlign) {
  ADPCMWAVEFORMAT f{};
  f.wfx = {WAVE_FORMAT_ADPCM, static_cast<WORD>(channels), 48000, 0, static_cast<WORD>(blockAlign), 4, 32};
  // Each channel has a 7-byte header that holds two samples, and the rest is 4-bit samples. For 1
  // channel and 512 bytes that is 505 * 8 / 4 + 2 = 1012; for 2 channels and 70 bytes it is 56 * 8
  // / 8 + 2 = 58.
  f.wSamplesPerBlock = static_cast<WORD>((blockAlign - 7 * channels) * 8 / (4 * channels) + 2);
  // Divides by wSamplesPerBlock, so that field has to be set first.
  f.wfx.nAvgBytesPerSec = blockAlign * 48000 / f.wSamplesPerBlock;
  f.wNumCoef = 7;
  std::memcpy(f.aCoef, kAdpcmCoefficients, sizeof(f.aCoef));
  return f;
}

// Wraps a Pcm format and then replaces its tag and extra size. The valid bits equal the
// container's bits, and the channel mask stays 0 from the initializer.
WAVEFORMATEXTENSIBLE Extensible(u32 channels, u32 bits, const GUID& sub) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format = Pcm(channels, bits);
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  // The bytes that follow the WAVEFORMATEX part: 2 for the samples union, 4 for the channel mask
  // and 16 for the GUID.
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = static_cast<WORD>(bits);
  f.SubFormat = sub;
  return f;
}

struct RealEngine {
  IAudioEngine* engine = nullptr;
  IAudioMasteringVoice* master = nullptr;
  RealEngine() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_EQ(AudioCreate(&engine), S_OK);
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
  }
  ~RealEngine() { engine->Release(); }  // also destroys the voices left
  // Takes any of the format structs, since each one starts with a WAVEFORMATEX. With no voice
  // pointer the new voice is destroyed at once and just the result code matters; with one, the
  // caller gets the voice, which lives until it or the engine is destroyed.
  template <typename Format>
  HRESULT Source(const Format& format, IAudioSourceVoice** voice = nullptr) {
    IAudioSourceVoice* created = nullptr;
    HRESULT hr = engine->CreateSourceVoice(&created, reinterpret_cast<const WAVEFORMATEX*>(&format));
    if (voice)
      *voice = created;
    else if (created)
      created->DestroyVoice();
    return hr;
  }
};

// Starting sound starts SDL's event subsystem; Ctrl+C and SIGTERM must
// still end the program instead of becoming a quit event nobody reads.
TEST(AudioEngine, StartingSoundLeavesTheTerminationSignalsAlone) {
  RealEngine e;
  for (int signal : {SIGINT, SIGTERM}) {
    // The struct keyword is needed because the function sigaction hides the type of the same name.
    struct sigaction action {};
    // With a null new action the call reads the current handler and changes nothing.
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
  }
}

// Two kinds of refusal are kept apart: E_INVALIDARG for a format whose fields are wrong or
// disagree, and AUDIO_E_UNSUPPORTED_FORMAT for a codec the engine does not take.
TEST(AudioEngine, SourceFormatsAreCheckedBeforeFAudioSeesThem) {
  RealEngine e;
  EXPECT_EQ(e.Source(Pcm(1, 16)), S_OK);
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    HRESULT expected;
  };
  WAVEFORMATEX badAlign = Pcm(2, 16);
  // Two channels of 16 bits need a block of 4 bytes, so 2 contradicts the other fields.
  badAlign.nBlockAlign = 2;
  WAVEFORMATEX float16 = Pcm(1, 16);
  // Float samples with 16 bits each: the tag alone is changed, so the sizes still agree with one
  // another.
  float16.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  WAVEFORMATEX wma8 = Pcm(2, 8);
  wma8.wFormatTag = WAVE_FORMAT_WMAUDIO2;
  WAVEFORMATEX mp3 = Pcm(2, 16);
  mp3.wFormatTag = 0x55;
  // The sample rates and the 65 channels lie one step outside FAudio's limits of 1000 to 200000 Hz
  // and 64 channels.
  const Case cases[] = {
      {"pcm8", Pcm(1, 8), S_OK},
      {"pcm24", Pcm(2, 24), S_OK},
      {"pcm32", Pcm(6, 32), S_OK},
      {"pcm12", Pcm(1, 12), E_INVALIDARG},
      {"block align", badAlign, E_INVALIDARG},
      {"float16", float16, E_INVALIDARG},
      {"rate 999", Pcm(1, 16, 999), E_INVALIDARG},
      {"rate 200001", Pcm(1, 16, 200001), E_INVALIDARG},
      {"no channels", Pcm(0, 16), E_INVALIDARG},
      {"65 channels", Pcm(65, 16), E_INVALIDARG},
      {"wma of 8 bits", wma8, E_INVALIDARG},
      {"other codec", mp3, AUDIO_E_UNSUPPORTED_FORMAT},
  };
  // Accepted formats create a voice that Source destroys again, so rows do not pile up voices. The
  // streamed name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(e.Source(c.format), c.expected) << c.what;
  IAudioSourceVoice* none = nullptr;
  EXPECT_EQ(e.engine->CreateSourceVoice(&none, nullptr), E_INVALIDARG);

  WAVEFORMATEXTENSIBLE ext = Extensible(2, 16, SUBTYPE_PCM);
  EXPECT_EQ(e.Source(ext), S_OK);
  // 20 valid bits cannot fit in the 16-bit container the format still declares.
  ext.Samples.wValidBitsPerSample = 20;
  EXPECT_EQ(e.Source(ext), E_INVALIDARG);
  ext = Extensible(2, 32, SUBTYPE_IEEE_FLOAT);
  EXPECT_EQ(e.Source(ext), S_OK);
  // Fewer than the 22 extension bytes, so the format claims to end before its sub-format GUID
  // does.
  ext.Format.cbSize = 10;
  EXPECT_EQ(e.Source(ext), E_INVALIDARG);
  // The standard sub-format GUID pattern with the tag 0x55 in its first field. The result must
  // match the one for the same tag in a plain WAVEFORMATEX above.
  ext = Extensible(2, 16, GUID{0x55, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}});
  EXPECT_EQ(e.Source(ext), AUDIO_E_UNSUPPORTED_FORMAT);

  EXPECT_EQ(e.Source(Adpcm(1, 512)), S_OK);
  EXPECT_EQ(e.Source(Adpcm(2, 1024)), S_OK);
  // The format is rebuilt before each change, so that no earlier change can be what causes the
  // refusal.
  ADPCMWAVEFORMAT adpcm = Adpcm(1, 512);
  // A mono block of 512 bytes holds 1012 samples, not 1000.
  adpcm.wSamplesPerBlock = 1000;
  EXPECT_EQ(e.Source(adpcm), E_INVALIDARG);
  adpcm = Adpcm(2, 1023);  // not whole per channel
  EXPECT_EQ(e.Source(adpcm), E_INVALIDARG);
  adpcm = Adpcm(1, 512);
  // One altered coefficient is enough for a refusal, although the size and the count of the table
  // are still right.
  adpcm.aCoef[3].iCoef2 = 65;
  EXPECT_EQ(e.Source(adpcm), E_INVALIDARG);
  adpcm = Adpcm(1, 512);
  // The block size and samples per block were worked out for one channel and are left as they
  // were.
  adpcm.wfx.nChannels = 3;
  EXPECT_EQ(e.Source(adpcm), E_INVALIDARG);
  adpcm = Adpcm(1, 512);
  // 4 bytes cover wSamplesPerBlock and wNumCoef but none of the 28 bytes of coefficients.
  adpcm.wfx.cbSize = 4;
  EXPECT_EQ(e.Source(adpcm), E_INVALIDARG);
}

// Regions are counted in frames. The PCM voice is mono with 16 bits, so the 2000 bytes of a buffer
// are 1000 frames, numbered 0 to 999.
TEST(AudioEngine, BuffersMustLieInsideTheirDataAndDecodeSafely) {
  RealEngine e;
  const WAVEFORMATEX pcm = Pcm(1, 16);
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(e.Source(pcm, &voice), S_OK);
  std::vector<i16> samples(1000);
  // Gives a fresh valid buffer for each case, with zero for the flags, regions, loop count and
  // context.
  auto buffer = [&] {
    AudioBuffer b{};
    b.AudioBytes = 2000;
    b.pAudioData = reinterpret_cast<const u8*>(samples.data());
    return b;
  };
  AudioBuffer b = buffer();
  EXPECT_EQ(voice->SubmitSourceBuffer(&b), S_OK);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(AudioBuffer&);
  };
  // The limits are hit by one frame where possible: a start at 1000 is already past the last
  // frame, and 10 + 991 = 1001 runs one over. A loop of frames 0 to 599 with play starting at 600
  // ends before play reaches it.
  const Case refused[] = {
      {"odd bytes", [](AudioBuffer& x) { x.AudioBytes = 1999; }},
      {"no data", [](AudioBuffer& x) { x.pAudioData = nullptr; }},
      {"no bytes", [](AudioBuffer& x) { x.AudioBytes = 0; }},
      {"unknown flag", [](AudioBuffer& x) { x.Flags = 1; }},
      {"play begins past the end", [](AudioBuffer& x) { x.PlayBegin = 1000; }},
      {"play runs past the end", [](AudioBuffer& x) { x.PlayBegin = 10, x.PlayLength = 991; }},
      {"loop region without loops", [](AudioBuffer& x) { x.LoopBegin = 10; }},
      {"loop count 256", [](AudioBuffer& x) { x.LoopCount = 256; }},
      {"loop past the play region", [](AudioBuffer& x) { x.PlayLength = 500, x.LoopCount = 1, x.LoopLength = 501; }},
      {"loop before the play region", [](AudioBuffer& x) { x.PlayBegin = 600, x.LoopCount = 1, x.LoopLength = 600; }},
  };
  for (const Case& c : refused) {
    AudioBuffer x = buffer();
    c.change(x);
    EXPECT_EQ(voice->SubmitSourceBuffer(&x), E_INVALIDARG) << c.what;
  }
  AudioBuffer loop = buffer();  // a loop that starts before a late play start
  // Play starts at 700 and the loop covers 100 to 999, so play enters the loop in its middle and
  // later jumps back before its own start. That is allowed because the loop's end lies after the
  // play start and within the data.
  loop.PlayBegin = 700;
  loop.LoopBegin = 100;
  loop.LoopLength = 900;
  loop.LoopCount = AUDIO_LOOP_INFINITE;
  EXPECT_EQ(voice->SubmitSourceBuffer(&loop), S_OK);
  // Packet information belongs to WMA data, so a PCM voice must refuse it even beside a valid
  // buffer.
  const AudioBufferWma wma{nullptr, 0};
  b = buffer();
  EXPECT_EQ(voice->SubmitSourceBuffer(&b, &wma), E_INVALIDARG);

  ADPCMWAVEFORMAT adpcm = Adpcm(2, 70);
  IAudioSourceVoice* adpcmVoice = nullptr;
  ASSERT_EQ(e.Source(adpcm, &adpcmVoice), S_OK);
  std::vector<u8> blocks(70 * 3, 0);
  // A stereo MS ADPCM block starts with one predictor index per channel. There are 7 coefficient
  // pairs, so 6 is the highest index allowed.
  blocks[0] = 6;
  blocks[1] = 3;
  AudioBuffer a{};
  a.AudioBytes = static_cast<u32>(blocks.size());
  a.pAudioData = blocks.data();
  EXPECT_EQ(adpcmVoice->SubmitSourceBuffer(&a), S_OK);
  // Byte 141 is the second channel's index in the third and last block, so a check of the first
  // block or the first channel alone would miss it.
  blocks[70 * 2 + 1] = 7;  // a predictor past the coefficient table
  EXPECT_EQ(adpcmVoice->SubmitSourceBuffer(&a), E_INVALIDARG);
  a.AudioBytes = 100;  // not whole blocks
  EXPECT_EQ(adpcmVoice->SubmitSourceBuffer(&a), E_INVALIDARG);
}

TEST(AudioEngine, NonFiniteLevelsAndRatiosNeverReachTheMix) {
  RealEngine e;
  const WAVEFORMATEX pcm = Pcm(2, 16);
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(e.Source(pcm, &voice), S_OK);
  // The bad value is put behind good ones in the arrays below, so checking the first entry is not
  // enough.
  for (f32 bad : {kNaN, kInf, -kInf, 2.0f * AUDIO_MAX_VOLUME_LEVEL}) {
    EXPECT_EQ(voice->SetVolume(bad), E_INVALIDARG) << bad;
    const f32 volumes[2] = {1.0f, bad};
    EXPECT_EQ(voice->SetChannelVolumes(2, volumes), E_INVALIDARG) << bad;
    const f32 matrix[4] = {1.0f, 0.0f, bad, 1.0f};
    EXPECT_EQ(voice->SetOutputMatrix(e.master, 2, 2, matrix), E_INVALIDARG) << bad;
  }
  // The refused calls must leave the voice at its initial volume of 1.
  f32 volume = 0.0f;
  voice->GetVolume(&volume);
  EXPECT_EQ(volume, 1.0f);

  // Ratios follow a different rule from volumes: a finite one out of range is clamped and
  // succeeds, while NaN and infinity are refused.
  EXPECT_EQ(voice->SetFrequencyRatio(kNaN), E_INVALIDARG);
  EXPECT_EQ(voice->SetFrequencyRatio(kInf), E_INVALIDARG);
  f32 ratio = 0.0f;
  ASSERT_EQ(voice->SetFrequencyRatio(5.0f), S_OK);  // clamped to the voice's maximum
  voice->GetFrequencyRatio(&ratio);
  EXPECT_EQ(ratio, AUDIO_DEFAULT_FREQ_RATIO);
  ASSERT_EQ(voice->SetFrequencyRatio(0.0f), S_OK);
  voice->GetFrequencyRatio(&ratio);
  EXPECT_EQ(ratio, AUDIO_MIN_FREQ_RATIO);

  const f32 volumes[3] = {1, 1, 1};
  // The voice has two channels, and the counts passed in must match it exactly; the matrix call
  // below declares one source channel for the same reason.
  EXPECT_EQ(voice->SetChannelVolumes(3, volumes), E_INVALIDARG);
  const f32 matrix[4] = {1, 0, 0, 1};
  EXPECT_EQ(voice->SetOutputMatrix(e.master, 1, 2, matrix), E_INVALIDARG);
  IAudioSubmixVoice* other = nullptr;
  ASSERT_EQ(e.engine->CreateSubmixVoice(&other, 2, 48000), S_OK);
  // The matrix has the right shape, but the voice was created without a send list and so feeds the
  // mastering voice, not this submix.
  EXPECT_EQ(voice->SetOutputMatrix(other, 2, 2, matrix), AUDIO_E_INVALID_CALL);  // not a destination
  IAudioSourceVoice* wide = nullptr;
  // Here the bad value is the voice's maximum ratio, given at creation; 2000 is above FAudio's
  // limit of 1024.
  EXPECT_EQ(e.engine->CreateSourceVoice(&wide, &pcm, 0, kNaN), E_INVALIDARG);
  EXPECT_EQ(e.engine->CreateSourceVoice(&wide, &pcm, 0, 2000.0f), E_INVALIDARG);
}

TEST(AudioEngine, GraphRulesAreKept) {
  RealEngine e;
  IAudioSubmixVoice* late = nullptr;
  IAudioSubmixVoice* early = nullptr;
  IAudioSubmixVoice* refused = nullptr;
  EXPECT_EQ(e.engine->CreateSubmixVoice(&refused, 9, 48000), E_INVALIDARG);
  EXPECT_EQ(e.engine->CreateSubmixVoice(&refused, 2, 500), E_INVALIDARG);
  ASSERT_EQ(e.engine->CreateSubmixVoice(&late, 2, 48000, 0, 5), S_OK);
  // toLate and sends are used several times below and must stay alive through those calls, as the
  // list holds a pointer to the descriptor.
  AudioSendDescriptor toLate{0, late};
  AudioVoiceSends sends{1, &toLate};
  // Both voices would be in stage 5. A voice may send only to a later stage, so the same list
  // works for stage 4 on the next line.
  EXPECT_EQ(e.engine->CreateSubmixVoice(&refused, 2, 48000, 0, 5, &sends), AUDIO_E_INVALID_CALL);
  ASSERT_EQ(e.engine->CreateSubmixVoice(&early, 2, 48000, 0, 4, &sends), S_OK);
  EXPECT_EQ(late->SetOutputVoices(&sends), E_INVALIDARG);  // to itself

  const WAVEFORMATEX pcm = Pcm(1, 16, 44100);
  IAudioSourceVoice* source = nullptr;
  // NOSRC rules out sample rate conversion, but the source has 44100 Hz and its default
  // destination 48000 Hz.
  EXPECT_EQ(e.engine->CreateSourceVoice(&source, &pcm, AUDIO_VOICE_NOSRC), AUDIO_E_INVALID_CALL);
  ASSERT_EQ(e.engine->CreateSourceVoice(&source, &pcm, 0, 2.0f, nullptr, &sends), S_OK);
  AudioSendDescriptor toSource{0, source};
  AudioVoiceSends bad{1, &toSource};
  // A source voice produces sound and takes no input, so it cannot be a destination.
  EXPECT_EQ(early->SetOutputVoices(&bad), AUDIO_E_INVALID_CALL);

  IAudioMasteringVoice* second = nullptr;
  EXPECT_EQ(e.engine->CreateMasteringVoice(&second), AUDIO_E_INVALID_CALL);

  // A destination outlives its senders.
  late->DestroyVoice();
  // The voice still answers, because source and early both send to it. It is destroyed again below
  // once those two are gone.
  EXPECT_EQ(late->SetVolume(0.5f), S_OK);
  source->DestroyVoice();
  early->DestroyVoice();
  late->DestroyVoice();
}

TEST(AudioEngine, EffectChainsAndIndicesAreChecked) {
  RealEngine e;
  IUnknown* reverb = nullptr;
  ASSERT_EQ(CreateAudioReverb(&reverb), S_OK);
  IAudioSubmixVoice* voice = nullptr;
  AudioEffectDescriptor d{reverb, 1, 6};
  // The chain points at d, so each later change to d changes the chain passed to the next call.
  AudioEffectChain chain{1, &d};
  EXPECT_EQ(e.engine->CreateSubmixVoice(&voice, 3, 48000, 0, 0, nullptr, &chain), E_INVALIDARG);
  // An empty list means no destination, while a null one means the mastering voice. With no
  // destination, the 8000 Hz cannot be refused for differing from the master's 48000 Hz, which
  // leaves the reverb as the reason.
  const AudioVoiceSends nowhere{0, nullptr};
  EXPECT_EQ(e.engine->CreateSubmixVoice(&voice, 2, 8000, 0, 0, &nowhere, &chain), E_INVALIDARG);
  d.OutputChannels = 4;
  EXPECT_EQ(e.engine->CreateSubmixVoice(&voice, 2, 48000, 0, 0, nullptr, &chain), E_INVALIDARG);
  d.pEffect = nullptr;
  EXPECT_EQ(e.engine->CreateSubmixVoice(&voice, 2, 48000, 0, 0, nullptr, &chain), E_INVALIDARG);
  d = {reverb, 1, 2};
  ASSERT_EQ(e.engine->CreateSubmixVoice(&voice, 2, 48000, 0, 0, nullptr, &chain), S_OK);
  // The chain has one effect, so index 1 is the first bad one. The largest u32 would wrap to 0 in
  // a check that adds 1 to it.
  for (u32 index : {1u, 7u, 0xFFFFFFFFu}) {
    EXPECT_EQ(voice->EnableEffect(index), E_INVALIDARG);
    EXPECT_EQ(voice->DisableEffect(index), E_INVALIDARG);
    AudioReverbParameters p{};
    EXPECT_EQ(voice->SetEffectParameters(index, &p, sizeof(p)), E_INVALIDARG);
    EXPECT_EQ(voice->GetEffectParameters(index, &p, sizeof(p)), E_INVALIDARG);
  }
  d.OutputChannels = 6;  // the output width of a voice stays
  EXPECT_EQ(voice->SetEffectChain(&chain), AUDIO_E_INVALID_CALL);
  EXPECT_EQ(voice->SetEffectChain(nullptr), S_OK);
  // With the chain removed, even index 0 names no effect.
  EXPECT_EQ(voice->EnableEffect(0), E_INVALIDARG);
  // Gives back the reference that CreateAudioReverb handed to the test.
  reverb->Release();
}

TEST(AudioEngine, EngineComesFromComAndNeedsInitialize) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AudioEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioEngine, &object), S_OK);
  auto* engine = static_cast<IAudioEngine*>(object);
  IAudioMasteringVoice* master = nullptr;
  // The object exists but is not initialized, and voices cannot be created until it is. A second
  // Initialize is refused in the same way.
  EXPECT_EQ(engine->CreateMasteringVoice(&master), AUDIO_E_INVALID_CALL);
  ASSERT_EQ(engine->Initialize(), S_OK);
  EXPECT_EQ(engine->Initialize(), AUDIO_E_INVALID_CALL);
  u32 count = 0;
  ASSERT_EQ(engine->GetDeviceCount(&count), S_OK);
  ASSERT_GE(count, 1u);
  AudioDeviceDetails details;
  ASSERT_EQ(engine->GetDeviceDetails(0, &details), S_OK);
  // Indices run from 0 to count - 1, so count itself is the first one out of range.
  EXPECT_EQ(engine->GetDeviceDetails(count, &details), E_INVALIDARG);
  // No channel count or rate is given, so the voice must take both from the device's own format,
  // as the comparisons below check.
  ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
  AudioVoiceDetails voice;
  master->GetVoiceDetails(&voice);
  EXPECT_EQ(voice.InputChannels, details.OutputFormat.Format.nChannels);
  EXPECT_EQ(voice.InputSampleRate, details.OutputFormat.Format.nSamplesPerSec);
  master->DestroyVoice();
  // A count of 0 shows that the test held the last reference and that the voice left none behind.
  EXPECT_EQ(engine->Release(), 0u);

  ASSERT_EQ(CoCreateInstance(CLSID_AudioVolumeMeter, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioProcessor, &object),
            S_OK);
  auto* meter = static_cast<IAudioProcessor*>(object);
  AudioProcessorRegistration* properties = nullptr;
  ASSERT_EQ(meter->GetRegistrationProperties(&properties), S_OK);
  EXPECT_NE(properties->FriendlyName[0], 0);
  // The caller owns the returned record and frees it with the COM task allocator.
  CoTaskMemFree(properties);
  meter->Release();
  CoUninitialize();
}

// ---- reverb parameters ---------------------------------------------------------

TEST(AudioReverb, I3DL2ConversionFollowsThePublishedRules) {
  // The default environment, with the decay ratio already scaled by 0.6.
  const AudioReverbI3DL2Parameters env = {100, -10000, 0, 0.0f, 1.0f, 0.3f, -10000, 0.02f, -10000, 0.04f, 100, 100, 5000};
  AudioReverbParameters p;
  ReverbConvertI3DL2ToNative(&env, &p);
  // Levels arrive in hundredths of a decibel and leave in decibels, so -10000 becomes -100. Delays
  // go from seconds to milliseconds, so 0.02 becomes 20.
  EXPECT_EQ(p.WetDryMix, 100.0f);
  EXPECT_EQ(p.RearDelay, 5);
  EXPECT_EQ(p.PositionLeft, 6);
  EXPECT_EQ(p.PositionRight, 6);
  EXPECT_EQ(p.PositionMatrixLeft, 27);
  EXPECT_EQ(p.PositionMatrixRight, 27);
  EXPECT_EQ(p.RoomSize, 100.0f);
  EXPECT_EQ(p.LowEQCutoff, 4);
  EXPECT_EQ(p.HighEQCutoff, 6);
  EXPECT_EQ(p.RoomFilterMain, -100.0f);
  EXPECT_EQ(p.RoomFilterHF, 0.0f);
  // Gain index 8 is flat. With a high-frequency ratio of at most 1, the cut goes to the high band,
  // here 8 - 2 = 6, and the decay time stays as given.
  EXPECT_EQ(p.LowEQGain, 8);
  EXPECT_EQ(p.HighEQGain, 6);  // truncate(4 log10 0.3) = -2
  EXPECT_EQ(p.DecayTime, 1.0f);
  EXPECT_EQ(p.ReflectionsDelay, 20u);
  EXPECT_EQ(p.ReverbDelay, 40);
  EXPECT_EQ(p.ReflectionsGain, -100.0f);
  EXPECT_EQ(p.ReverbGain, -100.0f);
  EXPECT_EQ(p.EarlyDiffusion, 15);
  EXPECT_EQ(p.LateDiffusion, 15);
  EXPECT_EQ(p.Density, 100.0f);
  EXPECT_EQ(p.RoomFilterFreq, 5000.0f);
  EXPECT_TRUE(IsValidReverbParameters(p));

  AudioReverbI3DL2Parameters bright = env;
  // Above 1 the roles swap: the low band is cut instead, 8 - 1 = 7, and the decay time is
  // multiplied by the ratio, 1.0 * 2.0 = 2.0.
  bright.DecayHFRatio = 2.0f;
  bright.Reflections = 1000;
  bright.ReflectionsDelay = 0.4f;
  bright.ReverbDelay = 0.1f;
  bright.Diffusion = 50.0f;
  ReverbConvertI3DL2ToNative(&bright, &p);
  EXPECT_EQ(p.LowEQGain, 7);  // truncate(-4 log10 2) = -1
  EXPECT_EQ(p.HighEQGain, 8);
  EXPECT_EQ(p.DecayTime, 2.0f);
  EXPECT_EQ(p.ReflectionsGain, 10.0f);
  // 0.4 s would be 400 ms and 0.1 s would be 100 ms; both are held just under the native maxima of
  // 300 and 85.
  EXPECT_EQ(p.ReflectionsDelay, 299u);
  EXPECT_EQ(p.ReverbDelay, 84);
  // 50 percent of 15 is 7.5, and the fraction is dropped.
  EXPECT_EQ(p.EarlyDiffusion, 7);

  AudioReverbI3DL2Parameters extreme = env;
  extreme.DecayHFRatio = 1e-9f;
  extreme.ReflectionsDelay = 0.0f;
  ReverbConvertI3DL2ToNative(&extreme, &p);
  // 4 log10 of 1e-9 is -36, which would give a negative gain index without the stop.
  EXPECT_EQ(p.HighEQGain, 0);  // the index stops at -8
  EXPECT_EQ(p.ReflectionsDelay, 1u);
}

TEST(AudioReverb, RangesAreChecked) {
  const AudioReverbI3DL2Parameters env = {100, -1000, -600, 0.0f, 1.5f, 0.83f, -1600, 0.02f, -1000, 0.04f, 100, 100, 5000};
  AudioReverbParameters good;
  ReverbConvertI3DL2ToNative(&env, &good);
  // The base has to be valid, or the refusals below would prove nothing about the single field
  // each case changes.
  ASSERT_TRUE(IsValidReverbParameters(good));
  struct Case {
    const char* what;
    void (*change)(AudioReverbParameters&);
  };
  const Case cases[] = {
      {"wet 101", [](AudioReverbParameters& p) { p.WetDryMix = 101; }},
      {"wet NaN", [](AudioReverbParameters& p) { p.WetDryMix = kNaN; }},
      {"reflections delay", [](AudioReverbParameters& p) { p.ReflectionsDelay = 301; }},
      {"reverb delay", [](AudioReverbParameters& p) { p.ReverbDelay = 86; }},
      {"rear delay", [](AudioReverbParameters& p) { p.RearDelay = 6; }},
      {"position", [](AudioReverbParameters& p) { p.PositionLeft = 31; }},
      {"diffusion", [](AudioReverbParameters& p) { p.LateDiffusion = 16; }},
      {"low gain", [](AudioReverbParameters& p) { p.LowEQGain = 13; }},
      {"high cutoff", [](AudioReverbParameters& p) { p.HighEQCutoff = 15; }},
      {"filter freq", [](AudioReverbParameters& p) { p.RoomFilterFreq = 19; }},
      {"room main", [](AudioReverbParameters& p) { p.RoomFilterMain = 1; }},
      {"reverb gain", [](AudioReverbParameters& p) { p.ReverbGain = 21; }},
      {"decay", [](AudioReverbParameters& p) { p.DecayTime = 0.05f; }},
      {"decay inf", [](AudioReverbParameters& p) { p.DecayTime = kInf; }},
      {"density", [](AudioReverbParameters& p) { p.Density = -1; }},
      {"room size", [](AudioReverbParameters& p) { p.RoomSize = 101; }},
  };
  for (const Case& c : cases) {
    AudioReverbParameters p = good;
    c.change(p);
    EXPECT_FALSE(IsValidReverbParameters(p)) << c.what;
  }
}

// ---- the recording fake -------------------------------------------------------

struct PassLog : IAudioEngineCallback, IAudioVoiceCallback {
  // Events of the engine and of a voice in one list, so their relative order can be compared.
  std::vector<std::string> events;
  void OnProcessingPassStart() override { events.push_back("pass"); }
  // A plain "end" closes a pass, while "end" with a number is the end of a buffer.
  void OnProcessingPassEnd() override { events.push_back("end"); }
  void OnCriticalError(HRESULT) override {}
  // The voice's own pass callbacks are not logged, so "pass" and "end" appear once for each pass
  // of the engine.
  void OnVoiceProcessingPassStart(u32) override {}
  void OnVoiceProcessingPassEnd() override {}
  void OnStreamEnd() override { events.push_back("stream end"); }
  // The tests use small integers as buffer contexts, and the pointer is turned back into that
  // number for the log.
  void OnBufferStart(void* c) override { events.push_back("start " + std::to_string(reinterpret_cast<uptr>(c))); }
  void OnBufferEnd(void* c) override { events.push_back("end " + std::to_string(reinterpret_cast<uptr>(c))); }
  void OnLoopEnd(void* c) override { events.push_back("loop " + std::to_string(reinterpret_cast<uptr>(c))); }
  void OnVoiceError(void*, HRESULT) override {}
};

TEST(FakeAudioEngine, RecordsCallsAndAppliesOperationSetsAtCommit) {
  test::FakeAudioEngine* fake = test::FakeAudioEngine::Create();
  // From here CoCreateInstance returns the fake in place of a real engine. The hook is cleared
  // after the one creation below, so that it does not reach other tests.
  test::UseFakeAudioEngine(fake);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AudioEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioEngine, &object), S_OK);
  CoUninitialize();
  test::UseFakeAudioEngine(nullptr);
  auto* engine = static_cast<IAudioEngine*>(object);
  EXPECT_EQ(engine, fake);

  ASSERT_EQ(engine->Initialize(), S_OK);
  IAudioMasteringVoice* master = nullptr;
  ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
  IAudioSubmixVoice* submix = nullptr;
  ASSERT_EQ(engine->CreateSubmixVoice(&submix, 8, 48000, 0, 0x0F000000), S_OK);
  // Operation set 5 defers the change: the call succeeds and is logged, but the volume stays until
  // that set is committed.
  ASSERT_EQ(submix->SetVolume(0.8f, 5), S_OK);
  // One row of 8 source channels for each of the 2 outputs. The third source channel, for example,
  // goes to both outputs at 0.707, the first to the first output alone.
  const f32 matrix[16] = {1, 0, 0.707f, 0, 0.707f, 0, 0.707f, 0, 0, 1, 0.707f, 0, 0, 0.707f, 0, 0.707f};
  ASSERT_EQ(submix->SetOutputMatrix(master, 8, 2, matrix, 5), S_OK);
  EXPECT_EQ(submix->SetVolume(kNaN), E_INVALIDARG);
  // Voices are numbered as they are created, so #1 is the mastering voice and #2 the submix. The
  // refused volume is logged too, with its result.
  EXPECT_THAT(fake->TakeLog(),
              ElementsAre("Initialize(0x0, 0xFFFFFFFF) = 0x0", "CreateMasteringVoice(#1 ch=2 rate=48000 device=0 effects=[]) = 0x0",
                          "CreateSubmixVoice(#2 ch=8 rate=48000 flags=0x0 stage=0xF000000 sends=[#1] effects=[]) = 0x0",
                          "#2.SetVolume(0.8, op=5) = 0x0",
                          "#2.SetOutputMatrix(#1, 8x2, [1 0 0.707 0 0.707 0 0.707 0 0 1 0.707 0 0 0.707 0 0.707], op=5) = 0x0",
                          "#2.SetVolume(nan, op=0) = 0x80070057"));
  test::FakeAudioVoiceState* state = fake->Voice(2);
  EXPECT_EQ(state->volume, 1.0f);
  EXPECT_TRUE(state->matrices.empty());
  // Committing another set must not touch the changes waiting in set 5.
  ASSERT_EQ(engine->CommitChanges(4), S_OK);
  EXPECT_EQ(state->volume, 1.0f);
  ASSERT_EQ(engine->CommitChanges(5), S_OK);
  EXPECT_EQ(state->volume, 0.8f);
  // The matrices are keyed by the number of the destination voice, here the master's 1.
  EXPECT_EQ(state->matrices[1], std::vector<f32>(matrix, matrix + 16));
  EXPECT_EQ(fake->PendingOperations(), 0u);
  submix->DestroyVoice();
  master->DestroyVoice();
  EXPECT_EQ(fake->VoiceCount(), 0u);
  engine->Release();  // the reference CoCreateInstance gave
  // Gives back the reference from Create, separate from the one released on the line above.
  fake->Release();
}

TEST(FakeAudioEngine, InjectedFailuresChangeNothing) {
  test::FakeAudioEngine* fake = test::FakeAudioEngine::Create();
  IAudioEngine* engine = fake;
  ASSERT_EQ(engine->Initialize(), S_OK);
  IAudioMasteringVoice* master = nullptr;
  // A failure is used up by one call: the first creation fails and leaves master null, and the
  // second succeeds.
  fake->FailCall("CreateMasteringVoice", E_FAIL);
  EXPECT_EQ(engine->CreateMasteringVoice(&master), E_FAIL);
  EXPECT_EQ(master, nullptr);
  ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
  // The last argument lets that many calls through first, so the second SetVolume fails and the
  // third works again.
  fake->FailCall("SetVolume", AUDIO_E_DEVICE_INVALIDATED, 1);
  EXPECT_EQ(master->SetVolume(0.5f), S_OK);
  EXPECT_EQ(master->SetVolume(0.25f), AUDIO_E_DEVICE_INVALIDATED);
  EXPECT_EQ(master->SetVolume(0.125f), S_OK);
  fake->FailCall("SetVolume", E_FAIL);
  EXPECT_EQ(master->SetVolume(1.0f), E_FAIL);
  f32 volume = 0;
  master->GetVolume(&volume);
  // The last volume that was accepted; neither failed call, 0.25 or 1.0, left its value behind.
  EXPECT_EQ(volume, 0.125f);
  fake->SetDevices({test::FakeAudioEngine::MakeDevice(8, 48000, 0x63F)});
  AudioDeviceDetails device;
  ASSERT_EQ(engine->GetDeviceDetails(0, &device), S_OK);
  EXPECT_EQ(device.OutputFormat.dwChannelMask, 0x63Fu);
  master->DestroyVoice();
  fake->Release();
}

TEST(FakeAudioEngine, PassesPlayBuffersWithLoopsAndCallbacks) {
  test::FakeAudioEngine* fake = test::FakeAudioEngine::Create();
  IAudioEngine* engine = fake;
  ASSERT_EQ(engine->Initialize(), S_OK);
  IAudioMasteringVoice* master = nullptr;
  ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
  // Registered with the engine and the voice by address, so it must outlive both; they are let go
  // at the end of the test.
  PassLog log;
  ASSERT_EQ(engine->RegisterForCallbacks(&log), S_OK);
  const WAVEFORMATEX pcm = Pcm(1, 16);
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(engine->CreateSourceVoice(&voice, &pcm, 0, 2.0f, &log), S_OK);
  std::vector<i16> samples(600);
  AudioBuffer looped{};
  looped.AudioBytes = 1200;
  looped.pAudioData = reinterpret_cast<const u8*>(samples.data());
  // With a loop length of 0 the loop runs to the buffer's end. One repeat plays 600 + 500 = 1100
  // frames.
  looped.LoopBegin = 100;
  looped.LoopCount = 1;
  looped.pContext = reinterpret_cast<void*>(1);
  AudioBuffer last = looped;
  // The loop start has to be cleared along with the count, since a loop region without loops is
  // refused.
  last.LoopBegin = 0;
  last.LoopCount = 0;
  last.Flags = AUDIO_END_OF_STREAM;
  last.pContext = reinterpret_cast<void*>(2);
  ASSERT_EQ(voice->SubmitSourceBuffer(&looped), S_OK);
  ASSERT_EQ(voice->SubmitSourceBuffer(&last), S_OK);
  // The engine's callbacks still come, which is the first "pass", "end" pair in the expected
  // events.
  fake->RunPass();  // not started: nothing plays
  ASSERT_EQ(voice->Start(), S_OK);
  fake->RunPass();  // 480 of the 600 frames
  fake->RunPass();  // 120 more, loop back to 100, 360 of the loop
  AudioVoiceState state;
  voice->GetState(&state);
  EXPECT_EQ(state.SamplesPlayed, 960u);
  fake->RunPass();  // 140 to the loop's end, then 340 of the second buffer
  // The last 260 frames of the second buffer, 600 - 340. Reaching the end of the stream also sets
  // the count of played samples back to 0.
  fake->RunPass();
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  EXPECT_EQ(state.SamplesPlayed, 0u);
  EXPECT_THAT(log.events, ElementsAre("pass", "end", "pass", "start 1", "end", "pass", "loop 1", "end", "pass", "end 1",
                                      "start 2", "end", "pass", "end 2", "stream end", "end"));
  voice->DestroyVoice();
  master->DestroyVoice();
  fake->Release();
}

}  // namespace
}  // namespace plat
