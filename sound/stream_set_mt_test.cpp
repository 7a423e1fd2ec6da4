// Stream sets on a device: channel choice, refusals, the device steps, and a
// memory stream played through a set on FAudio.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "sound/stream_player_testing.h"
#include "sound/stream_set.h"
#include "sound/stream_testing.h"

namespace {

using namespace orsl_testing;
using talv::fixtures::AsBytes;
using talv::fixtures::MakeWav;

// A set of `channels` on a device (the fake engine unless given).
template <typename Device = FakeDevice>
struct SetRig : Device {
  // Declared before setBlock, because members are built in this order and the block's size is read
  // from the config.
  SOrslStrSetConfig config;
  Block setBlock;
  COrslStrSet* set = nullptr;

  explicit SetRig(u32 channels)
      : config{0, channels, 4096, 0, 1}, setBlock(OrslStrSetGetMemorySize(&config)) {
    EXPECT_EQ(OrslStrSetCreate(&set, this->device, &config, setBlock.memory, OrslStrSetGetMemorySize(&config)),
              kOrslOk);
  }
  ~SetRig() {
    // The set goes before the device, whose base part is destroyed after this body. Destroy hands
    // back the start of the caller's block.
    if (set) {
      EXPECT_EQ(OrslStrSetDestroy(set), setBlock.memory);
    }
  }
  SOrslStrSetChannel& Channel(u32 i) { return set->m_core.channels[i]; }
  u32 Play(COrslStrFile* file, u32 mask = 0, i32 expect = kOrslOk) {
    const SOrslStrSetPlayBlock block{{0, 1.0f, 0.0f, 0, 0, 0.0f, 0, 0}, 0.0f};
    // A marker no play writes here: a refused block would leave it, while a play without a channel
    // sets it to 0.
    u32 id = 0xDEAD;
    EXPECT_EQ(OrslStrSetPlay(set, mask, file, 0, &block, &id), expect);
    return id;
  }
};

// A valid block at x on the first axis; callers spoil single fields to test refusals. The
// remaining fields are zero.
SOrslStrSetPlay3dBlock Positioned(f32 x) {
  SOrslStrSetPlay3dBlock b{};
  b.common.volume = 1.0f;
  b.position[0] = x;
  b.position[3] = 1.0f;
  b.minDistance = 1.0f;
  b.maxDistance = 100.0f;
  return b;
}

// Stereo, 16 bits at 48000 Hz, so 480 frames last 10 ms.
std::vector<u8> Wav(u32 frames) { return MakeWav(2, 48000, 16, AsBytes(StereoTone(frames))); }

TEST(OrslStrSetMt, ASetOfOneChannelPlayedTwiceTakesItAgainAndLetsTheFirstFileGo) {
  MemoryFile a(Wav(480)), b(Wav(480));  // files outlive the set's references
  SetRig<> r(1);
  const u32 first = r.Play(&a.file);
  // No device update runs in between, so both starts go to the same record. Setting the second
  // file releases the first, and the new serial makes the ids differ though both name channel 0.
  const u32 second = r.Play(&b.file);
  EXPECT_EQ(first & 0xFF, 0u);
  EXPECT_EQ(second & 0xFF, 0u);
  EXPECT_NE(first, second);
  EXPECT_FALSE(a.file.IsReferenced());
  EXPECT_TRUE(b.file.IsReferenced());
}

TEST(OrslStrSetMt, RefusedPlaysChangeNothing) {
  SetRig<> r(1);
  MemoryFile wav(Wav(480));
  orsl_test::CHeldFile onDisk(Wav(480));  // read as a file on disk is
  COrslStrFile closed;
  // These three pass the block checks and are refused by ChooseChannel, before the list or a
  // record is touched.
  r.Play(&wav.file, 0x2, kOrslBadArgument);     // no channel of the mask
  r.Play(&onDisk, 0, kOrslBadArgument);         // not a memory file
  r.Play(&closed, 0, kOrslBadArgument);         // not open
  const SOrslStrSetPlayBlock plain{{0, 1.0f, 0.0f, 0, 0, 0.0f, 0, 0}, 0.0f};
  struct Case {
    const char* what;
    SOrslStrSetPlayBlock block;
  };
  // Each case changes one field of a block that is otherwise accepted, so the refusal must come
  // from that field.
  auto with = [&](auto change) {
    SOrslStrSetPlayBlock b = plain;
    change(b);
    return b;
  };
  for (const Case& c : {Case{"volume", with([](auto& b) { b.common.volume = 1.5f; })},
                        Case{"pitch", with([](auto& b) { b.common.pitch = -2.5f; })},
                        Case{"send level", with([](auto& b) { b.common.sendLevel = -0.1f; })},
                        Case{"low-pass", with([](auto& b) { b.common.lowPassHz = 24001; })},
                        Case{"fade-in", with([](auto& b) { b.common.fadeInMs = 30001; })},
                        Case{"pan", with([](auto& b) { b.pan = 1.5f; })}}) {
    u32 id = 7;
    EXPECT_EQ(OrslStrSetPlay(r.set, 0, &wav.file, 0, &c.block, &id), kOrslBadArgument) << c.what;
    // The checks fail before Play zeroes the id, so the caller's 7 has to survive.
    EXPECT_EQ(id, 7u) << c.what;
  }
  // One field is spoiled in each: a velocity that is not a number, a minimum distance of 0, and a
  // maximum of 0.5 below the minimum of 1.
  for (const SOrslStrSetPlay3dBlock& b : {[] {
                                            auto p = Positioned(0.0f);
                                            p.velocity[1] = NAN;
                                            return p;
                                          }(),
                                          [] {
                                            auto p = Positioned(0.0f);
                                            p.minDistance = 0.0f;
                                            return p;
                                          }(),
                                          [] {
                                            auto p = Positioned(0.0f);
                                            p.maxDistance = 0.5f;
                                            return p;
                                          }()})
    EXPECT_EQ(OrslStrSetPlay3d(r.set, 0, &wav.file, 0, &b, nullptr), kOrslBadArgument);
  EXPECT_FALSE(wav.file.IsReferenced());
  EXPECT_EQ(r.set->m_head, nullptr);
}

TEST(OrslStrSetMt, ABadPauseFadeIsRefusedWithoutWaitingForTheLock) {
  SetRig<> r(1);
  plat::HANDLE held = plat::CreateEvent(true, false), done = plat::CreateEvent(true, false);
  // The lock is held by another thread because a critical section lets its own thread in again,
  // and the calls would then pass without proving anything.
  std::thread holder([&] {
    plat::CriticalSectionLock hold(&r.set->m_lock);
    plat::SetEvent(held);
    plat::WaitForSingleObject(done, plat::INFINITE);
  });
  // Makes sure the lock is really held before the calls are made.
  plat::WaitForSingleObject(held, plat::INFINITE);
  // The holder lets go after done is set, further down. A call that took the lock before checking
  // its fade would hang the test here.
  EXPECT_EQ(OrslStrSetPause(r.set, 0, 1, 30001), kOrslBadArgument);
  EXPECT_EQ(OrslStrSetStop(r.set, 0, 30001, 1), kOrslBadArgument);
  EXPECT_EQ(OrslStrSetVolume(r.set, 0, 0.5f, 30001), kOrslBadArgument);
  plat::SetEvent(done);
  holder.join();
  plat::CloseHandle(held);
  plat::CloseHandle(done);
}

TEST(OrslStrSetMt, TheStatusOfAChannelPastTheCountIsZeroed) {
  SetRig<> r(4);
  SOrslStrSetStatus status;
  // Filled with a non-zero pattern, so that the comparison shows every byte of the record was
  // written.
  std::memset(&status, 0xAB, sizeof status);
  f32 level = 5.0f;
  // Index 4 is the first one past a count of four; index 3 below is the last valid one.
  EXPECT_EQ(OrslStrSetGetStatus(r.set, 4, &status, &level), kOrslBadArgument);
  const SOrslStrSetStatus zero{};
  EXPECT_EQ(std::memcmp(&status, &zero, sizeof status), 0);
  EXPECT_EQ(level, 0.0f);
  // A null status is refused even for a valid channel.
  EXPECT_EQ(OrslStrSetGetStatus(r.set, 3, nullptr, &level), kOrslBadArgument);
  EXPECT_EQ(OrslStrSetGetStatus(r.set, 3, &status, &level), kOrslOk);
  EXPECT_EQ(status.status, 0u);
}

TEST(OrslStrSetMt, FourChannelsAreTakenFreeFirstThenOldestStarted) {
  SetRig<> r(4);
  MemoryFile wav(Wav(480));
  std::vector<u32> channels;
  // The first four plays fill channels 0 to 3, the next two take 0 and 1 again as the oldest. The
  // list is then 2, 3, 0, 1, so mask 0xC takes channel 2 and leaves 3, 0, 1, 2.
  for (u32 mask : {0u, 0u, 0u, 0u, 0u, 0u, 0xCu}) channels.push_back(r.Play(&wav.file, mask) & 0xFF);
  EXPECT_EQ(channels, (std::vector<u32>{0, 1, 2, 3, 0, 1, 2}));
  // Channel 3 is now the oldest start; a stop frees channel 1, which the
  // next play takes before any busy one.
  EXPECT_EQ(OrslStrSetStop(r.set, 0x2, 0, 1), kOrslOk);
  EXPECT_EQ(r.Play(&wav.file) & 0xFF, 1u);
  // Channel 1 has moved to the end, so the list is 3, 0, 2, 1 and the head is taken.
  EXPECT_EQ(r.Play(&wav.file) & 0xFF, 3u);
  EXPECT_EQ(OrslStrSetStop(r.set, 0, 0, 1), kOrslOk);
  // No update ran, so each reference was still held by a record, and the stop released them all.
  EXPECT_FALSE(wav.file.IsReferenced());
}

TEST(OrslStrSetMt, APlayStoppedBeforeTheUpdateNeverReachesTheChannel) {
  SetRig<> r(2);
  MemoryFile wav(Wav(480));
  r.Play(&wav.file, 0x2);
  // The start has not left the record and the channel reads 0, so the stop clears the record
  // instead of posting a stop.
  EXPECT_EQ(OrslStrSetStop(r.set, 0x2, 0, 1), kOrslOk);
  ASSERT_EQ(OrslDeviceUpdate(r.device, kOrslUpdateStreamSet), kOrslOk);
  EXPECT_EQ(r.Channel(1).pending.bits, 0u);
  EXPECT_EQ(r.Channel(1).player.m_blocksPosted, 0u);
  // The stop itself does not unlink the record; the update does, on finding it idle and without
  // flags.
  EXPECT_EQ(r.set->m_head, nullptr);
  EXPECT_FALSE(wav.file.IsReferenced());
}

TEST(OrslStrSetMt, AVolumeAskedAfterTheStartTravelsWithItAndBusyChannelsKeepTheirRecords) {
  MemoryFile a(Wav(480)), b(Wav(480));
  SetRig<> r(1);
  r.Play(&a.file);
  EXPECT_EQ(OrslStrSetVolume(r.set, 0, 0.25f, 40), kOrslOk);
  {
    plat::CriticalSectionLock hold(&r.set->m_lock);
    // Runs just the first device step. Without the posting step the request stays in pending,
    // where it can be looked at.
    ASSERT_EQ(OrslStrSetApplyRequests(&r.set->m_core, r.set->m_head, false), kOrslOk);
  }
  const SOrslStrRequest& p = r.Channel(0).pending;
  // One request carries the start, the volume asked after it, the pan and the filters.
  EXPECT_EQ(p.bits, kOrslReqStart | kOrslReqPlayVolume | kOrslReqPan | kOrslReqFilters);
  EXPECT_EQ(p.file, &a.file);
  EXPECT_EQ(p.playVolume, 0.25f);
  EXPECT_EQ(p.playVolumeFadeMs, 40u);
  // No low-pass flag here, although the set gives one with each play: the cutoff has moved to the
  // filters.
  EXPECT_EQ(p.play.flags, kOrslPlayVolume | kOrslPlayPitch | kOrslPlaySendLevel);
  // The record has been emptied, and its file reference now belongs to the pending request.
  EXPECT_EQ(r.set->m_records[0].flags, 0u);
  // The channel is busy with that start: a new one waits in its record.
  r.Play(&b.file);
  {
    plat::CriticalSectionLock hold(&r.set->m_lock);
    ASSERT_EQ(OrslStrSetApplyRequests(&r.set->m_core, r.set->m_head, false), kOrslOk);
  }
  // The pending start is not overwritten by the second one, which keeps its flag and its own file
  // reference.
  EXPECT_EQ(r.Channel(0).pending.file, &a.file);
  EXPECT_TRUE(r.set->m_records[0].flags & kOrslSetReqStart);
  // Destroying the set lets both files go, the one never posted included.
}

TEST(OrslStrSetMt, AMemoryStreamPlaysThroughTheSetAndItsChannelLeavesTheActiveList) {
  // At 48000 Hz, 2400 frames last 50 ms.
  MemoryFile wav(Wav(2400));  // 50 ms, outliving the play
  SetRig<GatedDevice> r(2);
  const u32 id = r.Play(&wav.file, 0x2);
  EXPECT_EQ(id & 0xFF, 1u);
  ASSERT_EQ(OrslDeviceUpdate(r.device, kOrslUpdateAll), kOrslOk);
  COrslStrPlayerCore& player = r.Channel(1).player;
  // The start is carried out on another thread, so the test waits for the state instead of
  // expecting it right after the update.
  ASSERT_TRUE(WaitUntil([&] { return player.GetState() & kOrslStrStarted; }));
  SOrslStrSetStatus status{};
  ASSERT_EQ(OrslStrSetGetStatus(r.set, 1, &status, nullptr), kOrslOk);
  EXPECT_TRUE(status.status & kOrslStrStarted);
  // The drain ends on the engine's played count, which only moves with
  // passes: keep running them until the play ends, however late the voice
  // thread gets to it on a loaded machine.
  f32 peak = 0.0f;
  ASSERT_TRUE(WaitUntil([&] {
    // The peak is gathered inside the wait, since these passes are the ones that render the sound.
    for (f32 v : r.Run(5)) peak = std::max(peak, std::fabs(v));
    // Both are needed: the state has returned to 0 and the voice has no buffer end left to answer.
    return player.m_voice.AllBufferEndsAnswered() && player.GetState() == 0;
  }));
  EXPECT_GT(peak, 0.1f);
  // The play has ended, but its record leaves the list at the next device update, so one more is
  // run.
  ASSERT_EQ(OrslDeviceUpdate(r.device, kOrslUpdateAll), kOrslOk);
  EXPECT_EQ(r.set->m_head, nullptr);
  EXPECT_FALSE(wav.file.IsReferenced());
}

TEST(OrslStrSetMt, APositionedChannelIsPlacedByTheDevicesPanner) {
  MemoryFile wav(MakeWav(1, 48000, 16, AsBytes(std::vector<i16>(4800, 8192))));  // outlives the play
  SetRig<GatedDevice> r(1);
  // Five units along the first axis lies between the distances 1 and 100, away from the centre.
  const SOrslStrSetPlay3dBlock block = Positioned(5.0f);
  ASSERT_EQ(OrslStrSetPlay3d(r.set, 0, &wav.file, 0, &block, nullptr), kOrslOk);
  ASSERT_EQ(OrslDeviceUpdate(r.device, kOrslUpdateAll), kOrslOk);
  // The expected values come from the device's own panner and an emitter built by hand, so the
  // test compares the path through the set with a direct computation.
  OrslPanner panner;
  ASSERT_EQ(OrslDeviceGetPanner(r.device, &panner), kOrslOk);
  OrslEmitter expected;
  OrslEmitterInit(&expected);
  expected.position = {5.0f, 0.0f, 0.0f, 1.0f};
  expected.maxDistance = 100.0f;
  OrslPannerCompute(&expected, &panner);
  COrslStrPlayerCore& player = r.Channel(0).player;
  // The player's fields are read under its own lock, which is separate from the set's.
  plat::CriticalSectionLock hold(&player.m_lock);
  EXPECT_TRUE(player.m_3d);
  // Without this, a pan of zero on both sides would pass the comparison below even if the emitter
  // had no effect.
  EXPECT_NE(expected.panX, 0.0f);
  EXPECT_EQ(player.m_emitter.panX, expected.panX);
  EXPECT_EQ(player.m_emitter.attenuatedVolume, expected.attenuatedVolume);
}

}  // namespace
