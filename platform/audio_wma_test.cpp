// WMA formats and buffers: what the engines take (the real one and the
// recording fake share the rules) and how long a WMA buffer plays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_fake.h"
#include "platform/audio_wma.h"
#include "platform/detail/audio_wma.h"

namespace plat {
namespace {

// These tests drive WMA support from three sides: the real engine's checks on formats and buffers,
// the fake engine's timing, and the decoder stage called directly. Small builders make formats
// whose single fields a test can spoil, and a wrapper around the real engine turns each format
// into the result of creating a voice. Where real packets are needed, the test encoder supplies
// them and a helper decodes them in one go. The sample filter is state shared by the whole
// process, so the test that installs it must clear it before another decode.
WAVEFORMATEX Wma(WORD tag = WAVE_FORMAT_WMAUDIO2, u32 channels = 2, u32 align = 2230) {
  return {tag, static_cast<WORD>(channels), 48000, 20000, static_cast<WORD>(align), 16, 0};
}

// The tag moves into the first field of the SubFormat GUID, and the remaining fields are the fixed
// tail that wave format tags share. The 22 extra bytes are the valid bits (2), the channel mask
// (4) and the GUID (16). Mask 0x3 names two speakers, matching the two channels Wma() sets by
// default.
WAVEFORMATEXTENSIBLE WmaExtensible(WORD tag) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format = Wma();
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = 16;
  f.dwChannelMask = 0x3;
  f.SubFormat = {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  return f;
}

// Owns the engine and its mastering voice. Voices handed out by Source are not tracked here, so a
// test must stop using them before this goes out of scope.
struct RealWmaEngine {
  IAudioEngine* engine = nullptr;
  IAudioMasteringVoice* master = nullptr;
  RealWmaEngine() {
    EXPECT_EQ(AudioCreate(&engine), S_OK);
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
  }
  ~RealWmaEngine() { engine->Release(); }
  // Takes an untyped pointer so that plain and extensible formats, and raw encoder bytes, pass
  // alike. Without `voice` only the result matters and a created voice is destroyed at once; with
  // it the caller gets the voice.
  HRESULT Source(const void* format, IAudioSourceVoice** voice = nullptr) {
    IAudioSourceVoice* created = nullptr;
    HRESULT hr = engine->CreateSourceVoice(&created, static_cast<const WAVEFORMATEX*>(format));
    if (voice)
      *voice = created;
    else if (created)
      created->DestroyVoice();
    return hr;
  }
};

TEST(AudioWma, FormatsOfBothWmaVersionsAreTakenWhenWellFormed) {
  RealWmaEngine e;
  // Each refused format differs from an accepted one in a single field, so a refusal can only come
  // from that field.
  WAVEFORMATEX noAlign = Wma();
  noAlign.nBlockAlign = 0;
  WAVEFORMATEX noRate = Wma();
  noRate.nAvgBytesPerSec = 0;
  WAVEFORMATEX bits24 = Wma();
  bits24.wBitsPerSample = 24;
  const WAVEFORMATEXTENSIBLE ext2 = WmaExtensible(WAVE_FORMAT_WMAUDIO2);
  const WAVEFORMATEXTENSIBLE ext3 = WmaExtensible(WAVE_FORMAT_WMAUDIO3);
  const WAVEFORMATEX wma3 = Wma(WAVE_FORMAT_WMAUDIO3);
  const WAVEFORMATEX nine = Wma(WAVE_FORMAT_WMAUDIO2, 9);
  struct Case {
    const char* what;
    const void* format;
    HRESULT expected;
  } cases[] = {
      {"wma 2", &ext2.Format, S_OK},     {"wma 3", &wma3, S_OK},
      {"wma 3 extensible", &ext3, S_OK}, {"no packet size", &noAlign, E_INVALIDARG},
      {"no bit rate", &noRate, E_INVALIDARG}, {"24 bits", &bits24, E_INVALIDARG},
      {"9 channels", &nine, E_INVALIDARG},
  };
  for (const Case& c : cases) EXPECT_EQ(e.Source(c.format), c.expected) << c.what;
  // The "wma 2" row above is the extensible form; this one has the plain tag and no bytes after
  // the header.
  const WAVEFORMATEX plain = Wma();
  EXPECT_EQ(e.Source(&plain), S_OK);
}

TEST(AudioWma, BuffersNeedAStrictlyIncreasingTableOfOnePerPacket) {
  RealWmaEngine e;
  // Packets of 100 bytes make the 300 bytes below exactly three packets.
  const WAVEFORMATEX format = Wma(WAVE_FORMAT_WMAUDIO2, 2, 100);
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(e.Source(&format, &voice), S_OK);
  std::vector<u8> packets(300, 0);
  // Entries are running totals in bytes: 24576 / 4 bytes a frame = 6144 frames for the whole
  // buffer.
  const u32 good[3] = {8192, 16384, 24576};  // 2048 frames each
  auto submit = [&](u32 bytes, const u32* table, u32 count, u32 playBegin = 0, u32 playLength = 0) {
    AudioBuffer b{};
    b.AudioBytes = bytes;
    b.pAudioData = packets.data();
    b.PlayBegin = playBegin;
    b.PlayLength = playLength;
    const AudioBufferWma wma{table, count};
    // A null table with count 0 passes no table struct at all, while a null table with count 3
    // passes a struct whose pointer is null. Both must be refused.
    return voice->SubmitSourceBuffer(&b, table || count ? &wma : nullptr);
  };
  const u32 flat[3] = {8192, 8192, 24576};
  // The first entry has to be above zero too, as if a 0 stood before it.
  const u32 zero[3] = {0, 8192, 24576};
  EXPECT_EQ(submit(300, good, 3), S_OK);
  // 6000 + 144 = 6144 ends exactly on the last decoded frame; the 145 tried below is one too many.
  EXPECT_EQ(submit(300, good, 3, 6000, 144), S_OK);
  EXPECT_EQ(submit(300, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(submit(300, nullptr, 3), E_INVALIDARG);
  EXPECT_EQ(submit(300, good, 2), E_INVALIDARG);
  EXPECT_EQ(submit(250, good, 3), E_INVALIDARG);  // not whole packets
  EXPECT_EQ(submit(300, flat, 3), E_INVALIDARG);
  EXPECT_EQ(submit(300, zero, 3), E_INVALIDARG);
  EXPECT_EQ(submit(300, good, 3, 6144), E_INVALIDARG);  // play region past the decoded frames
  EXPECT_EQ(submit(300, good, 3, 6000, 145), E_INVALIDARG);

  // 300 bytes are 75 whole frames of this format, which leaves the WMA table as the reason for the
  // refusal.
  WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  IAudioSourceVoice* pcmVoice = nullptr;
  ASSERT_EQ(e.Source(&pcm, &pcmVoice), S_OK);
  AudioBuffer b{};
  b.AudioBytes = 300;
  b.pAudioData = packets.data();
  const AudioBufferWma table{good, 3};
  EXPECT_EQ(pcmVoice->SubmitSourceBuffer(&b, &table), E_INVALIDARG);
}

TEST(AudioWma, TheFakeEngineTakesWmaAndPlaysTheTablesLength) {
  test::FakeAudioEngine* fake = test::FakeAudioEngine::Create();
  // Both pointers name one object: the interface for ordinary calls, `fake` for stepping passes.
  // The single Release at the end covers both.
  IAudioEngine* engine = fake;
  ASSERT_EQ(engine->Initialize(), S_OK);
  IAudioMasteringVoice* master = nullptr;
  ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
  const WAVEFORMATEX format = Wma(WAVE_FORMAT_WMAUDIO2, 2, 100);
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(engine->CreateSourceVoice(&voice, &format), S_OK);
  std::vector<u8> packets(200, 0);
  // The last entry alone gives the length. At 480 frames a pass, 1200 frames outlast two passes
  // (960) and end in the third (1440); adding the entries up would give 2200 and leave the buffer
  // queued.
  const u32 table[2] = {1000 * 4, 1200 * 4};  // 1200 frames
  AudioBuffer b{};
  b.AudioBytes = 200;
  b.pAudioData = packets.data();
  const AudioBufferWma wma{table, 2};
  ASSERT_EQ(voice->SubmitSourceBuffer(&b, &wma), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  AudioVoiceState state{};
  fake->RunPass();
  fake->RunPass();
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 1u);
  fake->RunPass();
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  engine->Release();
}

TEST(AudioWma, EncoderMakesWholePacketsAndAFormatThatDescribesThem) {
  std::vector<i16> pcm(48000 * 2, 0);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<i16>((i * 37) % 2000 - 1000);
  test::WmaEncoding out;
  ASSERT_TRUE(test::EncodeWma(pcm.data(), 48000, 2, 48000, 126000, &out));
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(out.format.data());
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_WMAUDIO2);
  EXPECT_EQ(format->nBlockAlign, out.blockAlign);
  EXPECT_EQ(out.format.size(), sizeof(WAVEFORMATEX) + format->cbSize);
  EXPECT_EQ(out.packets.size() % out.blockAlign, 0u);
  // At least, not exactly: the last packet is filled up with silence.
  EXPECT_GE(out.packets.size() / out.blockAlign * out.framesPerPacket, 48000u);
  RealWmaEngine e;
  EXPECT_EQ(e.Source(out.format.data()), S_OK);
}

TEST(AudioWma, SamplesThatAreNotNumbersConvertToSilence) {
  constexpr f32 kNan = std::numeric_limits<f32>::quiet_NaN();
  constexpr f32 kInf = std::numeric_limits<f32>::infinity();
  // Finite samples scale by 32768 and clamp, so 0.5 gives 16384 and 1.0 gives 32767, while
  // infinities give 0. The largest float overflows to infinity when scaled yet must still clamp,
  // so whether a sample is a number has to be judged on the unscaled value.
  const struct {
    f32 sample;
    i16 pcm;
  } cases[] = {
      {kNan, 0},      {-kNan, 0},        {kInf, 0},         {-kInf, 0},    {0.0f, 0},
      {-0.0f, 0},     {0.5f, 16384},     {-0.5f, -16384},   {1.0f, 32767}, {-1.0f, -32768},
      {2.5f, 32767},  {-2.5f, -32768},   {1e38f, 32767},    {-1e38f, -32768},
      {std::numeric_limits<f32>::max(), 32767},  // scales past the float range: still a number
  };
  for (const auto& c : cases) EXPECT_EQ(detail::ToPcm16(c.sample), c.pcm) << c.sample;
}

// Decodes every packet of `e` as one buffer that ends the stream; the PCM.
std::vector<i16> DecodeThroughStage(const test::WmaEncoding& e, u32 channels) {
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(e.format.data());
  auto stage = detail::WmaSourceStage::Create(format);
  if (!stage) return {};
  const u32 packets = static_cast<u32>(e.packets.size() / e.blockAlign);
  std::vector<u32> table;
  // Running totals again, at two bytes a sample for each channel.
  for (u32 p = 1; p <= packets; ++p) table.push_back(p * e.framesPerPacket * channels * 2);
  AudioBuffer buffer{};
  // Ending the stream makes the stage hand over the buffer now instead of holding it for packets
  // still to come.
  buffer.Flags = AUDIO_END_OF_STREAM;
  buffer.AudioBytes = static_cast<u32>(e.packets.size());
  buffer.pAudioData = e.packets.data();
  std::vector<AudioBuffer> ready;
  stage->Decode(buffer, {table.data(), packets}, &ready);
  if (ready.size() != 1) return {};
  const auto* pcm = reinterpret_cast<const i16*>(ready[0].pAudioData);
  // Copied before Release, after which the stage's PCM must no longer be read.
  std::vector<i16> out(pcm, pcm + ready[0].AudioBytes / 2);
  stage->Release(ready[0].pContext);
  return out;
}

// Samples a damaged packet might leave, at chosen frames and channels.
struct PoisonedSample {
  u64 frame;
  u32 channel;
  f32 sample;
  i16 pcm;
};
// Frames must lie below the test's 4096 and no frame and channel pair may repeat, because the test
// expects exactly one changed sample per entry.
constexpr PoisonedSample kPoisoned[] = {
    {100, 0, std::numeric_limits<f32>::quiet_NaN(), 0},
    {700, 1, std::numeric_limits<f32>::infinity(), 0},
    {1500, 0, -std::numeric_limits<f32>::infinity(), 0},
    {2100, 1, 3.0f, 32767},
    {2900, 0, -3.0f, -32768},
};

// Frame numbers count from the opening of the decoder, and DecodeThroughStage opens a new stage
// each time, so the entries hit the same places on every run.
f32 PoisonSamples(u64 frame, u32 channel, f32 sample) {
  for (const PoisonedSample& p : kPoisoned)
    if (p.frame == frame && p.channel == channel) return p.sample;
  return sample;
}

TEST(AudioWma, TheStagePlaysSilenceWhereTheDecoderGaveNoNumber) {
  constexpr u32 kFrames = 4096;
  std::vector<i16> pcm(kFrames * 2);
  for (u32 i = 0; i < kFrames; ++i) {
    // The tones stay well inside the 16-bit range, so no clean sample is near the clamped values.
    // Frame 100 on the left is 8000 * sin(5), about -7671, and so differs clearly from the
    // expected 0.
    pcm[2 * i] = static_cast<i16>(8000.0 * std::sin(i * 0.05));
    pcm[2 * i + 1] = static_cast<i16>(6000.0 * std::sin(i * 0.03));
  }
  test::WmaEncoding e;
  ASSERT_TRUE(test::EncodeWma(pcm.data(), kFrames, 2, 48000, 128000, &e));
  const std::vector<i16> clean = DecodeThroughStage(e, 2);
  ASSERT_GE(clean.size(), size_t{kFrames} * 2);
  test::SetWmaSampleFilter(PoisonSamples);
  const std::vector<i16> poisoned = DecodeThroughStage(e, 2);
  // Cleared before the checks, since a failing ASSERT returns at once and would leave the filter
  // on for later tests.
  test::SetWmaSampleFilter(nullptr);
  ASSERT_EQ(poisoned.size(), clean.size());
  size_t differing = 0;
  for (size_t i = 0; i < clean.size(); ++i) differing += poisoned[i] != clean[i];
  // An equal count shows that the bad samples did not spread to their neighbours.
  EXPECT_EQ(differing, std::size(kPoisoned));
  for (const PoisonedSample& p : kPoisoned) {
    // Interleaved position: frame 700 on channel 1 is sample 1401.
    const size_t at = p.frame * 2 + p.channel;
    EXPECT_NE(clean[at], p.pcm) << p.frame;  // the fixture's own sample was something else
    EXPECT_EQ(poisoned[at], p.pcm) << p.frame;
  }
}

}  // namespace
}  // namespace plat
