// The stream player on the FAudio-backed engine with the mixer at the pass
// gate: what reaches the mix, the fades, stops, pauses and start positions of
// the player engine, its request hand-over, and 3-D mode.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "platform/file.h"
#include "sound/stream_player_testing.h"
#include "sound/stream_testing.h"
#include "tools/testing/temp_dir.h"

namespace {

using namespace talv::fixtures;
using orsl_testing::AsFloat;
using orsl_testing::MemoryFile;
using orsl_testing::PlainPlay;
using orsl_testing::PlayerRig;
using orsl_testing::StereoTone;
using orsl_testing::WaitUntil;

constexpr f32 kNoise = 1e-3f;  // the reverb's keep-alive signal in the mix

// Index of the first sample that differs from `expected`, or -1.
i64 FirstMismatch(const std::vector<f32>& out, const std::vector<f32>& expected, size_t from = 0) {
  // Samples past the end of the expected data must be silent, so capturing more passes than the
  // stream lasts also checks that it ended. If the capture is shorter than the expected data, the
  // remainder goes unchecked.
  for (size_t i = from; i < out.size(); ++i) {
    const f32 want = i < expected.size() ? expected[i] : 0.0f;
    if (std::fabs(out[i] - want) > kNoise) return static_cast<i64>(i);
  }
  return -1;
}

// A pass mixes 480 stereo frames, or 10 ms, so 9600 frames fill 20 passes. The 25 captured passes
// therefore cover the whole stream and five passes of silence after it.
TEST(OrslStreamPlayerMt, AMemoryWavReachesTheMixSampleForSampleAtTheNextPass) {
  const std::vector<i16> pcm = StereoTone(9600);
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(pcm)));
  PlayerRig r;
  const SOrslStreamPlayBlock block = PlainPlay();
  ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk);
  // The pending play holds its own reference to the file, before any update has handed the request
  // over.
  EXPECT_TRUE(wav.file.IsReferenced());
  EXPECT_EQ(r.State(), kOrslStrStartPending);
  r.Update();
  EXPECT_EQ(r.State(), kOrslStrStarted);
  // Latency 0: the first pass after the start mixes the stream's first frame.
  const std::vector<f32> out = r.Play(25);
  EXPECT_EQ(FirstMismatch(out, AsFloat(pcm)), -1);
  // The stream's end is worked off on another thread after the passes have run, so the state has
  // to be polled rather than read once.
  ASSERT_TRUE(WaitUntil([&] { return r.State() == 0; }));
  EXPECT_FALSE(wav.file.IsReferenced());
}

// A loop count of 2 gives three rounds of 2400 frames, 7200 frames or 15 passes. The last five of
// the 20 captured passes must be silent, which would catch a fourth round.
TEST(OrslStreamPlayerMt, LoopCountNPlaysNPlusOneTimes) {
  const std::vector<i16> pcm = StereoTone(2400);
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(pcm), true, 0, 2399));
  PlayerRig r;
  const SOrslStreamPlayBlock block = PlainPlay(2);
  ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk);
  r.Update();
  // Masked, because the state of a looping stream can carry the loops-left bit beside the started
  // one.
  EXPECT_EQ(r.State() & kOrslStrStarted, kOrslStrStarted);
  std::vector<f32> expected;
  for (int i = 0; i < 3; ++i) {
    const std::vector<f32> once = AsFloat(pcm);
    expected.insert(expected.end(), once.begin(), once.end());
  }
  const std::vector<f32> out = r.Play(20);
  EXPECT_EQ(FirstMismatch(out, expected), -1);
  ASSERT_TRUE(WaitUntil([&] { return r.State() == 0; }));
}

// What the mix gets when the fill thread keeps up; whether it keeps up at the
// mixer's real pace is a figure of bench/stream_player.cpp.
TEST(OrslStreamPlayerMt, AVorbisFileStreamPlaysThirtySecondsWithoutAGap) {
  // 6 s of music-like sound on disk, played five times: 30 s through the
  // fill thread's ring, round the loop four times.
  talv::testing::TempDir dir;
  const std::string path = dir.File("music.ogg");
  ASSERT_TRUE(orsl_test::WriteHostFile(
      path, MakeOggVorbis(TonePcm16(288000, 2, 48000, 0.4f), 2, 48000, {"LOOP=0"}, 0.2f)));
  COrslStrFile file;
  // The file object is declared before the rig, so it is destroyed after the player that reads
  // from it.
  ASSERT_EQ(file.Open(plat::HostPathToWindows(path).c_str(), nullptr), eORSL_STR_FILE_OK);
  PlayerRig r;
  const SOrslStreamPlayBlock block = PlainPlay(4);
  ASSERT_EQ(OrslStreamPlay(r.player, &file, 0, &block), kOrslOk);
  r.Update();
  ASSERT_EQ(r.State(), kOrslStrStarted | kOrslStrLoopsLeft);
  u32 silentPasses = 0;
  // 3000 passes of 10 ms make the 30 s. The count runs to 3008 because that is the next multiple
  // of 32, and the eight passes beyond the end are mixed but not judged.
  for (u32 passes = 0; passes < 3008; passes += 32) {
    // The fill thread tops the ring up whenever it falls below half, so from
    // there it holds far more than the two 32 KB buffers that 32 passes can
    // end; and 32 passes mix less than two of the three buffers queued.
    ASSERT_TRUE(WaitUntil([&] { return r.Core().m_holder.GetBufferFill() >= 0.5f; })) << passes;
    const std::vector<f32> out = r.Play(32, 32);
    for (u32 pass = 0; pass < 32 && passes + pass < 3000; ++pass) {
      f32 peak = 0.0f;
      // One pass is 960 interleaved samples. The peak is taken over both channels, so a pass
      // counts as silent only when neither of them carries the tone.
      for (size_t i = pass * 960; i < (pass + 1) * 960; ++i) peak = std::max(peak, std::fabs(out[i]));
      silentPasses += peak < 0.01f;
    }
  }
  EXPECT_EQ(r.Core().m_voice.GetLateSubmissions(), 0u);
  EXPECT_EQ(silentPasses, 0u);
  EXPECT_TRUE(WaitUntil([&] { return r.State() == 0; }));
}

// A long looping stream; it outlives the player that plays it.
struct LoopingWav {
  // The loop covers the whole second: its last frame, 47999, is inclusive, as 48000 frames are
  // numbered from 0.
  MemoryFile wav{MakeWav(2, 48000, 16, AsBytes(StereoTone(48000)), true, 0, 47999)};
};

// A player with the looping stream started.
struct Playing : LoopingWav, PlayerRig {
  // LoopingWav comes first in the base list, so its bytes and file are built before the player and
  // destroyed after PlayerRig's destructor has destroyed it. Swapping the bases would take the
  // file away from a living player.
  Playing() {
    // With -1 loops the stream does not run out, so a later change of state comes from the test's
    // own stop or pause and not from the end of the data.
    const SOrslStreamPlayBlock block = PlainPlay(-1);
    EXPECT_EQ(OrslStreamPlay(player, &wav.file, 0, &block), kOrslOk);
    Update();
    EXPECT_EQ(State() & kOrslStrStarted, kOrslStrStarted);
  }
  // Each stop is handed over by its own update. Two calls therefore reach the player one after the
  // other, the second meeting the fade of the first, instead of merging while still pending.
  void Stop(u32 mode, u32 fadeMs) {
    const SOrslStreamStopBlock stop{mode, fadeMs, eORSL_FADE_LINEAR};
    ASSERT_EQ(OrslStreamStop(player, &stop), kOrslOk);
    Update();
  }
  // Under the request lock.
  template <typename F>
  auto Read(F f) {
    // The result is returned by value, so what the caller compares is a copy made while the player
    // was kept from changing its fields.
    plat::CriticalSectionLock hold(&Core().m_lock);
    return f(Core());
  }
};

// The second stop asks for 500 ms. Modes 0 and 2 end up with that shorter fade, while modes 1 and
// 3 leave the running one at 1000 ms. PendingStopsMergeByMode tells the modes apart further, for
// stops that have not been handed over yet.
TEST(OrslStreamPlayerMt, StopModesAgainstAStopFadeWith1000MsLeft) {
  struct Case {
    u32 mode;
    f32 duration;  // of the stop fade afterwards
  } cases[] = {{1, 1000.0f}, {2, 500.0f}, {3, 1000.0f}, {0, 500.0f}};
  for (const Case& c : cases) {
    Playing r;
    r.Stop(0, 1000);
    // No pass runs between the two stops, so device time stands still and the first fade has all
    // of its 1000 ms left.
    r.Stop(c.mode, 500);
    EXPECT_EQ(r.Read([](COrslStrPlayerCore& p) { return p.m_envelope.duration; }), c.duration) << c.mode;
    EXPECT_EQ(r.State() & kOrslStrStopping, kOrslStrStopping) << c.mode;
  }
}

TEST(OrslStreamPlayerMt, AStopFadeEndsTheStreamOnceItFallsSilent) {
  Playing r;
  r.Play(10);
  // A stop during a fade-in would start from where the envelope is; here it is at 1.
  r.Stop(0, 100);
  // The 100 ms fade takes 10 passes, or 9600 samples, and the five passes after it must be silent.
  // Batches of five let the player settle in the middle of the fade and again at its end.
  const std::vector<f32> out = r.Play(15, 5);
  // The stream loops without end, so only the finished stop fade can bring the state to 0.
  ASSERT_TRUE(WaitUntil([&] { return r.State() == 0; }));
  // The level falls along the fade: quieter in its second half than in its first.
  auto peak = [&](size_t from, size_t to) {
    f32 p = 0.0f;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(out[i]));
    return p;
  };
  EXPECT_GT(peak(0, 4800), peak(4800, 9600));
  EXPECT_LT(peak(9600, out.size()), kNoise);
}

TEST(OrslStreamPlayerMt, PauseFadeThenResumeBeforeItEndsNeverPauses) {
  Playing r;
  // The fade would take 20 passes. After the 10 played below, the gain stands halfway, at 0.5.
  ASSERT_EQ(OrslStreamPause(r.player, 200), kOrslOk);
  r.Update();
  r.Play(10);
  EXPECT_EQ(r.State() & (kOrslStrPaused | kOrslStrPauseFading), kOrslStrPauseFading);
  // An exact value can be expected because Play settles after its last batch: while a fade runs,
  // it waits until the player has stepped at the present device time.
  EXPECT_FLOAT_EQ(r.Read([](COrslStrPlayerCore& p) { return p.m_pauseGain.current; }), 0.5f);
  ASSERT_EQ(OrslStreamResume(r.player, 200), kOrslOk);
  r.Update();
  // The resume replaces the pause fade, so just one of the two fading bits may be set.
  EXPECT_EQ(r.State() & (kOrslStrPauseFading | kOrslStrResumeFading), kOrslStrResumeFading);
  // 25 passes are 250 ms, longer than the 200 ms resume fade. Looking after every five passes
  // catches a pause that sets in only for a moment, and by the end the gain must be back at 1.
  for (int i = 0; i < 5; ++i) {
    r.Play(5);
    EXPECT_EQ(r.State() & kOrslStrPaused, 0u);
  }
  EXPECT_EQ(r.State(), kOrslStrStarted | kOrslStrLoopsLeft);
  EXPECT_FLOAT_EQ(r.Read([](COrslStrPlayerCore& p) { return p.m_pauseGain.current; }), 1.0f);

  // A pause fade runs to the pause; a resume without a fade brings back the full level.
  ASSERT_EQ(OrslStreamPause(r.player, 100), kOrslOk);
  r.Update();
  // 150 ms of passes outlast the 100 ms fade, so the fading bit must have given way to the paused
  // one.
  r.Play(15, 5);
  EXPECT_EQ(r.State() & (kOrslStrPaused | kOrslStrPauseFading), kOrslStrPaused);
  ASSERT_EQ(OrslStreamResume(r.player, 0), kOrslOk);
  r.Update();
  EXPECT_EQ(r.State() & kOrslStrPaused, 0u);
  EXPECT_FLOAT_EQ(r.Read([](COrslStrPlayerCore& p) { return p.m_pauseGain.current; }), 1.0f);
}

// Both fades run from 1 to 0 in 1000 ms. 400 ms bring them to 0.6, the 500 ms spent paused leave
// them there, and 300 ms more bring them to 0.3. Had they run on through the pause, they would
// have reached 0 by then.
TEST(OrslStreamPlayerMt, FadesFrozenByAPauseRunOnForTheirRemainingTime) {
  Playing r;
  ASSERT_EQ(OrslStreamSetPlayVolume(r.player, 0.0f, 1000), kOrslOk);
  ASSERT_EQ(OrslStreamSetLayerLevel(r.player, 0, 0.0f, 1000), kOrslOk);
  r.Update();
  EXPECT_EQ(r.State() & kOrslStrPlayVolumeFading, kOrslStrPlayVolumeFading);
  // Both levels are read under one hold of the lock, so the pair belongs to a single step of the
  // player.
  auto levels = [&] {
    return r.Read([](COrslStrPlayerCore& p) { return std::make_pair(p.m_playVolume.current, p.m_layers[0].current); });
  };
  r.Play(40);
  EXPECT_FLOAT_EQ(levels().first, 0.6f);
  EXPECT_FLOAT_EQ(levels().second, 0.6f);
  ASSERT_EQ(OrslStreamPause(r.player, 0), kOrslOk);
  r.Update();
  EXPECT_EQ(r.State() & kOrslStrPaused, kOrslStrPaused);
  r.Play(50);
  EXPECT_FLOAT_EQ(levels().first, 0.6f);
  EXPECT_FLOAT_EQ(levels().second, 0.6f);
  ASSERT_EQ(OrslStreamResume(r.player, 0), kOrslOk);
  r.Update();
  r.Play(30);
  EXPECT_FLOAT_EQ(levels().first, 0.3f);
  EXPECT_FLOAT_EQ(levels().second, 0.3f);
  r.Play(30);
  // Compared exactly, not approximately: a finished fade must stand on its target without a
  // rounding remainder.
  EXPECT_EQ(levels(), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(r.State() & kOrslStrPlayVolumeFading, 0u);
}

TEST(OrslStreamPlayerMt, StartPositions) {
  const std::vector<i16> pcm = StereoTone(9600);
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(pcm)));
  // Half of 9600 frames is 4800, and 50 ms at 48 frames per ms is 2400. Frame 9599 is the last
  // valid start and 9600 already fails, as do a fraction of 1 and a negative one. Starting at the
  // beginning ignores the position, here 5000.
  struct Case {
    const char* what;
    u32 unit;
    // Holds a frame count, milliseconds or the bit pattern of a float, depending on the unit,
    // which is why the fractions go through bit_cast.
    u32 position;
    i32 startSample;  // -1: the start fails
  } cases[] = {
      {"half the length", eORSL_START_FRACTION, std::bit_cast<u32>(0.5f), 4800},
      {"milliseconds", eORSL_START_MS, 50, 2400},
      {"samples", eORSL_START_SAMPLES, 9599, 9599},
      {"the beginning", eORSL_START_BEGIN, 5000, 0},
      {"at the length", eORSL_START_SAMPLES, 9600, -1},
      {"a whole fraction", eORSL_START_FRACTION, std::bit_cast<u32>(1.0f), -1},
      {"a negative fraction", eORSL_START_FRACTION, std::bit_cast<u32>(-0.5f), -1},
  };
  for (const Case& c : cases) {
    PlayerRig r;
    SOrslStreamPlayBlock block = PlainPlay();
    // The unit shares the flags word with the other play flags and sits in the bits from
    // kOrslPlayPositionShift upwards.
    block.flags = c.unit << kOrslPlayPositionShift;
    block.startPosition = c.position;
    // The call succeeds for bad positions too. They show up as a failed state only once the update
    // has let the player carry out the start.
    ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk) << c.what;
    r.Update();
    SOrslStrStatus status{};
    ASSERT_EQ(r.Core().GetStatus(&status, nullptr), kOrslOk);
    if (c.startSample < 0) {
      EXPECT_EQ(r.State(), kOrslStrFailed) << c.what;
      continue;
    }
    EXPECT_EQ(r.State(), kOrslStrStarted) << c.what;
    EXPECT_EQ(status.startSample, c.startSample) << c.what;
    EXPECT_EQ(status.info.length, 9600u) << c.what;
    if (c.unit == eORSL_START_FRACTION) {
      const std::vector<f32> out = r.Play(10);
      const std::vector<f32> all = AsFloat(pcm);
      // The offset is in samples: frame 4800 of a stereo stream is sample 9600. The 10 passes take
      // exactly the 4800 frames that are left.
      EXPECT_EQ(FirstMismatch(out, std::vector<f32>(all.begin() + 9600, all.end())), -1) << c.what;
    }
  }
  // Each case's player is gone by now, so neither a played stream nor a failed start may have kept
  // a reference.
  EXPECT_FALSE(wav.file.IsReferenced());
}

// The player takes requests from a single posted block. PostRequest returns 0 when the request was
// accepted and 1 when an earlier block still waits there.
TEST(OrslStreamPlayerMt, PostsWhileTheBlockWaitsAreRefused) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(48000))));
  PlayerRig r;
  COrslStrPlayerCore& core = r.Core();
  SOrslStrRequest start{};
  start.bits = kOrslReqStart;
  start.file = &wav.file;
  start.play = PlainPlay();
  SOrslStrRequest volume{};
  volume.bits = kOrslReqVolume;
  volume.volume = 0.5f;
  {
    // The player thread cannot take the block while the lock is held here.
    plat::CriticalSectionLock hold(&core.m_lock);
    wav.file.AddRef();  // the poster's reference, released by the start
    // The state turns to start pending with the post itself, before the player thread has seen the
    // block.
    EXPECT_EQ(core.PostRequest(start, nullptr, false), 0u);
    EXPECT_EQ(core.GetState(), kOrslStrStartPending);
    EXPECT_EQ(core.PostRequest(volume, nullptr, false), 1u);
    EXPECT_EQ(core.IsRequestPending(false), 1u);
    // An empty request is accepted even though the block is occupied, because it needs no room in
    // it.
    EXPECT_EQ(core.PostRequest(SOrslStrRequest{}, nullptr, false), 0u);  // nothing to post
  }
  // With true the call waits for the block to be taken. That needs the lock, so it has to come
  // after the scope that holds it.
  EXPECT_EQ(core.IsRequestPending(true), 0u);
  EXPECT_EQ(core.PostRequest(volume, nullptr, true), 0u);
  ASSERT_TRUE(WaitUntil([&] { return core.GetState() == kOrslStrStarted; }));
}

TEST(OrslStreamPlayerMt, AWaitingPostGivesUpOnAStuckPlayer) {
  // Declared before the rig, so the file outlives the player whose thread is waiting in one of its
  // reads.
  orsl_test::CHeldFile held(MakeWav(2, 48000, 16, AsBytes(StereoTone(48000))), 0);  // every read waits
  PlayerRig r;
  COrslStrPlayerCore& core = r.Core();
  // Shortens the bounded wait, so that the two calls which are meant to give up do so after 50 ms.
  core.m_postWaitMs = 50;
  SOrslStrRequest start{};
  start.bits = kOrslReqStart;
  start.file = &held;
  start.play = PlainPlay();
  // This reference passes to the player with the post, in the way the play function would hand one
  // over.
  held.AddRef();
  ASSERT_EQ(core.PostRequest(start, nullptr, false), 0u);
  ASSERT_TRUE(WaitUntil([&] { return core.IsRequestPending(false) == 0; }));  // taken; the open hangs
  SOrslStrRequest volume{};
  volume.bits = kOrslReqVolume;
  volume.volume = 0.5f;
  // The start has left the block, so there is room for one more request although the player is
  // stuck. The next post finds this one still waiting and gives up with 1.
  EXPECT_EQ(core.PostRequest(volume, nullptr, false), 0u);
  EXPECT_EQ(core.PostRequest(volume, nullptr, true), 1u);
  EXPECT_EQ(core.IsRequestPending(true), 1u);
  held.OpenGate();
  // The normal wait returns before the next call, since the player now needs time to finish
  // opening the file and take the volume request.
  core.m_postWaitMs = kOrslPostWaitMs;
  EXPECT_EQ(core.IsRequestPending(true), 0u);
  ASSERT_TRUE(WaitUntil([&] { return core.GetState() == kOrslStrStarted; }));
}

TEST(OrslStreamPlayerMt, AnEmitterPlacesAMonoStreamAndFollowsIt) {
  // A constant signal makes the sums below depend on the channel gains alone, not on which part of
  // the stream a pass happens to mix.
  std::vector<i16> pcm(48000, 8192);
  MemoryFile wav(MakeWav(1, 48000, 16, AsBytes(pcm), true, 0, 47999));
  PlayerRig r;
  SOrslStrRequest start{};
  start.bits = kOrslReqStart;
  start.file = &wav.file;
  start.play = PlainPlay(-1);
  OrslEmitter emitter;
  OrslEmitterInit(&emitter);
  emitter.position = {5.0f, 0.0f, 0.0f, 1.0f};
  wav.file.AddRef();
  ASSERT_EQ(r.Core().PostRequest(start, &emitter, false), 0u);
  // The request went straight to the player's core, bypassing the interface's pending request, so
  // the test polls the state instead of calling Update.
  ASSERT_TRUE(WaitUntil([&] { return r.Core().GetState() == (kOrslStrStarted | kOrslStrLoopsLeft); }));
  // Gives (right - left) / (right + left), from -1 for sound on the left only to 1 for the right
  // only. Sums of 3 and 1 give 0.5.
  auto balance = [&] {
    const std::vector<f32> out = r.Play(2, 2);
    f32 left = 0.0f, right = 0.0f;
    // Samples are interleaved, left first. Starting at 480 leaves the first 240 frames, half a
    // pass, out of the sums.
    for (size_t i = 480; i < out.size(); i += 2) {
      left += std::fabs(out[i]);
      right += std::fabs(out[i + 1]);
    }
    return (right - left) / (right + left);
  };
  const f32 first = balance();
  // More than 0.5 means that one side is over three times as loud as the other. Which side it is
  // does not matter to the test.
  EXPECT_GT(std::fabs(first), 0.5f);
  emitter.position.x = -5.0f;
  r.Core().Update3D(emitter);
  // The product is negative only if the two balances have opposite signs. As the first is at most
  // 1 in size, the second must exceed 0.25 on the other side.
  EXPECT_LT(balance() * first, -0.25f);  // the other side now
}

// ---- the interface's request merging --------------------------------------------------------

TEST(OrslStreamPlayerMt, AStopBeforeTheUpdateCancelsThePlayAndKeepsItsLevels) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(4800))));
  PlayerRig r;
  SOrslStreamPlayBlock block = PlainPlay();
  // The flags say which fields of the block are given; a volume or send level without its flag
  // would not count.
  block.flags = kOrslPlayVolume | kOrslPlaySendLevel;
  block.volume = 0.25f;
  block.sendLevel = 0.5f;
  const SOrslLayerLevel pairs[] = {{1, 0.75f}};
  block.layers = pairs;
  block.layerCount = 1;
  ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk);
  const SOrslStreamStopBlock stop{1, 500, eORSL_FADE_SINE};
  ASSERT_EQ(OrslStreamStop(r.player, &stop), kOrslOk);
  // The cancelled play gives its file back inside the stop call, without waiting for an update.
  EXPECT_FALSE(wav.file.IsReferenced());
  // A reference to the live pending request. The update below hands its contents over, so these
  // checks have to come first.
  const SOrslStrRequest& p = r.player->m_pending;
  // The start bit is gone, and the volume, send level and layer level of the play have become
  // requests of their own. Layer 1 appears as bit 1 of the mask, 0x2.
  EXPECT_EQ(p.bits, kOrslReqStop | kOrslReqPlayVolume | kOrslReqSendLevel | kOrslReqLayers);
  // The stop asked for 500 ms, but with its play cancelled it is left as an immediate one, without
  // fade or curve.
  EXPECT_EQ(p.stop.fadeMs, 0u);
  EXPECT_EQ(p.stop.fadeOutCurve, 0u);
  EXPECT_EQ(p.playVolume, 0.25f);
  EXPECT_EQ(p.playVolumeFadeMs, 0u);
  EXPECT_EQ(p.layerMask, 0x2u);
  EXPECT_EQ(p.layerLevels[1], 0.75f);
  r.Update();
  EXPECT_EQ(r.State(), 0u);
  EXPECT_EQ(r.Core().m_playVolume.current, 0.25f);
  EXPECT_EQ(r.Core().m_layers[1].current, 0.75f);
  EXPECT_EQ(r.Core().m_sendLevel, 0.5f);
}

TEST(OrslStreamPlayerMt, PendingStopsMergeByMode) {
  // Mode 0 takes the new fade, mode 1 the longer of the two, mode 2 the shorter, and mode 3 keeps
  // the pending one. An immediate stop beats these rules where tested: a pending 0 survives mode 0
  // with 200, and a new 0 replaces 1000 even in mode 1.
  struct Case {
    u32 pending, mode, fade, kept;
  } cases[] = {
      {1000, 1, 200, 1000}, {1000, 2, 200, 200}, {200, 2, 1000, 200}, {200, 1, 1000, 1000},
      {1000, 3, 200, 1000}, {1000, 0, 200, 200}, {0, 0, 200, 0},      {1000, 1, 0, 0},
  };
  PlayerRig r;
  for (const Case& c : cases) {
    const SOrslStreamStopBlock first{0, c.pending, 1}, second{c.mode, c.fade, 2};
    ASSERT_EQ(OrslStreamStop(r.player, &first), kOrslOk);
    ASSERT_EQ(OrslStreamStop(r.player, &second), kOrslOk);
    EXPECT_EQ(r.player->m_pending.stop.fadeMs, c.kept) << c.pending << " " << c.mode << " " << c.fade;
    // Hands the merged stop over, so that the next case does not merge with what this one left
    // behind.
    r.Update();
  }
  const SOrslStreamStopBlock tooLong{0, 30001, 1};
  EXPECT_EQ(OrslStreamStop(r.player, &tooLong), kOrslBadArgument);
}

TEST(OrslStreamPlayerMt, APauseWithoutFadeMakesAPendingPlayStartPaused) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(4800))));
  PlayerRig r;
  const SOrslStreamPlayBlock block = PlainPlay();
  ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk);
  // The pause is folded into the waiting play instead of following it, so the stream is never
  // heard between start and pause.
  ASSERT_EQ(OrslStreamPause(r.player, 0), kOrslOk);
  EXPECT_EQ(r.State(), 11u);
  r.Update();
  EXPECT_EQ(r.State(), kOrslStrStarted | kOrslStrPaused);
  const std::vector<f32> out = r.Play(3);
  EXPECT_EQ(FirstMismatch(out, {}), -1);  // silent while paused
  ASSERT_EQ(OrslStreamResume(r.player, 0), kOrslOk);
  r.Update();
  EXPECT_EQ(r.State(), kOrslStrStarted);
}

TEST(OrslStreamPlayerMt, LowPassBecomesFilterZero) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(4800))));
  PlayerRig r;
  // 24001 Hz is refused outright, whereas the accepted values 10 and 24000 are brought into the
  // range of 20 to 20000 Hz below.
  EXPECT_EQ(OrslStreamSetLowPass(r.player, 24001), kOrslBadArgument);
  ASSERT_EQ(OrslStreamSetLowPass(r.player, 10), kOrslOk);
  // Refers into the pending request, so the checks after each later call see the new values
  // without fetching them again.
  const SOrslFilterParams& f = r.player->m_pending.filters[0];
  EXPECT_EQ(f.type, 1u);
  EXPECT_EQ(f.frequency, 20.0f);
  EXPECT_EQ(f.q, 0.7071f);
  EXPECT_EQ(r.player->m_pending.filterMask, 1u);
  EXPECT_EQ(r.player->m_pending.bits, kOrslReqFilters);
  ASSERT_EQ(OrslStreamSetLowPass(r.player, 24000), kOrslOk);
  EXPECT_EQ(f.frequency, 20000.0f);
  // Zero switches the filter off by setting its type to 0. It stays a pending change, as the
  // filter already set in the player has to be cleared too.
  ASSERT_EQ(OrslStreamSetLowPass(r.player, 0), kOrslOk);
  EXPECT_EQ(f.type, 0u);
  r.Update();
  EXPECT_EQ(r.Core().m_filters[0].type, 0u);

  // A play's low-pass takes the same road.
  SOrslStreamPlayBlock block = PlainPlay();
  block.flags = kOrslPlayLowPass;
  block.lowPassHz = 1000;
  ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk);
  // The low-pass has moved out of the play into the request for filter 0, so the flag must be
  // cleared or it would be applied from two places.
  EXPECT_EQ(r.player->m_pending.play.flags & kOrslPlayLowPass, 0u);
  r.Update();
  EXPECT_EQ(r.Core().m_filters[0].type, 1u);
  EXPECT_EQ(r.Core().m_filters[0].frequency, 1000.0f);
}

// The two lengths, 4800 and 9600 frames, tell which stream was started.
TEST(OrslStreamPlayerMt, TwoPlaysInOneFrameStartOnlyTheSecond) {
  MemoryFile first(MakeWav(2, 48000, 16, AsBytes(StereoTone(4800))));
  MemoryFile second(MakeWav(2, 48000, 16, AsBytes(StereoTone(9600))));
  PlayerRig r;
  const SOrslStreamPlayBlock block = PlainPlay();
  ASSERT_EQ(OrslStreamPlay(r.player, &first.file, 0, &block), kOrslOk);
  ASSERT_EQ(OrslStreamPlay(r.player, &second.file, 0, &block), kOrslOk);
  // The second play replaces the pending first one and releases its file at once, before any
  // update.
  EXPECT_FALSE(first.file.IsReferenced());
  EXPECT_TRUE(second.file.IsReferenced());
  r.Update();
  SOrslStrStatus status{};
  ASSERT_EQ(OrslStreamGetStatus(r.player, &status), kOrslOk);
  EXPECT_EQ(status.info.length, 9600u);
  EXPECT_EQ(status.startSample, -1);
}

// Volume, send level and unfaded layer levels move into the new play. Changes with a fade, and the
// loop count set before it, stay requests of their own beside the start.
TEST(OrslStreamPlayerMt, APlayTakesInPendingChangesThatTakeEffectAtOnce) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(4800))));
  PlayerRig r;
  ASSERT_EQ(OrslStreamSetPlayVolume(r.player, 0.5f, 0), kOrslOk);
  ASSERT_EQ(OrslStreamSetPitch(r.player, -1.0f, 300), kOrslOk);  // faded: stays its own request
  ASSERT_EQ(OrslStreamSetSendLevel(r.player, 0.25f), kOrslOk);
  const f32 levels[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  ASSERT_EQ(OrslStreamSetLayerLevels(r.player, levels, 0), kOrslOk);
  ASSERT_EQ(OrslStreamSetLayerLevel(r.player, 2, 0.9f, 100), kOrslOk);  // faded
  ASSERT_EQ(OrslStreamSetLoopCount(r.player, 3), kOrslOk);
  SOrslStreamPlayBlock block = PlainPlay();
  const SOrslLayerLevel own[] = {{0, 1.0f}};
  block.layers = own;
  block.layerCount = 1;
  ASSERT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &block), kOrslOk);
  const SOrslStrRequest& p = r.player->m_pending;
  EXPECT_EQ(p.bits, kOrslReqStart | kOrslReqPitch | kOrslReqLayers | kOrslReqLoopCount);
  EXPECT_EQ(p.play.flags, kOrslPlayVolume | kOrslPlaySendLevel);
  EXPECT_EQ(p.play.volume, 0.5f);
  EXPECT_EQ(p.play.sendLevel, 0.25f);
  // Only layer 2 is left as bit 2, 0x4, because its later faded change took the place of the 0.3
  // set with the others.
  EXPECT_EQ(p.layerMask, 0x4u);
  // The play's own layer 0 and the pending layers 1, 3, 4 and 5. Layer 2 is missing, so layer 5 is
  // found at index 4 further down.
  ASSERT_EQ(p.play.layerCount, 5u);
  EXPECT_EQ(p.playLayers[0].level, 1.0f);  // the play's own pair wins
  // While the play waits, the loop count and immediate layer levels go into it.
  ASSERT_EQ(OrslStreamSetLoopCount(r.player, 7), kOrslOk);
  EXPECT_EQ(p.play.loopCount, 7);
  ASSERT_EQ(OrslStreamSetLayerLevel(r.player, 5, 0.0f, 0), kOrslOk);
  EXPECT_EQ(p.playLayers[4].level, 0.0f);
  // A refused play changes nothing.
  const SOrslLayerLevel twice[] = {{1, 0.5f}, {1, 0.5f}};
  SOrslStreamPlayBlock bad = PlainPlay();
  bad.layers = twice;
  bad.layerCount = 2;
  EXPECT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &bad), kOrslBadArgument);
  const SOrslLayerLevel seventh[] = {{6, 0.5f}};
  bad.layers = seventh;
  bad.layerCount = 1;
  EXPECT_EQ(OrslStreamPlay(r.player, &wav.file, 0, &bad), kOrslBadArgument);
  EXPECT_EQ(p.play.layerCount, 5u);
  r.Update();
  EXPECT_EQ(r.Core().m_playVolume.current, 0.5f);
  EXPECT_EQ(r.Core().m_layers[1].current, 0.2f);
  EXPECT_EQ(r.Core().m_layers[5].current, 0.0f);
  // The pitch fades over 300 ms, so the target is compared here and not a current value that is
  // still on its way.
  EXPECT_EQ(r.Core().m_pitch.to, -1.0f);
}

}  // namespace
