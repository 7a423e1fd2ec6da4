#pragma once
// What the campaign sections call in other subsystems. Each subsystem puts
// its object into g_CampaignServices when it starts and clears it when it
// stops; a null entry means the subsystem does not exist and the caller
// skips the call (or uses the stated default). The game wires these at
// integration; tests install fakes.
#include "platform/types.h"

// The achievement manager (app). Present only while the manager exists.
class ICampaignAchievements {
 public:
  virtual ~ICampaignAchievements() = default;
  virtual void RequestUnlock(u32 id) = 0;
};

// The battle HUD's goal panel: a 16-entry notice queue that drops the rest.
class IGoalNoticeQueue {
 public:
  virtual ~IGoalNoticeQueue() = default;
  virtual void QueueGoalNotice(u32 row, u32 goal) = 0;
};

// One of the save block's tail parts, serialised by the subsystem that owns it.
class ISaveTailPart {
 public:
  virtual ~ISaveTailPart() = default;
  // Writes the part; its length, or 0 when `size` cannot hold it.
  virtual u32 Store(u8* destination, u64 size) = 0;
  // Takes the part over; its length, or 0 (state unchanged) when refused.
  virtual u32 Restore(const u8* source, u64 size) = 0;
  // New-game state.
  virtual void Reset() = 0;
};

// The scene-request queue (app, 284 bytes in the save block).
class ISceneRequestQueue : public ISaveTailPart {
 public:
  // The current sequence's first parameter, a chara id (70: none).
  virtual u32 GetFirstParameter() = 0;
  // The current sequence's second chara (70: none).
  virtual u32 GetSecondChara() = 0;
  // The sequence record 0-6 of the current sequence; -1 when none.
  virtual i32 GetCurrentSequenceRecord() = 0;
};

// The stage-result state (battle rules, 112 bytes in the save block).
class IStageResultState : public ISaveTailPart {
 public:
  // The second stage index (-1 after a reset).
  virtual i32 GetCurrentStageIndex() = 0;
};

// The running battle, as far as the suspend data, the snapshots, the
// selection and the chapter advance use it (battle rules, battle world, stage).
struct S_BATTLE_SUMMARY {
  u32 firstChara;
  u32 secondChara;
  u32 scenario;
  f32 clockNow;
  f32 clockStart;
  u32 gameMode;   // 0-3
  u32 twoPlayer;  // 1: two players
  u32 setting;    // the battle setting word
};

class IBattleHost {
 public:
  virtual ~IBattleHost() = default;
  virtual S_BATTLE_SUMMARY GetSummary() = 0;
  // Each capture writes its part from `at`, never past `end`, and answers
  // the end of what it wrote. `suspend` picks the suspend-data variant.
  virtual u8* CaptureBattleState(u8* at, u8* end, bool suspend) = 0;
  virtual u8* CaptureBattleWideState(u8* at, u8* end) = 0;
  virtual u8* CaptureStageState(u8* at, u8* end, bool suspend) = 0;
  virtual u8* CaptureBattleWorld(u8* at, u8* end) = 0;
  // The battle set-up; the setting byte is read and written back.
  virtual void SetupBattle(u32 scenario, u32 players, u8* setting, u32 firstChara, u32 secondChara, u32 a, u32 b,
                           u32 c) = 0;
  // Refreshes the officers' data when the battle data exist.
  virtual void RefreshOfficerData() = 0;
  // The person ids of the officers in use that may hold a chara (those the
  // selection passes over left out); at most `capacity`, answers the count.
  virtual u32 CollectOfficerPersons(u32* persons, u32 capacity) = 0;
};

// Where the options go (input mapper, pads, game sound, battle world).
constexpr u32 kMappedKeyCount = 24;

class IOptionsHost {
 public:
  virtual ~IOptionsHost() = default;
  // The input mapper's current key codes of player 1; false without a mapper.
  virtual bool GetKeyCodes(u8 (&keys)[kMappedKeyCount]) = 0;
  // Gives the key codes back to the input mapper when it exists.
  virtual void SetKeyCodes(const u8 (&keys)[kMappedKeyCount]) = 0;
  virtual void SetPadSetting(u32 player, u32 value) = 0;
  // Levels 0-15 of sound effects, music, voices and the fourth level.
  virtual void ApplyVolumes(const u32 (&levels)[4]) = 0;
  // Rebuilds the players' control mapping when a battle world exists.
  virtual void RefreshControlMapping() = 0;
};

// The area map and the stage map of an exploration (stage); installed only
// while both exist.
class IExplorationMaps {
 public:
  virtual ~IExplorationMaps() = default;
  // The region id of an area-map point; negative outside every region.
  virtual i32 GetAreaRegion(f32 x, f32 z) = 0;
  virtual void AreaMapToWorld(f32 x, f32 z, f32* worldX, f32* worldZ) = 0;
  // Whether the stage map's cell at (x, z) is set.
  virtual bool IsStageCellSet(f32 x, f32 z) = 0;
};

// Installed add-on content (the extra-content archive list). Without it no
// add-on is present.
class IAddOnContent {
 public:
  virtual ~IAddOnContent() = default;
  virtual bool HasArchive(u32 contentClass, u32 number) = 0;
};

constexpr u32 kAddOnClassWeapon = 12;
constexpr u32 kAddOnClassSlotKind = 22;

// Look parts of the custom and generic persons (resource manager, battle
// presentation). Without it every part counts as available.
class ILookParts {
 public:
  virtual ~ILookParts() = default;
  // Whether the content of parameter entry (kind, value) is available;
  // `second` is the part's second byte, or -1 when not checked.
  virtual bool IsPartTextureAvailable(u32 kind, u32 value, i32 second) = 0;
  // Sets the record's part bytes from preset `preset` of its body type.
  virtual void ApplyLookPresetParts(u8* record, u32 preset) = 0;
};

struct S_CAMPAIGN_SERVICES {
  ICampaignAchievements* achievements;
  IGoalNoticeQueue* goalNotices;
  ISceneRequestQueue* sceneQueue;
  IStageResultState* stageResult;
  IBattleHost* battle;
  IOptionsHost* options;
  IExplorationMaps* exploration;
  IAddOnContent* addOns;
  ILookParts* lookParts;
};

extern S_CAMPAIGN_SERVICES g_CampaignServices;

// Requests an achievement when the achievement manager exists.
void RequestAchievement(u32 id);
// Whether add-on content (class, number) is installed.
bool HasAddOn(u32 contentClass, u32 number);
// The scene-request queue's first parameter; 70 without the queue.
u32 GetSceneQueueChara();
