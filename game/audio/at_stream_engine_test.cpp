/*
 * Checks the timing arithmetic of queued audio segments without an engine, a device or a file.
 * Each test fills a timing record with InitQueuedTiming, and the linking tests then pass two of
 * them to LinkSuccessor and read the end, fade-out and flags written into the predecessor.
 * Positions and fades are in milliseconds, while loop points are given in samples and depend on
 * the sample rate.
 */
#include "game/audio/at_stream_engine.h"

#include <gtest/gtest.h>

using namespace at_engine;

namespace {

// A predecessor at `positionMs` with a 1 s loop from 1 s on (48 kHz).
S_AT_SEGMENT_TIMING Looping(u32 positionMs) {
  S_AT_SEGMENT_TIMING t;
  InitQueuedTiming(&t, 0, 0, 48000, 48000, 48000, 0);
  t.positionMs = positionMs;
  return t;
}

}  // namespace

TEST(AtStreamEngine, QueuedTimingFromTheStart) {
  S_AT_SEGMENT_TIMING t;
  // A negative start becomes pre-roll (-250 gives 250 ms); a positive one, as in the next call,
  // becomes both the position and the start offset.
  InitQueuedTiming(&t, 0x2000, -250, 44100, 0, 0, 0);
  EXPECT_EQ(t.preRollMs, 250u);
  EXPECT_EQ(t.flags, kSegTail);
  InitQueuedTiming(&t, 0x2000, 400, 44100, 10, 20, 80);
  EXPECT_EQ(t.preRollMs, 0u);
  EXPECT_EQ(t.positionMs, 400u);
  EXPECT_EQ(t.startOffsetMs, 400u);
  EXPECT_EQ(t.flags, kSegTail | kSegLoops | kSegStartOffset | kSegFadeIn | 0x2000);
  EXPECT_EQ(FadeInCurve(t.flags), 3u);
  InitQueuedTiming(&t, 0x4000, 0, 44100, 0, 0, 80);  // not a curve: linear
  EXPECT_EQ(t.flags & kSegFadeInCurve, 0u);
  EXPECT_EQ(FadeInCurve(t.flags), 1u);
}

TEST(AtStreamEngine, APassedAbsoluteEndMovesByTheLoopEnd) {
  S_AT_SEGMENT_TIMING next;
  InitQueuedTiming(&next, 0, 0, 48000, 0, 0, 0);
  // The position, 1200 ms, is already past the requested end of 500, so the end moves on by 1000 +
  // 1000 ms to 2500.
  S_AT_SEGMENT_TIMING prev = Looping(1200);
  LinkSuccessor(&prev, next, 0, 500, 0);
  EXPECT_EQ(prev.endMs, 500u + 2000u);  // loop start + loop length, not the length alone
  EXPECT_EQ(prev.flags & (kSegTail | kSegEndless), 0u);
  EXPECT_TRUE(prev.flags & kSegFadeOutPending);

  // At 300 ms the end of 500 still lies ahead and is kept as given.
  prev = Looping(300);
  LinkSuccessor(&prev, next, 0, 500, 0);
  EXPECT_EQ(prev.endMs, 500u);
  // Here the end counts from the current position: 1200 + 500 = 1700.
  prev = Looping(1200);
  LinkSuccessor(&prev, next, kQueueEndFromPosition, 500, 0);
  EXPECT_EQ(prev.endMs, 1700u);
  prev = Looping(1200);
  LinkSuccessor(&prev, next, 0, 0, 0);
  EXPECT_TRUE(prev.flags & kSegEndless);
}

TEST(AtStreamEngine, FadeOutStartModes) {
  struct Case {
    u32 queueFlags;
    i32 nextStart;
    u32 nextFadeIn;
    u32 fadeOut;
    i32 fadeOutStartMs;
    u32 curve;
  };
  // Bits 4-5 of the queue flags pick the mode and bits 8-9 the curve, so 0x210 is mode 1 with
  // curve 3. Its start is 50 - 200 - 100 = -250. In the last row -(900 + 900) = -1800 is held at
  // -1000, the predecessor's whole length.
  const Case cases[] = {
      {0x000, 0, 0, 200, 3, 1},          // mode 0 without pre-roll: 3 ms after the end
      {0x100, -250, 0, 200, -247, 2},    // mode 0 with pre-roll
      {0x210, -100, 50, 200, -250, 3},   // mode 1 with a fade-in: fade-in - fade-out - pre-roll
      {0x310, -100, 0, 200, -300, 4},    // mode 1 without: -(fade-out + pre-roll)
      {0x020, -100, 0, 200, -300, 1},    // mode 2
      {0x030, -100, 0, 200, 77, 1},      // mode 3 keeps what was there
      {0x020, -900, 0, 900, -1000, 1},   // clamped to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.queueFlags << std::dec << " start " << c.nextStart);
    S_AT_SEGMENT_TIMING next;
    InitQueuedTiming(&next, 0, c.nextStart, 48000, 0, 0, c.nextFadeIn);
    S_AT_SEGMENT_TIMING prev;
    InitQueuedTiming(&prev, 0, 0, 48000, 0, 0, 0);
    // Both presets are markers: 77 may survive only in mode 3, and the old curve bits must be
    // replaced, not merged, or the first row would not read curve 1.
    prev.fadeOutStartMs = 77;
    prev.flags |= 0x300;
    LinkSuccessor(&prev, next, c.queueFlags, 1000, c.fadeOut);
    EXPECT_EQ(prev.fadeOutMs, c.fadeOut);
    EXPECT_EQ(prev.fadeOutStartMs, c.fadeOutStartMs);
    EXPECT_EQ(FadeOutCurve(prev.flags), c.curve);
  }
  S_AT_SEGMENT_TIMING next;
  InitQueuedTiming(&next, 0, 0, 48000, 0, 0, 0);
  S_AT_SEGMENT_TIMING prev;
  InitQueuedTiming(&prev, 0, 0, 48000, 0, 0, 0);
  // Linking without a fade-out must clear a length left from earlier.
  prev.fadeOutMs = 40;
  LinkSuccessor(&prev, next, 0, 1000, 0);
  EXPECT_EQ(prev.fadeOutMs, 0u);
}

TEST(AtStreamEngine, SegmentIdsSkipZeroWhenTheyWrap) {
  EXPECT_EQ(NextSegmentId(1), 2u);
  EXPECT_EQ(NextSegmentId(0xFFFFFFFEu), 0xFFFFFFFFu);
  EXPECT_EQ(NextSegmentId(0xFFFFFFFFu), 1u);
}
