// Stream-set request records: what a start, stop, pause and volume leave in
// a record before any device step.
#include <gtest/gtest.h>

#include <vector>

#include "sound/stream_set_core.h"

namespace {

// The buffer is declared before the file so that it exists when OpenMemory takes its address, and
// since members are destroyed in reverse order it also outlives the file.
struct MemoryFile {
  std::vector<u8> bytes = std::vector<u8>(64);
  COrslStrFile file;
  MemoryFile() { file.OpenMemory(bytes.data(), static_cast<u32>(bytes.size()), nullptr); }
};

SOrslStrSetPlayParams Params(u32 lowPassHz = 0, u32 flags = 0) {
  return {flags, 0, 0, 0, 0, 1.0f, 0.0f, 0.0f, lowPassHz};
}

SOrslStrSetRequest Record(u32 channel = 2) {
  SOrslStrSetRequest r{};
  r.channel = channel;
  return r;
}

TEST(OrslStrSetRecord, AStartsLowPassBecomesFilterZero) {
  struct Case {
    u32 hz;
    u32 type;
    f32 frequency;
  };
  // The first two cases lie outside 20 to 20000 Hz and come back clamped: 5 becomes 20 and 30000
  // becomes 20000. A low pass of 0 Hz gives type 0, no filter.
  for (const Case& c : {Case{5, 1, 20.0f}, Case{30000, 1, 20000.0f}, Case{1000, 1, 1000.0f}, Case{0, 0, 0.0f}}) {
    MemoryFile f;
    SOrslStrSetRequest r = Record();
    OrslStrSetRequestPlay(&r, &f.file, 0, Params(c.hz), 0.0f);
    EXPECT_TRUE(r.flags & kOrslSetReqFilters) << c.hz;
    // Both mask bits are set even though only filter 0 can carry the low pass, so the start also
    // settles filter 1, as type 0.
    EXPECT_EQ(r.filterMask, 3u);
    EXPECT_EQ(r.filters[0].type, c.type) << c.hz;
    EXPECT_EQ(r.filters[0].frequency, c.frequency) << c.hz;
    EXPECT_EQ(r.filters[1].type, 0u);
    // Drops the record's reference while the file still exists; f ends with this iteration.
    OrslStrSetClearRecord(&r);
  }
}

TEST(OrslStrSetRecord, APlayStoppedBeforeAnUpdateLeavesAnIdleChannelsRecordClear) {
  MemoryFile f;
  SOrslStrSetRequest r = Record();
  OrslStrSetRequestPlay(&r, &f.file, 16, Params(0, kOrslPlayPaused), 0.5f);
  EXPECT_EQ(r.status, kOrslStrStartPending | kOrslStrPaused);
  EXPECT_EQ(r.flags & (kOrslSetReqStart | kOrslSetReqPan), kOrslSetReqStart | kOrslSetReqPan);
  EXPECT_TRUE(f.file.IsReferenced());
  // No stream had started on this channel, so the stop has nothing to fade: the 100 ms request
  // leaves no stop flag, only a cleared record.
  OrslStrSetRequestStop(&r, 100, 1);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.file, nullptr);
  EXPECT_FALSE(f.file.IsReferenced());
}

TEST(OrslStrSetRecord, AStopCancelsANewStartButStillStopsTheStreamPlaying) {
  MemoryFile f;
  SOrslStrSetRequest r = Record();
  OrslStrSetUpdateRecord(&r, kOrslStrStarted);  // the channel plays an earlier stream
  OrslStrSetRequestPlay(&r, &f.file, 0, Params(), 0.0f);
  OrslStrSetRequestStop(&r, 250, 2);
  EXPECT_FALSE(f.file.IsReferenced());
  // The start flag is gone but the stop flag stays, because the status said a stream was already
  // playing. The fade and curve below are meant for that stream.
  EXPECT_EQ(r.flags & (kOrslSetReqStart | kOrslSetReqStop), kOrslSetReqStop);
  EXPECT_EQ(r.stopFadeMs, 250u);
  EXPECT_EQ(r.stopCurve, 2u);
}

TEST(OrslStrSetRecord, AStartDropsAVolumeAskedBeforeItAndKeepsOneAskedAfter) {
  MemoryFile first, second;
  SOrslStrSetRequest r = Record();
  OrslStrSetRequestPlay(&r, &first.file, 0, Params(), 0.0f);
  OrslStrSetRequestVolume(&r, 0.5f, 0);
  OrslStrSetRequestPause(&r, 1, 10);
  OrslStrSetRequestPlay(&r, &second.file, 0, Params(), 0.0f);
  EXPECT_EQ(r.flags & (kOrslSetReqVolume | kOrslSetReqPause), 0u);
  EXPECT_FALSE(first.file.IsReferenced());  // the replaced start's file
  OrslStrSetRequestVolume(&r, 0.25f, 40);
  EXPECT_TRUE(r.flags & kOrslSetReqVolume);
  EXPECT_EQ(r.volume, 0.25f);
  EXPECT_EQ(r.volumeFadeMs, 40u);
  OrslStrSetClearRecord(&r);
  EXPECT_FALSE(second.file.IsReferenced());
}

TEST(OrslStrSetRecord, APositionedStartGivesEveryEmitterPartAndNoPan) {
  MemoryFile f;
  SOrslStrSetRequest r = Record();
  // This first start leaves a pan in the record, so the check below shows that the positioned
  // start removes it and does not merely omit its own.
  OrslStrSetRequestPlay(&r, &f.file, 0, Params(), 0.5f);
  const SOrslStrSetEmitter e{{1, 2, 3, 1}, {0, 0, 1, 0}, 2.0f, 50.0f};
  OrslStrSetRequestPlay3d(&r, &f.file, 0, Params(), e);
  EXPECT_EQ(r.flags & (kOrslSetReqPositioned | kOrslSetReqEmitter | kOrslSetReqPan),
            kOrslSetReqPositioned | kOrslSetReqEmitter);
  EXPECT_EQ(r.emitterMask, kOrslSetEmitterAll);
  EXPECT_EQ(r.emitter.position[2], 3.0f);
  EXPECT_EQ(r.emitter.maxDistance, 50.0f);
  EXPECT_EQ(r.positioned, 1);
  OrslStrSetClearRecord(&r);
}

TEST(OrslStrSetRecord, IdsCarryTheChannelAndNeverASerialOfZero) {
  MemoryFile f;
  SOrslStrSetRequest r = Record(3);
  // The serial fills the upper 24 bits of an id and the channel the low 8, so the first start here
  // gets serial 0xFFFFFF and id 0xFFFFFF03.
  g_orslStrSetSerial = 0xFFFFFE;
  std::vector<u32> serials;
  for (int i = 0; i < 3; ++i) {
    OrslStrSetRequestPlay(&r, &f.file, 0, Params(), 0.0f);
    EXPECT_EQ(r.id & 0xFF, 3u);
    serials.push_back(r.id >> 8);
  }
  // 0xFFFFFF, then the wrap skips 0 to 1, then 2.
  EXPECT_EQ(serials, (std::vector<u32>{0xFFFFFF, 1, 2}));
  OrslStrSetClearRecord(&r);
}

TEST(OrslStrSetRecord, TheStatusRefreshClearsARecordWhoseChannelStopped) {
  MemoryFile f;
  SOrslStrSetRequest r = Record();
  OrslStrSetRequestPlay(&r, &f.file, 0, Params(0, kOrslPlayPaused), 0.0f);
  // A device status of 0 would mean stopped, but the start flag is still set, so the pending and
  // paused bits must survive.
  OrslStrSetUpdateRecord(&r, 0);  // the start still waits here
  EXPECT_EQ(r.status, kOrslStrStartPending | kOrslStrPaused);
  r.flags = 0;                    // handed on
  // With no request waiting, a failed channel counts as stopped: the status is cleared and the
  // file reference released.
  OrslStrSetUpdateRecord(&r, kOrslStrFailed);
  EXPECT_EQ(r.status, 0u);
  EXPECT_FALSE(f.file.IsReferenced());
}

}  // namespace
