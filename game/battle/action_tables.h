#pragma once
// Action records, motion entries and conditional id lists of the action
// tables, and the operations that find them and start an action's motion.
#include <cstddef>

#include "game/battle/character_action.h"
#include "game/battle/model/chara_model_set.h"
#include "platform/types.h"

class CCharacter;

// A conditional id list entry: the first entry that fits the character gives
// the id.
struct ConditionalIdEntry {
  u16 reserved0;
  u16 resultId;
  u32 kindMask;  // 0 any, 256 players and their kind, 512 the others
  u8 flags;      // bit 0: variant must match exactly
  u8 reserved1[3];
  u16 variant;   // 65535 any
  u16 minLevel;  // 65535 any
  u16 charaType; // 65535 any
  u8 reserved2[14];
  const ConditionalIdEntry* next;
};
static_assert(sizeof(ConditionalIdEntry) == 40 && offsetof(ConditionalIdEntry, next) == 32);

constexpr u32 kConditionalExactVariant = 1u << 0;

// One transition of an action's transition list.
struct ActionTransition {
  u16 targetId;
  u16 reserved0;
  u32 buttonMask;     // low u16 and high u16
  u32 requiredState;  // bits the condition mask must hold
  u32 inputIndex;     // which input word the buttons are read from
  f32 windowStart;    // seconds of the channel frame
  f32 windowEnd;
  f32 blendTime;
  u32 flags;
  u8 requiredId;      // 255 any
  u8 levelIndex;      // 255 none
  u8 levelMinimum;    // 255 none
  u8 reserved1;
  u16 requiredRequest;  // 65535 any
  u16 actionWordA;      // 65535 any
  u16 minimumRank;      // 65535 any
  u16 actionWordB;      // 65535 any
  u16 actionBits;
  u8 reserved2[18];
  const ConditionalIdEntry* redirectList;
  const ActionTransition* next;
};
static_assert(sizeof(ActionTransition) == 80 && offsetof(ActionTransition, windowStart) == 16 &&
              offsetof(ActionTransition, flags) == 28 && offsetof(ActionTransition, redirectList) == 64);

constexpr u32 kTransitionBlendFlag = 1u << 0;
constexpr u32 kTransitionDeferred = 1u << 1;
constexpr u32 kTransitionRoll50 = 1u << 2;
constexpr u32 kTransitionAnyButton = 1u << 3;
constexpr u32 kTransitionNotInStateA15 = 1u << 4;
constexpr u32 kTransitionNeedsParamFlag = 1u << 5;
constexpr u32 kTransitionNotBeforeWindow = 1u << 7;
constexpr u32 kTransitionTargetBehind = 1u << 8;
constexpr u32 kTransitionTargetFront = 1u << 9;
constexpr u32 kTransitionRequestOption = 1u << 13;
constexpr u32 kTransitionTargetKind30 = 1u << 14;
constexpr u32 kTransitionNeedsStateB31 = 1u << 30;
constexpr u32 kTransitionNoLead = 1u << 31;  // frames set without the one-step lead

// A motion entry: the motion a channel plays and its length.
struct MotionEntry {
  SCharaMotion motion;
  f32 length;  // seconds
  u32 reserved;
};
static_assert(sizeof(MotionEntry) == 24 && offsetof(MotionEntry, length) == 16);

// One boundary of an action's motion phases.
struct ActionPhase {
  f32 time;  // seconds into the motion
  u16 valueA;
  u16 valueB;
};
static_assert(sizeof(ActionPhase) == 8);

// One action record: 304 bytes, the layout loader's officer record with its
// four pointers (the offset checks against S_LAYOUT_OFFICER are in the
// adapter that hands the loaded layouts to the characters). Its head is the
// hit-timing record of the character's own volumes while the action runs
// and the window header of its attack (SAttackWindowHeader).
struct ActionRecord {
  static constexpr u32 kPlaces = 4;  // weapon-bone places
  struct SPlace {
    u16 joint;  // joint id an own volume follows (65535: none)
    u16 reserved;
  };

  u64 flags;  // flag words 0 (bits 0-31) and 1 (bits 32-63): the hit timing, kAttack*
  u16 hitValue;      // the hit's value: an item's support amount, the damage's power factor
  u16 reactionType;  // 10, 11: reaction hits; 3, 11 carry elements
  u32 reserved12;
  f32 windowStart;  // seconds of motion time (converted from frames at load)
  f32 windowEnd;    // seconds; the loader makes it start + length
  f32 retryTime;    // seconds an attack instance is refused again; -1: never again
  u8 reserved28[32];
  u16 attackClass;  // 0: none
  u16 reserved62;
  u64 flags2;  // flag words 2 (bits 0-31) and 3 (bits 32-63)
  SPlace places[kPlaces];
  u8 reserved88[48];
  u16 phaseValueA0;  // before the first phase boundary
  u16 phaseValueB0;
  u32 reserved140;
  ActionPhase phases[4];  // rising times
  u32 motionIndex;
  f32 blendTime;
  u16 nextActionId;
  u16 reserved186;
  f32 blendOutTime;  // the follow-up starts this long before the end; 0 at the end
  u32 minLoops;
  f32 gravityScale;  // of the airborne motion modes
  f32 turnRate;      // radians per second
  f32 turnEndFrame;  // turning allowed up to this motion time (seconds)
  u16 motionMode;    // 0-38
  u16 motionSubMode;
  u16 reserved212;
  u16 category;
  u8 reserved216[6];
  u16 cameraEntryIndex;  // 65535: none
  f32 playSpeed;
  u8 reserved228[32];
  u16 id;
  u16 reserved262;
  u16 soundEventCount;   // the action slots of its timed sounds and voices
  u16 effectCount;       // its action effect records
  u32 firstEffect;       // index of the first in the data set's effect table
  const ConditionalIdEntry* nextActionList;
  const ActionTransition* transitions;
  const ConditionalIdEntry* startRedirectList;
  const u8* soundEvents;  // the first of its 12-byte action slots in the layout's buffer

  // Flag word n (0-3): 0 and 1 are `flags`, 2 and 3 `flags2`.
  u32 FlagWord(u32 n) const {
    const u64 word = n < 2 ? flags : flags2;
    return static_cast<u32>(word >> ((n & 1u) * 32));
  }
  bool FlagWordBit(u32 n, u32 bit) const { return bit < 32 && ((FlagWord(n) >> bit) & 1u) != 0; }
  void SetFlagWord(u32 n, u32 value) {
    u64& word = n < 2 ? flags : flags2;
    const u32 shift = (n & 1u) * 32;
    word = (word & ~(u64{0xFFFFFFFFu} << shift)) | (u64{value} << shift);
  }
};
static_assert(sizeof(ActionRecord) == 304);
static_assert(offsetof(ActionRecord, hitValue) == 8 && offsetof(ActionRecord, reactionType) == 10 &&
              offsetof(ActionRecord, windowStart) == 16 && offsetof(ActionRecord, windowEnd) == 20 &&
              offsetof(ActionRecord, retryTime) == 24 && offsetof(ActionRecord, places) == 72);
static_assert(offsetof(ActionRecord, attackClass) == 60 && offsetof(ActionRecord, phaseValueA0) == 136 &&
              offsetof(ActionRecord, phases) == 144 && offsetof(ActionRecord, gravityScale) == 196 &&
              offsetof(ActionRecord, motionMode) == 208 && offsetof(ActionRecord, category) == 214 &&
              offsetof(ActionRecord, cameraEntryIndex) == 222 && offsetof(ActionRecord, playSpeed) == 224);
static_assert(offsetof(ActionRecord, flags2) == 64 && offsetof(ActionRecord, motionIndex) == 176 &&
              offsetof(ActionRecord, nextActionId) == 184 && offsetof(ActionRecord, minLoops) == 192 &&
              offsetof(ActionRecord, id) == 260 && offsetof(ActionRecord, soundEventCount) == 264 &&
              offsetof(ActionRecord, effectCount) == 266 && offsetof(ActionRecord, firstEffect) == 268 &&
              offsetof(ActionRecord, nextActionList) == 272 && offsetof(ActionRecord, startRedirectList) == 288 &&
              offsetof(ActionRecord, soundEvents) == 296);

// Bits of the flag words read by the character code (word n, bit b).
constexpr u32 kActionWord3Special = 0;  // flag word 3 bit 0: a special action (flags2 bit 32)

// Bits of `flags2`, named after the rule that reads them where nothing more
// is known of them.
constexpr u64 kActionRecord2Airborne = u64{1} << 0;
// A grounded start keeps kCharaStatsNoModelBlend; also: a hit on it starts the
// airborne fall reaction 1042.
constexpr u64 kActionRecord2KeepsNoBlend = u64{1} << 1;
constexpr u64 kActionRecord2EndsCombo = u64{1} << 4;      // the combo counts reset while the combo timer runs
constexpr u64 kActionRecord2Unflinching = u64{1} << 7;    // a received hit does not make it flinch
// The start turns the facing by the root's x axis (else its y axis); also:
// the guard points refill at once; after an action with
// kActionRecord2PassesHeight the height is kept; a hit received in it
// counts as airborne.
constexpr u64 kActionRecord2TurnByRootX = u64{1} << 8;
constexpr u64 kActionRecord2FacesStick = u64{1} << 10;    // the start faces the stick
constexpr u64 kActionRecord2FacingFromRoot = u64{1} << 11;  // (of the left action) the next faces by its root
constexpr u64 kActionRecord2ChargeStart = u64{1} << 12;   // a held charge button starts the charge
constexpr u64 kActionRecord2Charges = u64{1} << 13;       // the charge slots run while a button is held
constexpr u64 kActionRecord2BlendFlag = u64{1} << 14;
constexpr u64 kActionRecord2FixedSpeed = u64{1} << 15;    // plays at its own speed, no scales or bonuses
constexpr u64 kActionRecord2GaugeCharges = u64{1} << 19;   // the special gauge charges while it runs
// The height scale an action plays at: C (bit 20) over A (bit 31, or 60
// without 61) over the minimum height factor (61, or neither).
constexpr u64 kActionRecord2HeightScaleC = u64{1} << 20;
constexpr u64 kActionRecord2NoBackReaction = u64{1} << 24;  // a reaction from behind keeps the front id
constexpr u64 kActionRecord2FacesHitSource = u64{1} << 25;  // a received hit turns it to the source
constexpr u64 kActionRecord2SharedMotion = u64{1} << 31;
constexpr u64 kActionRecord2Special = u64{1} << 32;
constexpr u64 kActionRecord2AttackState = u64{1} << 33;     // sets kCharaStateAAttackState
constexpr u64 kActionRecord2RootToTarget = u64{1} << 36;    // the root motion is scaled to the aim target
constexpr u64 kActionRecord2KeepsCharge = u64{1} << 38;     // the charge amounts are not cleared
constexpr u64 kActionRecord2SpeedSpread = u64{1} << 39;     // the speed varies with the character's ordinal
constexpr u64 kActionRecord2RestoresCharge = u64{1} << 40;  // the saved charge amounts come back
constexpr u64 kActionRecord2ForcedEnd = u64{1} << 41;       // sets kCharaStateBForcedEnd
constexpr u64 kActionRecord2KeepsBorrowed = u64{1} << 42;
// Copied into state A's bit 23 (kCharaStateAUnknownBit23) at the start; nothing more
// is known of it.
constexpr u64 kActionRecord2UnknownBit46 = u64{1} << 46;
constexpr u64 kActionRecord2StopsEarly = u64{1} << 48;
constexpr u64 kActionRecord2KeepsAttachmentShow = u64{1} << 51;  // the attachments keep their visibility
constexpr u64 kActionRecord2HalfTurn = u64{1} << 53;             // the start turns the facing half round
// (of the left action) no root motion is taken; an airborne start does not
// keep its height.
constexpr u64 kActionRecord2NoRootMotion = u64{1} << 54;
constexpr u64 kActionRecord2PassesHeight = u64{1} << 57;     // (of the left action) see kActionRecord2TurnByRootX
constexpr u64 kActionRecord2CompletesMount = u64{1} << 58;   // a claimed mount completes while it runs
constexpr u64 kActionRecord2HeightScaleA = u64{1} << 60;
constexpr u64 kActionRecord2HeightScaleMin = u64{1} << 61;
constexpr u64 kActionRecord2HeightStartsAtA = u64{1} << 62;  // and the left action's scale is not blended from
constexpr u64 kActionRecord2HeightUnblended = u64{1} << 63;  // (of the left action) the new scale holds at once

// State-word bits the action code reads (A = stateFlags, B = stateFlags2,
// C = stateFlags3).
constexpr u32 kActionControlReturnToIdle = 1u << 0;  // a grab hit returns the held to action 0
constexpr u32 kActionControlRefuse = 1u << 10;
constexpr u32 kMotionFlagHeld = 1u << 0;  // airborne or held in place: no landing, a collision-free move
constexpr u32 kMotionFlagNoRootMotion = 1u << 1;
constexpr u32 kMotionFlagNoBlendOut = 1u << 2;
constexpr u32 kMotionFlagHoldAtEnd = 1u << 3;
constexpr u32 kModelStateBlendRestarted = 1u << 20;
constexpr u16 kNextActionLatched = 10000;

// The shared tables and the frame snapshot the action code reads.
struct ActionContext {
  const ActionRecord* sharedActionRecords = nullptr;  // ids 1000-1429
  u32 sharedActionCount = 0;
  const MotionEntry* sharedMotionEntries = nullptr;
  u32 sharedMotionCount = 0;
  const ActionRecord* actionRecords1600A = nullptr;
  u32 actionCount1600A = 0;
  const ActionRecord* actionRecords1600B = nullptr;  // while state A bit 45
  u32 actionCount1600B = 0;
  const MotionEntry* motionEntries1600A = nullptr;
  u32 motionCount1600A = 0;
  const MotionEntry* motionEntries1600B = nullptr;
  u32 motionCount1600B = 0;
  f32 stepSeconds = 0.0f;  // the character's step, 0 while frozen
  f32 framesPerSecond = 60.0f;
  u32 motionFlags = 0;  // bit 2: no blend-out lead; bit 3: hold the running motion at its end
  u32 battleFlags = 0;  // bit 31: action 900 blends while its frame runs
  bool sceneFreeze2 = false;  // players stop one frame before the end
};

[[nodiscard]] bool IsValidActionId(const CCharacter& c, const ActionContext& ctx, u32 id);
[[nodiscard]] const ActionRecord* FindAction(const CCharacter& c, const ActionContext& ctx, u32 id);
[[nodiscard]] const MotionEntry* FindMotionEntry(const CCharacter& c, const ActionContext& ctx,
                                                 const ActionRecord* record, u32 motion);
// The first fitting entry's id, 65535 when none fits.
[[nodiscard]] u16 ResolveConditionalId(const CCharacter& c, const ConditionalIdEntry* list);
// Looks the id up into nextAction; gives up borrowed tables the record does
// not keep.
const ActionRecord* SelectActionRecord(CCharacter& c, const ActionContext& ctx, u16 id,
                                       const ActionTransition* transition);
// Non-zero when a new record was selected (it waits in nextAction).
u32 StartAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, u16 id, f32 stepSeconds);
void SetupMotionChannel(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const MotionEntry* entry,
                        f32 stepSeconds, f32 blendSeconds);
void SetChannelFrame(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, f32 frame, bool force);
void ResetToIdleAction(CCharacter& c, const ActionContext& ctx, ActionSlot& slot, MotionChannel& channel);
// Loops the frame past the end back to 0 (or holds it at the end).
void WrapChannelFrame(CCharacter& c, const ActionContext& ctx, MotionChannel& channel);
// Whether the running motion may be left this step.
[[nodiscard]] u32 CanLeaveAction(const CCharacter& c, const ActionContext& ctx, const MotionChannel& channel,
                                 f32 slotBlend, f32 stepSeconds, u32 minLoops);

// Moves the channel on by one step: blends, loops, or starts entry m (start).
void AdvanceChannel(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const MotionEntry* entry,
                    f32 blendSeconds, u16 blendFlag, f32 stepSeconds, bool start);
// Keeps the running action going and starts its follow-up id when the motion
// may be left; 1 when a follow-up was started.
u32 ContinueOrFollowAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const ActionRecord* record,
                           const ActionTransition* transition, u16 id, f32 stepSeconds, bool start,
                           f32 blendOverride);
// The follow-up is the record's next id or its conditional list's.
void FollowDefaultAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const ActionRecord* record,
                         const ActionTransition* transition, f32 stepSeconds);
// Starts a matched transition's action on body channel 0 and installs it.
void StartTransitionAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel0, u16 id,
                           const ActionTransition* transition, f32 stepSeconds);

// What a transition is tested against besides the character.
struct STransitionQuery {
  const u32* inputs = nullptr;  // the 15 input words
  u32 stateBits = 0;            // the condition mask
  f32 time = 0.0f;              // channel time, seconds
  bool player = false;
  u32 roll = 0;  // 0-99
  u16 rank = 0;
  const u8* levels = nullptr;  // level bytes, indexed by the level index
  u32 levelCount = 0;
  u32 extraWord = 0;
  bool paramFlag = false;   // the model set's parameter flag bit 14
  u32 layerFlags = 0;       // kTransitionLayerNeedsEvent0
  bool eventFlag0 = false;
};

// The condition mask (STransitionQuery::stateBits, tested against a
// transition's required state), built by BuildConditionMask.
constexpr u32 kChoiceMaskChargeLevel1 = 1u << 0;
constexpr u32 kChoiceMaskChargeLevel2 = 1u << 1;
constexpr u32 kChoiceMaskPlayerLike = 1u << 2;
constexpr u32 kChoiceMaskNotPlayerLike = 1u << 3;
constexpr u32 kChoiceMaskLanded = 1u << 4;
constexpr u32 kChoiceMaskButton4Up = 1u << 5;
constexpr u32 kChoiceMaskAlive = 1u << 6;
constexpr u32 kChoiceMaskDownForGood = 1u << 7;
constexpr u32 kChoiceMaskHitSignal = 1u << 8;
constexpr u32 kChoiceMaskCarrying = 1u << 9;
constexpr u32 kChoiceMaskWasHit = 1u << 10;
constexpr u32 kChoiceMaskNoPending = 1u << 11;
constexpr u32 kChoiceMaskNoFigures = 1u << 12;
constexpr u32 kChoiceMaskBound = 1u << 13;
constexpr u32 kChoiceMaskNearGround = 1u << 14;
constexpr u32 kChoiceMaskLevelled = 1u << 15;
constexpr u32 kChoiceMaskSlow = 1u << 16;
constexpr u32 kChoiceMaskChargeKept = 1u << 17;
constexpr u32 kChoiceMaskNoCharge = 1u << 18;
constexpr u32 kChoiceMaskFallStart = 1u << 19;
constexpr u32 kChoiceMaskGrounded = 1u << 21;
constexpr u32 kChoiceMaskAirborne = 1u << 22;
constexpr u32 kChoiceMaskGaugeNotFull = 1u << 23;
constexpr u32 kChoiceMaskDefeated = 1u << 24;
constexpr u32 kChoiceMaskGauge2Ready = 1u << 25;
constexpr u32 kChoiceMaskStateAParried = 1u << 27;
constexpr u32 kChoiceMaskStateBParried = 1u << 28;
constexpr u32 kChoiceMaskRiderlessMount = 1u << 29;
constexpr u32 kChoiceMaskHitJustLanded = 1u << 30;
constexpr u32 kChoiceMaskStatus23 = 1u << 31;
// A riderless mount keeps only these of the bits above.
constexpr u32 kChoiceMaskMountKeeps = kChoiceMaskRiderlessMount | kChoiceMaskHitJustLanded | kChoiceMaskStatus23;

// STransitionQuery::layerFlags.
constexpr u32 kTransitionLayerNeedsEvent0 = 1u << 30;  // a claim on a large target needs battle event flag 0

constexpr u32 kTransitionInputWords = 15;

// 1 when every condition of the transition holds; a target transition that
// passes claims its target.
[[nodiscard]] u32 TestTransition(CCharacter& c, const ActionTransition& tr, const STransitionQuery& q);
// The first passing transition of the record's list, null when none passes.
[[nodiscard]] const ActionTransition* FindTransition(CCharacter& c, const ActionRecord& record,
                                                     const STransitionQuery& q);
// 1 when a charge needed by the transition is not there.
[[nodiscard]] u32 ChargeNotReady(const CCharaAction& a, u32 buttonMask, const ActionTransition& tr);
[[nodiscard]] bool HasChargeLevel1(const CCharaAction& a);
[[nodiscard]] bool HasChargeLevel2(const CCharaAction& a);
[[nodiscard]] bool HasChargeLevel3(const CCharaAction& a);
[[nodiscard]] bool HasNoCharge(const CCharaAction& a);
// Signed angle about the vertical axis from direction a to b, in [-pi, pi].
[[nodiscard]] f32 AngleToward(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b);
// a - b wrapped once into [-pi, pi].
[[nodiscard]] f32 AngleDifference(f32 a, f32 b);

// Moves the running action on: starts a matched transition, keeps it pending
// until its window, or continues the motion into its follow-up. The query
// carries the condition mask and input words; its time is filled here.
u32 UpdateTransitions(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, u32 channelIndex,
                      MotionChannel& channel0, STransitionQuery query, f32 stepSeconds);
