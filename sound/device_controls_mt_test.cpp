// The device's mixing controls on the recording fake engine: listener checks
// and the automatic offset, the reverb in one operation set, limiters,
// detector-driven ducking, and the environment conversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "sound/device_testing.h"
#include "sound/fx_testing.h"

namespace {

using orsl_testing::FakeDevice;
using orsl_testing::GameConfig;
using testing::ElementsAre;

// A valid listener matching the device's default directions, factors and radius, so each test
// changes only the fields it is about.
SOrslListener Listener() {
  SOrslListener l{};
  l.front = {0, 0, -1, 0};
  l.top = {0, 1, 0, 0};
  l.scale = l.rolloff = l.doppler = 1.0f;
  l.radius = -1.0f;
  return l;
}

// In-range values throughout, so the engine accepts them unchanged. Gains are in hundredths of a
// decibel and delays in seconds.
const SOrslReverbEnvironment kEnvironment = {-1000, -100, 1.5f, 0.83f, -800, 0.02f, -200, 0.03f, 100, 100, 5000};

// Each case spoils or moves one field of a valid listener. Besides the result, it checks the dirty
// bits and, after a refusal, that the stored listener is untouched.
TEST(OrslDeviceControls, ListenerFieldChecks) {
  FakeDevice d;
  COrslDeviceCore& core = *d.device;
  EXPECT_EQ(OrslDeviceSetListener(d.device, nullptr, 0x80), kOrslOk);  // no accepted bit
  EXPECT_EQ(core.m_listenerDirty, 0u);

  struct Case {
    const char* name;
    u32 mask;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*change)(SOrslListener&);
    i32 expected;
  };
  // The values sit on both sides of each limit: 1e-39 is a denormal and fails, while the smallest
  // normal float passes. The last case puts NaN in the position but selects only the front, so it
  // must be accepted.
  const Case cases[] = {
      {"scale 0", kOrslListenerScale, [](SOrslListener& l) { l.scale = 0.0f; }, kOrslBadArgument},
      {"scale 1e-39", kOrslListenerScale, [](SOrslListener& l) { l.scale = 1e-39f; }, kOrslBadArgument},
      {"scale smallest normal", kOrslListenerScale, [](SOrslListener& l) { l.scale = 1.1754944e-38f; }, kOrslOk},
      {"scale infinite", kOrslListenerScale, [](SOrslListener& l) { l.scale = INFINITY; }, kOrslBadArgument},
      {"radius -1", kOrslListenerRadius, [](SOrslListener& l) { l.radius = -1.0f; }, kOrslOk},
      {"radius 0", kOrslListenerRadius, [](SOrslListener& l) { l.radius = 0.0f; }, kOrslBadArgument},
      {"radius 1e-38", kOrslListenerRadius, [](SOrslListener& l) { l.radius = 1e-38f; }, kOrslBadArgument},
      {"radius 1.2e-37", kOrslListenerRadius, [](SOrslListener& l) { l.radius = 1.2e-37f; }, kOrslOk},
      {"rolloff 10", kOrslListenerRolloff, [](SOrslListener& l) { l.rolloff = 10.0f; }, kOrslOk},
      {"Doppler 10.5", kOrslListenerDoppler, [](SOrslListener& l) { l.doppler = 10.5f; }, kOrslBadArgument},
      {"position NaN", kOrslListenerPosition, [](SOrslListener& l) { l.position.y = NAN; }, kOrslBadArgument},
      {"top infinite", kOrslListenerTop, [](SOrslListener& l) { l.top.z = -INFINITY; }, kOrslBadArgument},
      {"unselected NaN", kOrslListenerFront, [](SOrslListener& l) { l.position.x = NAN; }, kOrslOk},
  };
  for (const Case& c : cases) {
    SOrslListener before;
    ASSERT_EQ(OrslDeviceGetListener(d.device, &before), kOrslOk);
    // Accepted calls add their bits to this word; without the reset, bits from earlier cases would
    // break the exact comparison below.
    core.m_listenerDirty = 0;
    SOrslListener l = Listener();
    c.change(l);
    // The extra 0x80 is not an accepted field. It must be filtered out and so must not show up in
    // the dirty bits.
    EXPECT_EQ(OrslDeviceSetListener(d.device, &l, c.mask | 0x80), c.expected) << c.name;
    SOrslListener after;
    OrslDeviceGetListener(d.device, &after);
    if (c.expected == kOrslOk) {
      EXPECT_EQ(core.m_listenerDirty, c.mask) << c.name;
    } else {
      EXPECT_EQ(core.m_listenerDirty, 0u) << c.name;
      // Comparing the whole structure also catches a write to a field the case didn't select.
      EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << c.name;
    }
  }
}

// The setter only stores and marks. The panner must keep its old position until an update that
// includes the listener bit.
TEST(OrslDeviceControls, ListenerReachesThePannerAtTheUpdate) {
  FakeDevice d;
  SOrslListener l = Listener();
  l.position = {1, 2, 3, 0};
  l.scale = 2.0f;
  ASSERT_EQ(OrslDeviceSetListener(d.device, &l, kOrslListenerPosition | kOrslListenerScale), kOrslOk);
  OrslPanner panner;
  OrslDeviceGetPanner(d.device, &panner);
  EXPECT_EQ(panner.position.x, 0.0f);
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateEffects), kOrslOk);  // no listener bit
  OrslDeviceGetPanner(d.device, &panner);
  EXPECT_EQ(panner.position.x, 0.0f);
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateListener), kOrslOk);
  OrslDeviceGetPanner(d.device, &panner);
  EXPECT_EQ(panner.position.y, 2.0f);
  // The position was given with w 0; the update turns it into a point.
  EXPECT_EQ(panner.position.w, 1.0f);
  // A scale of 2 halves the speed of sound, to 171.75.
  EXPECT_EQ(panner.speedOfSound, 343.5f / 2.0f);
  // The default frame (looking along -z, up +y) moved to the listener.
  EXPECT_THAT(panner.listenerMatrix.m[3], ElementsAre(-1.0f, -2.0f, -3.0f, 1.0f));
  // The update has consumed the bits, so the next one starts with none set.
  EXPECT_EQ(d.device->m_listenerDirty, 0u);
}

TEST(OrslDeviceControls, AutomaticListenerOffset) {
  FakeDevice d;
  // Runs the update before reading, because the setters alone don't change the panner.
  auto offset = [&] {
    EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateListener), kOrslOk);
    OrslPanner p;
    OrslDeviceGetPanner(d.device, &p);
    return std::vector<f32>{p.offset.x, p.offset.y, p.offset.z};
  };
  // The default front is -z, and a positive factor points the other way, hence +200 on z.
  ASSERT_EQ(OrslDeviceSetListenerOffset(d.device, 200.0f, 1.0f), kOrslOk);
  EXPECT_THAT(offset(), ElementsAre(0.0f, 0.0f, 200.0f));

  SOrslListener l = Listener();
  l.front = {0, 0, 4, 0};  // any length: the offset uses its direction
  ASSERT_EQ(OrslDeviceSetListener(d.device, &l, kOrslListenerFront), kOrslOk);
  // -(10 * -0.5) is +5 along the unit front. Had the length of 4 been kept, the result would be
  // 20. The front set just before must not have ended the automatic mode.
  ASSERT_EQ(OrslDeviceSetListenerOffset(d.device, 10.0f, -0.5f), kOrslOk);
  EXPECT_THAT(offset(), ElementsAre(0.0f, 0.0f, 5.0f));

  ASSERT_EQ(OrslDeviceSetListenerOffset(d.device, -1.0f, 1.0f), kOrslOk);  // no radius: no offset
  // Also shows that the 5 from the previous step is cleared, not kept.
  EXPECT_THAT(offset(), ElementsAre(0.0f, 0.0f, 0.0f));

  l.offset = {7, 0, 0, 0};  // an explicit offset ends the automatic one
  ASSERT_EQ(OrslDeviceSetListener(d.device, &l, kOrslListenerOffset), kOrslOk);
  EXPECT_THAT(offset(), ElementsAre(7.0f, 0.0f, 0.0f));

  // Zero is refused although negative radii are allowed. The factor has to stay within -1 to 1,
  // and NaN fails the radius check.
  EXPECT_EQ(OrslDeviceSetListenerOffset(d.device, 0.0f, 1.0f), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceSetListenerOffset(d.device, 200.0f, 1.01f), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceSetListenerOffset(d.device, NAN, 0.0f), kOrslBadArgument);
}

// Voices 5 and 6 are the two reverb voices in the fake engine's numbering. The log must show one
// set number on every call and a single commit at the end.
TEST(OrslDeviceControls, ReverbChangesInOneOperationSet) {
  FakeDevice d;
  ASSERT_EQ(OrslDeviceSetReverb(d.device, &kEnvironment, 0.5f), kOrslOk);
  const std::vector<std::string> log = d.Log();
  // Two parameter calls, two volume calls and the commit.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_THAT(log[0], testing::StartsWith("#5.SetEffectParameters(0, 52 bytes, "));
  EXPECT_THAT(log[0], testing::EndsWith(", op=1) = 0x0"));
  EXPECT_THAT(log[1], testing::StartsWith("#6.SetEffectParameters(0, 52 bytes, "));
  // Level 0.5 times the voice factor 0.8.
  EXPECT_EQ(log[2], "#5.SetChannelVolumes([0.4 0.4 0.4 0.4 0.4 0.4], op=1) = 0x0");
  EXPECT_EQ(log[3], "#6.SetChannelVolumes([0.4 0.4 0.4 0.4 0.4 0.4], op=1) = 0x0");
  EXPECT_EQ(log[4], "CommitChanges(1) = 0x0");
  // Nothing may stay queued after the commit, and the volumes must have reached the voice.
  EXPECT_EQ(d.engine->PendingOperations(), 0u);
  EXPECT_THAT(d.engine->Voice(5)->channelVolumes, testing::Each(0.4f));
  plat::AudioReverbParameters sent;
  std::memcpy(&sent, d.engine->Voice(6)->effects[0].parameters.data(), sizeof(sent));
  // The environment's reverb of -200 hundredths is -2 dB.
  EXPECT_EQ(sent.ReverbGain, -2.0f);

  // The next change takes a new set.
  ASSERT_EQ(OrslDeviceSetReverb(d.device, &kEnvironment, 1.0f), kOrslOk);
  // Reading the log also empties it, so the check at the end of this test sees only the refused
  // calls.
  EXPECT_EQ(d.Log().back(), "CommitChanges(2) = 0x0");

  // Refusals leave everything as it was.
  EXPECT_EQ(OrslDeviceSetReverb(d.device, &kEnvironment, 1.01f), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceSetReverb(d.device, nullptr, 1.0f), kOrslBadArgument);
  SOrslReverbEnvironment loud = kEnvironment;
  loud.room = 100.0f;  // above 0 dB: the engine refuses it
  EXPECT_EQ(OrslDeviceSetReverb(d.device, &loud, 0.1f), kOrslDeviceFailure);
  SOrslReverbEnvironment broken = kEnvironment;
  // NaN saturates to the lowest integer, which puts the gain far outside the accepted range.
  broken.reverb = NAN;
  EXPECT_EQ(OrslDeviceSetReverb(d.device, &broken, 0.1f), kOrslDeviceFailure);
  // The refused parameter calls may be logged, but volumes must not follow them.
  for (const std::string& line : d.Log()) EXPECT_THAT(line, testing::Not(testing::HasSubstr("SetChannelVolumes")));
  // Still the level of the last accepted change, not the 0.1 passed with the refused ones.
  EXPECT_EQ(d.device->m_reverbLevel, 1.0f);
  EXPECT_EQ(d.device->m_environment.room, kEnvironment.room);
}

// Goes through the conversion alone, without a device, and checks values worked out by hand.
TEST(OrslDeviceControls, EnvironmentConversion) {
  SOrslReverbEnvironment e = kEnvironment;
  e.reflections = 800.0f;
  e.decayHFRatio = 0.5f;
  plat::AudioReverbParameters native;
  OrslReverbFromEnvironment(&e, &native);
  EXPECT_EQ(native.ReflectionsGain, 10.0f);  // 800 + 600, capped at 1000 mB
  EXPECT_EQ(native.HighEQGain, 6);           // ratio 0.3: 8 + trunc(4 log10 0.3)
  EXPECT_EQ(native.LowEQGain, 8);
  EXPECT_EQ(native.DecayTime, 1.5f);
  // Room gains turn from hundredths into whole decibels: -1000 becomes -10.
  EXPECT_EQ(native.RoomFilterMain, -10.0f);
  EXPECT_EQ(native.RoomFilterHF, -1.0f);
  // Delays turn from seconds into whole milliseconds: 0.02 becomes 20.
  EXPECT_EQ(native.ReflectionsDelay, 20u);
  EXPECT_EQ(native.ReverbDelay, 30);
  EXPECT_EQ(native.EarlyDiffusion, 15);
  EXPECT_EQ(native.WetDryMix, 100.0f);
  EXPECT_EQ(native.RoomFilterFreq, 5000.0f);
  e.reflections = -10000.0f;
  OrslReverbFromEnvironment(&e, &native);
  // -10000 plus 600 is -9400, or -94 dB: the shift applies at the low end too.
  EXPECT_EQ(native.ReflectionsGain, -94.0f);
  e.room = INFINITY;  // saturates; the engine refuses the result
  OrslReverbFromEnvironment(&e, &native);
  EXPECT_FALSE(plat::IsValidReverbParameters(native));
}

// Voice 2 is the master submix and effect 1 its limiter. Settings go out before the enable call,
// and the 20 bytes are the five floats of the parameters.
TEST(OrslDeviceControls, MasterLimiter) {
  FakeDevice d;
  const SOrslLimiterParams params{0.5f, 0.0f, 0.1f, 1.0f, 1.0f};
  EXPECT_EQ(OrslDeviceSetMasterLimiter(d.device, &params), kOrslOk);
  EXPECT_THAT(d.Log(), ElementsAre("#2.SetEffectParameters(1, 20 bytes, [0.5 0 0.1 1 1], op=0) = 0x0",
                                   "#2.EnableEffect(1, op=0) = 0x0"));
  // Without parameters only the enable call is expected; the settings sent before stay.
  EXPECT_EQ(OrslDeviceSetMasterLimiter(d.device, nullptr), kOrslOk);
  EXPECT_THAT(d.Log(), ElementsAre("#2.EnableEffect(1, op=0) = 0x0"));
  d.engine->FailCall("EnableEffect", plat::E_FAIL);
  EXPECT_EQ(OrslDeviceSetMasterLimiter(d.device, nullptr), kOrslDeviceFailure);

  // This device has the equaliser but no limiter in its master chain, so even valid settings find
  // an empty slot.
  FakeDevice plain(GameConfig(1, kOrslDeviceMasterEq));
  EXPECT_EQ(OrslDeviceSetMasterLimiter(plain.device, &params), kOrslEmptySlot);
}

// Follows one record through both detector states. The stored slope is 0.5; the update must send 1
// while the detector is idle and 0.5 once it has heard a loud signal.
TEST(OrslDeviceControls, GroupLimiterDuckingFollowsTheDetector) {
  FakeDevice d;
  const SOrslGroupLimiter record{{0.5f, -24.0f, 0.1f, 1.0f, 1.0f}, 0.0f};
  // Group 4 is past the last allowed index. Group 1 is a valid index, but this device has no voice
  // for it, hence the different code.
  EXPECT_EQ(OrslDeviceSetGroupLimiter(d.device, 4, &record), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceSetGroupLimiter(d.device, 0, nullptr), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceSetGroupLimiter(d.device, 1, &record), kOrslEmptySlot);
  EXPECT_EQ(OrslDeviceSetGroupLimiter(d.device, 0, &record), kOrslOk);
  EXPECT_TRUE(d.Log().empty());  // applied at the update

  // Idle detector: no limiting.
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateAll), kOrslOk);
  // Only the slope is replaced; the other four values are those of the record.
  EXPECT_THAT(d.Log(), ElementsAre("#3.SetEffectParameters(0, 20 bytes, [1 -24 0.1 1 1], op=0) = 0x0"));

  // A sound above the threshold on the detector voice: the record as it is.
  const SOrslDetectorSettings settings{-20.0f, 0.5f, {0, 0}};
  ASSERT_EQ(OrslDeviceSetLevelDetector(d.device, &settings), kOrslOk);
  // -20 dB arrives as 0.1, followed by the hold value; the rest of the settings is not sent.
  EXPECT_THAT(d.Log(), ElementsAre("#4.SetEffectParameters(0, 8 bytes, [0.1 0.5], op=0) = 0x0"));
  plat::IAudioProcessor* detector = d.engine->Voice(4)->effects[0].processor;
  // The fake engine doesn't run the audio here, so the test locks the detector and passes samples
  // through it by hand.
  orsl_testing::Lock(detector, 1);
  // An amplitude of 0.5 is well above the threshold of 0.1.
  std::vector<f32> loud(480, 0.5f);
  orsl_testing::Pass(detector, loud, 1);
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateAll), kOrslOk);
  // The record returns unchanged, so the idle update altered only its own copy.
  EXPECT_THAT(d.Log(), ElementsAre("#3.SetEffectParameters(0, 20 bytes, [0.5 -24 0.1 1 1], op=0) = 0x0"));

  EXPECT_EQ(OrslDeviceSetLevelDetector(d.device, nullptr), kOrslBadArgument);
  // With no groups configured, there is neither a detector voice nor a group voice to set.
  FakeDevice none(GameConfig(0));
  EXPECT_EQ(OrslDeviceSetLevelDetector(none.device, &settings), kOrslEmptySlot);
  EXPECT_EQ(OrslDeviceSetGroupLimiter(none.device, 0, &record), kOrslEmptySlot);
}

TEST(OrslDeviceControls, EqualiserBandsAreFlat) {
  SOrslBiquadCoef coef{};
  ASSERT_TRUE(OrslEqDesignBand(&coef, 800.0f, 1.0f, 1.0f));
  // At DC the response is the sum of the b terms over 1 - a1 - a2; the feedback terms are stored
  // with the sign that makes them add.
  EXPECT_NEAR((coef.b0 + coef.b1 + coef.b2) / (1.0f - coef.a1 - coef.a2), 1.0f, 1e-4f);  // unity at DC
  EXPECT_FLOAT_EQ(coef.b1, -coef.a1);
  // Values outside the ranges are clamped, not refused.
  ASSERT_TRUE(OrslEqDesignBand(&coef, 5.0f, 100.0f, 9.0f));
  // Designed from the limits themselves: 5 rises to 20, 100 drops to 7.94 and 9 to 2. Both calls
  // then compute from the same inputs, so the coefficients must match bit for bit.
  SOrslBiquadCoef clamped{};
  ASSERT_TRUE(OrslEqDesignBand(&clamped, 20.0f, 7.94f, 2.0f));
  EXPECT_EQ(std::memcmp(&coef, &clamped, sizeof(coef)), 0);
}

}  // namespace
