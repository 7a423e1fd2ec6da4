#pragma once
// The main-thread steps around a character's worker jobs: the behaviour
// frame (requests, hit results, shot emitters, attack snapshot), the player
// frame, the look-at controller and the shot emitters with their held
// projectiles. The state they keep is `SCharaFrameState` (the character's
// `m_frame`).
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/chara_model_set.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;
class CStage;
struct ActionRecord;

// The timeline state of one action slot: when each timeline slot fires
// next and how often it has fired, for the record it was last used for.
struct SShotEmitState {
  f32 offsets[ShotTimeline::kSlots] = {};
  u32 emitted[ShotTimeline::kSlots] = {};
  const ActionRecord* record = nullptr;

  void Reset() { *this = SShotEmitState{}; }
};

// What the attack code reads of the character's current attack.
struct SCharaAttackSnapshot {
  static constexpr u32 kBonePlaces = 4;
  static constexpr u32 kFlagBonesValid = 1u << 0;
  static constexpr u32 kFlagLongReach = 1u << 1;
  const CCharacter* character = nullptr;
  const ActionRecord* action = nullptr;
  f32 actionTime = 0.0f;
  orgl::S_FLOAT_VECTOR4 bodyCentre{0.0f, 0.0f, 0.0f, 1.0f};
  const CCharacter* aimed = nullptr;
  u16 weaponBones[kBonePlaces] = {65535, 65535, 65535, 65535};
  u32 flags = 0;
  const orgl::S_FLOAT_MATRIX44* boneArrays[3] = {};  // model set, attachments 0 and 1
  u32 boneCounts[3] = {};
};

// A view shake the player camera takes over at the next behaviour frame.
struct SCharaViewShakeRequest {
  static constexpr u16 kNone = 10;
  u16 kind = kNone;
  f32 strength = 0.0f;
  f32 durationFrames = 0.0f;
};

// The look-at controller: up to three bones turned toward a direction.
struct SCharaLookAt {
  static constexpr u32 kTracking = 1u << 0;
  static constexpr u32 kReturning = 1u << 1;
  static constexpr u32 kFullPitch = 1u << 2;
  static constexpr u32 kFullYaw = 1u << 3;
  static constexpr u32 kWeightedPitch = 1u << 4;
  static constexpr u32 kWeightedYaw = 1u << 5;
  static constexpr u32 kTurnBits = kReturning | kFullPitch | kFullYaw | kWeightedPitch | kWeightedYaw;
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  f32 pitch = 0.0f;  // radians
  f32 yaw = 0.0f;
  f32 rate = 0.0f;  // radians a second of step
  f32 weights[3] = {0.4f, 0.3f, 0.3f};
  u32 flags = 0;
  f32 pitchLimits[2] = {-1.0471976f, 1.0471976f};
  f32 yawLimits[2] = {-1.5707964f, 1.5707964f};
};

// Per-character state of the behaviour frame, the player frame, the
// look-at and the shot emitters.
// Bits of the one-shot flag word; each is cleared once carried out.
constexpr u32 kOneShotClearedA = 1u << 0;  // cleared each frame; no reader known
constexpr u32 kOneShotClearedB = 1u << 1;  // cleared each frame; no reader known
constexpr u32 kOneShotGradesTo15 = 1u << 2;      // every slot grade becomes 15
constexpr u32 kOneShotGrades15To18 = 1u << 3;    // slot grades of 15 become 18
constexpr u32 kOneShotAttackerShot = 1u << 6;    // shot 42 + the shot offset at the last attacker
constexpr u32 kOneShotFollowAttacker = 1u << 14; // a player attacker's command takes this one's

struct SCharaFrameState {
  static constexpr u32 kLaunchSounds = 7;
  u32 randoms[2] = {};
  i32 targetRange = -1;  // -1, 0 or 1
  orgl::S_FLOAT_VECTOR4 lookRotation{0.0f, 0.0f, 0.0f, 0.0f};  // quaternion; all zero: none
  orgl::S_FLOAT_VECTOR4 turnedFacing{0.0f, 0.0f, 1.0f, 0.0f};
  SCharaAttackSnapshot attack;
  SCharaViewShakeRequest viewShake;
  EffectHandle aura = kInvalidEffectHandle;
  EffectHandle levelAura = kInvalidEffectHandle;
  u32 oneShotFlags = 0;  // kOneShot*: requests the next behaviour frame carries out once
  u32 buffWordCopy = 0;
  u16 pendingSyncValue = 0;  // the command value request bit 29 hands to the AI command
  u16 pendingValue = 65535;  // moved to `pendingTarget` by the next behaviour frame
  u16 pendingTarget = 65535;
  u8 hitStopFrames = 0;
  u8 slotGradeReserved = 0;
  u32 soundWord = 0;
  i32 colourValue = 0;  // the word before the sound component; bit 59 of state word B clears it
  // Player frame.
  f32 chainValue = 0.0f;  // at most 2.1
  f32 orderTimer = -1.0f;
  f32 holdTime = 0.0f;
  u16 pendingVibration = 0;  // 0: none
  u16 actionPhase = 0;
  orgl::S_FLOAT_VECTOR4 rawMove{0.0f, 0.0f, 0.0f, 0.0f};  // pad move stick, normalised
  orgl::S_FLOAT_VECTOR4 look{0.0f, 0.0f, 0.0f, 0.0f};     // look stick in the camera's frame
  u8 lookActive = 0;
  // Ground under the character (UpdateGroundHeight): the stage's normal and
  // ground kind there, and how the height offset applies (GetHeightOffset).
  orgl::S_FLOAT_VECTOR4 groundNormal{0.0f, 1.0f, 0.0f, 0.0f};
  u8 groundKind = 0;
  u16 heightMode = 0;
  // The stage cell under the character: bit 6 found by the first cell
  // test, bit 7 by the second; the cell's code; 0 after a miss.
  static constexpr u32 kGroundCellFirst = 1u << 6;
  static constexpr u32 kGroundCellSecond = 1u << 7;
  u32 groundFlags = 0;
  u8 groundCell = 0;
  u8 groundCellNext = 0;
  // Shot emitters.
  SShotEmitState emit[2];
  CProjectile* tetherShot = nullptr;
  CProjectile* linkedShot = nullptr;
  CProjectile* statusShot = nullptr;
  u8 launchSoundEnable[kLaunchSounds] = {};
  u8 timelineSound = 0;
  i8 shotOffset = 0;
  u32 ticksPlayed = 0;
  // The weapon bone, ground position and facing as an action started.
  orgl::S_FLOAT_MATRIX44 weaponFrame = orgl::kIdentityMatrix;
  orgl::S_FLOAT_VECTOR4 weaponGround{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 weaponFacing{0.0f, 0.0f, 1.0f, 0.0f};
  // Look-at, impulse and fades.
  SCharaLookAt lookAt;
  // The fixed pitch a kind-21 character looks at (radians) and the copy
  // the last pitch look used.
  f32 pitchAngle = 0.0f;
  f32 pitchAngleCopy = 0.0f;
  orgl::S_FLOAT_VECTOR4 impulsePoint{0.0f, 0.0f, 0.0f, 1.0f};
  f32 impulseStrength = 0.0f;
};


// Behaviour frame (main thread).
void UpdateBehaviour(CCharacter* c, f32 step);
void ProcessRequests(CCharacter* c, f32 step);
void PostViewShake(CCharacter* c);
void SyncModelFlags(CCharacter* c);
void UpdateAttackState(CCharacter* c);
// The aim pitch (the pitch angle) turns toward the wanted one at the pitch
// look's rate, 2 pi / 100 a frame of `step` (seconds); both within +-pi/2,
// a wanted pitch that is no number counts as 0.
void TurnAimPitch(CCharacter* c, f32 step);
// Kind 21's fixed pitched look; false for other characters.
bool UpdatePitchLook(CCharacter* c);
// A look toward the engaged target's head (or body) within a 30-degree
// slope, for characters with the look set-up; false when none is set.
bool UpdateTargetLook(CCharacter* c);
void PrepareWorkerStep(CCharacter* c);
// The highest attack level the character reaches in battle: its AI
// command's unit record's, 0 without a command.
[[nodiscard]] u32 GetLevelLimit(const CCharacter* c);
// A move command toward `target` in the player command block (both move
// vectors, active, full strength); nothing when the target is where the
// character stands.
void TakeAiMoveTarget(CCharacter* c, const orgl::S_FLOAT_VECTOR4& target);
// Clears what the pad read writes: the move, raw move and look vectors, the
// move's active word and strength, and (unless `partial`) the buttons and the
// look's active word.
void ClearPlayerCommands(CCharacter* c, bool partial);
void FinishFrame(CCharacter* c, f32 step);
// State B bit 13 from the events that hide the field (kEventHide* bits):
// cleared when none holds or the character stays shown through them.
void UpdateEventHidden(CCharacter* c, u32 conditions);
// A character an event on the HUD leaves in play: one a player controls, or
// a special character of the officer leading the local player's force.
[[nodiscard]] bool IsHudEventCharacter(const CCharacter& c);

// Player frame.
void UpdatePlayer(CCharacter* c);
void UpdatePlayerPad(CCharacter* c, u32 pad);
// Player j's pad into the character's command words, the move and look
// sticks turned into the camera's frame (its rows are its axes).
void ReadPlayerCommands(CCharacter* c, u32 player, const SCharaPadSample& pad, const orgl::S_FLOAT_MATRIX44& camera);

// Shot emitters.
void UpdateShotEmitters(CCharacter* c);
// The shot timeline of an action: its id (65535: none) and the time taken off
// the motion time before it is read.
struct SActionTimeline {
  u32 id = 65535;
  f32 offset = 0.0f;
};
// What the record gives (no record places either: no timeline).
SActionTimeline ActionTimelineOf(const ActionRecord* record);
void EmitTimelineShots(CCharacter* c, const ActionRecord* record, const SActionTimeline& timeline, SShotEmitState* state,
                       f32 t);
void QueueLaunchSounds(CCharacter* c, const orgl::S_FLOAT_VECTOR4* position);
// Ends a held projectile and clears the holder's pointer to it.
void EndHeldProjectile(CProjectile** held);

// Visual upkeep: the pre-pass job (the end of holds whose carrier let go,
// partners that left) and the ordered update's view pass (moved distance,
// targets, linked culling, look-at; the character's step ends at 0).
void FollowCarrier(CCharacter* c);
// Poses `c` so that the joint of its own slot `slot` lies on joint `bone` of
// `carrier`: the ground position, facing, up vector and root matrix follow.
// With `onGround` the height stays on the character's ground height.
void PlaceOnCarrierBone(CCharacter* c, const CCharacter* carrier, u32 bone, u32 slot, bool onGround);
// The lowered hold's offset height of a kind-23 character with a model-info
// body: from 170 below the bone up toward 375 over the carrier's ground as
// the motion runs (a negative `sizeByte` raises that top).
f32 LoweredOffsetHeight(f32 carrierGround, f32 bodyHeight, f32 progress, i8 sizeByte);
// m := inverse(local(joint)) x m for the joint and each parent up to the root
// (a negative parent). Local matrices from the pose's scale, rotation and
// translation; the translation scaled by `modelScale`, joint 1's height
// divided by `heightRatio` when `heightFlag` is set. False (m as far as it
// got) on a joint out of range, a parent loop or a singular local matrix.
[[nodiscard]] bool ApplyBoneChainInverse(orgl::S_FLOAT_MATRIX44* m, const i16* parents, const PoseJoint* joints,
                                         u32 jointCount, i32 joint, f32 modelScale, f32 heightRatio,
                                         bool heightFlag);
void UpdateView(CCharacter* c, f32 step);
// Both ground heights (m_groundHeight, m_landingHeight), the ground normal
// and kind from the stage under `position` (null: the body position), plus
// the height offset term. Without a stage: flat ground at the offset. A
// point outside the stage's cell map is moved back to the character's
// logical position in x and z and nothing else changes.
void UpdateGroundHeight(CCharacter* c, const CStage* stage, orgl::S_FLOAT_VECTOR4* position);
// The ordered update's late step: the channel fades, the highlight, the
// pulses of the body and its attachments, the part colours and the body's
// colour fades.
void UpdateLate(CCharacter* c, f32 step, u32 suppress);
// Both model channels (views) follow the fade trigger, unless the character
// is defeated, and step their fades: the first at the character's fade rate,
// the second at kChannelSecondFadeRate.
constexpr f32 kChannelSecondFadeRate = 4.0f;
void UpdateChannelFades(CCharacter* c, f32 step);
// Starts each body part's fade toward its requested colour (0.1 s from the
// neutral colour) and lets a part whose request went back to none fade out;
// false when such a fade was ended, and when the colour step is held.
bool UpdatePartColours(CCharacter* c, bool suppress);
// The highlight pulse that shows levels, statuses, buffs and ranks on the
// body and on each attachment; false when none is shown.
bool UpdateHighlight(CCharacter* c, bool suppress);

// Look-at, impulse and height offset.
void SetupLookAt(CCharacter* c);
void SetLookAtTarget(CCharacter* c, const orgl::S_FLOAT_VECTOR4& direction, u32 mode, f32 rate);
void UpdateLookAt(CCharacter* c, f32 step);
void ApplyImpulse(CCharacter* c, f32 strength, const orgl::S_FLOAT_VECTOR4& point);
f32 GetHeightOffset(f32 offset, u16 mode, f32 progress);
