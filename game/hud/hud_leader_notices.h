#pragma once
// CHudLeaderNotices: one line for each state of a player leader the battle
// rules note (riding, riding into a fight, carried, out of bounds, an item
// in reach). The rules raise a notice every frame its state holds; a raised
// line fades in, one no longer raised fades out. Lines stack upward from
// the player's view's notice point, in kind order. Seconds.
#include "game/hud/hud_common.h"

class CHudLeaderNotices {
 public:
  static constexpr u32 kPlayers = 2, kKinds = 5;
  static constexpr f32 kFadeSeconds = 0.2f;
  static constexpr f32 kTextSize = 30.0f, kLineStep = 40.0f;
  static constexpr u32 kTextColour = 52;
  // The bottom line's centre: one view, and each player's view in split view.
  static constexpr f32 kSingleX = 960.0f, kSingleY = 820.0f;
  static constexpr f32 kSplitX = 640.0f, kSplitY[kPlayers] = {300.0f, 1000.0f};

  void Reset();
  // Ignored for a player or kind out of range.
  void Raise(u32 player, u32 kind);
  // Raised lines fade in, the others out; the frame's raises are used up.
  void Update(f32 seconds);
  // One view shows player 0's lines (online: the local player's), split
  // view both players'; nothing while the HUD's overhead parts are off. A
  // kind without text is skipped.
  void Draw(u32 layer);
  [[nodiscard]] f32 Alpha(u32 player, u32 kind) const {
    return player < kPlayers && kind < kKinds ? alpha[player][kind] : 0.0f;
  }

  u32 raised[kPlayers] = {};
  f32 alpha[kPlayers][kKinds] = {};  // 0-1
};
