/*
 * Plain public fields back most of the answers, so a test can change one between two calls and the
 * next call sees it; the clock and the view scene are fixed at 0 and null.
 */
#pragma once
// A battle host whose answers the test sets.
#include <vector>

#include "game/stage/stage_services.h"

namespace test {

class FakeBattleHost final : public IStageBattleHost {
 public:
  bool IsLoadAborted() const override { return aborted; }
  bool IsReentry() const override { return reentry; }
  u32 GetGameMode() const override { return gameMode; }
  const StageEventEntry* GetEventEntries(u32* count) const override {
    *count = static_cast<u32>(entries.size());
    // An empty list gives null along with a count of 0.
    return entries.empty() ? nullptr : entries.data();
  }
  // Flushing just counts the calls, so a test can check how often it was asked for.
  void FlushGraphics() override { ++flushes; }
  f32 GetBattleClock() const override { return 0.0f; }
  bool IsResuming() const override { return resuming; }
  IStageViewServices* GetViewServices() override { return viewServices; }
  void* GetViewScene(u32) override { return nullptr; }
  IRenderTargetPool* GetTargetPool() override { return targetPool; }
  IStageViewServices* viewServices = nullptr;
  IRenderTargetPool* targetPool = nullptr;
  bool aborted = false;
  bool resuming = false;
  u32 flushes = 0;
  bool reentry = false;
  u32 gameMode = 1;
  std::vector<StageEventEntry> entries;
};

}  // namespace test
