#pragma once
// CTipPanel: one-time help tips during a battle, a one-line text on a bar at
// the left of the screen for 1200 frames. A tip that has been shown sets its
// seen bit in the game flags (8047 + id) and is never shown again; requests
// that arrive while a tip shows wait in a queue of 16. Frames.
#include "game/hud/hud_common.h"
#include "game/hud/hud_level_banner.h"

class CTipPanel : public IHudTipSink {
 public:
  static constexpr i32 kTips = 98;  // also "none"
  static constexpr u32 kQueue = 16;
  static constexpr f32 kShowFrames = 1200.0f, kPulseFrames = 60.0f;
  static constexpr u32 kSeenFlagBase = 8047;
  static constexpr u32 kSeShow = 17;
  static constexpr u8 kNoDisplay = 255, kNoAlternative = 255;
  static constexpr u32 kOnlineNoTips = 1u << 16;
  static constexpr u64 kBlockingFlags = (1u << 2) | (1u << 3) | (1u << 4);

  CTipPanel() = default;
  virtual ~CTipPanel() = default;

  [[nodiscard]] bool Init();
  // True without effect for a seen tip, while online bit 16 is set or in a
  // split-view or network battle; a tip without display only gets its seen
  // bit. False for an id of 98 or more, and when the id already waits or
  // the queue is full.
  bool Request(u32 tip);
  void RequestTip(u32 tip) override { (void)Request(tip); }
  void ShowNow(u32 tip);
  // The next queued tip not yet seen; seen ones are dropped.
  void Next();
  // Whether a tip is on show.
  bool Update(f32 frames);
  // Skipped while option byte 161 hides tips.
  void Draw(u32 layer);

  static bool IsSeen(u32 tip);
  bool IsWaiting(i32 tip) const;

  i32 tipId = kTips;
  u32 shown = 0;
  f32 timeLeft = 0.0f;
  i32 queue[kQueue] = {kTips, kTips, kTips, kTips, kTips, kTips, kTips, kTips,
                       kTips, kTips, kTips, kTips, kTips, kTips, kTips, kTips};
  f32 pulse = 0.0f;

 private:
  i32 PopFront();
};
