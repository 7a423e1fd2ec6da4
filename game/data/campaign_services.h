#pragma once
// What the campaign sections call in other subsystems. The composition root
// (app/composition_root.h) fills each entry whose provider is in the build,
// for the whole run; an entry's object does nothing while its provider is
// not running. A null entry means the build has no provider and the caller
// skips the call (or uses the stated default). Tests install fakes.
#include "platform/types.h"

// The achievement manager (app); requests go nowhere while it does not exist.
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
  // The first parameter as recorded when the current sequence started (70: none).
  virtual u32 GetRecordedChara() = 0;
  // The chosen pair becomes the first parameter and the second chara.
  virtual void SetCharaPair(u32 first, u32 second) = 0;
  // The sequence flag word; `bits` set or cleared.
  virtual u64 GetFlags() = 0;
  virtual void SetFlags(u64 bits, bool on) = 0;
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
  // The set-up's game mode and player count alone: the loaders' jobs ask
  // for them while the main thread runs the battle clock the summary holds.
  virtual u32 GetGameMode() = 0;
  virtual bool IsTwoPlayer() = 0;
  // Each capture writes its part from `at`, never past `end`, and answers
  // the end of what it wrote. `suspend` picks the suspend-data variant.
  virtual u8* CaptureBattleState(u8* at, u8* end, bool suspend) = 0;
  virtual u8* CaptureBattleWideState(u8* at, u8* end) = 0;
  virtual u8* CaptureStageState(u8* at, u8* end, bool suspend) = 0;
  virtual u8* CaptureBattleWorld(u8* at, u8* end) = 0;
  // The battle set-up; the setting byte is read and written back. False
  // when the battle cannot be prepared (the setting byte is then kept).
  [[nodiscard]] virtual bool SetupBattle(u32 scenario, u32 players, u8* setting, u32 firstChara, u32 secondChara,
                                         u32 a, u32 b, u32 c) = 0;
  // Refreshes the officers' data when the battle data exist.
  virtual void RefreshOfficerData() = 0;
};

// Where the options go (input mapper, pads, game sound, battle world).
constexpr u32 kMappedKeyCount = 24;

// The registry settings the options screens edit, by their index in the
// application's table of 21 settings.
constexpr u32 kOptionSettingWindowMode = 3;  // 1 windowed, 0 full screen
constexpr u32 kOptionSettingResolution = 4;  // a row of the 15-row resolution table
constexpr u32 kOptionSettingVsync = 5;       // 0 off; 1 and 2 on
constexpr u32 kOptionSettingMovieMode = 6;
constexpr u32 kOptionSettingQualityPreset = 7;  // presets 0-2, 3 custom
constexpr u32 kOptionSettingCrowdDensity = 8;
constexpr u32 kOptionSettingTexFilter = 9;
constexpr u32 kOptionSettingParticlesQuality = 10;
constexpr u32 kOptionSettingEnvQuality = 11;
constexpr u32 kOptionSettingReflection = 12;
constexpr u32 kOptionSettingShadows = 13;
constexpr u32 kOptionSettingGrassQuality = 14;
constexpr u32 kOptionSettingLightShaft = 15;
constexpr u32 kOptionSettingDof = 16;
constexpr u32 kOptionSettingRadialBlur = 17;
constexpr u32 kOptionSettingAntiAlias = 18;
constexpr u32 kOptionSettingAo = 19;
constexpr u32 kOptionSettingCount = 21;
constexpr u32 kResolutionRowCount = 15;

class IOptionsHost {
 public:
  virtual ~IOptionsHost() = default;
  // The input mapper's current key codes of player 1; false without a mapper.
  virtual bool GetKeyCodes(u8 (&keys)[kMappedKeyCount]) = 0;
  // Gives the key codes back to the input mapper when it exists.
  virtual void SetKeyCodes(const u8 (&keys)[kMappedKeyCount]) = 0;
  // The input mapper's default key code of each action (player 1's table).
  virtual void GetDefaultKeyCodes(u8 (&keys)[kMappedKeyCount]) = 0;
  virtual void SetPadSetting(u32 player, u32 value) = 0;
  // Levels 0-15 of sound effects, music, voices and the fourth level.
  virtual void ApplyVolumes(const u32 (&levels)[4]) = 0;
  // Rebuilds the players' control mapping when a battle world exists.
  virtual void RefreshControlMapping() = 0;

  // ---- the registry settings, in memory until SaveConfig
  // 0 for an index above 20 or a stored value not below its choice count.
  [[nodiscard]] virtual u32 GetConfigValue(u32 index) = 0;
  // Ignored unless the index is below 21 and the value below its choice count.
  virtual void SetConfigValue(u32 index, u32 value) = 0;
  // Writes every setting in range to the registry.
  virtual void SaveConfig() = 0;
  // Presets 0-2 set settings 7-19; 3 sets only the preset setting.
  virtual void ApplyQualityPreset(u32 preset) = 0;
  // Settings 7-19 of preset 1.
  virtual void SetMediumQualityDefaults() = 0;

  // ---- the display
  // Asks the display again which of the 15 resolution rows it offers.
  virtual void RefreshDisplayModes() = 0;
  // As the last refresh found row `row`; false past the table.
  [[nodiscard]] virtual bool IsResolutionAvailable(u32 row) = 0;
  // Re-creates the window and swap chain for the stored window mode and
  // resolution; false when the mode cannot be set.
  [[nodiscard]] virtual bool ApplyDisplayMode(u32 flag) = 0;
  // The display's refresh rate in Hz; 0 when unknown.
  [[nodiscard]] virtual f64 GetRefreshRate() = 0;
  // The graphics device's present interval.
  virtual void SetPresentSync(u32 interval) = 0;

  // ---- the main loop's words
  // The sync word (1 while vertical sync is on) and its companion, set to -1
  // when the sync word changes.
  [[nodiscard]] virtual u32 GetSyncWord() = 0;
  virtual void SetSyncWord(u32 on) = 0;
  virtual void SetSyncCompanionWord(i32 word) = 0;
  // The frame mode (1: 60 frames a second, 2: 30) and the word after it, set
  // to -1 when the frame mode changes.
  [[nodiscard]] virtual u32 GetFrameMode() = 0;
  virtual void SetFrameMode(u32 mode) = 0;
  virtual void SetFrameModeFollowingWord(i32 word) = 0;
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

// ---- Services of the campaign rules --------------------------------------------

// An officer of the battle's officer table (battle rules), as the rules read it.
struct S_OFFICER_VIEW {
  // Bytes 0-2 of the officer's state word (EOfficerState; StateBits()).
  u8 state;
  u8 flags2;
  u8 flags3;
  u8 groupFlags;  // bit 1: the group flag
  u64 troopFlags;  // of the officer's first troop (bit 38: stands for the scenario's own person)
  u32 person;
  u32 side;        // 0 or 1
  u32 forceIndex;  // 0-3: a player officer's custom person record
  u32 status;      // the low half of the officer's extra bits (kOfficerExtra*)
  u32 personIndex;  // person-index record
  u32 kind;

  [[nodiscard]] u64 StateBits() const { return u64{state} | u64{flags2} << 8 | u64{flags3} << 16; }
};

constexpr u32 kOfficerCapacity = 144;

class IOfficerTable {
 public:
  virtual ~IOfficerTable() = default;
  // Officers in use (at most 144); only these are looked at.
  virtual u32 GetOfficerCount() = 0;
  virtual S_OFFICER_VIEW GetOfficer(u32 n) = 0;
  // Stores the officer's group flag byte and sets its dirty byte to 1.
  virtual void WriteGroupFlags(u32 n, u8 groupFlags) = 0;
};

constexpr u32 kOfficerGroupSize = 18;
constexpr u8 kOfficerGroupEnd = 255;

struct S_OFFICER_GROUP {
  u8 kind;  // 0: a group that counts
  u8 officers[kOfficerGroupSize];  // officer numbers; 255 ends the list
};

// The battle event system (battle rules).
class IBattleEvents {
 public:
  virtual ~IBattleEvents() = default;
  // The officer-group table: false when there is none.
  virtual bool HasGroupTable() = 0;
  virtual u32 GetGroupCount() = 0;
  virtual S_OFFICER_GROUP GetGroup(u32 group) = 0;
  // Runs entry (kind, person) of table `table`; false when it did not run,
  // else `result` holds its result word (a voice number, -1 when none).
  virtual bool RunPersonKindEventEntry(u32 table, u32 kind, u32 person, i32* result) = 0;
};

struct CCharaLookRecord;

// The four custom person records (battle rules), persons 1929-1932.
class ICustomPersons {
 public:
  virtual ~ICustomPersons() = default;
  // Record k's person id and look record; false for k above 3.
  virtual bool GetCustomPerson(u32 k, u32* person, const CCharaLookRecord** look) = 0;
};

// The camp menu's tab queries (menu pages).
class ICampMenu {
 public:
  virtual ~ICampMenu() = default;
  virtual u32 GetCampTabState(u32 tab) = 0;  // tabs 0-3: 0, 1 or 2
  virtual bool CampTabHasContent(u32 tab) = 0;  // tabs 0-4
};

// The voice player (game audio).
class IVoicePlayer {
 public:
  virtual ~IVoicePlayer() = default;
  virtual void Cancel() = 0;
  virtual void PlayVoice(u32 number, u32 level, f32 volume, f32 a, f32 b) = 0;
  // Marks the voice channel quiet (its flag bit 7): the event director's
  // lines take the quiet route.
  virtual void SetQuiet() = 0;
};

constexpr u32 kKeySlotCount = 136;

// The input mapper's key table (app): one key code per key slot 0-135.
class IInputKeyTable {
 public:
  virtual ~IInputKeyTable() = default;
  virtual u8 GetKeyCode(u32 slot) = 0;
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
  IOfficerTable* officers;
  IBattleEvents* battleEvents;
  ICustomPersons* customPersons;
  ICampMenu* campMenu;
  IVoicePlayer* voicePlayer;
  IInputKeyTable* keyTable;
};

extern S_CAMPAIGN_SERVICES g_CampaignServices;

// Requests an achievement when the achievement manager exists.
void RequestAchievement(u32 id);
// Whether add-on content (class, number) is installed.
bool HasAddOn(u32 contentClass, u32 number);
// The scene-request queue's first parameter; 70 without the queue.
u32 GetSceneQueueChara();
// The chara recorded when the current sequence started; 70 without the queue.
u32 GetRecordedSequenceChara();
// The battle world's game mode word; 0 (the campaign) without a battle.
u32 GetGameMode();
// Whether two players share the screen in the running battle.
bool IsTwoPlayerBattle();
