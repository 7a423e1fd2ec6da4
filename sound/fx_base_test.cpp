/*
 * Checks the effect base class from a single thread: lifetime, registration record, format rule,
 * negotiation and the hand-over of parameters. The format and registration tests go through a real
 * biquad filter, while lifetime and parameters use TestEffect, whose destructor and last consumed
 * value can be observed. Format and Extensible build descriptions whose fields agree with each
 * other, so a test can spoil one field and know what caused the refusal. Suggested formats and
 * registration records come back in task memory, and the test that asked for them frees them.
 */
#include "sound/fx_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "sound/fx_filter.h"

namespace {

using plat::WAVEFORMATEX;
using plat::WAVEFORMATEXTENSIBLE;

const plat::CLSID kTestClsid = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
const plat::AudioProcessorRegistration kTestRegistration = OrslMakeRegistration(kTestClsid, u"TestAPO");

// A consumer with a 4-byte block that notes its destruction.
class TestEffect final : public COrslFXParametersBase {
 public:
  // Members are initialised after the base constructor has run, so the base receives the address
  // of blocks that are not yet zeroed; whatever it wrote there would be overwritten.
  explicit TestEffect(bool* destroyed)
      : COrslFXParametersBase(&kTestRegistration, m_blocks, sizeof(u32), false), m_destroyed(destroyed) {}
  // The flag belongs to the test and has to outlive the effect, since the last write to it happens
  // during destruction.
  ~TestEffect() override { *m_destroyed = true; }
  // Ignores its buffers, which lets the tests call it with null pointers. BeginConsume does the
  // real work: it publishes pending parameters and hands back the block to copy from.
  void Process(u32, const plat::AudioProcessBuffer*, u32, plat::AudioProcessBuffer*, plat::BOOL) override {
    std::memcpy(&last, BeginConsume(), sizeof(last));
  }
  u32 last = 0;

 private:
  // Three blocks of the size given to the base constructor; the element type here and the sizeof
  // there have to change together.
  u32 m_blocks[3] = {};
  bool* m_destroyed;
};

// Derives block align and byte rate from the other fields: 2 channels of 16 bits at 48000 Hz give
// an align of 4 and 192000 bytes per second. The division rounds down, so 12-bit mono gets an
// align of 1.
WAVEFORMATEX Format(u16 tag, u32 channels, u32 bits, u32 rate = 48000) {
  const u16 align = static_cast<u16>(channels * bits / 8);
  return {tag, static_cast<u16>(channels), rate, rate * align, align, static_cast<u16>(bits), 0};
}

WAVEFORMATEXTENSIBLE Extensible(u32 channels, u32 bits, const plat::GUID& sub, u32 mask = 0) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format = Format(plat::WAVE_FORMAT_EXTENSIBLE, channels, bits);
  // The extensible part adds 22 bytes after the plain header: valid bits, channel mask and
  // subformat.
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = static_cast<u16>(bits);
  f.dwChannelMask = mask;
  f.SubFormat = sub;
  return f;
}

TEST(OrslFXBase, ReleaseAtZeroDestructsButLeavesTheMemoryToItsOwner) {
  // Storage on the stack, aligned for the effect and filled by placement new, so the effect's
  // memory never comes from the heap.
  alignas(TestEffect) unsigned char memory[sizeof(TestEffect)];
  bool destroyed = false;
  auto* effect = new (memory) TestEffect(&destroyed);
  EXPECT_EQ(effect->GetRefCount(), 1u);
  void* object = nullptr;
  ASSERT_EQ(effect->QueryInterface(plat::IID_IAudioProcessorParameters, &object), plat::S_OK);
  EXPECT_EQ(object, static_cast<plat::IAudioProcessorParameters*>(effect));
  // The object has two interface bases and so two possible IUnknown addresses. COM identity needs
  // one fixed answer, and here it is the IAudioProcessor side.
  ASSERT_EQ(effect->QueryInterface(plat::IID_IUnknown, &object), plat::S_OK);
  EXPECT_EQ(object, static_cast<plat::IAudioProcessor*>(effect));
  EXPECT_EQ(effect->GetRefCount(), 3u);
  // A failed query clears the pointer and takes no reference: the count stays at 3, as the 2
  // returned by the next release shows.
  EXPECT_EQ(effect->QueryInterface(plat::IID_IClassFactory, &object), plat::E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // Releases through either interface count on the one object.
  EXPECT_EQ(static_cast<plat::IAudioProcessorParameters*>(effect)->Release(), 2u);
  EXPECT_EQ(effect->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(effect->Release(), 0u);
  EXPECT_TRUE(destroyed);  // the block is still ours: a free would be a fault here
}

// The caller gets its own record and frees it with CoTaskMemFree; the effect's record is not
// touched by that.
TEST(OrslFXBase, RegistrationRecordIsACopyInTaskMemory) {
  COrslFXBiquadFilter filter(0);
  plat::AudioProcessorRegistration* r = nullptr;
  ASSERT_EQ(filter.GetRegistrationProperties(&r), plat::S_OK);
  EXPECT_TRUE(r->clsid == CLSID_OrslBiquadFilter);
  EXPECT_EQ(std::u16string(r->FriendlyName), u"OrslBiquadFilterAPO");
  EXPECT_EQ(r->Flags, 0x3Fu);
  EXPECT_EQ(r->MajorVersion, 1u);
  EXPECT_EQ(r->MinorVersion, 0u);
  EXPECT_EQ(r->MinInputBufferCount + r->MaxInputBufferCount + r->MinOutputBufferCount + r->MaxOutputBufferCount, 4u);
  plat::CoTaskMemFree(r);
}

// Runs each case twice, first with changes forbidden and then allowed. The verdict has to be the
// same both times; the permission decides only whether the format is rewritten.
TEST(OrslFXBase, FormatRuleAcceptsFloatAndTurnsTheRestIntoFloat) {
  COrslFXBiquadFilter fx(0);
  struct Case {
    const char* what;
    WAVEFORMATEX in;
    plat::HRESULT result;
    u16 channels, tag;
    u32 rate;
  };
  // No channels also means a block align of 0. The rewrite lifts the channels to 1 and the rate
  // from 500 to 1000 Hz, the lower ends of both ranges.
  WAVEFORMATEX xma0 = Format(357, 0, 16, 500);
  // Stereo at 16 bits needs an align of 4, so 3 contradicts the other fields and makes the format
  // invalid rather than unsupported.
  WAVEFORMATEX badAlign = Format(1, 2, 16);
  badAlign.nBlockAlign = 3;
  // The last three columns describe the format after the changing call. Unsupported rows are
  // clamped, 70 channels to 64 and 300000 Hz to 200000, while invalid rows keep their values.
  // Float passes without clamping, even with 100 channels.
  const Case cases[] = {
      {"float", Format(3, 2, 32), plat::S_OK, 2, 3, 48000},
      {"float, 100 channels, 8 kHz", Format(3, 100, 32, 8000), plat::S_OK, 100, 3, 8000},
      {"pcm16", Format(1, 2, 16), plat::APO_E_FORMAT_UNSUPPORTED, 2, 3, 48000},
      {"pcm 70 channels", Format(1, 70, 16), plat::APO_E_FORMAT_UNSUPPORTED, 64, 3, 48000},
      {"pcm 300 kHz", Format(1, 1, 16, 300000), plat::APO_E_FORMAT_UNSUPPORTED, 1, 3, 200000},
      {"no channels, 500 Hz", xma0, plat::APO_E_FORMAT_UNSUPPORTED, 1, 3, 1000},
      {"pcm 12 bits", Format(1, 1, 12), plat::E_INVALIDARG, 1, 1, 48000},
      {"bad block align", badAlign, plat::E_INVALIDARG, 2, 1, 48000},
      {"float 64 bits", Format(3, 1, 64), plat::E_INVALIDARG, 1, 3, 48000},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX kept = c.in;
    EXPECT_EQ(fx.ValidateFormat(&kept, false), c.result) << c.what;
    // With changes forbidden, not a byte may differ, even when the format is refused.
    EXPECT_EQ(std::memcmp(&kept, &c.in, sizeof(kept)), 0) << c.what;
    WAVEFORMATEX changed = c.in;
    EXPECT_EQ(fx.ValidateFormat(&changed, true), c.result) << c.what;
    EXPECT_EQ(changed.nChannels, c.channels) << c.what;
    EXPECT_EQ(changed.wFormatTag, c.tag) << c.what;
    EXPECT_EQ(changed.nSamplesPerSec, c.rate) << c.what;
    if (c.result == plat::APO_E_FORMAT_UNSUPPORTED) {
      EXPECT_EQ(changed.wBitsPerSample, 32) << c.what;
      EXPECT_EQ(fx.ValidateFormat(&changed, false), plat::S_OK) << c.what;  // a valid float format now
    }
  }
  // An extensible format keeps its tag; the change to float shows in the subformat, and the valid
  // bits go from 24 to 32.
  WAVEFORMATEXTENSIBLE ext = Extensible(2, 24, plat::SUBTYPE_PCM, 0x3);
  EXPECT_EQ(fx.ValidateFormat(&ext.Format, true), plat::APO_E_FORMAT_UNSUPPORTED);
  EXPECT_TRUE(ext.SubFormat == plat::SUBTYPE_IEEE_FLOAT);
  EXPECT_EQ(ext.Samples.wValidBitsPerSample, 32);
  EXPECT_EQ(ext.Format.wFormatTag, plat::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(fx.ValidateFormat(nullptr, true), plat::E_INVALIDARG);
}

TEST(OrslFXBase, ValidityTestCoversEveryKnownTag) {
  plat::ADPCMWAVEFORMAT adpcm{};
  // A mono block of 512 bytes has a 7-byte header that already holds two samples, and 4 bits for
  // each further one: (512 - 7) * 2 + 2 = 1012 samples. The byte rate is 22050 * 512 / 1012,
  // rounded down to 11155, and the 32 extra bytes are two 16-bit counts and seven coefficient
  // pairs.
  adpcm.wfx = {plat::WAVE_FORMAT_ADPCM, 1, 22050, 11155, 512, 4, 32};
  adpcm.wSamplesPerBlock = 1012;
  adpcm.wNumCoef = 7;
  std::memcpy(adpcm.aCoef, plat::kAdpcmCoefficients, sizeof(adpcm.aCoef));
  EXPECT_TRUE(OrslIsValidWaveFormat(&adpcm.wfx));
  adpcm.wSamplesPerBlock = 1011;
  EXPECT_FALSE(OrslIsValidWaveFormat(&adpcm.wfx));
  // Restored before the next field is spoiled, so that the refusal below can come only from the
  // coefficient.
  adpcm.wSamplesPerBlock = 1012;
  adpcm.aCoef[6].iCoef1 = 0;
  EXPECT_FALSE(OrslIsValidWaveFormat(&adpcm.wfx));

  // With this tag, block align and byte rate may both be 0; an align of 2 beside a byte rate of 0
  // is refused.
  WAVEFORMATEX wma = Format(353, 2, 16);
  wma.nBlockAlign = 0;
  wma.nAvgBytesPerSec = 0;
  EXPECT_TRUE(OrslIsValidWaveFormat(&wma));
  wma.nBlockAlign = 2;
  EXPECT_FALSE(OrslIsValidWaveFormat(&wma));

  // Valid bits may be fewer than the 24 of the container, as 20 are, but not more, as 28 are.
  WAVEFORMATEXTENSIBLE ext = Extensible(2, 24, plat::SUBTYPE_PCM, 0x3);
  ext.Samples.wValidBitsPerSample = 20;
  EXPECT_TRUE(OrslIsValidWaveFormat(&ext.Format));
  ext.Samples.wValidBitsPerSample = 28;
  EXPECT_FALSE(OrslIsValidWaveFormat(&ext.Format));
  ext = Extensible(2, 32, plat::SUBTYPE_IEEE_FLOAT, 0x7);  // three speakers for two channels
  EXPECT_FALSE(OrslIsValidWaveFormat(&ext.Format));
  ext.dwChannelMask = 0x3;
  // One byte short of the 22 that the extensible part needs; the mask was put right first.
  ext.Format.cbSize = 21;
  EXPECT_FALSE(OrslIsValidWaveFormat(&ext.Format));
  const WAVEFORMATEX unknown = Format(0x55, 2, 16);
  EXPECT_FALSE(OrslIsValidWaveFormat(&unknown));
}

TEST(OrslFXBase, NegotiationSuggestsTheMatchingFloatFormat) {
  COrslFXBiquadFilter fx(0);
  const WAVEFORMATEX output = Format(3, 2, 32);
  // A pointer that is neither null nor usable, so the null check below proves that the call clears
  // it on success.
  WAVEFORMATEX* suggestion = reinterpret_cast<WAVEFORMATEX*>(1);
  const WAVEFORMATEX same = Format(3, 2, 32);
  EXPECT_EQ(fx.IsInputFormatSupported(&output, &same, &suggestion), plat::S_OK);
  EXPECT_EQ(suggestion, nullptr);

  const WAVEFORMATEX slower = Format(3, 2, 32, 44100);
  // Null in place of the suggestion asks for the verdict alone.
  EXPECT_EQ(fx.IsInputFormatSupported(&output, &slower, nullptr), plat::APO_E_FORMAT_UNSUPPORTED);
  ASSERT_EQ(fx.IsInputFormatSupported(&output, &slower, &suggestion), plat::APO_E_FORMAT_UNSUPPORTED);
  ASSERT_NE(suggestion, nullptr);
  auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(suggestion);
  EXPECT_EQ(suggestion->wFormatTag, plat::WAVE_FORMAT_EXTENSIBLE);
  // The rate comes from the other side's format, not from the 44100 Hz requested.
  EXPECT_EQ(suggestion->nSamplesPerSec, 48000u);
  EXPECT_EQ(suggestion->cbSize, 22);
  EXPECT_TRUE(ext->SubFormat == plat::SUBTYPE_IEEE_FLOAT);
  EXPECT_EQ(ext->dwChannelMask, 0x3u);
  EXPECT_TRUE(OrslIsValidWaveFormat(suggestion));
  plat::CoTaskMemFree(suggestion);

  const WAVEFORMATEX mono = Format(3, 1, 32);
  ASSERT_EQ(fx.IsInputFormatSupported(&output, &mono, &suggestion), plat::APO_E_FORMAT_UNSUPPORTED);
  EXPECT_EQ(suggestion->nChannels, 2);
  EXPECT_TRUE(OrslIsValidWaveFormat(suggestion));
  plat::CoTaskMemFree(suggestion);

  // Input negotiation first holds the requested format to the rule; output
  // negotiation holds the other side to it.
  const WAVEFORMATEX pcm = Format(1, 2, 16);
  EXPECT_EQ(fx.IsInputFormatSupported(&output, &pcm, &suggestion), plat::E_INVALIDARG);
  EXPECT_EQ(suggestion, nullptr);
  EXPECT_EQ(fx.IsOutputFormatSupported(&pcm, &output, &suggestion), plat::E_INVALIDARG);
  ASSERT_EQ(fx.IsOutputFormatSupported(&output, &pcm, &suggestion), plat::APO_E_FORMAT_UNSUPPORTED);
  EXPECT_EQ(suggestion->wBitsPerSample, 32);
  // Two channels of 32-bit float make 8 bytes a frame, where the requested 16-bit format had 4.
  EXPECT_EQ(suggestion->nBlockAlign, 8);
  EXPECT_TRUE(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(suggestion)->SubFormat == plat::SUBTYPE_IEEE_FLOAT);
  plat::CoTaskMemFree(suggestion);
}

TEST(OrslFXBase, SuggestionsCarryTheMaskOfTheirChannelCount) {
  COrslFXBiquadFilter fx(0);
  // Indexed by channel count, with entry 0 unused. From 1 to 8 channels the mask has as many bits
  // set as there are channels (0x70F has seven); 9 channels have no mask and get 0.
  const u32 masks[10] = {0, 0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x70F, 0x63F, 0};
  for (u32 channels = 1; channels <= 9; ++channels) {
    const WAVEFORMATEX output = Format(3, channels, 32);
    // The rate differs from the output's on purpose: an equal format would be accepted and bring
    // no suggestion to look at.
    const WAVEFORMATEX requested = Format(3, channels, 32, 44100);
    WAVEFORMATEX* suggestion = nullptr;
    ASSERT_EQ(fx.IsInputFormatSupported(&output, &requested, &suggestion), plat::APO_E_FORMAT_UNSUPPORTED);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(suggestion)->dwChannelMask, masks[channels]) << channels;
    plat::CoTaskMemFree(suggestion);
  }
}

TEST(OrslFXBase, ParametersReachTheReaderAfterThePassThatTookThem) {
  bool destroyed = false;
  TestEffect effect(&destroyed);
  // A value no block holds, so reading 0 shows that the call wrote to it.
  u32 read = 99;
  effect.GetParameters(&read, sizeof(read));
  EXPECT_EQ(read, 0u);
  const u32 one = 1, two = 2, three = 3;
  effect.SetParameters(&one, sizeof(one));
  effect.GetParameters(&read, sizeof(read));
  EXPECT_EQ(read, 0u);  // not yet published
  effect.Process(0, nullptr, 0, nullptr, 1);
  EXPECT_EQ(effect.last, 1u);
  effect.GetParameters(&read, sizeof(read));
  EXPECT_EQ(read, 1u);
  effect.SetParameters(&two, sizeof(two));
  // Two calls before one pass: the second replaces the first, and neither the pass nor the reader
  // sees 2.
  effect.SetParameters(&three, sizeof(three));
  effect.Process(0, nullptr, 0, nullptr, 1);
  EXPECT_EQ(effect.last, 3u);
  effect.GetParameters(&read, sizeof(read));
  EXPECT_EQ(read, 3u);
  // Nothing was published since the last read, so the reader gets the same block again.
  effect.GetParameters(&read, sizeof(read));
  EXPECT_EQ(read, 3u);
  // Eight bytes against a block of four; the next pass still consumes 3.
  const u64 wide = 7;
  effect.SetParameters(&wide, sizeof(wide));  // another size is ignored
  effect.Process(0, nullptr, 0, nullptr, 1);
  EXPECT_EQ(effect.last, 3u);
}

}  // namespace
