// The stream source voice on the recording engine: routing of every channel
// layout to the output slots, layers, the user and send matrices, pans, the
// effect chain, and the layouts and failures that leave no voice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/device_testing.h"
#include "sound/stream_source_voice.h"

namespace {

using orsl_testing::FakeDevice;
using orsl_testing::Pcm16;
using orsl_testing::GameConfig;
using plat::HRESULT;
using plat::test::FakeAudioVoiceState;

constexpr f32 kH = kOrslHalfPower;

// One voice on a recording engine, with what the checks need to look inside it. The format is a
// member because the descriptor points to it, and the matrix helpers need a voice that was created
// successfully.
struct Rig : FakeDevice {
  COrslStreamSourceVoice voice;
  plat::WAVEFORMATEXTENSIBLE format{};
  plat::AudioSendDescriptor sends[3] = {};
  u32 sendCount = 0;

  Rig() : FakeDevice(GameConfig(1)) {}
  HRESULT Create(const plat::WAVEFORMATEXTENSIBLE& f, u32 layers = 1, u32 vorbis = 0, u32 monoMask = 0,
                 u8 route = 0, bool meter = false, u32 filters = 2) {
    format = f;
    // Asks for the same route as the voice does, so sends[i] names the voice behind its send i and
    // Matrix can look up the gains by that voice's id.
    sendCount = OrslDeviceGetSends(device, sends, route);
    SOrslStreamVoiceDesc d{};
    d.format = &format.Format;
    d.monoMask = monoMask;
    d.vorbisOrder = vorbis;
    d.layers = layers;
    d.lfeLevel = 1.0f;
    d.filterCount = filters;
    // Always set, so a count of 0 filters still yields one filter in the chain.
    d.voiceFlags = plat::AUDIO_VOICE_USEFILTER;
    d.maxFrequencyRatio = 2.0f;
    d.route = route;
    d.levelMeter = meter;
    const HRESULT hr = voice.Create(device, d);
    // Reading the log also empties it, so a test that reads it later sees only the calls made
    // after creation.
    Log();
    return hr;
  }
  FakeAudioVoiceState* Fake() { return engine->Find(voice.Voice()); }
  // The matrix the voice holds for send i (empty when none was set).
  std::vector<f32> Matrix(u32 send) {
    const u32 id = engine->Find(sends[send].pOutputVoice)->id;
    auto it = Fake()->matrices.find(id);
    return it == Fake()->matrices.end() ? std::vector<f32>{} : it->second;
  }
  // Main matrix cell (slot, channel).
  f32 Main(u32 slot, u32 channel) { return Matrix(0)[slot * voice.GetChannels() + channel]; }
  // Slots channel c reaches (gain != 0).
  std::vector<u32> SlotsOf(u32 channel) {
    // Filled in ascending slot order, which is how the expected lists must be written.
    std::vector<u32> slots;
    for (u32 s = 0; s < 8; ++s)
      if (Main(s, channel) != 0.0f) slots.push_back(s);
    return slots;
  }
};

TEST(OrslStreamSourceVoice, ChannelLayoutsRouteToTheirSlots) {
  using Slots = std::vector<std::vector<u32>>;
  // Four-channel Vorbis has no mask in the table, so the order is dropped and the format's 0x603
  // decides. Six-channel Vorbis replaces the format's 0x3F, and its second channel is the centre,
  // slot 2. A speaker with no slot of its own is spread over two, as {6, 7} and {0, 2} show.
  struct Case {
    const char* what;
    u32 channels, mask, layers, vorbis;
    Slots slots;  // per channel
  } cases[] = {
      {"stereo", 2, 0, 1, 0, {{0}, {1}}},
      {"5.1 with the back pair", 6, 0x3F, 1, 0, {{0}, {1}, {2}, {3}, {4}, {5}}},
      {"5.1 with the side pair", 6, 0x60F, 1, 0, {{0}, {1}, {2}, {3}, {4}, {5}}},
      {"4 channels by count", 4, 0, 1, 0, {{0}, {1}, {4}, {5}}},
      {"4-channel Vorbis drops the order", 4, 0x603, 1, 1, {{0}, {1}, {4}, {5}}},
      {"5.1 Vorbis", 6, 0x3F, 1, 1, {{0}, {2}, {1}, {4}, {5}, {3}}},
      {"7.1 Vorbis", 8, 0, 1, 1, {{0}, {2}, {1}, {4}, {5}, {6}, {7}, {3}}},
      {"7 channels Vorbis", 7, 0, 1, 1, {{0}, {2}, {1}, {4}, {5}, {6, 7}, {3}}},
      {"front left of centre", 3, 0x43, 1, 0, {{0}, {1}, {0, 2}}},
      {"two stereo layers", 4, 0, 2, 0, {{0}, {1}, {0}, {1}}},
      {"two quad layers", 8, 0, 2, 0, {{0}, {1}, {4}, {5}, {0}, {1}, {4}, {5}}},
      {"two 6-channel layers", 12, 0, 2, 0, {{0}, {1}, {2}, {3}, {4}, {5}, {0}, {1}, {2}, {3}, {4}, {5}}},
  };
  for (const Case& c : cases) {
    Rig r;
    ASSERT_EQ(r.Create(Pcm16(c.channels, c.mask), c.layers, c.vorbis), plat::S_OK) << c.what;
    // One row for each of the 8 slots and one column per channel, layers included: 96 cells for 12
    // channels.
    ASSERT_EQ(r.Matrix(0).size(), 8u * c.channels) << c.what;
    for (u32 ch = 0; ch < c.channels; ++ch) EXPECT_EQ(r.SlotsOf(ch), c.slots[ch]) << c.what << " channel " << ch;
  }
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(7, 0x70F), 1, 1), plat::S_OK);
  // The sixth channel, back centre, has no slot, so both back slots take it at half power; the two
  // squared gains add up to 1.
  EXPECT_FLOAT_EQ(r.Main(6, 5), kH);
  EXPECT_FLOAT_EQ(r.Main(7, 5), kH);
}

TEST(OrslStreamSourceVoice, MonoWithTheCentreMaskPlaysOnlyFromTheCentre) {
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(1), 1, 0, plat::SPEAKER_FRONT_CENTER), plat::S_OK);
  EXPECT_EQ(r.Matrix(0), (std::vector<f32>{0, 0, 1, 0, 0, 0, 0, 0}));
  // The matrix is present and zero, not empty: the send was set explicitly at creation although
  // its level is 0.
  EXPECT_EQ(r.Matrix(1), (std::vector<f32>{0, 0}));  // send level 0
  EXPECT_EQ(r.voice.SetSendLevel(1.0f), plat::S_OK);
  // The centre folds to both sides at half power, and the level of 1 leaves that unchanged.
  EXPECT_EQ(r.Matrix(1), (std::vector<f32>{kH, kH}));
  // A placed voice does not pan.
  EXPECT_EQ(r.voice.SetPan(1.0f), plat::S_FALSE);
  EXPECT_EQ(r.voice.SetPan3D(1.0f, 0.0f, true), plat::S_FALSE);
}

TEST(OrslStreamSourceVoice, MonoPans) {
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(1)), plat::S_OK);
  EXPECT_NEAR(r.Main(0, 0), kH, 1e-6f);  // centred at creation
  EXPECT_NEAR(r.Main(1, 0), kH, 1e-6f);
  // Set before the pan to show that a pan rebuilds the second send with the stored level: hard
  // left gives 1 x 0.5 on the left and 0 on the right.
  ASSERT_EQ(r.voice.SetSendLevel(0.5f), plat::S_OK);
  ASSERT_EQ(r.voice.SetPan(-1.0f), plat::S_OK);
  EXPECT_NEAR(r.Main(0, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(r.Main(1, 0), 0.0f, 1e-6f);
  EXPECT_NEAR(r.Matrix(1)[0], 0.5f, 1e-6f);
  EXPECT_NEAR(r.Matrix(1)[1], 0.0f, 1e-6f);

  // Straight ahead through the centre speaker; hard right and behind without it.
  ASSERT_EQ(r.voice.SetPan3D(0.0f, -1.0f, true), plat::S_OK);
  const std::vector<f32> ahead = r.Matrix(0);
  EXPECT_NEAR(ahead[0], 0.0f, 1e-6f);
  EXPECT_NEAR(ahead[1], 0.0f, 1e-6f);
  EXPECT_NEAR(ahead[2], 1.0f, 1e-6f);
  EXPECT_NEAR(ahead[3], 1.0f, 1e-6f);  // the LFE level
  ASSERT_EQ(r.voice.SetPan3D(1.0f, 1.0f, false), plat::S_OK);
  const std::vector<f32> behind = r.Matrix(0);
  EXPECT_NEAR(behind[0] + behind[1] + behind[2] + behind[4], 0.0f, 1e-6f);
  // Fully right and fully to the rear ends on slot 5 alone, not on the back pair.
  EXPECT_NEAR(behind[5], 1.0f, 1e-6f);  // side right
}

TEST(OrslStreamSourceVoice, LayerLevelsTouchOnlyTheirChannels) {
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(4), 2), plat::S_OK);
  // Four channels in two layers make layer 1 channels 2 and 3.
  ASSERT_EQ(r.voice.SetLayerLevel(1, 0.5f), plat::S_OK);
  EXPECT_EQ(r.Fake()->channelVolumes, (std::vector<f32>{1, 1, 0.5f, 0.5f}));
  // Layer 1 must keep its 0.5 here, which works only because the voice reads the current volumes
  // back before it writes them all.
  ASSERT_EQ(r.voice.SetLayerLevel(0, 0.25f), plat::S_OK);
  EXPECT_EQ(r.Fake()->channelVolumes, (std::vector<f32>{0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(r.voice.SetLayerLevel(2, 0.0f), plat::S_FALSE);

  Rig single;
  ASSERT_EQ(single.Create(Pcm16(2)), plat::S_OK);
  ASSERT_EQ(single.voice.SetLayerLevel(0, 0.5f), plat::S_OK);
  EXPECT_EQ(single.Fake()->channelVolumes, (std::vector<f32>{0.5f, 0.5f}));
}

TEST(OrslStreamSourceVoice, UserMatrixRebuildsOnlyWhenItChanges) {
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(2)), plat::S_OK);
  ASSERT_EQ(r.voice.SetSendLevel(1.0f), plat::S_OK);
  EXPECT_EQ(r.Matrix(1), (std::vector<f32>{1, 0, 0, 1}));
  EXPECT_EQ(r.voice.SetMatrix(nullptr), plat::S_FALSE);  // the identity it has
  // Rows are the slots that receive and columns the slots R routed to, so swap[0 * 8 + 1] sends
  // what was front right to the front left.
  f32 swap[64] = {};
  for (u32 s = 2; s < 8; ++s) swap[s * 8 + s] = 1.0f;
  swap[0 * 8 + 1] = swap[1 * 8 + 0] = 1.0f;
  swap[2 * 8 + 2] = 0.0f;
  swap[2 * 8 + 0] = 0.5f;  // a little of the left into the centre
  // Drops the earlier entries so that the log check below sees only what SetMatrix causes.
  r.Log();
  ASSERT_EQ(r.voice.SetMatrix(swap), plat::S_OK);
  // The left channel now lands on slot 1 at full gain and on slot 2 at 0.5, while the right one
  // reaches only slot 0.
  EXPECT_EQ(r.SlotsOf(0), (std::vector<u32>{1, 2}));
  EXPECT_EQ(r.SlotsOf(1), (std::vector<u32>{0}));
  // The second send follows: left channel -> right side, plus the centre share on both.
  EXPECT_EQ(r.Matrix(1), (std::vector<f32>{0.5f * kH, 1, 1 + 0.5f * kH, 0}));
  EXPECT_FALSE(r.Log().empty());
  EXPECT_EQ(r.voice.SetMatrix(swap), plat::S_FALSE);
  // The repeated matrix must return before any engine call, so the log stays empty.
  EXPECT_TRUE(r.Log().empty());
  EXPECT_EQ(r.voice.SetPan(0.5f), plat::S_FALSE);  // stereo voices do not pan
}

TEST(OrslStreamSourceVoice, WideVoicesGetAnExplicitMatrixOnEverySend) {
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(12), 2, 0, 0, kOrslRouteDucking), plat::S_OK);
  // The ducking route is used here because it gives all three sends, including the one-channel
  // third.
  ASSERT_EQ(r.sendCount, 3u);
  for (u32 s = 0; s < 3; ++s) EXPECT_FALSE(r.Matrix(s).empty()) << "send " << s;
  // The third send hears each channel's stereo image.
  const std::vector<f32> third = r.Matrix(2);
  ASSERT_EQ(third.size(), 12u);
  EXPECT_NEAR(third[0], kH, 1e-6f);                 // front left: left only
  EXPECT_NEAR(third[2], 2.0f * kH * kH, 1e-6f);     // centre: both at -3 dB
  EXPECT_NEAR(third[3], 0.0f, 1e-6f);               // LFE left out
  EXPECT_NEAR(third[6], third[0], 1e-6f);           // layers repeat

  // A voice whose matrices cannot be set does not stay.
  Rig refused;
  // Counted before the attempt: the engine voice is made before its matrices are refused, so an
  // equal count afterwards shows that Create destroyed it again.
  const size_t voices = refused.engine->VoiceCount();
  refused.engine->FailCall("SetOutputMatrix", plat::E_FAIL);
  EXPECT_EQ(refused.Create(Pcm16(12), 2), plat::E_FAIL);
  EXPECT_EQ(refused.voice.Voice(), nullptr);
  EXPECT_EQ(refused.engine->VoiceCount(), voices);
}

TEST(OrslStreamSourceVoice, LayoutsItCannotRouteAreRefused) {
  struct Case {
    const char* what;
    u32 channels, layers, vorbis, filters;
    HRESULT expected;
  } cases[] = {
      {"9 channels in one layer", 9, 1, 0, 2, plat::E_FAIL},
      {"13 channels", 13, 1, 0, 2, plat::E_FAIL},
      {"layers of 3", 6, 2, 0, 2, plat::E_FAIL},
      {"more layers than channels", 2, 3, 0, 2, plat::E_FAIL},
      {"no layer", 2, 0, 0, 2, plat::E_FAIL},
      {"Vorbis order in layers", 4, 2, 1, 2, plat::E_FAIL},
      {"three filters", 2, 1, 0, 3, plat::E_INVALIDARG},
  };
  // The rows reach different checks. Nine channels pass the limit of 12 but not the 8 slots of a
  // single layer; six in two layers leave 3 each; four in two layers are a valid layout until the
  // Vorbis order is asked for.
  for (const Case& c : cases) {
    Rig r;
    // Starts from a working voice, so the null check below also proves that the earlier voice was
    // destroyed.
    ASSERT_EQ(r.Create(Pcm16(2)), plat::S_OK);
    EXPECT_EQ(r.Create(Pcm16(c.channels), c.layers, c.vorbis, 0, 0, false, c.filters), c.expected) << c.what;
    // E_INVALIDARG is left out because Create returns it before it destroys the earlier voice.
    if (c.expected == plat::E_FAIL) {
      EXPECT_EQ(r.voice.Voice(), nullptr) << c.what;
    }
  }
}

TEST(OrslStreamSourceVoice, EffectChainFiltersAndPitch) {
  Rig r;
  ASSERT_EQ(r.Create(Pcm16(2), 1, 0, 0, 0, false, 2), plat::S_OK);
  EXPECT_EQ(r.voice.GetMeterIndex(), -1);  // no meter asked for
  EXPECT_EQ(r.voice.GetFilterIndex(0), 0);
  EXPECT_EQ(r.voice.GetFilterIndex(1), 1);
  EXPECT_EQ(r.Fake()->effects.size(), 2u);
  // The rig passed this flag, but Create strips it because the filters in the chain do that work.
  EXPECT_EQ(r.Fake()->flags & plat::AUDIO_VOICE_USEFILTER, 0u);

  SOrslBiquadCoef block{};
  const SOrslFilterParams lowPass{1, 1000.0f, 0.7071f, 1.0f};
  ASSERT_TRUE(OrslDesignBiquad(&block, &lowPass));
  EXPECT_EQ(r.voice.SetFilterParams(1, block), plat::S_OK);
  const std::vector<std::string> log = r.Log();
  // One parameter change makes exactly one engine call, and the 24 bytes are the whole coefficient
  // block.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("SetEffectParameters(1, 24 bytes"), std::string::npos) << log[0];
  EXPECT_EQ(r.voice.SetFilterParams(2, block), plat::S_FALSE);

  // Pitch is in octaves and the engine takes a ratio, so -1 becomes 2 to the power of -1, or 0.5.
  ASSERT_EQ(r.voice.SetPitch(-1.0f), plat::S_OK);
  EXPECT_FLOAT_EQ(r.Fake()->frequencyRatio, 0.5f);
  EXPECT_EQ(r.voice.GetPitch(), -1.0f);

  // One filter when none is counted but the voice flags ask for one.
  Rig one;
  ASSERT_EQ(one.Create(Pcm16(1), 1, 0, 0, 0, false, 0), plat::S_OK);
  EXPECT_EQ(one.Fake()->effects.size(), 1u);
  // The single filter takes index 0, and the second keeps the -1 that marks it absent.
  EXPECT_EQ(one.voice.GetFilterIndex(1), -1);
}

}  // namespace
