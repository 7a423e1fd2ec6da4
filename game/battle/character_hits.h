#pragma once
// What a character keeps of the hits it takes: the hit records registered
// against it this frame, the ring of recent attack instances, the report
// slots the attacker's side reads, and the damage, condition and reaction
// rules that turn a hit into life, gauges, conditions and an action.
#include "engine/core/maths.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;
struct ActionRecord;
struct MotionEntry;
struct SCharaStats;

// A set of abilities: presence bits by id, and the first 48 ids with their
// levels. The level of ability n is that of its first entry.
struct SAbilitySet {
  u64 mask = 0;
  u8 counts[4] = {};  // the u32 count of entries
  u8 tier = 0;        // the skill tier a command's grade gives
  u8 spare[3] = {};
  u8 ids[48] = {};
  u8 levels[48] = {};

  bool Has(u32 id) const { return id < 64 && (mask >> id) & 1u; }
  u32 Level(u32 id) const;
};
static_assert(sizeof(SAbilitySet) == 112);
void CopyAbilitySet(SAbilitySet* destination, const SAbilitySet& source);

// The attack parameter record a hit points to.
struct AttackData {
  u64 flags = 0;
  u16 reactionType = 0;  // 10, 11: reaction hits; 3, 11 carry elements
  u16 value = 0;         // support amount of an item; power factor of damage
  u16 guardDamage = 0;
  f32 rehitTime = 0.0f;  // -1: the instance never hits again
  f32 knockbackSpeed = 0.0f;
  f32 groundKnockback[2] = {};  // horizontal, vertical
  f32 airKnockback[2] = {};
  f32 reactionSpeed = 1.0f;
  u16 directionMode = 0;
  u16 groundReactionId = 65535;
  u16 airReactionId = 65535;
  u16 category = 0;
  u16 soundType = 0;

  bool Bit(u32 n) const { return (flags >> n) & 1u; }
  // Whether any bit of mask (kAttack..., hit_record_bits.h) is set.
  bool Has(u64 mask) const { return (flags & mask) != 0; }
  bool operator==(const AttackData&) const = default;
};

constexpr u32 kResistanceClassNone = 4;
constexpr u32 kCharaTypeNeverHit = 1u << 10;  // of SCharaHits::typeFlags: hits never register

// The resistance class of the attack's category; hit flag 22 makes it 3.
u32 GetAttackResistanceClass(const AttackData& attack, u32 hitFlags);
// The victim's resistance grade (0 weak ... 3 strong) for a class 0-4.
i32 GetHitResistanceGrade(const SCharaStats& stats, u32 resistanceClass);

// One hit registered against a character this frame.
struct ReceivedHit {
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};  // with hit flag 0
  orgl::S_FLOAT_VECTOR4 sourcePosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 effectAnchor{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 pullPoint{0.0f, 0.0f, 0.0f, 1.0f};
  u32 sourceFlags = 0;  // bit 6 ranged source, 8 no extra knockback, 9 instant defeat
  const CProjectile* source = nullptr;
  const AttackData* attack = nullptr;
  CCharacter* attacker = nullptr;
  u32 effectId = 0;
  u32 attackSerial = 0;
  u32 resultBits = 0;  // bit 4 life stolen, 5 special gauge drained, 7 item
  u8 damageKind = 0;   // 0-6
  u32 hitFlags = 0;
  u8 attackerForce = 0;
  i8 attackerClass = 0;
  u16 attackerPower = 0;
  u16 attackerDefence = 0;
  f32 powerFactor1 = 1.0f;
  f32 powerFactor2 = 1.0f;
  u8 attackerGaugeLevel = 0;
  u8 class0Percent = 100;
  u8 class1Percent = 100;
  u8 extraPercent = 100;
  u16 extraId = 65535;
  u8 executionPercent = 30;
  u16 comboCount = 0;
  u8 elementLevels[8] = {};  // index 0 is never set
  u8 elementBits = 0;        // kHitElement*
  SAbilitySet attackerAbilities;
  // Registration's record of the contact.
  orgl::S_FLOAT_VECTOR4 attackerPosition{0.0f, 0.0f, 0.0f, 1.0f};
  const f32* contact = nullptr;  // the source's contact point and normal
  u32 sourceValue = 0;
  u16 kind = 0;
  u8 reactionLevel = 30;
  u8 attackerSlot = 0;
  u16 shotOwnId = 65535;
  CCharacter* secondAttacker = nullptr;
  u16 aiCommandIndex = 999;  // the attacker's command; 999 none
  // The attacker's own action and motion tables, which a paired reaction
  // borrows (the owner's for a figure that steps with its owner).
  const ActionRecord* attackerActions = nullptr;
  u32 attackerActionCount = 0;
  const MotionEntry* attackerMotions = nullptr;
  u32 attackerMotionCount = 0;
};

// The 32-entry ring of attack serials that refuses an instance again while
// its time runs (a time of -1 never runs out).
struct SRehitEntry {
  u32 serial = 0;
  f32 time = 0.0f;
};

// Hit fields of a character.
struct SCharaHits {
  static constexpr u32 kMaxHits = 2;
  static constexpr u32 kRingSize = 32;

  ReceivedHit receivedHits[kMaxHits];
  u8 receivedHitCount = 0;
  SRehitEntry rehitRing[kRingSize];
  u8 rehitRingIndex = 0;
  // Report slots the attacker's side reads.
  const CProjectile* reportSources[2] = {};
  f32 reportGainA[2] = {};
  f32 reportGainB[2] = {};
  f32 reportGainC[2] = {};
  u8 reportBits[2] = {};
  u32 reportHitFlags[2] = {};    // the hit record's flags and result bits,
  u32 reportResultBits[2] = {};  // as processing left them
  u8 reportCount = 0;
  u8 reportReflect[2] = {};  // non-zero: the source is turned back on its attacker
  CCharacter* lastAttacker = nullptr;
  u8 lastAttackerClass = 0;
  // A source the reaction code leaves to end on this character once the hit
  // results ran (no reaction leaves one yet).
  CProjectile* pendingSource = nullptr;

  // Defence factors: the second applies with state word A bit 59.
  f32 statBonus1644 = 1.0f;
  f32 statBonus1648 = 1.0f;
  SAbilitySet abilities;
  u8 elementLevels[8] = {};  // the character's own attack elements; 0 is the general level
  i16 guardPoints = 0;
  i16 guardPointsMax = 0;
  f32 guardRecoverTimer = 0.0f;
  i32 armourPoints = 0;
  i32 lifeLostTotal = 0;
  f32 mountRecoverTimer = 0.0f;
  // Gauge 2 itself is the stats block's gauge B (CCharacter::m_stats.gauge2).
  u32 gauge2Counter = 0;  // stocks used in the gauge-2 mode
  u32 gauge2Stocks = 0;   // stocks one mode may use: the unit record's byte 149

  // Conditions: four groups with one timer each.
  u32 conditionFlags = 0;
  u32 conditionFlags2 = 0;
  f32 actionTimers[4] = {};
  i16 repeatDamage = 0;
  u16 conditionLevel = 0;
  u8 conditionFreezeDone = 0;
  u8 conditionBindPending = 0;
  u16 conditionTagCount = 0;
  u8 conditionFreezeLevel = 0;
  i8 conditionFreezeCount = 0;
  u32 hitEventFlags = 0;
  u32 hitDisplayFlags = 0;
  u16 runningActionId = 65535;
  u16 runningActionCategory = 0;

  // Defeat.
  f32 defeatFade = 0.0f;
  u32 defeatState = 0;
  u32 defeatFlags = 0;
  f32 defeatTime = 0.0f;
  i32 defeatNoticeBlock = 0;
  i32 controlMode = 0;

  // Attacker-side gauges the hit results fill.
  f32 chargeMultiplier = 1.0f;
  f32 levelBonus = 0.0f;  // at most 12
  u16 victimHitCounters[2] = {};
  f32 comboTimers[2] = {};

  // Processing.
  f32 counterWindow = 0.0f;
  f32 guardHeldTime = -1.0f;  // seconds since the guard was raised
  u16 autoGuardRate = 0;      // per mille, non-player characters
  u16 counterRate = 0;        // per mille, AI counters at registration
  u16 characterType = 0;
  u16 healAmount = 0;
  u16 hitFeedbackKind = 0;
  u8 statusBlockUsed = 0;
  u32 actionFrameFlags = 0;
  u32 actionControlFlags = 0;  // bit 0: a thawing hit returns to action 0
  u32 periodicFlags = 0;
  f32 nextActionSpeedScale = 1.0f;
  f32 hangTime = 0.0f;
  f32 knockbackScale = 1.0f;
  f32 hitStopTimer = 0.0f;
  f32 actionFreezeTimer = 0.0f;
  orgl::S_FLOAT_VECTOR4 grabAnchor{0.0f, 0.0f, 0.0f, 1.0f};
  u8 grabState[32] = {};
  u32 grabStateFlags = 0;
  CCharacter* actionTableOwner = nullptr;

  // The type record's first word (kCharaTypeNeverHit).
  u32 typeFlags = 0;
  // A grab's hold: kind (a bone of the victim's model) and slot; a positive
  // guard counter refuses grabs.
  u16 grabKind = 0;
  u16 grabSlot = 0;
  i32 grabGuard = 0;
  // Staggers taken, up to the limit; the time is -1 once the limit was asked.
  f32 staggerCounter = 0.0f;
  f32 staggerLimit = 0.0f;
  f32 staggerTime = 0.0f;
};


// The effect and sound a hit queues. Effects 1-5, 11, 422 and 423 with an
// anchor are attached to the character (offset anchor x -60, direction
// -anchor); any other is placed in the world at the character's position
// plus that offset. Effect 10 in the world also sounds 169.
struct SHitEffectRequest {
  bool attached = false;
  u32 effect = 65535;
  u32 secondId = 65535;  // 1 attached
  u32 flags = 0;         // 0x54 attached, 0x20 in the world
  orgl::S_FLOAT_VECTOR4 offset{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};  // world effects and every sound
  u32 sound = 65535;
  u32 extraSound = 65535;
};
// False for effect 65535 (no effect and no sound).
[[nodiscard]] bool BuildHitEffectRequest(const CCharacter& character, u32 effect, u32 sound,
                                         const orgl::S_FLOAT_VECTOR4* anchor, SHitEffectRequest* out);

// What a hit rule needs of the action choice in progress.
struct SHitActionView {
  bool present = false;
  u16 id = 65535;
  u64 flags2 = 0;
  u16 motionMode = 0;
};
struct SHitContext {
  u32 battleFlags = 0;
  u8 noDamage = 0;
  u8 noDefeatForPlayers = 0;
  i8 slowLevel = 0;
  f32 gaugeFactorA = 1.0f;
  f32 gaugeFactorB = 1.0f;
  f32 gaugeFactorC = 1.0f;
  // Factors of the victim's AI command parameter record (1 without one).
  f32 aiIncomingPower = 1.0f;
  f32 aiDefence = 1.0f;
  SHitActionView currentAction;
  SHitActionView nextAction;  // set once an action was started this frame
  // The action system: starts an action (true when it started, filling
  // the view), and looks up a record of a character's tables.
  bool (*startAction)(CCharacter* character, u16 id, SHitActionView* started, void* user) = nullptr;
  bool (*findAction)(const CCharacter* character, u16 id, SHitActionView* record, void* user) = nullptr;
  // Appends a hit's effect and sound requests to the character's effect
  // and sound queues (a full queue drops them).
  void (*queueEffect)(CCharacter* character, const SHitEffectRequest& request, void* user) = nullptr;
  void* user = nullptr;

  // The action started this frame, else the running one.
  const SHitActionView& LatestAction() const { return nextAction.present ? nextAction : currentAction; }
};

// AI counters need 1 or more.
extern i32 g_aiCounterSwitch;

// Decides whether a touch of source on victim is a hit and, if so, writes
// the victim's next hit record. Returns 1 when a record was written.
u32 RegisterHit(CCharacter* victim, CProjectile* source, u32 kind);

// Ring of recent attack instances.
void RememberRefusedSource(CCharacter* victim, u32 serial, f32 time);
[[nodiscard]] bool WasRefusedSource(const CCharacter& victim, u32 serial);
void TickRehitTimers(CCharacter* character, f32 step);

// 2 below a quarter of maximum life, 1 below a half, else 0.
u32 GetLifeBand(const SCharaStats& stats);

// Damage.
constexpr u32 kDamageModeTakesEffect = 0;
constexpr u32 kDamageModeNone = 2;
constexpr u32 kDamageModeGuarded = 4;
void ApplyHitDamage(CCharacter* character, f32* gainA, f32* gainB, f32* gainC, const SHitContext& context,
                    const AttackData& attack, ReceivedHit* hit, u32 damageMode, bool forcedDefeat);
f32 ComputeHitDamage(const CCharacter& character, const SHitContext& context, const AttackData& attack,
                     const ReceivedHit& hit, u32 damageMode);
f32 ComputeBaseDamage(const CCharacter& character, const SHitContext& context, const AttackData& attack,
                      const ReceivedHit& hit);
f32 ComputeLifeRatioDamage(const CCharacter& character, const SHitContext& context, const AttackData& attack,
                           const ReceivedHit& hit, bool guarded);
void ReduceLife(CCharacter* character, i32 damage, bool mayDefeat);
void ApplyGuardPointDamage(CCharacter* character, const AttackData& attack, const ReceivedHit& hit);
void GainSpecialGaugeFromDamage(CCharacter* character, const SHitContext& context, i16 lifeLost);
void GainGauge2FromDamage(CCharacter* character, i16 lifeLost);
void ComputeAttackerGaugeGainA(const SHitContext& context, f32* out, const AttackData& attack,
                               const ReceivedHit& hit);
void ComputeAttackerGaugeGainB(const CCharacter& character, const SHitContext& context, f32* out,
                               const AttackData& attack, const ReceivedHit& hit, u32 damageMode);
void ComputeLifeStealGain(CCharacter* character, f32* out, ReceivedHit* hit, i16 lifeLost);
void RecordDefeatCause(CCharacter* character, const ReceivedHit& hit);

// Conditions.
void ApplyHitConditions(CCharacter* character, const SHitContext& context, const AttackData& attack,
                        ReceivedHit* hit);
void EndCondition(CCharacter* character, u32 group);
void ClearConditions(CCharacter* character);

// Parry and guard of one hit; each sets its report bit (when report is
// given) and returns true when it holds. d is GetHitDirection's result.
[[nodiscard]] bool TryParryHit(CCharacter* character, const AttackData& attack, const ReceivedHit& hit, f32 d,
                               u8* report);
[[nodiscard]] bool TryParryProjectile(CCharacter* character, const AttackData& attack, const ReceivedHit& hit, f32 d,
                                      u8* report);
[[nodiscard]] bool TryGuardHit(const CCharacter& character, const AttackData& attack, const ReceivedHit& hit, f32 d,
                               u8* report, i32 grade, bool forceGuard);
bool CanAutoGuard(const CCharacter& character);

// Takes the hits registered since the last frame. Returns 1 when a counter
// or a hit reaction was started.
u32 ProcessReceivedHits(CCharacter* character, SHitContext* context, f32 step);
[[nodiscard]] bool IsHitUnflinching(const CCharacter& character, const SHitContext& context, const AttackData& attack,
                                    const ReceivedHit& hit, i32 grade);
void ApplyHitPull(CCharacter* character, const AttackData& attack, const orgl::S_FLOAT_VECTOR4& point, f32 step);

// What the hit results ask of the battle: the combo times (frames), the
// attacker's level limit, the world's combo counter and the sound effects.
struct SHitResultsContext {
  f32 victimComboFrames = 0.0f;
  f32 worldComboFrames = 0.0f;
  // The battle clock is in a night period (hours 20 to 8).
  bool night = false;
  bool online = false;
  u32 (*levelLimit)(const CCharacter* attacker, void* user) = nullptr;  // unset: 0
  void (*addWorldCombo)(u32 count, f32 comboSeconds, void* user) = nullptr;
  void (*playSe)(u32 id, void* user) = nullptr;
  // Whether the attacker's unit fights better at night (unset: no unit does).
  bool (*nightUnit)(const CCharacter* attacker, void* user) = nullptr;
  // The highest combo ability (kind 12) of the attacker's command, added to
  // each combo hit while the command has flag 12 (unset: 0).
  u32 (*comboBonus)(const CCharacter* attacker, void* user) = nullptr;
  // The battle's rage hit tally (capped at 999999); unset: none kept.
  void (*addRageHit)(void* user) = nullptr;
  void* user = nullptr;
};
// Night from hour 20 to hour 8 of a clock in seconds of the day.
[[nodiscard]] bool IsNightClock(f32 clockSeconds);
// Hands the report slots of the hits the victim took to their attackers:
// hit-stop, the hit signal, charge, power and level gauges, level-ups,
// life drain, combos and the attackers' recoil reactions. Empties them.
void ProcessHitResults(CCharacter* victim, const SHitResultsContext& context);

// Reactions.
void StartHitReaction(CCharacter* character, SHitContext* context, const AttackData& attack, const ReceivedHit& hit,
                      f32 d, f32 step, bool unflinching);
i32 ChooseStatusReaction(const CCharacter& character, const SHitContext& context, const ReceivedHit& hit, bool inAir);
u32 ChooseDirectionalReaction(CCharacter* character, SHitContext* context, const AttackData& attack,
                              const ReceivedHit& hit, const orgl::S_FLOAT_VECTOR4& direction, f32 d, bool air,
                              bool launched);
i32 ResolveAttackReaction(CCharacter* character, SHitContext* context, const AttackData& attack,
                          const ReceivedHit& hit, f32 d, bool air);
i32 ChooseDefeatReaction(CCharacter* character, SHitContext* context, const AttackData& attack,
                         const orgl::S_FLOAT_VECTOR4& direction, f32 d, const ReceivedHit& hit, bool unflinching,
                         bool air);
// The direction sector 0-5 of a hit direction against the facing, after
// the attack's direction mode.
u32 GetHitDirectionSector(const orgl::S_FLOAT_VECTOR4& hitDirection, const orgl::S_FLOAT_VECTOR4& facing,
                          u16 directionMode);
// The horizontal unit direction of a hit; returns its dot with the facing
// (negative: from the front).
f32 GetHitDirection(const CCharacter& character, const ReceivedHit& hit, orgl::S_FLOAT_VECTOR4* out);
// The reaction id of the flinch (launched false) or launch tables.
u32 ChooseTableReaction(const CCharacter& character, u16 directionMode, u32 sector, f32 d, bool launched);
void RequestDefeatNotice(CCharacter* character, bool forced);
// The victim plays ids below 900 from the attacker's tables the hit copied,
// until an action that does not keep them starts (SelectActionRecord).
void BorrowAttackerActions(CCharacter* character, const ReceivedHit& hit);
// Turns the knockback a quarter of the way away from the source; returns
// the vertical factor.
f32 ScatterKnockback(CCharacter* character, const ReceivedHit& hit, const AttackData& attack);
