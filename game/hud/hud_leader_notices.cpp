/*
 * Raises gather as one bit per kind until Update turns them into fades and clears them; Draw only
 * reads the fades. A frame's raises must therefore come before its Update.
 */
#include "game/hud/hud_leader_notices.h"

#include <algorithm>

#include "game/battle/state/battle_state.h"
#include "game/hud/hud_services.h"
#include "game/ui/text/text_printer.h"

void CHudLeaderNotices::Reset() { *this = CHudLeaderNotices{}; }

void CHudLeaderNotices::Raise(u32 player, u32 kind) {
  if (player < kPlayers && kind < kKinds) raised[player] |= 1u << kind;
}

void CHudLeaderNotices::Update(f32 seconds) {
  // Negative time counts as zero. A 0.05 s frame gives a step of 0.25, so a full fade takes four
  // such frames.
  const f32 step = std::max(seconds, 0.0f) / kFadeSeconds;
  for (u32 p = 0; p < kPlayers; ++p) {
    for (u32 k = 0; k < kKinds; ++k) {
      f32& a = alpha[p][k];
      a = (raised[p] & (1u << k)) ? std::min(a + step, 1.0f) : std::max(a - step, 0.0f);
    }
    raised[p] = 0;
  }
}

void CHudLeaderNotices::Draw(u32 layer) {
  if (HudIsPlayerResourceSetFlagged() || HudIsHudSuppressed()) return;
  const bool split = (g_BattleGlobals.flags & eBF_SPLIT_VIEW) != 0;
  // One view shows its own player: the local one in online play.
  const u32 first = split || !(g_BattleGlobals.flags & eBF_ONLINE) ? 0 : std::min(g_BattleGlobals.localPlayer, kPlayers - 1);
  CTextPrinter& p = g_TextPrinter;
  for (u32 player = first; player < (split ? kPlayers : first + 1); ++player) {
    const f32 x = split ? kSplitX : kSingleX;
    f32 y = split ? kSplitY[player] : kSingleY;
    for (u32 kind = 0; kind < kKinds; ++kind) {
      const f32 a = alpha[player][kind];
      const char* text = a > 0.0f ? hud::HudText(eHT_LEADER_NOTICE, kind) : "";
      // Skipping before y moves means a hidden or textless kind leaves no gap.
      if (!text[0]) continue;
      p.ResetStyle();
      p.size = p.lineHeight = kTextSize;
      f32 width = 0.0f;
      p.MeasureWidth(text, &width, nullptr, 1);
      p.SetColor(kTextColour);
      (void)p.SetAlpha(static_cast<u8>(a * 255.0f));
      p.Print(text, x - width * 0.5f, y - kTextSize, layer);
      y -= kLineStep;
    }
  }
  // The printer is shared, so its style is put back for the next user.
  p.ResetStyle();
}
