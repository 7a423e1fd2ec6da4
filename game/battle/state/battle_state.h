#pragma once
// Battle-wide state the presentation reads: the battle flag word, the battle
// world's player-slot map and the battle main object's stage. Null pointers
// mean "no battle". The game mode and the player count are the running
// battle's summary (`GetGameMode`, `IsTwoPlayerBattle`).
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
class CStage;
class CBattleMain;
class CProjectileManager;
class CUnitManager;
class CCharacterSpatialIndex;
class CDeferredCommandWorker;
class CFieldItemField;
namespace orgl {
class IMemoryAllocator;
}

// Battle flag word bits read here.
constexpr u64 kBattleFlagLockScriptedEndYaw = u64{1} << 5;  // a camera request cannot set the end yaw
constexpr u64 kBattleFlagOnline = u64{1} << 3;
constexpr u64 kBattleFlagsHalted = 0x85040000400000ull;  // the battle stands still (no game time)
constexpr u64 kBattleFlagsNoPendingSpawn = (u64{1} << 12) | (u64{1} << 13);

struct SBattleGlobals {
  u64 flags = 0;  // the battle flag word
  u32 displayFlags = 0;  // the game resource manager's display flags, as the frame saw them
  u8 voiceByte = 0;      // the game resource manager's voice byte
  u32 localPlayer = 0;   // the local player's number in an online battle
  u32 result = 8;        // the battle result; 8 undecided
  u32 partnerComboCount = 0;  // the online partner's hit-combo count
};
extern SBattleGlobals g_BattleGlobals;

// The battle's tallies; both saturate at the top of a u32.
struct SBattleTallies {
  u32 first = 0;
  u32 player = 0;
};
extern SBattleTallies g_BattleTallies;
void AddBattleTally(u32 amount);
void AddPlayerTally(u32 amount);

// World flag word bits.
constexpr u32 kWorldFlagCharacterPassDone = 1u << 0;
constexpr u32 kWorldFlagSplitView = 1u << 1;
constexpr u32 kWorldFlagEvent = 1u << 10;

// The frame-wide block every character step reads; each worker runs on a
// copy taken at the start of its batch.
struct ActionContext;
struct SWorldFrameContext {
  u32 flags = 0;  // the battle flags of the steps: bit 0 split view; bit 1 battle halted
  u32 stageValue = 0;
  f32 frameRate = 60.0f;
  f32 scaledStep = 0.0f;   // game seconds of this frame (slowed, 0 while paused)
  f32 stepSeconds = 0.0f;  // real seconds of this frame
  u32 frameCounter = 0;
  // Read by the action choice.
  u8 sceneFreeze = 0;   // a bound scene object runs
  u8 sceneFreeze2 = 0;  // that, or a world countdown
  i8 slowLevel = 0;     // 0-3, the slow-motion step table
  const ActionContext* actionTables = nullptr;  // shared action and motion tables; null: none
};

// What the battle loader hands the world's Init.
struct SBattleWorldInit {
  orgl::IMemoryAllocator* allocator = nullptr;  // the main heap
  u32 playerCount = 1;                          // 1 or 2
  CBattleMain* battleMain = nullptr;
  u32 twoViews = 0;  // 1 when two local views are shown
  u32 online = 0;    // the online bit of the battle flags
  u32 spare = 0;
};

class CBattleWorld {
 public:
  static constexpr u32 kPlayerIndexCount = 8;
  // The player slot (0 or 1) whose options apply to a character's player
  // index; 0 for an index outside the map.
  u32 GetPlayerSlot(u32 playerIndex) const { return playerIndex < kPlayerIndexCount ? m_playerSlots[playerIndex] : 0; }
  // A figure linked to `owner`, taken from the unit manager's linked
  // spawn and placed at pose[0] facing pose[1]; null when refused.
  CCharacter* SpawnLinkedCharacter(CCharacter* owner, const orgl::S_FLOAT_VECTOR4 pose[2], u32 value, i32 kind,
                                   u64 value2);

  u8 m_playerSlots[kPlayerIndexCount] = {};
  u32 m_flags = 0;  // the world flag word
  f32 m_slowMotionFactor = 1.0f;  // 1 normal speed; below 1 the battle runs slowed
  f32 m_slowMotionSeconds = 0.0f;  // how long a shot's slow motion lasts
  CCharacter* m_duelCharacters[2] = {};

  // ---- life and frame (game/battle/battle_world*.cpp)
  static constexpr u32 kNoPlayer = 2;  // pad or view index: none
  static constexpr u32 kWorkerCount = 3;
  static constexpr u32 kOrderedReserve = 345;
  static constexpr u32 kOrderedGrowth = 64;
  static constexpr u32 kComboCap = 9999;

  // Members clear themselves; DestroyBattleWorld runs Term before the
  // world goes (the presentation builds worlds without the battle library).
  CBattleWorld() = default;
  ~CBattleWorld() = default;
  CBattleWorld(const CBattleWorld&) = delete;
  CBattleWorld& operator=(const CBattleWorld&) = delete;

  // Creates the sub-managers that do not exist yet; false at the first
  // failure, leaving what was made for Term.
  [[nodiscard]] bool Init(const SBattleWorldInit& init);
  // Releases what Init made; safe after a partial Init and twice.
  void Term();

  // The three deferred-command workers the character steps run on; null
  // entries (or none) run every step on the calling thread.
  void SetWorkers(CDeferredCommandWorker* const workers[kWorkerCount]);

  // Frame, in this order: PreUpdate, UpdateTimers, UpdateCharacters.
  void PreUpdate();
  void UpdateTimers(f32 stepSeconds, f32 scaledStep);
  void UpdateCharacters(f32 stepSeconds, f32 scaledStep);
  // Posts (worker) or runs (null) one character's steps, then its late steps.
  void UpdateCharacterSteps(CCharacter* character, CDeferredCommandWorker* worker);
  void UpdateCharacterLateSteps(CCharacter* character, CDeferredCommandWorker* worker);
  // The main-thread step of a character the step pass deferred.
  void StepDeferredCharacter(CCharacter* character);
  // Posts a character's pre-pass job (the end of holds) to its carrier's
  // worker, or its own; runs it at once without workers.
  void PostCarrierJob(CCharacter* character);
  // Each player's pad mask of every game button (0-7 by the button table,
  // 12-15 the extra bits); once the pads are assigned.
  void BuildPlayerButtonMaps();
  // The players' pads: commands read into their characters, pending
  // vibrations sent to their pads.
  void UpdatePlayerInput();
  // The ordered update's insertion: a player character first, any other
  // before the first greater per-frame random key.
  void InsertOrdered(CCharacter* character);
  u64 GetOrderedCount() const { return m_orderedCount; }
  CCharacter* GetOrdered(u64 i) const { return i < m_orderedCount ? m_ordered[i] : nullptr; }

  [[nodiscard]] i32 GetComboCount() const;
  // Counts a hit of the combo (capped) and restarts its timer.
  void AddComboHit(f32 seconds);
  void RaiseBattleTimer(f32 t) {
    if (t > m_battleTimer) m_battleTimer = t;
  }
  void RequestCharacterImpulse(f32 strength, const orgl::S_FLOAT_VECTOR4& point) {
    m_impulsePoint = point;
    m_impulseStrength = strength;
    m_impulsePending = 1;
  }
  CCharacter* GetWorldCharacter() const { return m_worldCharacter; }

  // Hit and gauge tuning. `level` is a character's gauge level minus one;
  // an index outside a table reads its nearest end.
  f32 GetPlayerHitGaugeGain() const { return 15.0f; }
  f32 GetHitGaugeGain(i32 level) const;
  f32 GetLevelDamageScale(i32 level) const;
  f32 GetLevelRecoveryStep(i32 level) const;
  f32 GetTuningHalf() const { return 0.5f; }
  f32 GetTuningThreeTenths() const { return 0.3f; }
  f32 GetTuningTenth() const { return 0.1f; }
  f32 GetLevelRangeScale(i32 level) const;
  f32 GetLevelSpeedScale(i32 level) const;
  f32 GetShotDelay() const { return 5.0f; }
  i32 GetLevelShotId(i32) const { return -1; }  // no shot at any level
  f32 GetHitStop() const { return 4.0f; }
  f32 GetKindWeight(i32 kind) const;
  i32 GetLevelStatusId(i32 level) const;
  f32 GetLongHitStop() const { return 16.0f; }
  f32 GetLaunchStop() const { return 12.0f; }
  bool IsLevelAtLeast1(i32 level) const { return level >= 1; }
  bool IsLevelAtLeast2(i32 level) const { return level >= 2; }
  bool IsLevelAtLeast3(i32 level) const { return level >= 3; }
  CDeferredCommandWorker* GetWorker(u32 i) const { return i < kWorkerCount ? m_workers[i] : nullptr; }

  orgl::IMemoryAllocator* m_allocator = nullptr;
  CProjectileManager* m_projectileManager = nullptr;
  CCharacterSpatialIndex* m_spatialIndex = nullptr;
  u32 m_playerDataCreated = 0;
  CUnitManager* m_unitManager = nullptr;
  u32 m_visualPoolCreated = 0;
  u32 m_ownsManagers = 0;  // bit per manager this world created: 1 projectiles, 2 units, 4 spatial
  orgl::S_FLOAT_VECTOR4 m_impulsePoint{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_impulseStrength = 0.0f;
  u32 m_impulsePending = 0;
  u32 m_playerCount = 1;
  u32 m_padIndex[2] = {kNoPlayer, kNoPlayer};
  u32 m_viewIndex[2] = {kNoPlayer, kNoPlayer};
  CCharacter* m_playerCharacters[2] = {};
  CCharacter* m_worldCharacter = nullptr;  // always active, ordinal 0x7FFFFFFF; owns the world's shots
  CCharacter* m_autoTargets[2] = {};
  // What a player's pad words give each game button, and the override the
  // command read applies after the map (nothing sets it yet).
  static constexpr u32 kGameButtons = 16;
  struct SPlayerInputOverride {
    u32 remapFrom = 0;
    u32 remapTo = 0;
    u32 clearMask = 0;
    u32 spare = 0;
    u8 clearMove = 0;
    u8 clearLook = 0;
  };
  u32 m_buttonMaps[2][kGameButtons] = {};
  SPlayerInputOverride m_inputOverrides[2];
  f32 m_stepSeconds = 0.0f;
  f32 m_scaledStep = 0.0f;
  f32 m_updateRange = 3000.0f;
  u32 m_spatialHalf = 0;
  f32 m_timeScaleTimer = -1.0f;  // real seconds; m_slowMotionFactor is the time scale
  f32 m_comboTimer = -1.0f;      // game seconds
  u16 m_comboCount = 0;
  u32 m_inputLock = 0;
  CCharacter** m_ordered = nullptr;  // the ordered-update list
  u64 m_orderedCount = 0;
  u64 m_orderedCapacity = 0;
  f32 m_battleTimer = -1.0f;  // game seconds
  SWorldFrameContext m_frameContext;
  CDeferredCommandWorker* m_workers[kWorkerCount] = {};
  // Set while the HUD's two timer panels are busy; the battle timer runs
  // only then (no HUD yet: always).
  u32 m_hudTimersBusy = 1;

  // ---- field items and pickups (game/battle/field_items.*)
  // The spawn queues and collection rules; made by Init when the game gives
  // the field its host (g_pFieldItemHost), else null and no item pass runs.
  CFieldItemField* m_fieldItemField = nullptr;
  // The item, pickup and prop passes of UpdateCharacters.
  void UpdateFieldObjects(f32 scaledStep);
};
extern CBattleWorld* g_pBattleWorld;

// The slot of a player index through the running world; 0 without one.
inline u32 GetPlayerSlotOfIndex(u32 playerIndex) {
  return g_pBattleWorld ? g_pBattleWorld->GetPlayerSlot(playerIndex) : 0;
}

class CBattleMain {
 public:
  CStage* m_stage = nullptr;  // the cameras' ground and collision queries
};
extern CBattleMain* g_pBattleMain;
