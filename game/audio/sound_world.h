#pragma once
// What game sound asks of the running game: the main loop's frame mode and,
// during a battle, the battle's globals, its players' characters and its
// stage. The composition root hands an implementation over
// (SetGameSoundWorld); until the battle subsystem fills the battle half, the
// answers are those of no battle: one player without a character,
// environment 0, a day period, no stage.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;

// What a character's sound needs of it.
struct S_CHARACTER_SOUND_INFO {
  bool isPlayerCharacter;
  u32 playerNumber;
  bool hasRootMatrix;
  orgl::S_FLOAT_VECTOR4 position;  // the root matrix's translation row
};


class IGameSoundWorld {
 public:
  virtual ~IGameSoundWorld() = default;
  // 1 at 60 frames a second, 2 at 30: the 1/60-second ticks of a frame.
  virtual u32 GetFrameMode() = 0;
  // The battle's environment setting (a scenario value).
  virtual u32 GetEnvironmentSetting() = 0;
  // The two-hour period of the battle clock (0-11).
  virtual u32 GetBattleTimePeriod() = 0;
  virtual u64 GetBattleFlags() = 0;
  virtual u32 GetPlayerCount() = 0;
  virtual u32 GetListeningPlayer() = 0;
  // The position of player `player`'s character; false when it has none.
  virtual bool GetPlayerCharacterPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) = 0;
  // False when the character does not exist.
  virtual bool GetCharacterSoundInfo(const CCharacter* character, S_CHARACTER_SOUND_INFO* out) = 0;
  // The stage object's ambience set; -1 without a stage object.
  virtual i32 GetStageAmbienceSet() = 0;
};

// The answers of no battle, at 60 frames a second; providers override what
// they know.
class CNoBattleSoundWorld : public IGameSoundWorld {
 public:
  u32 GetFrameMode() override { return 1; }
  u32 GetEnvironmentSetting() override { return 0; }
  u32 GetBattleTimePeriod() override { return 6; }  // midday
  u64 GetBattleFlags() override { return 0; }
  u32 GetPlayerCount() override { return 1; }
  u32 GetListeningPlayer() override { return 0; }
  bool GetPlayerCharacterPosition(u32, orgl::S_FLOAT_VECTOR4*) override { return false; }
  bool GetCharacterSoundInfo(const CCharacter*, S_CHARACTER_SOUND_INFO*) override { return false; }
  i32 GetStageAmbienceSet() override { return -1; }
};

// Null restores the answers of no battle.
void SetGameSoundWorld(IGameSoundWorld* world);
IGameSoundWorld& GameSoundWorld();
