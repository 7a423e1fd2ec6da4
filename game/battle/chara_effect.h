#pragma once
// The character's state effects: glows, auras and signs declared as effect
// definitions and re-evaluated whenever the character's effect conditions
// change, the queue of one-shot joint effects, the aura burst and the
// partner indicator. Every operation on a handle slot asks the effect
// manager whether its effect is alive first.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

class CCharacter;
class CEffectManager;
class CCharaActionEffects;

constexpr u16 kCharaPartPresetNoneA = 32;
constexpr u16 kCharaPartPresetNoneB = 18;
constexpr u32 kCharaJointQueueCapacity = 4;

// Joint effect queue entry flags.
constexpr u32 kJointEffectAddOffset = 0x4;
constexpr u32 kJointEffectFaceDirection = 0x10;
constexpr u32 kJointEffectUsePosition = 0x20;

struct CharaJointEffect {
  f32 offset[3] = {};
  f32 direction[3] = {};
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  u32 flags = 0;
  u16 effectId = 65535;
  u16 jointId = 65535;  // 65535: no joint
};

// Embedded in every character.
class CCharaEffectComponent {
 public:
  CCharaEffectComponent();
  void Reset();
  // False (nothing added) once four entries wait.
  [[nodiscard]] bool QueueJointEffect(const CharaJointEffect& entry);

  u16 partPresetsA[32];
  u16 partPresetsB[32];
  u16 bodyPreset = kCharaPartPresetNoneB;
  u32 definitionFlag = 0;
  CharaJointEffect queue[kCharaJointQueueCapacity];
  u32 queueCount = 0;
  u64 reserved = 0;
  f32 auraBurstTime = -1.0f;  // seconds; -1 off
};

constexpr u32 kCharaDefinitionSlots = 32;
constexpr u32 kCharaFadingSlots = 12;
constexpr u32 kCharaAuraSlots = 12;
constexpr u32 kCharaAuraJointsUsed = 11;

// Condition word A (CCharaEffectState::conditionA), which a definition's
// mask A tests. The player-character bits are marked (player).
constexpr u32 kEffCondGauge2Full = 1u << 0;
constexpr u32 kEffCondLevelled = 1u << 1;       // kCharaStatsLevelled
constexpr u32 kEffCondUnitStageMid = 1u << 2;   // the unit record's stage is 2-3
constexpr u32 kEffCondUnitStageHigh = 1u << 3;  // its stage is 4 or more
constexpr u32 kEffCondUnitTimer = 1u << 4;      // its timer runs
constexpr u32 kEffCondSpecialState = 1u << 5;
constexpr u32 kEffCondCharging = 1u << 6;     // (player) kCharaStateACharging
constexpr u32 kEffCondPhase3 = 1u << 9;          // (player) action phase 3 without a level-3 charge
constexpr u32 kEffCondChargeLevel3 = 1u << 10;   // (player)
constexpr u32 kEffCondStatusAura = 1u << 11;     // (player) kEffAuraStatuses or kCharaBuffUnknownBit10
constexpr u32 kEffCondPlain = 1u << 13;          // the start; cleared by kEffCondPowerBuff or kEffCondKind13Buff
constexpr u32 kEffCondTranslucent = 1u << 14;    // (player) eSTATUS_TRANSLUCENT
constexpr u32 kEffCondPowerBuff = 1u << 15;      // (player) a power buff or eSTATUS_ATTACK_PROPERTY
constexpr u32 kEffCondKind13Buff = 1u << 16;     // (player) kCharaBuffKind13
constexpr u32 kEffCondCompanion = 1u << 17;      // (player) eSTATUS_COMPANION
constexpr u32 kEffCondType35 = 1u << 18;         // type 35 outside actions 1072-1073 and kind 24
constexpr u32 kEffCondType35Level0 = 1u << 19;   // type 35 with eSTATUS_LEVEL_22: this, up to two more per level
// The linked entry's flag bits 36, 35 and 37; the first is also the whole
// word of a character without ground steps, set while its model is shown.
constexpr u32 kEffCondLinked36 = 1u << 22;
constexpr u32 kEffCondLinked35 = 1u << 23;
constexpr u32 kEffCondLinked37 = 1u << 24;
constexpr u32 kEffCondGuardRestore = 1u << 25;   // kCharaStateAGuardRestore
constexpr u32 kEffCondNoNearGround = 1u << 26;   // kCharaBuffNoNearGround
constexpr u32 kEffCondBuffBit0 = 1u << 27;       // kCharaBuffUnknownBit0
constexpr u32 kEffCondAltEffect = 1u << 28;      // in a mask A: kCharaStatsAltEffects plays the next effect id
constexpr u32 kEffCondGuardPoints = 1u << 29;    // (player) eSTATUS_GUARD_POINTS
// The statuses of kEffCondStatusAura: rage, follow-up strike, attack level,
// block and life steal.
constexpr u64 kEffAuraStatuses = u64{1} << 12 | u64{1} << 18 | u64{1} << 19 | u64{1} << 23 | u64{1} << 25;
static_assert(kEffAuraStatuses == 0x28C1000u);

// Condition word B (CCharaEffectState::conditionB).
constexpr u32 kEffCondBNoColour = 1u << 0;   // kCharaStateCNoColour
constexpr u32 kEffCondBModelShown = 1u << 1;
constexpr u32 kEffCondBLoading = 1u << 2;    // the resource manager loads (kEffLoadingBusy)
constexpr u32 kEffCondBSplitCamera = 1u << 3;  // a player's camera type 13 in a split view
constexpr u32 kEffLoadingBusy = 0x300;  // of CharaEffectInputs::loadingFlags

// One for each pooled character; the character points at it.
struct CCharaEffectState {
  CCharaEffectState();

  u32 conditionA = 0;
  u32 spareWord = 0;
  u16 spareHalf = 0;
  u16 actionWord = 0;  // bit k: the action record's effect class k
  u32 conditionB = 0;
  u32 groupWord = 0;
  i32 levelA = -1;
  i32 levelB = -1;
  i32 timerLevel = -1;
  EffectHandle definitions[kCharaDefinitionSlots];
  EffectHandle fading[kCharaFadingSlots];
  EffectHandle partnerIndicator = kInvalidEffectHandle;
  EffectHandle aura[kCharaAuraSlots];
  u32 dirty = 0;
};

// Definition flags.
constexpr u32 kEffectDefPlayerControlled = 0x1;
constexpr u32 kEffectDefPlayerUncontrolled = 0x2;
constexpr u32 kEffectDefLowRank = 0x4;
constexpr u32 kEffectDefHighRankOtherModes = 0x8;
constexpr u32 kEffectDefSetsFlag = 0x40;
constexpr u32 kEffectDefModelSize = 0x100;
constexpr u32 kEffectDefReleaseOnB24 = 0x400;
constexpr u32 kEffectDefAllowedC22 = 0x800;
constexpr u32 kEffectDefFadeOut = 0x10000;
constexpr u32 kEffectDefLiftByHeight = 0x40000;
constexpr u32 kEffectDefDisabled = 0x2000000 | 0x4000000;

// One effect definition, 96 bytes in the file.
struct CharaEffectDef {
  i16 typeFilter;  // -1 any
  u16 pad0;
  u16 effectId;
  u16 endEffectId;  // 65535 none
  u16 jointId;      // 65535 plays nothing
  u16 pad1;
  f32 offset[3];
  u32 pad2;
  f32 rotation[3];  // radians once loaded
  f32 scale[3];
  u32 pad3[3];
  f32 fadeFrames;
  u32 maskA;
  u32 flags;
  u32 pad4;
  u8 levelTest;
  u8 pad5;
  u16 maskB;  // 65535 any
  u32 pad6[3];
};
static_assert(sizeof(CharaEffectDef) == 96);
static_assert(offsetof(CharaEffectDef, offset) == 12 && offsetof(CharaEffectDef, rotation) == 28);
static_assert(offsetof(CharaEffectDef, scale) == 40 && offsetof(CharaEffectDef, fadeFrames) == 64);
static_assert(offsetof(CharaEffectDef, levelTest) == 80 && offsetof(CharaEffectDef, maskB) == 82);

// The effect definition file (archive file 9484) in memory: lists of
// definitions, list 0 for every character.
class CCharaEffectDefinitions {
 public:
  // Copies the file, checking every list lies inside it, and turns the
  // rotations from degrees into radians. Empty for a malformed file.
  [[nodiscard]] static std::optional<CCharaEffectDefinitions> Read(std::span<const u8> file);
  u32 GetListCount() const { return static_cast<u32>(m_lists.size()); }
  std::span<const CharaEffectDef> GetList(u32 n) const;

 private:
  struct List {
    u32 first;
    u32 count;
  };
  std::vector<CharaEffectDef> m_defs;
  std::vector<List> m_lists;
};
// A character's own list: type + 1 for types 0-66, 72 for type 79, else none (-1).
i32 GetOwnEffectListIndex(u32 characterType);

// The unit record's flag byte: an owner with neither bit starts no effect.
constexpr u8 kEffectUnitUnknownBit0 = 1u << 0;
constexpr u8 kEffectUnitUnknownBit1 = 1u << 1;
// The linked entry's flag word: each bit the conditions copy into their own
// kEffCondLinked* bit.
constexpr u64 kLinkedEntryUnknownBit35 = u64{1} << 35;
constexpr u64 kLinkedEntryUnknownBit36 = u64{1} << 36;
constexpr u64 kLinkedEntryUnknownBit37 = u64{1} << 37;

// What the effect conditions read that the character does not hold yet.
// `GatherEffectInputs` fills what the character knows.
struct CharaEffectInputs {
  u32 gameMode = 0;
  bool fieldSpecialMode = false;  // game mode 3 only
  bool hasUnitRecord = false;
  u8 unitFlagByte = 0;  // kEffectUnit*
  u32 unitStage = 0;
  f32 unitTimer = 0.0f;
  bool linkedEntryLinksBack = false;
  u64 linkedEntryFlags = 0;  // kLinkedEntryUnknownBit*
  u32 actionPhase = 0;
  bool chargeLevel3 = false;
  i32 chargeLevelA = -1;  // -1, 0, 1, 2
  i32 chargeLevelB = -1;
  f32 actionFrameTimer = -1.0f;  // frames; -1 none
  u32 status22Level = 0;
  u32 effectGroupWord = 0;
  u16 actionEffectClasses = 0;  // bit k: an effect record of the action has class (slot key) k
  bool currentActionFlag10000 = false;
  u32 loadingFlags = 0;
  u32 playerCameraType = 0;
  f32 viewFade[2] = {1.0f, 1.0f};
  u8 modelSizeByte = 35;
  f32 bodyHeightWord = 0.0f;
  bool partnerIndicatorOption = false;
  bool playerResourceSetFlagged = false;
  bool hasOtherPlayerPosition = false;
  orgl::S_FLOAT_VECTOR4 otherPlayerPosition{0.0f, 0.0f, 0.0f, 1.0f};
  u32 localPlayerNumber = 0;
  u32 battlePlayerNumbers[2] = {0, 1};
  u32 weaponEffectId = 65535;  // the weapon's sound-and-effect id for action kinds 36-37
  u32 weaponType = 0xFFFFFFFFu;
  // The action effect set's inputs.
  f32 actionTime = 0.0f;  // seconds into the current action
  u32 actionFirstEffectRecord = 0;
  u32 actionEffectRecordCount = 0;
  u8 weaponElement = 0;
  bool levelGateOpen = false;     // the world's level gate for (level - 1)
  bool customBodyNotF = false;    // the body visual is a custom character whose record byte 68 is not 'F'
  f32 gaugeValue = 0.0f;
};
void GatherEffectInputs(const CCharacter& character, CharaEffectInputs* out);
// The action word: bit k for each of the action's effect records
// [first, first + count) whose class (its slot key) k is below 16.
u16 ActionEffectClasses(const CCharaActionEffects& effects, u32 actionId, u32 first, u32 count);

// The character's effect state record (set when the pool hands it out).
CCharaEffectState* GetEffectState(const CCharacter& character);

// The per-frame update: conditions, definitions, presets, partner
// indicator, aura burst and the fading list.
void UpdateEffectComponent(CCharacter* character, CCharaEffectState* state, f32 step);
void UpdateEffectComponent(CCharacter* character, CCharaEffectState* state, f32 step,
                           const CharaEffectInputs& inputs);
// Plays the waiting joint effects; the queue is empty afterwards.
void PlayQueuedJointEffects(CCharacter* character);

void ClearConditionWords(CCharaEffectState* state);
void ResetEffectState(CCharaEffectState* state);
void DetachAllStateEffects(CCharaEffectComponent* component, CCharaEffectState* state);
void ReleaseAllStateEffects(CCharaEffectState* state);
// Puts an ending effect in the first free fading slot; a full list detaches
// it and leaves it running.
void AddFadingEffect(CCharaEffectState* state, EffectHandle handle);

u32 ComputeConditionWordA(const CCharacter& character, const CharaEffectInputs& inputs);
u32 ComputeConditionWordB(const CCharacter& character, const CharaEffectInputs& inputs);

bool AreEffectsSuppressed(const CCharacter& character, bool twoViews, const CharaEffectInputs& inputs);
bool IsCharaVisibleForEffects(const CCharacter& character, bool twoViews, const CharaEffectInputs& inputs);
bool IsCharaShown(const CCharacter& character);
bool IsSpecialState(const CCharacter& character);
// The player number, capped at 2 (2: no player).
u32 GetPlayerSlot(const CCharacter& character);
// 0 or 1: which of the battle's two player entries holds the number; 2 otherwise.
u32 FindLocalPlayerIndex(u32 playerNumber, const u32 battlePlayers[2]);
// The current action record's id, or 0xFFFFFFFF without one.
u32 GetCurrentActionIdOrNone(const CCharacter& character);

// Matrix of a definition: scale, then rotations about y, z and x, then the
// offset times the character's scale.
orgl::S_FLOAT_MATRIX44 MakeDefinitionMatrix(const CharaEffectDef& def, f32 scale, f32 characterScale,
                                            f32 liftY);
// Scale, rotation about y, then z, then x, then the translation (w 1).
orgl::S_FLOAT_MATRIX44 MakeScaleYzxMatrix(const f32 scale[3], const f32 angles[3], const f32 translation[3]);
