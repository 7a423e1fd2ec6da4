/*
 * Moves battle tracks between two slots and a remembered key in SBattleGlobals, and sends playback
 * through IBattleMusicOutput. ChooseBattleMusic reads the slots without emptying them;
 * StoreSceneMusic fills the selected slot, and PlayWaitingTrack plays and empties it. A negative
 * slot number means empty, so track 0 counts as a track.
 */
#include "game/session/adapters/battle_music.h"

#include "game/audio/bgm_player.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/state/battle_state.h"

namespace adapters {
namespace {

class CProgramBattleMusic final : public IBattleMusicOutput {
 public:
  bool PlayReservedTrack() override { return g_pBgmPlayer && g_pBgmPlayer->PlayReservedTrack(); }
  // A familiar battle track comes in at a random point.
  void PlaySelectedTrack() override {
    if (g_pBgmPlayer) g_pBgmPlayer->PlaySelectedTrack(true);
  }
  void PlayBgm(u32 track, u32 variant) override { ::PlayBgm(track, variant, false); }
  i32 PlayingKey() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
};

void Remember(SBattleGlobals& g, u32 track, u32 variant) {
  g.bgmGroup = track;
  g.bgmDigit = variant;
}

IBattleMusicOutput* g_musicOutput = nullptr;

}  // namespace

IBattleMusicOutput& ProgramBattleMusic() {
  static CProgramBattleMusic music;
  return g_musicOutput ? *g_musicOutput : music;
}

namespace test {
void UseBattleMusicOutput(IBattleMusicOutput* output) { g_musicOutput = output; }
}  // namespace test

void ChooseBattleMusic(SBattleGlobals& g, bool resuming, bool start, IBattleMusicOutput& out) {
  // A battle that is not resumed has no track of its own: the sequence
  // record's stored track and the battle's default track are not kept.
  u32 track = 0, variant = 0;
  const bool known = resuming && GetSavedBattleTrack(&track, &variant);
  if (known) Remember(g, track, variant);
  // Without a start the saved key is still remembered, but both slots stay unread and nothing
  // plays.
  if (!start) return;
  if (g.bgmTrackA >= 0) {
    (void)out.PlayReservedTrack();
    Remember(g, static_cast<u32>(g.bgmTrackA), 0);
  } else if (g.bgmTrackB >= 0) {
    out.PlaySelectedTrack();
    Remember(g, static_cast<u32>(g.bgmTrackB), 0);
  } else if (known) {
    out.PlayBgm(track, variant);
  }
}

void StoreSceneMusic(SBattleGlobals& g, IBattleMusicOutput& out) {
  const i32 key = out.PlayingKey();
  // Silence leaves the slot as it was, so a track already waiting there survives.
  if (key < 0) return;
  // A playing key of 123 splits into track 12 and variant 3.
  g.bgmTrackB = key / 10;
  g.bgmTrackBVariant = static_cast<u32>(key % 10);
}

void PlayWaitingTrack(SBattleGlobals& g, IBattleMusicOutput& out) {
  if (g.bgmTrackB < 0) return;
  out.PlayBgm(static_cast<u32>(g.bgmTrackB), g.bgmTrackBVariant);
  // Cleared only after the request has read both words; a second call then returns early until the
  // slot is filled again.
  g.bgmTrackB = -1;
  g.bgmTrackBVariant = 0;
}

}  // namespace adapters
