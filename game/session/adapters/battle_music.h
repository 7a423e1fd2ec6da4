#pragma once
// The battle's music around the in-battle and field states: the choice at
// Enter (a resumed battle's saved track, the reserved or the selected slot),
// the track a scene interrupted kept in the selected slot at the scene's
// start and played again when the battle fades back in. The slots are the
// battle state's (`bgmTrackA`, `bgmTrackB` with `bgmTrackBVariant`), the
// remembered key its `bgmGroup` and `bgmDigit`; the music player is reached
// through IBattleMusicOutput (the program's binds g_pBgmPlayer).
#include "platform/types.h"

struct SBattleGlobals;

namespace adapters {

class IBattleMusicOutput {
 public:
  virtual ~IBattleMusicOutput() = default;
  // The reserved (extra-content) track; false when it cannot play.
  virtual bool PlayReservedTrack() = 0;
  // The track the battle load selected (its heard flag was set).
  virtual void PlaySelectedTrack() = 0;
  virtual void PlayBgm(u32 track, u32 variant) = 0;
  // The playing key (track x 10 + variant); -1 when silent.
  virtual i32 PlayingKey() = 0;
};
// The music player's output the hosts use (g_pBgmPlayer unless a test
// puts another in).
IBattleMusicOutput& ProgramBattleMusic();
namespace test {
// Null gives the program's output back.
void UseBattleMusicOutput(IBattleMusicOutput* output);
}  // namespace test

// Enter's music: the track is a resumed battle's saved one (group and digit,
// the digit kept as the request's second word) and becomes the remembered
// key; with `start` a reserved slot plays, else a selected slot, either
// becoming the remembered key, else the known track. With neither slot nor
// a known track nothing starts and nothing playing stops.
void ChooseBattleMusic(SBattleGlobals& g, bool resuming, bool start, IBattleMusicOutput& out);
// The track a scene interrupted (the playing key; nothing while silent):
// the selected slot takes its group, the slot's second word its digit.
void StoreSceneMusic(SBattleGlobals& g, IBattleMusicOutput& out);
// A waiting selected track plays with its second word; both reset.
void PlayWaitingTrack(SBattleGlobals& g, IBattleMusicOutput& out);

}  // namespace adapters
