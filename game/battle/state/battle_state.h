#pragma once
// Battle-wide state the presentation reads: the battle flag word, the battle
// world's player-slot map and the battle main object's stage. Null pointers
// mean "no battle". The game mode and the player count are the running
// battle's summary (`GetGameMode`, `IsTwoPlayerBattle`).
#include <limits>
#include <mutex>
#include <span>
#include <vector>

#include "engine/collision/parallel_loops.h"
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/scene/scene.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/world_transition.h"
#include "platform/types.h"

class CCharacter;
struct SCharacterSpawnParams;
struct SFieldItemSnapshot;
class CStage;
struct SCharaViewRecord;
class CBattleMain;
class CProjectileManager;
class CUnitManager;
class CCharacterSpatialIndex;
class CDeferredCommandWorker;
class CFieldItemField;
class CCutscenePlayer;
class IBattleWorldSession;
struct SBattleSetPieces;
namespace orgl {
class CDX11Texture;
class IMemoryAllocator;
}

// Fixed "none" values of the battle-wide state.
constexpr u32 kBattleScenarioNone = 365;
constexpr u32 kBattleCharaNone = 70;
constexpr u32 kBattleCustomChara = 69;
constexpr u32 kBattleForceNone = 4;
constexpr u32 kBattleRequestNone = 246;
constexpr u32 kBattleResultUndecided = 8;
// The time limit of a battle that has none: the clock runs, time never runs out.
constexpr f32 kBattleNoTimeLimit = std::numeric_limits<f32>::infinity();
constexpr u32 kBattleObjectiveSlots = 15;
constexpr u32 kBattleRewardLists = 4;
constexpr u32 kBattleRewardEntries = 16;
constexpr u8 kBattleRewardKindFree = 255;
constexpr u8 kBattleItemFree = '8';  // an empty place of the item queue
constexpr u32 kBattleItemPlaces = 4;
constexpr u32 kBattleItemCursorNone = 4;
constexpr u32 kBattlePlayerSlots = 4;
constexpr u32 kBattleMountNone = 26;

// A player slot's unit record: what the slot's character brings into the
// battle (filled by the force table's set-up).
struct SForceUnitRecord {
  u8 growth[468] = {};  // copy of the character's growth record
  u32 rosterBlock[29] = {};
  u8 weapon[24] = {};  // the equipped weapon's record
  u32 mountKind = kBattleMountNone;  // below 26 a mount
  u8 attributes[64] = {};  // the weapon's attribute list
  u32 attributeCount = 0;
};
static_assert(sizeof(SForceUnitRecord) == 680);

struct SBattleSideEvents {
  u32 words[7];  // fifties of tally, thousands of tally, count A rises, count B rises, objective flag, deduction, spare
};
struct SBattleSideGains {
  u32 bonusCounter;
  u32 pendingFlatGain;
  u32 pendingGain;
};
struct SBattleRewardList {
  u32 used;
  u8 kinds[kBattleRewardEntries];  // 255 free; kinds 0-3
  u32 values[kBattleRewardEntries];
};
// A cutscene request queued by an event start-up pass: between two points,
// with the event's word, two option bytes, a flag and a position.
struct SBattleCutsceneRequest {
  u16 from[3] = {};
  u16 to[3] = {};
  u16 word = 0;
  u16 zero = 0;
  u8 option[2] = {};
  u8 flag = 0;
  u8 zero2 = 0;
  f32 x = 0.0f, z = 0.0f;
};
static_assert(sizeof(SBattleCutsceneRequest) == 28);

struct COfficer;  // game/battle/state/officer_record.h

struct SBattleGlobals {
  u64 flags = 0;  // the battle flag word (EBattleFlag)
  u32 displayFlags = 0;  // the game resource manager's display flags, as the frame saw them
  u8 voiceByte = 0;      // the game resource manager's voice byte
  u32 localPlayer = 0;   // the local player's number in an online battle, else 0
  u32 result = kBattleResultUndecided;  // the battle result code; 8 undecided, 5-7 end kinds
  f32 resultClock = 0.0f;  // seconds of play since the result was set; 0 while undecided
  u32 partnerComboCount = 0;  // the online partner's hit-combo count

  // ---- mode and players
  u32 gameMode = 5;  // 0 story, 1 and 2 chosen battles, 3 exploration map
  u32 playerMode = 2;  // 0 one player, 1 two, 2 keep the previous set-up
  u32 viewCount = 1;
  u32 viewPlayers[2] = {0, 2};  // 2: no such view
  u32 playerCount = 1;
  u32 playerForceCount = 0;
  u32 forceOfPlayer[2] = {0, 1};  // 4: no force
  u32 playerCharacterIds[kBattlePlayerSlots] = {kBattleCharaNone, 0, 0, 0};
  SForceUnitRecord forceUnitRecords[kBattlePlayerSlots];
  u32 difficulty = 1;  // 0-3
  u32 enemyLevel = 0;
  u32 levelFloor = 0;
  u32 levelFloorCopy = 0;
  f32 attackFactor = 1.0f;
  f32 defenceFactor = 1.0f;

  // ---- scenario and stage
  u32 scenarioId = kBattleScenarioNone;
  u32 stageId = 131;
  u32 scenarioByte46 = 68;
  u32 scenarioByte47 = 0;
  u32 weather = 0;

  // ---- clock (seconds)
  f32 clockStart = 0.0f;
  f32 clock = 0.0f;  // time of day, 0 to below 86,400
  u32 dayCount = 0;
  f32 clockScale = 1.0f;
  u32 clockFrozen = 0;
  f32 timeLimit = 0.0f;
  f32 elapsed = 0.0f;
  u32 elapsedFrames = 0;
  f32 remainingTime = 0.0f;
  f32 slowTimer = 0.0f;
  f32 timerA = 0.0f;
  f32 timerB = 0.0f;
  f32 lightLevel = -1.0f;
  f32 endWaitTimer = 0.0f;

  // ---- troop quota
  u32 sideTroopCount[2] = {};
  u32 sideTroopCountStart[2] = {};
  u32 sideZeroTroopShortfall = 0;
  u32 troopAllowance = 0;

  // ---- result and requests
  u32 requestId = kBattleRequestNone;
  SBattleCutsceneRequest queuedCutscenes[3] = {};
  u32 queuedCutsceneCount = 0;
  u32 resumeFromSuspend = 0;
  // The battle's music slots: the reserved track (an extra-content track)
  // and the selected track with the second word of its request (the camp's
  // chosen music, and the track a scene interrupted); -1 none.
  i32 bgmTrackA = -1;
  i32 bgmTrackB = -1;
  u32 bgmTrackBVariant = 0;
  // The battle's remembered music key as group (key / 10) and digit (key
  // mod 10); what a suspend record stores and a resume plays again.
  u32 bgmGroup = 0;
  u32 bgmDigit = 0;
  u32 hudWordA = 0;
  i32 sightRadius = -1;  // the battle's sight radius in world units; negative: not limited
  // The battle map's route flag word: for force i, bit i a route was handed
  // over this update, i + 4 it changed, i + 8 its arrow is visible.
  u32 routeFlags = 0;
  u32 hudRequestBits = 0;

  // ---- side tallies and gauges
  u32 sideGauge[2] = {};
  u32 sideGaugeStart[2] = {};
  u32 gaugeLevel[2] = {};
  u32 gaugeLevelStart[2] = {};
  u32 sideTally[2] = {};      // capped at 9,999
  u32 tallyRemainder[2] = {};  // below 50
  u32 sideCountA[2] = {};     // capped at 255
  u32 sideCountB[2] = {};     // capped at 255
  u32 sideCountC[2] = {};     // capped at 1000
  SBattleSideEvents sideEvents[2] = {};
  SBattleSideGains sideGains[2] = {};
  u16 sideGaugeBase[2] = {600, 400};
  u16 sideGaugeMax[2] = {1000, 1000};
  u32 sideGaugeCarry[2] = {};
  u32 keyOfficerCount[2] = {};

  // ---- objective slots
  u32 objectiveCount = 0;
  u32 objectiveResultBits = 0;
  u32 objectiveId[kBattleObjectiveSlots] = {};
  u32 objectiveState[kBattleObjectiveSlots] = {};
  char objectiveText[kBattleObjectiveSlots][384] = {};
  char objectiveTitle[kBattleObjectiveSlots][64] = {};
  u8 objectiveIcon[kBattleObjectiveSlots] = {};
  u32 objectiveRecord[kBattleObjectiveSlots][7] = {};
  u32 objectiveValue[kBattleObjectiveSlots] = {};
  u32 objectiveDone[kBattleObjectiveSlots] = {};

  // ---- item queue
  u8 itemQueue[kBattleItemPlaces] = {kBattleItemFree, kBattleItemFree, kBattleItemFree, kBattleItemFree};
  u8 itemCount = 0;
  u8 itemCursor = kBattleItemCursorNone;
  f32 itemTimers[kBattleItemPlaces] = {};

  // ---- other counters
  u32 rewardTotal = 0;  // capped at 999,999
  u32 bonusTotal = 0;
  u32 objectivesWonCount = 0;
  u32 objectivesLostCount = 0;
  u32 damageTallyA = 0;
  u32 damageTallyB = 0;
  f32 periodicBonusTimer = 0.0f;
  COfficer* leaderOfficer = nullptr;  // stored as its index in a suspend record
  COfficer* lastShownOfficer = nullptr;
  i32 lastVoiceShown = -1;
  u32 saleTotal = 0;  // capped at 999,999
  u32 onlineWords[3] = {};
  u64 spareRecords[35] = {};
  u64 resetWords[6] = {};  // -1 after the battle-start reset
  i32 suspendWord628 = -1;  // the suspend section's word at offset 628
  f32 routeGridHeader = 0.0f;  // the route grid's header value the set-up stores
  SBattleRewardList rewardLists[kBattleRewardLists] = {};
  u32 snapshotHeld = 0;  // game mode 0: the current snapshot slot holds a suspended battle
};
extern SBattleGlobals g_BattleGlobals;

// The music page's chosen-music word: an ordinary track the player has
// heard, which the battle load selects (the heard flag) and the battle
// plays at its start; the page's second music word is the reserved slot.
inline i32& ChosenMusicWord() { return g_BattleGlobals.bgmTrackB; }

// The battle's tallies; both saturate at the top of a u32.
struct SBattleTallies {
  static constexpr u32 kRageHitCap = 999999;
  u32 rageHits = 0;  // combo hits landed while the rage time runs
};
extern SBattleTallies g_BattleTallies;
// The battle's damage totals that stage grading weighs (damageTallyA, the
// first; damageTallyB, the players'), saturating instead of wrapping.
void AddBattleTally(u32 amount);
void AddPlayerTally(u32 amount);
void AddRageHit();

// World flag word bits.
constexpr u32 kWorldFlagCharacterPassDone = 1u << 0;
constexpr u32 kWorldFlagSplitView = 1u << 1;
constexpr u32 kWorldFlagEvent = 1u << 10;

// The frame-wide block every character step reads; each worker runs on a
// copy taken at the start of its batch.
struct ActionContext;
struct SWorldFrameContext {
  u32 flags = 0;  // the battle flags of the steps (game/battle/frame_context_flags.h)
  u32 stageValue = 0;
  f32 framesPerSecond = 60.0f;  // 30 in frame mode 2
  f32 scaledStep = 0.0f;   // game seconds of this frame (slowed, 0 while paused)
  f32 stepSeconds = 0.0f;  // real seconds of this frame
  u32 frameCounter = 0;
  // Written by the world every frame.
  u8 sceneFreeze = 0;     // the battle rules' player resource set is flagged
  u8 sceneFreeze2 = 0;    // that, or the duel timer runs
  i8 slowLevel = 0;       // the level setting, 0-3: the slow-motion step table
  u8 battleFlagBit5 = 0;  // eBF_KEEP_A
  u8 battleDecided = 0;   // eBF_DECIDED
  const ActionContext* actionTables = nullptr;  // shared action and motion tables; null: none
  // Read by the action execution step.
  f32 chargeDelayFrames = 0.0f;  // /60: seconds a charge button is held before the charge grows
  f32 slideDeceleration = 0.0f;  // motion modes 9 and 24
  f32 airDecelerationA = 0.0f;   // motion mode 7
  f32 airDecelerationB = 0.0f;   // motion mode 8
  f32 aimConeDegrees = 0.0f;     // half-angle of the stick turn's aim cone
  // Read by the grab link: each player number's (0, 1, 2) grab button bit.
  u32 grabButtonMasks[3] = {};
  // The battle's point light, read by the body-centre job.
  orgl::S_FLOAT_VECTOR4 pointLightPosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 pointLightColour{0.0f, 0.0f, 0.0f, 0.0f};
  f32 pointLightIntensity = 0.0f;
  f32 pointLightFalloff = 0.0f;
  f32 pointLightScale = 0.0f;
  // The player views' camera records the view visibility test reads
  // (viewCount of them, 1 or 2); written by the battle views, null until
  // they are: no test runs.
  const SCharaViewRecord* viewRecords = nullptr;
  u32 viewCount = 0;
};

// One player view's entry of the world's per-view array (12 rows of four
// floats), written by the battle view each frame before the character pass.
struct SWorldViewParams {
  f32 words[48] = {};
};

// What the battle loader hands the world's Init.
struct SBattleWorldInit {
  orgl::IMemoryAllocator* allocator = nullptr;  // the main heap
  CBattleMain* battleMain = nullptr;
  u32 twoViews = 0;  // 1 when two local views are shown
  u32 online = 0;    // the online bit of the battle flags
  u32 spare = 0;
};

// A world event record (CBattleWorld::PostWorldEvent).
struct SBattleWorldEvent {
  u32 kind = 0;
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  i32 value = -1;
  u8 byteA = 0;
  u16 word = 0;
  u8 byteB = 0;
};

// A view's scene coordinator: the world keeps one per view; it coordinates
// nothing.
class CWorldSceneCoordinator final : public orgl::ISceneCoordinator {
 public:
  void Draw(orgl::CScene*) override {}
  u64 m_words[2] = {};
};

// The world's event scene player. Its class sits above the battle code, so
// the world's creator makes it and hands over the role that destroys it;
// the world's destructor asks that role.
class CEventScenePlayerSlot {
 public:
  CEventScenePlayerSlot() = default;
  CEventScenePlayerSlot(const CEventScenePlayerSlot&) = delete;
  CEventScenePlayerSlot& operator=(const CEventScenePlayerSlot&) = delete;
  ~CEventScenePlayerSlot() { Reset(); }
  // Takes `player` (destroying the one held); null leaves the slot empty.
  void Reset(CCutscenePlayer* player = nullptr, IBattleWorldSession* maker = nullptr);
  CCutscenePlayer* Get() const { return m_player; }

 private:
  CCutscenePlayer* m_player = nullptr;
  IBattleWorldSession* m_maker = nullptr;
};

class CBattleWorld {
 public:
  static constexpr u32 kPlayerIndexCount = 8;
  // The player slot (0 or 1) whose options apply to a character's player
  // index; 0 for an index outside the map.
  u32 GetPlayerSlot(u32 playerIndex) const { return playerIndex < kPlayerIndexCount ? m_playerSlots[playerIndex] : 0; }
  // The battle's player count (1 or 2): the set-up's, which owns it.
  u32 PlayerCount() const { return g_BattleGlobals.playerCount; }
  // A figure linked to `owner`, taken from the unit manager's linked
  // spawn and placed at pose[0] facing pose[1]; null when refused.
  CCharacter* SpawnLinkedCharacter(CCharacter* owner, const orgl::S_FLOAT_VECTOR4 pose[2], u32 value, i32 kind,
                                   u64 value2);
  // The same from a spawn record the caller built (its position and facing
  // are the pose).
  CCharacter* SpawnLinkedCharacter(CCharacter* owner, const SCharacterSpawnParams& record, u32 value, i32 kind,
                                   u64 value2);

  u8 m_playerSlots[kPlayerIndexCount] = {};
  u32 m_flags = 0;  // the world flag word
  f32 m_slowMotionFactor = 1.0f;  // 1 normal speed; below 1 the battle runs slowed
  SWorldTransition m_transition;  // set by the stage's world table
  f32 m_slowMotionSeconds = 0.0f;  // how long a shot's slow motion lasts
  CCharacter* m_duelCharacters[2] = {};

  // ---- life and frame (game/battle/battle_world*.cpp)
  static constexpr u32 kNoPlayer = 2;  // pad or view index: none
  static constexpr u32 kWorkerCount = 3;
  static constexpr u32 kOrderedReserve = 345;
  static constexpr u32 kOrderedGrowth = 64;
  static constexpr u32 kComboCap = 9999;

  // Members clear themselves; the world's owner runs Term before
  // FreeBattleWorld (the presentation builds worlds without the battle
  // library).
  CBattleWorld() = default;
  ~CBattleWorld() = default;
  CBattleWorld(const CBattleWorld&) = delete;
  CBattleWorld& operator=(const CBattleWorld&) = delete;

  // Sets up the parts MakeBattleWorld gave it (each already in its slot)
  // and makes the rest; false at the first failure, leaving what was made
  // for Term.
  [[nodiscard]] bool Init(const SBattleWorldInit& init);
  // Releases what Init made and ends the parts, which stay for
  // FreeBattleWorld; safe after a partial Init and twice. The world and its
  // parts are still in their slots (the units' end forgets characters in
  // the world).
  void Term();

  // ---- world events: what the stage's objects post (a hit trigger's kind at
  // its foot); kept oldest first until a reader takes them. Posts come from
  // the stage's placement worker as well as the main thread.
  using SWorldEvent = SBattleWorldEvent;
  static constexpr u32 kWorldEventCapacity = 32;
  // False while the world is not open (before Init finished, after Term)
  // or when every record is taken.
  [[nodiscard]] bool PostWorldEvent(u32 kind, const orgl::S_FLOAT_VECTOR4& position, i32 value, u8 byteA, u16 word,
                                    u8 byteB);
  // Moves up to `capacity` events, oldest first, into `out`; the count moved.
  u32 TakeWorldEvents(SWorldEvent* out, u32 capacity);
  u32 PendingWorldEvents() const;

 private:
  mutable std::mutex m_worldEventLock;
  SWorldEvent m_worldEvents[kWorldEventCapacity];
  u32 m_worldEventCount = 0;
  bool m_worldOpen = false;  // between a whole Init and Term

 public:

  // The three deferred-command workers the character steps run on; null
  // entries (or none) run every step on the calling thread.
  void SetWorkers(CDeferredCommandWorker* const workers[kWorkerCount]);
  // Where a frame's worker batches run. Chosen each frame by what the two
  // forms cost lately (the main thread's time in the world's passes and in
  // the waits for their jobs, per character), as the collision world
  // chooses its step's form: on a machine whose processors are busy or
  // few the workers' hand-offs cost more than they give back, and the
  // batches then run on the main thread when kicked (on one processor they
  // always do). Only the thread changes, never the jobs or their order per
  // character. The chosen form runs them there without the workers (no job
  // posted, no batch handed over), still at the kicks.
  enum class EWorkerForm : u8 { kChosen, kWorkers, kMainThread };
  void SetWorkerForm(EWorkerForm form) { m_workerForm = form; }
  // Whether this frame's batches run on the workers.
  bool BatchesOnWorkers() const { return m_batchesOnWorkers; }
  // Waits for the jobs of the last step pass (they may run until the next
  // PreUpdate); the wait counts in the cost of their frame's form.
  void WaitStepJobs();

  // Frame, in this order: PreUpdate, UpdateTimers, UpdateCharacters.
  void PreUpdate();
  // First the players' cameras: with `cameraInput` each player with a view
  // steps its camera, with `playerViews` its view (both through
  // g_BattleWorldServices.players).
  void UpdateTimers(f32 stepSeconds, f32 scaledStep, bool cameraInput = true, bool playerViews = true);
  void UpdateCharacters(f32 stepSeconds, f32 scaledStep);
  // The model preview screen's reduced frame (then UpdateCharacters): the
  // time-scale timer, the pre-pass and the ordered update without a
  // spatial centre; effects, sounds and bookkeeping only with
  // `extraUpdates`.
  void PreviewUpdate(f32 step, bool extraUpdates);
  // The steps one worker job runs for a character (a bit per ECharaStep,
  // run in the order the main thread would), and the movement step's
  // spatial half and flag.
  struct SCharaStepJob {
    u32 steps = 0;
    u32 spatialHalf = 0;
    u32 movementFlag = 0;
  };
  // Adds one character's steps, then its late steps, to its job, or runs
  // them at once (null).
  void UpdateCharacterSteps(CCharacter* character, SCharaStepJob* job);
  void UpdateCharacterLateSteps(CCharacter* character, SCharaStepJob* job);
  // Parts of the frame: the real-time timer of the time scale, the
  // pre-pass batch (deferred steps, behaviour, carrier jobs; waited for)
  // and the ordered update (spatial half flip and refill, views, late
  // updates by key).
  void CountDownTimeScale(f32 seconds);
  void PrePass();
  void OrderedUpdate(bool preview, bool extraUpdates, f32 step);
  // The main-thread step of a character the step pass deferred.
  void StepDeferredCharacter(CCharacter* character);
  // Reports the last frame's cost and puts the workers in this frame's form.
  void ChooseWorkerForm();
  // Every character of the active list: despawn steps, or set-up once its
  // model is ready (UpdateTimers runs it unless the battle flags hold
  // spawns; other flow states call it alone).
  void UpdatePendingSpawns();
  // Every character with a model set keeps its proxy in the collision body
  // table in step with its visibility; once a frame, after the step pass.
  void SyncCollisionBodies();
  // Every character gives its body back (before the body table goes, so
  // that no character keeps a slot number of a table that no longer exists).
  void DropCollisionBodies();
  // Posts a character's pre-pass job (the end of holds) to its carrier's
  // worker, or its own; runs it at once without workers.
  void PostCarrierJob(CCharacter* character);
  // Each player's pad mask of every game button (0-7 by the button table,
  // 12-15 the extra bits); once the pads are assigned.
  void BuildPlayerButtonMaps();
  // The players' pads: commands read into their characters, pending
  // vibrations sent to their pads.
  void UpdatePlayerInput();
  // A field event (its entry or window), the field menu or the flow state
  // holds the players: their pads stay unread.
  [[nodiscard]] bool IsPlayerInputHeld() const;
  // The nearest character in play of another force, below rank class 4,
  // whose officer has a tag bit, becomes the slot's auto-target (the
  // current one's squared distance counts 2500 less); slots 2 and above
  // read slot 0.
  void SelectPlayerAutoTarget(u32 slot);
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

  // ---- player characters and saved counters (battle_world.cpp)
  // Binds a character in battle to player slot `slot` (2 and above use 0),
  // unbinding the slot's previous character; a character not in battle is
  // refused (false). With `bind` and a view for the slot, the player's
  // camera takes the character (`snap` as the player data's attach takes
  // it). Not the rules' SetPlayerCharacter(slot, id).
  bool SetPlayerCharacter(CCharacter* character, i32 slot, bool bind = false, u32 snap = 0);
  // Slots 0 and 1: unbinds the slot's character and empties the slot.
  void ClearPlayerCharacter(i32 slot);
  // Waits for the GPU fence the world recorded, when there is one, and
  // forgets it.
  void WaitPendingFence();
  // Every player character locked on to `character` lets go of it.
  void ForgetTarget(const CCharacter* character);
  // A spawn of player number 0 or 1: the character becomes that player's,
  // bound and controlled as SetPlayerCharacter makes it.
  void RegisterPlayerCharacter(CCharacter* character, u32 player, bool bind, u32 snap);
  // A released character: no player slot and no lock-on keeps it.
  void ForgetCharacter(const CCharacter* character);
  // The combo timer, combo count and battle timer, then the unit manager's
  // field items, for the rules to carry over a reload; the bytes written,
  // 0 (nothing written) when `out` is too small.
  [[nodiscard]] size_t SaveBattleCounters(std::span<u8> out) const;
  // Reads them back: the counters into the world, the field items queued
  // for re-creation (QueueFieldItem: no tag, delay 0, flag 1); the items the
  // world cannot queue (no item field, a full queue) go into `items`. False
  // (the world untouched) when the record is cut short or malformed.
  [[nodiscard]] bool RestoreBattleCounters(std::span<const u8> in, std::vector<SFieldItemSnapshot>* items);
  // A field item of `type` made after `delay` frames; false without an item
  // field, while the field creates queued items or when its queue is full.
  [[nodiscard]] bool QueueFieldItem(u32 type, const orgl::S_FLOAT_VECTOR4& position, i32 word, u8 side, u32 delay,
                                    u8 flag);
  // A fallen character's drop: a field item of pick-up kind `kind` (0-17)
  // after `delay` frames (at most kDropDelayMax), its tag the troop index
  // and its amount the troop's rank (the pick-up's extra value). Refused
  // (false): kinds 18 and above, a position that is not finite, a longer
  // delay, and kinds 10-13, which the world places none of (queued, they
  // would hold the drops behind them); then as QueueFieldItem.
  [[nodiscard]] bool QueueDropRequest(u32 kind, const orgl::S_FLOAT_VECTOR4& position, u32 troopIndex, u8 rank,
                                      u32 delay, u8 flag);
  static constexpr u32 kDropKindCount = 18;
  static constexpr u32 kDropDelayMax = 600;
  // An event object (a field box: `kind` its item, `index` its place in
  // the event data's box list) placed as a pickup after `delay` frames;
  // false without an item field, while it creates queued pickups or when
  // its queue is full.
  [[nodiscard]] bool PlaceEventObject(u32 kind, u8 index, const orgl::S_FLOAT_VECTOR4& position, i32 spare, u8 flag,
                                      u32 delay, u8 second);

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
  orgl::S_FLOAT_VECTOR4 m_impulsePoint{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_impulseStrength = 0.0f;
  u32 m_impulsePending = 0;
  u32 m_padIndex[2] = {kNoPlayer, kNoPlayer};
  u32 m_viewIndex[2] = {kNoPlayer, kNoPlayer};
  CCharacter* m_playerCharacters[2] = {};
  u64 m_pendingFence = 0;  // a recorded GPU fence; 0 none
  CCharacter* m_worldCharacter = nullptr;  // always active, ordinal 0x7FFFFFFF; owns the world's shots
  // The world character's action record: 304 zeroed bytes (action id 0).
  alignas(8) u8 m_worldActionRecord[304] = {};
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
  // The function code of each of the eight game buttons by player number
  // (0, 1, 2 for the others; code 2 grabs). Nothing fills them yet: no
  // button grabs.
  u32 m_buttonCodes[3][8] = {};
  SPlayerInputOverride m_inputOverrides[2];
  f32 m_stepSeconds = 0.0f;
  f32 m_scaledStep = 0.0f;
  f32 m_updateRange = 3000.0f;
  u32 m_spatialHalf = 0;
  f32 m_timeScaleTimer = -1.0f;  // real seconds; m_slowMotionFactor is the time scale
  f32 m_comboTimer = -1.0f;      // game seconds
  u16 m_comboCount = 0;
  f32 m_rageTime = -1.0f;  // seconds of rage left; below 0 no rage
  static constexpr u32 kPlayerInputLockFrames = 8;
  u32 m_inputLock = 0;  // frames the players' pads stay unread
  CCharacter** m_ordered = nullptr;  // the ordered-update list
  u64 m_orderedCount = 0;
  u64 m_orderedCapacity = 0;
  f32 m_battleTimer = -1.0f;  // game seconds
  SWorldFrameContext m_frameContext;
  static constexpr u32 kViewParamEntries = 2;
  SWorldViewParams m_viewParams[kViewParamEntries];  // one entry a player view
  CDeferredCommandWorker* m_workers[kWorkerCount] = {};
  // A try of the workers costs more than the main-thread frames it
  // replaces: losing tries back off four times further each.
  orgl::CStepFormChooser m_formChooser{orgl::SStepFormOptions{
      .growsTeams = false, .meanFigures = true, .parallelMargin = 0.25, .retryGrowth = 4, .retryMax = 4096}};
  EWorkerForm m_workerForm = EWorkerForm::kChosen;
  bool m_batchesOnWorkers = true;
  // The chosen form's batches on the main thread: each batch's characters
  // (and their step jobs), run at its kick in posting order.
  bool m_batchesOnCaller = false;
  struct SCallerJob {
    CCharacter* character;
    SCharaStepJob steps;
  };
  std::vector<SCallerJob> m_callerJobs;
  bool m_frameChosen = false;  // this frame's form was the chooser's
  u64 m_frameNs = 0;    // the main thread's time in this frame's passes and waits
  u32 m_frameWork = 0;  // characters of its step pass; 0 before the pass

  // The sky parameters the flow states hand over from the battle main
  // object's sky (SetSkyParams: {hour of day, band in effect, target band,
  // blend progress} and the blend's seconds), flagged as changed; nothing of
  // the world reads them yet.
  void SetSkyParams(const orgl::S_FLOAT_VECTOR4& sky, f32 scalar) {
    m_skyParams = sky;
    m_skyScalar = scalar;
    m_skyChanged = 1;
  }
  orgl::S_FLOAT_VECTOR4 m_skyParams{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_skyScalar = 0.0f;
  u32 m_skyChanged = 0;

  // Whether the players' pads drive their characters this frame (the flow
  // state's player control: no event director playing and no field event
  // holding the player); without it UpdatePlayerInput holds the input lock.
  void SetPlayerControl(bool allowed) { m_playerControl = allowed ? 1 : 0; }
  u32 m_playerControl = 1;

  // The in-battle cutscene's player (game/event/cutscene), set and cleared
  // by the cutscene state's driver; null while none runs.
  CCutscenePlayer* m_cutscenePlayer = nullptr;
  // The player the world owns (the one m_cutscenePlayer names while a
  // cutscene runs); empty in a world its creator gave none.
  CEventScenePlayerSlot m_eventScenePlayer;
  CCutscenePlayer* GetEventScenePlayer() const { return m_eventScenePlayer.Get(); }
  // One per view.
  CWorldSceneCoordinator m_sceneCoordinators[2];

  // A player leader's chatter delays in force updates: a normal request's,
  // and one made in an action with flag bit 36 (its line waits for the
  // action to play out).
  static constexpr u32 kChatterNormal = 0, kChatterSpecial = 1;
  f32 m_chatterDelays[2] = {30.0f, 90.0f};

  // ---- field items and pickups (game/battle/field_items.*)
  // The spawn queues and collection rules; made by Init when the game gives
  // the field its host (g_BattleWorldServices.fieldItems), else null and no item pass runs.
  CFieldItemField* m_fieldItemField = nullptr;
  // The item, pickup and prop passes of UpdateCharacters.
  void UpdateFieldObjects(f32 scaledStep);

  // ---- set pieces (game/battle/set_pieces.h, special_finish.cpp,
  // counter_prompt.cpp, event_characters.cpp)
  // Special finish, duel, partner beams, counter prompt and event
  // characters; made by Init, null in a world built without it.
  SBattleSetPieces* m_setPieces = nullptr;
  // The frame context's own part: the counter prompt, the frame-context
  // fields and the event visibility pass (UpdateCharacters runs it first).
  void PrepareFrameContext(f32 stepSeconds, f32 scaledStep);
};
extern CBattleWorld* g_pBattleWorld;

// The options changed: the running world's players take their control
// mapping from the options' button rows again (nothing without a world).
void RefreshControlMapping();

// The slot of a player index through the running world; 0 without one.
inline u32 GetPlayerSlotOfIndex(u32 playerIndex) {
  return g_pBattleWorld ? g_pBattleWorld->GetPlayerSlot(playerIndex) : 0;
}

// The battle main object: made once at boot, filled by a battle load and
// emptied by its teardown, so one object serves every battle. The objects it
// points at are owned by it; the battle load's teardown
// (game/battle/rules/battle_load.h) releases them.
class CStageMap;
class CAiSystem;
class CBattleView;
class CActionCamera;
class CFieldMenu;
class CBattleHud;
class CBattleSubHud;
class CFieldHud;
class CHudLayout;
class CHudSupport;
class CModelPreview;
class CBattleTalk;

struct SBattlePortraitHolder {
  u64 images[2] = {};
  bool IsFilled() const { return images[0] != 0 || images[1] != 0; }
};

// The hour of day of the battle clock (seconds of the day) as the sky and
// the cutscene view read it: clock / 3600 - 2, less 24 from 24 on (clock 0
// is hour -2).
inline f32 BattleHourOfDay(f32 clock) {
  const f32 hour = clock / 3600.0f - 2.0f;
  return hour >= 24.0f ? hour - 24.0f : hour;
}

// The battle's sky: the hour of day and the weather band in effect, which
// blends over 5 seconds into a new band the weather setting asks for.
struct SBattleSky {
  static constexpr f32 kBlendSeconds = 5.0f;
  f32 hourOfDay = 0.0f;
  u32 band = 0;              // in effect
  u32 targetBand = 0;        // the band the blend goes to (the band in effect when none runs)
  f32 blendTime = 0.0f;      // seconds the running blend lasts; 0: none runs
  f32 blendProgress = 0.0f;  // 0-1 of the running blend
  u32 started = 0;           // the battle's first update took its band at once
};

class CBattleMain {
 public:
  static constexpr u32 kEventSystemBattle = 0;    // game modes 1-3
  static constexpr u32 kEventSystemScenario = 1;  // game mode 0
  static constexpr u8 kLoadErrorStep = 1u << 0;       // a background load step failed
  static constexpr u8 kLoadErrorEventData = 1u << 1;  // the scenario's event data could not be read

  CBattleMain() = default;
  // The abandoned load's bit also asks the content check to report the
  // discarded battle: true once, the bit cleared by the taking.
  [[nodiscard]] bool TakeDiscardReport() {
    const bool report = (m_loadErrors & kLoadErrorEventData) != 0;
    m_loadErrors &= static_cast<u8>(~kLoadErrorEventData);
    return report;
  }
  CBattleMain(const CBattleMain&) = delete;
  CBattleMain& operator=(const CBattleMain&) = delete;

  // Whether the object holds nothing of a battle (no stage, AI, HUD, textures).
  bool IsEmpty() const;

  u32 m_eventSystemKind = kEventSystemBattle;
  CStageMap* m_stageMap = nullptr;
  CAiSystem* m_aiRoot = nullptr;
  CStage* m_stage = nullptr;  // the cameras' ground and collision queries
  void* m_stageViews[2] = {};
  u64 m_collisionWorldFlag = 0;  // non-zero: the teardown destroys the game collision world
  // The per-player views and action cameras live with the presentation; the
  // battle load stores them here.
  CBattleView* m_views[2] = {};
  CActionCamera* m_actionCameras[2] = {};
  // The picture the cut-in streaks are drawn with (null: untextured).
  orgl::CDX11Texture* m_actionCameraOverlay = nullptr;
  void* m_mapTextures[2] = {};
  SBattleSky m_sky;  // the battle frame step's; reset with the battle
  CFieldMenu* m_fieldMenu = nullptr;  // game modes 0 and 3 only
  CBattleHud* m_battleHud = nullptr;
  CBattleSubHud* m_subHud = nullptr;
  CFieldHud* m_fieldHud = nullptr;  // made and freed with the battle HUD
  CHudLayout* m_hudLayoutObject = nullptr;
  CHudSupport* m_hudSupportObject = nullptr;
  CBattleTalk* m_talk = nullptr;  // the in-battle talk, made and freed with the battle HUD
  void* m_customPartModels[2][4] = {};
  u32 m_customPartIds[2][4] = {{~0u, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u}};
  SBattlePortraitHolder m_customPortraits[2];
  CModelPreview* m_customModelLoader = nullptr;
  // The custom model loader's portrait holders, one per player (the loader
  // renders the player-made character's portrait into them).
  SBattlePortraitHolder m_loaderPortraits[2];
  void* m_workBlock = nullptr;  // person image requests, from the file heap
  u32 m_loadCancel = 0;         // non-zero: the staged post-load steps stop
  u8 m_loadErrors = 0;
  u32 m_keepStage = 0;  // non-zero: the existing stage is reused
  // 1 while the stage map's environment bit 4 applies to a player or the
  // camera (the map's environment effects set it), else 0.
  u32 m_environmentFlag = 0;
  orgl::CSafeMemoryAllocator m_allocator;  // the battle's private heap
  void* m_allocatorBlock = nullptr;        // the memory under m_allocator, from the main heap
};
extern CBattleMain* g_pBattleMain;
