#pragma once
// One unit in battle: an officer, a soldier, a player character, a figure
// following another character, or the world's own character. The fields
// come in groups in a fixed order; the components and the behaviour code
// own most of them, the character itself only a few operations.
#include <algorithm>
#include <array>
#include <span>

#include "engine/core/chara_aux_block.h"
#include "engine/core/maths.h"
#include "game/battle/attachment_list.h"
#include "game/battle/attack_volume.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/character_action.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_collision_proxy.h"
#include "game/battle/character_execution.h"
#include "game/battle/character_hits.h"
#include "game/battle/character_locomotion.h"
#include "game/battle/character_movement.h"
#include "game/battle/character_parts.h"
#include "game/battle/character_pool_parts.h"
#include "game/battle/character_pose_adjust.h"
#include "game/battle/character_state_bits.h"
#include "platform/types.h"

namespace orgl {
class CSceneContext;
}  // namespace orgl

struct SCharaAppearanceExtension {
  i8 size = 0;  // tenths over normal size
};

// The controller driving a character; a zero state word means it has let go.
struct SCharaController {
  u32 stateWord = 0;
};

// What the character's visual record reports for the two frames it holds.
struct SCharaVisual {
  bool flagShown = false;    // the flag for the frame being shown
  bool flagCurrent = false;  // the flag for the frame being built
};

struct SCharaGauge {
  f32 max = 1000.0f;
  f32 value = 0.0f;
};

// The stats block, filled at spawn.
struct SCharaStats {
  u64 flags = 0;
  CAiCommand* aiCommand = nullptr;
  f32 value20 = 20.0f;
  f32 speedFactor = 1.0f;
  f32 speedFactor2 = 1.0f;
  f32 value10 = 10.0f;
  f32 value0 = 0.0f;
  f32 attackPower = 1.0f;
  f32 attackFactor = 1.0f;
  f32 factorF = 1.0f;
  i32 maxLife = 1000;
  i32 life = 1000;
  i32 shownLife = 1000;
  u32 rosterLevel = 0;
  i32 gaugeLevel = 0;
  f32 levelGauge = 0.0f;  // 0-200
  // The combat values: the attack copied into the hits the character deals,
  // the defence its damage is divided by, and the third (the person's
  // reach word).
  u16 attack = 100;
  u16 defence = 100;
  u16 thirdCombatValue = 100;
  // Bytes 13 and 11 of the AI command's parameter record B, times 10;
  // copied to linked figures.
  u16 aiParamWords[2] = {};
  u8 ones[4] = {1, 1, 1, 1};
  u8 fives[4] = {5, 5, 5, 5};
  u8 byte255 = 255;
  u8 forceIndex = 0;
  i8 rankClass = 0;  // below 3: named characters
  u8 resistanceRow = 0;  // the grade table's column (0-2)
  u8 modelCategory = 0;  // SetModelCategory: 0 or 2 (kind 0: the model set's byte), 255 none
  u32 cleared[2] = {};
  u8 clearedByte = 0;
  u8 rating = 0;
  u8 affinity[2] = {};
  f32 ratingValue = 0.0f;
  u32 word2 = 2;
  f32 heightOffset = 0.0f;
  u8 rage = 0;
  u8 rating2 = 0;
  u8 despawnStep = 0;
  u8 tailByte = 0;
  // Gauge A, the charge (special) gauge: 1000 a bar; every reader and
  // writer (actions, hits, AI, HUD) uses this one field.
  SCharaGauge gauge1;
  // Gauge B, the power gauge: stocks of 200; gauge 2 of the actions.
  SCharaGauge gauge2;
  f32 speechVector[4] = {};  // where the AI turns a speaking unit; zeroed when its line ends
};

// A character's spoken line as its speech balloon keeps it.
struct SCharaSpeech {
  f32 timer = 0.0f;     // seconds the shown line has left
  f32 cooldown = 0.0f;  // seconds before it may speak again
  u8 speaking = 0;
  u32 state = 0;  // 1 speaking, 2 finished
};

// The unit parameters a spawn gives a character.
struct SUnitParamRecord {
  static constexpr u32 kFlagNoSecondCount = 1u << 23;
  u32 flags = 0;
  u16 count = 0;
  u32 values[3] = {};
  u16 values16[2] = {};
  u16 frames[4] = {65535, 65535, 65535, 65535};  // two pairs; 65535 none
};
struct SCharaUnitParams {
  u16 counts[2] = {};
  u32 values[3] = {};
  f32 speedFactor = 1.0f;
  u16 values16[2] = {};
  f32 times[4] = {999.0f, 999.0f, 999.0f, 999.0f};  // seconds; 999 none
  f32 pairTimes[2] = {999.0f, 999.0f};              // each pair's derived time
};

class CCharacter {
 public:
  static constexpr u32 kJointSlotCount = 62;
  static constexpr u32 kBoneCount = 62;
  static constexpr u32 kOrdinalWorld = 0x7FFFFFFF;
  static constexpr i16 kPlayerSlotNone = 2;

  CCharacter();
  ~CCharacter();
  CCharacter(const CCharacter&) = delete;
  CCharacter& operator=(const CCharacter&) = delete;

  // The character's model: the body visual holder's model set.
  CCharaModelSet* GetModel() const { return m_bodyVisual.modelSet; }

  // Distance moved (also the action choice's step distance), then the
  // previous ground and body positions and facing, which are the movement
  // step's safe place too, take this frame's.
  void CommitFrame();

  // Close above the ground, when that test is enabled.
  bool IsNearGround() const;
  bool SkipsGroundStep() const;
  bool IsKeyCharacter() const;
  // The officer of the AI command's group follows another officer (move
  // mode 4); false without a command or officer.
  bool HasGroupMode4() const;
  // Display flag 0x4 (which 0) or 0x8 (which 1) of the half being written;
  // 1 without a model.
  i32 IsModelDisplayFlagSet(i32 which) const;

  // Bone `id` of the bone buffer (ids above 61 use 61), or of an
  // attachment's skeleton for ids from 64; null without a bone buffer or
  // for a bone past it (a skeleton of fewer joints).
  const orgl::S_FLOAT_MATRIX44* GetBoneMatrix(u32 id) const;
  // The bone array that holds bone `*id`; null when there is none.
  const orgl::S_FLOAT_MATRIX44* GetBoneArray(u32* id) const;

  // Marks the placement the action step moves the character to.
  void RequestPlacement(const orgl::S_FLOAT_VECTOR4& point, const orgl::S_FLOAT_VECTOR4& direction, bool withBit,
                        bool hold);
  // The current action record's id; a current record must exist.
  u16 GetCurrentActionId() const;
  f32 GetActionTickEnd() const;
  i32 GetColourCode() const;
  bool IsReleaseRequested() const;
  bool IsReleaseRequestedShown() const;
  bool IsPoseReady() const;
  // The body model of the spawn's creation kind through the body visual's
  // creation paths (`look`: a player's, drawn in its own view); false when
  // it cannot be built. Without the model pools or loaded resources, and
  // for the custom records and mounts 0-13 (not built), no model is made
  // and the set-up goes on.
  [[nodiscard]] bool CreateBodyModel(const SCharaModelDescriptor& descriptor, bool look);
  // Non-zero while the character is shown and active with a model set whose
  // view mask meets the current view's (g_BattleWorldServices.graphics).
  [[nodiscard]] u32 IsInPlay() const;
  // Seconds from the body's motion time to the first hitting shot of the
  // current action's timeline, or to its tick start when that comes first
  // or there is no such shot; 0 without a current action.
  [[nodiscard]] f32 GetTimeToFirstHit() const;

  // Takes the four projectiles the character keeps for its whole life and
  // starts its list with them.
  void ReserveProjectiles();
  // Readies the kept projectiles again and cuts the list after them; false
  // unless active and a kept projectile exists.
  bool ResetReservedProjectiles();
  // Keeps the first four projectiles of the list and returns the rest.
  void TrimProjectiles();
  // Returns every projectile of the list.
  void ReleaseProjectiles();
  // Appends a fired projectile (kind 4) to the list, owned by this one.
  void AddProjectile(CProjectile* projectile);
  // The frame's pass over the list: ends, expires and steps back its
  // projectiles.
  void UpdateProjectiles(f32 step);
  // Before the projectile jobs: previous centres and movement, by the
  // first step for records that ask for it, else by the second (seconds).
  void PreStepProjectiles(f32 stepA, f32 stepB);

  // Requests an action unless it is the current one.
  void RequestAction(u16 actionId, f32 param1, f32 param2, const orgl::S_FLOAT_VECTOR4& travel, f32 facingX,
                     f32 facingZ);
  void SetAiCommand(CAiCommand* command);
  // The engaged target becomes the command's character (stats flag 25 when
  // it is one); without a command nothing changes (null).
  CCharacter* SetEngagedTarget(const CAiCommand* command);
  // In a networked battle a non-zero value becomes the command's sync value;
  // with the online option bit 8 only for a command of the other side.
  void SetCommandSyncValue(CAiCommand* command, u16 value);
  void SetLife(i32 life);
  // Asks the unit manager to release the character: the release bit of the
  // shown render block, or of the one being written when nextBuffer is set
  // and the world is not showing that one.
  void RequestRelease(u32 nextBuffer);
  u32 IsNotInSpecialAction() const;
  // Drops figures that are gone or no longer this character's and counts
  // the rest; once a frame.
  void UpdateBookkeeping();
  // Releases the linked figures it owns (kind 14 figures of the first array
  // only with includeKind14).
  void ReleaseFigures(u32 releaseArgument, bool includeKind14);
  void ReleaseFiguresOfLink(u64 linkValue);
  void ReleaseFigureByOrdinal(u32 ordinal);
  // Lock target, aim data, owner anchor and holding projectile; once a frame.
  void UpdateTargets();
  // Engaged target null and stats bit 25 cleared, except for a player
  // character in game mode 0.
  void ClearEngagedTarget();
  bool IsInActionLock() const;
  // The frame's sounds of a visible, posed character (not of a companion).
  void UpdateEffectsAndSounds(f32 step);
  // In a hit reaction: C8, B6, or reaction type 7 or 8 without C16.
  bool IsInHitReaction() const;
  bool TestAttackStateBits() const {
    return (m_stateA & kCharaStateAAttackState) != 0 || (m_stateC & kCharaStateCAttackState) != 0;
  }

  // What the presentation reads.
  bool IsPresent() const { return (m_stats.flags & kCharaStatsInBattle) != 0; }
  bool HasJointPose() const {
    return (m_stateA & (kCharaStateAVisible | kCharaStateAActive)) == (kCharaStateAVisible | kCharaStateAActive) &&
           GetModel() && GetModel()->IsPosed();
  }
  bool IsVisualFlagSet() const { return (m_stateA & kCharaStateAActive) != 0 && m_visual.flagShown; }
  bool IsVisualFlagSetCurrent() const { return (m_stateA & kCharaStateAActive) != 0 && m_visual.flagCurrent; }
  // The world translation, in the last finished pose, of the joint the joint
  // table names at slot (slots above the table's last count as the last);
  // false unposed or when the slot names no joint of the pose.
  [[nodiscard]] bool GetJointTranslation(i32 slot, orgl::S_FLOAT_VECTOR4* translation) const {
    const CCharaModelSet* model = GetModel();
    if (slot < 0 || !model || !model->IsPosed()) return false;
    const i16 joint = m_jointTable[slot < i32{kJointSlotCount} ? slot : i32{kJointSlotCount} - 1];
    if (joint < 0 || static_cast<u32>(joint) >= model->poseView.jointCount) return false;
    const orgl::S_FLOAT_MATRIX44& m = model->poseView.previousJointMatrices[joint];
    *translation = {m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
    return true;
  }
  // The cameras follow slowly in an attack state.
  bool HasFollowFlags() const { return TestAttackStateBits(); }
  // The facing in use: the alternate one while state word C bit 11 is set.
  const orgl::S_FLOAT_VECTOR4& GetEffectiveFacing() const {
    return (m_stateC & kCharaStateCAltFacing) ? m_alternateFacing : m_facing;
  }

  orgl::S_FLOAT_VECTOR4 m_position{0.0f, 0.0f, 0.0f, 1.0f};        // body position
  orgl::S_FLOAT_VECTOR4 m_groundPosition{0.0f, 0.0f, 0.0f, 1.0f};  // the body keeps its height offset to it
  orgl::S_FLOAT_VECTOR4 m_bodyCentre{0.0f, 0.0f, 0.0f, 1.0f};      // pick-up reach, spatial index
  orgl::S_FLOAT_VECTOR4 m_alternateFacing{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_facing{0.0f, 0.0f, 1.0f, 0.0f};
  SCharaMotionState m_motion;
  SCharaPlayerCommands m_commands;
  SCharaBehaviour m_behaviour;
  SCharaStats m_stats;
  SCharaSubObject m_subObject;
  SCharaFigureBuff m_figureBuff;
  CCharaStatus m_status;
  CCharaAuxBlock m_auxBlock;  // its two words reset by every set-up
  CCharaAction m_action;
  u64 m_stateA = 0;
  u64 m_stateB = 0;
  u64 m_stateC = 0;
  u64 m_stateD = 0;
  u64 m_spatialSize = 0;  // non-zero triples the radius the spatial index records
  CCharacter* m_carrier = nullptr;  // ridden or carried by
  CCharacter* m_partner = nullptr;  // held by this one
  u16 m_requestedActionId = 65535;
  f32 m_requestParams[2] = {};
  orgl::S_FLOAT_VECTOR4 m_requestTravel{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_previousRequestTravel{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_requestFacing[2] = {};  // x and z
  f32 m_ownStep = 0.0f;  // seconds this character advances this frame
  f32 m_motionSpeed = 1.0f;  // scales the character's own step (a mini-game's pace)
  CCharacter* m_lockOnTarget = nullptr;
  CCharacter* m_engagedTarget = nullptr;
  CCharaEffect m_effects;
  CCharaSound m_sounds;
  u64 m_words22[3] = {};
  u8 m_byte255 = 255;
  u8 m_byte0 = 0;
  EffectHandle m_effectHandles22[2] = {kInvalidEffectHandle, kInvalidEffectHandle};
  orgl::S_FLOAT_VECTOR4 m_previousGroundPosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_previousPosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_previousFacing{0.0f, 0.0f, 1.0f, 0.0f};
  u32 m_ordinal = 0;  // pool ordinal; picks the step worker
  f32 m_bodyRadius = 0.0f;
  f32 m_height = 0.0f;  // body height
  f32 m_groundOffset = 0.0f;
  i16 m_playerSlot = kPlayerSlotNone;  // 0 or 1 for a player character
  // The model set's joint matrices of this frame and their count (a full
  // skeleton has kBoneCount; a smaller one fewer).
  const orgl::S_FLOAT_MATRIX44* m_boneBuffer = nullptr;
  u32 m_boneCount = 0;
  void SetBoneBuffer(const orgl::S_FLOAT_MATRIX44* bones, u32 count) {
    m_boneCount = bones ? count : 0;
    m_boneBuffer = m_boneCount ? bones : nullptr;
  }
  // The bone buffer taken from `model` (none without a model or matrices).
  void TakeBoneBuffer(const CCharaModelSet* model);
  // The skeleton joints of logical joints 193 and 194 (1 and 2 when the
  // model has none), kept by SetupSkeletonLinks.
  i16 m_linkJoints[2] = {1, 2};
  void* m_effectStateRecord = nullptr;
  // Its own lights (three 32-byte, one 48-byte, an ambient row), kept by
  // the unit manager for the whole battle; null without a heap.
  orgl::CSceneContext* m_lightSet = nullptr;
  CCharaVoiceList* m_voiceRecord = nullptr;  // the unit pool provides it
  u32 m_frameRandom = 0;  // also the ordered update's key
  i16 m_launchBone = 0;
  i16 m_handBone = 0;
  void* m_engineObject = nullptr;
  u32 m_kindFlags = 0;
  CCharaVisual m_bodyVisual;
  CCharaVisual m_afterimageVisual;
  SCharaAfterimage m_afterimage;
  SCharaProjectileHost m_projectiles;
  SCharaLink m_link;
  SCharaPoseSource m_poseSource;
  CCharaActionEffects m_actionEffects;
  ActionEffectTable m_effectTables[2];  // what the action effect set is bound to
  u64 m_words36[2] = {};
  u32 m_word36 = 0;
  i32 m_index36 = -1;
  CAttachmentList m_attachments;
  CharaSpawnRecord m_spawnRecord;
  EffectHandle m_tailEffect = kInvalidEffectHandle;

  // What the timed statuses read and write besides the groups above.
  static constexpr u32 kLinkedFigureCount = 10;
  CCharacter* m_linkedFigures[2][kLinkedFigureCount] = {};  // clones and companions in the first
  i32 m_guardCounter = -1;  // guard points; -1 none
  f32 m_moveSpeedFactor = 1.0f;
  f32 m_wheelAngle = 0.0f;  // degrees, a wheel attachment's spin (kind flag 24), in (-360, 360)
  u8 m_sideBytes[8] = {};  // force and team
  // Part colours: the colour-table index each body part asks for and the
  // one its fade runs to (32: none); the effect definitions write the
  // requests. Bit 5 of the colour step's flags keeps the colours as they are.
  static constexpr u8 kPartColourNone = 32;
  static constexpr u8 kHighlightNone = 18;
  static constexpr std::array<u8, 32> NoPartColours() {
    std::array<u8, 32> a{};
    a.fill(kPartColourNone);
    return a;
  }
  std::array<u8, 32> m_partColourRequested = NoPartColours();
  std::array<u8, 32> m_partColourApplied = NoPartColours();
  u8 m_colourStepFlags = 0;
  // The body's channel fades (the rate is m_execution.fadeRate): a trigger of
  // 128 or more asks for the body faded out, below 128 shown; bit 0 of the
  // state is set while it is faded out (or fading out).
  static constexpr u8 kFadeTriggerOut = 128;
  static constexpr u8 kFadeStateOut = 1u << 0;
  u8 m_fadeTrigger = 0;
  u8 m_fadeState = 0;
  // What the running action shows, kept in the neighbour index's entry
  // (UpdateView); -1: nothing.
  i16 m_actionDisplayId = -1;
  // Set while the HUD's event gave the character its no-damage stats bit.
  u8 m_hudEventGuard = 0;
  u8 m_highlightPreset = kHighlightNone;  // the body's shown highlight preset
  i16 m_weaponBone = 0;

  // What the sound component reads besides the groups above.
  i8 m_weaponKind = 0;  // 16 or more: no weapon sounds
  u8 m_voiceSet = kVoiceSetNone;
  u8 m_soundVariant = 0;
  u8 m_voiceDisplay = 0;
  u32 m_requestWord = 0;
  f32 m_motionTime = 0.0f;  // of the current action, seconds
  f32 m_motionLength = 0.0f;  // of the current action's motion, seconds
  CCharacter* m_leader = nullptr;

  // What the figure and target upkeep reads besides the groups above.
  u8 m_figureCount = 0;  // kept first-array figures without kind flag 14
  u16 m_reactionPhase = 65535;
  orgl::S_FLOAT_VECTOR4 m_ownerAnchor{0.0f, 0.0f, 0.0f, 1.0f};
  CProjectile* m_holdingProjectile = nullptr;
  orgl::S_FLOAT_VECTOR4 m_holdPoint{0.0f, 0.0f, 0.0f, 1.0f};
  f32 m_holdRadius = 0.0f;
  f32 m_holdFactor = 0.0f;

  // The presentation's view of state the behaviour code will fill.
  u16 m_actionState = 0;  // the action state id
  u16 m_actionKind = 0;   // the kind of the current action
  f32 m_groundHeight = 0.0f;
  u32 m_playerIndex = 0;  // the battle world maps it to a player slot
  const SCharaController* m_controller = nullptr;  // null: nobody drives it
  SCharaVisual m_visual;
  f32 m_scale = 1.0f;
  SCharaSpeech m_speech;
  u32 m_appearanceFlags = 0;
  const SCharaAppearanceExtension* m_appearanceExtension = nullptr;
  i32 m_modelSize = 0;  // the model data's size value
  const CCharacter* m_lockOnPartner = nullptr;
  // Skeleton joint per slot (-1 none): the body's named joints, copied when
  // it is built.
  i16 m_jointTable[kJointSlotCount] = {};

  // The unit pool's spawn copy and the shot state of the attack objects.
  SCharacterSpawnParams m_spawnParams;
  SCharaShotState m_shot;
  // Hits taken: records, re-hit ring, reports, defence, conditions, defeat.
  SCharaHits m_hits;
  SCharaCollisionProxy m_collisionProxy;

  // Set-up, defeat, spawn and release.
  // Sets the character up from a spawn record: 1 when set up or parked
  // (model not ready yet), 0 when it could not be set up.
  [[nodiscard]] bool Setup(const SCharacterSpawnParams& record, u32 ordinal, u32 again, u32 customFlag, f32 scale,
                           i32 forceFlag9, u32 allowFlag8);
  [[nodiscard]] bool IsModelReady() const;
  // The data set whose action table IsModelReady waits for.
  [[nodiscard]] u32 ReadyActionSet() const;
  // A parked character asks the resource loader for its models (unless the
  // loader is busy); the request flag records that it did.
  void RequestModelLoad();
  // Whether the model takes kind flag 12 and state word A bit 45 (the side
  // and second-table bits of SetupUnitParams).
  [[nodiscard]] bool ModelTakesUnitSideBits() const;
  // A released character's loaded models go back to the resource loader:
  // a unit of creation kind 0, or the models of a model-info unit that has
  // models of its own (the loader keeps what live units still use).
  void QueueModelRelease();
  void InitStats();
  void PlaceAtSpawn(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing);
  void ComputeScaleFactors(const SCharacterSpawnParams& record, const ModelSetParams* modelSet);
  void ResetSlotGrades();
  void Kill(CCharacter* killer);
  // Once a frame for every pooled character: despawn steps, or set-up once
  // the model is ready.
  void UpdatePendingSpawn();
  void UpdateDespawn();
  // Shows the second visual as a copy of the body (made like the body when
  // there is none) and the attachments' afterimages; `colour` null: white.
  void StartAfterimage(f32 duration, f32 interval, f32 fadeIn, f32 opacity, const orgl::S_FLOAT_VECTOR4* colour,
                       u8 count, u32 preset);
  // Once a frame (the pre-pass job): the afterimage's hide requests, a fresh
  // copy of the body's pose every interval, the opacity of the fade, the end
  // after the duration, and the trail restarted while state A bit 27 holds.
  void UpdateVisualState(f32 seconds);
  // The shown afterimage's step of `UpdateVisualState`.
  void StepShownAfterimage(f32 seconds);
  // The attachments follow the body for this frame (the pre-pass job).
  void UpdateAttachments(f32 seconds) { m_attachments.Update(seconds); }
  // The spawn record's model descriptor built again from the AI command's
  // person (the last despawn step); kept without a command, person or
  // descriptor sources.
  void RebuildCommandDescriptor();
  // What a character gives back when it stops being active; unload also
  // drops its model request.
  void ReleaseResources(u32 unload);
  // Ends the hold between this (held) character and its carrier.
  void BreakHold();
  // The hold's stage sweep: a 50-radius sphere from where the carrier
  // stood last frame to the character; when a wall lies between, the
  // character goes back there (50 lower), stopped, upright, facing along
  // the ground.
  void ReturnBehindStageWall(const orgl::S_FLOAT_VECTOR4& carrierPlace);
  // The body model's skeleton links: its joint map records cleared, the
  // link joints and the look-at set-up.
  void SetupSkeletonLinks();
  // The action tables of the set-up from character resource table 0: the
  // body class's second table where the mode uses it (starting there, with
  // reaction 900 unless a mount), else the type's own table, else none.
  void BindActionTables();
  // The action component starts over, its state words with it: a pooled
  // character keeps no defeat, hit or action bit of its last life.
  void ResetActionComponent();
  // The action records and motion entries of the loaded data sets and
  // motion packs (g_BattleWorldServices.characterTables): the type's own
  // table, or the body class's second table, with both action slots on its
  // first record and that record's motion started on channel 0; withSecond
  // binds the second table beside the own one. False when the table the
  // slots start in is not loaded.
  bool BindActionRecords(bool startInSecond, bool withSecond = false);
  // The action effect set bound to the effect tables of the type's data set
  // in `cache` and of the shared actions' data set in cache 0.
  void BindMotionCache(u32 cache);
  // After a model change: the type's own table (when the resource table has
  // one) with both slots on its first record, the motions and the pending
  // request dropped, the attachments set up again and action 65 requested.
  void ReloadActionTables();
  void SetStatValue(i32 id, u32 value);
  void AddAbility(u8 id, u8 value);
  // Unit kind bits, and the unit's counts, values and times when a record
  // is given.
  void SetupUnitParams(const SUnitParamRecord* record);

  static constexpr u32 kSlotGradeCount = 32;
  // The type record the set-up read (null: none) and its type index, the
  // character file table's entry of the type.
  const u8* m_typeRecord = nullptr;
  u16 m_typeIndex = 0;
  u16 m_typeWord2 = 0;
  f32 m_modelScale = 1.0f;
  f32 m_heightRatio = 1.0f;
  f32 m_altScale = 0.0f;
  f32 m_drawScale = 1.0f;  // the model's scale words: model scale, or the alternative one
  f32 m_swayAngle = 0.0f;  // within +-pi/4; non-player characters only
  f32 m_sway[4] = {};
  f32 m_swayPhase = 0.0f;
  f32 m_lookRate = 0.0f;  // radians per second
  orgl::S_FLOAT_VECTOR4 m_actionFacing{0.0f, 0.0f, 1.0f, 0.0f};  // the action code's copy
  u8 m_slotGrades[kSlotGradeCount] = {};
  u8 m_slotGrades2[kSlotGradeCount] = {};
  u8 m_slotLimits[2][kSlotGradeCount] = {};
  f32 m_slotFactor = 1.0f;
  u32 m_slotWord = 0;
  u8 m_statGrades[6] = {};  // stat ids 4-9
  u32 m_modelRequested = 0;
  u32 m_lastSpawnValue = 0;
  SCharaUnitParams m_unitParams;

  // The pad words the action choice turns into direction and edge bits
  // (A: pad words, B: the second set; the combined words are A | B).
  struct SInput {
    orgl::S_FLOAT_VECTOR4 stick{0.0f, 0.0f, 0.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4 stickPrev{0.0f, 0.0f, 0.0f, 0.0f};
    f32 stickMagnitude = 0.0f;
    u32 stickActive = 0;
    u32 heldA = 0, heldB = 0;
    u32 pressedA = 0, pressedB = 0;
    u32 notHeldA = 0, notHeldB = 0;  // the last frame's, inverted
    u32 releasedA = 0, releasedB = 0;
  };
  SInput m_input;
  u32 m_inputHeld = 0;
  u32 m_inputPressed = 0;
  u32 m_inputNotHeld = 0;
  // The move input zeroed (the control block field events and holds clear).
  void ClearControlBlock() {
    m_input = SInput{};
    m_inputHeld = m_inputPressed = 0;
  }
  // Ground contact of the action choice: the stage height under the
  // character, its last horizontal move, and what the choice found.
  f32 m_landingHeight = 0.0f;
  f32 m_stepDistance = 0.0f;
  u8 m_choiceLanded = 0;
  u8 m_choiceFallStart = 0;

  // The unit manager's list links; the world's own character has none.
  // Locomotion by motion mode and pose adjustment.
  SCharaLocomotion m_locomotion;
  SCharaPoseAdjust m_poseAdjust;
  SCharaMovement m_movement;
  // Action execution, action start, gauge-2 mode, riding and point light
  // (character_execution.h).
  SCharaExecution m_execution;

  // Behaviour frame, player frame, look-at and shot emitters.
  SCharaFrameState m_frame;

  // Attack volumes: the joints and shapes of the own volumes, and what the
  // projectile pass's hit registration remembers.
  SCharaAttackVolumes m_attackVolumes;
  CCharacter* m_firstEnemyHit = nullptr;     // the first character of another force it hit
  CCharacter* m_lastCharacterHit = nullptr;
  CCharacter* m_lastStriker = nullptr;        // the owner of the last volume that hit it
  CCharacter* m_lastPlayerStriker = nullptr;  // the same, when that owner was a player

  CCharacter* m_poolNext = nullptr;
  CCharacter* m_poolPrev = nullptr;

  // What the AI command sets on its character: the life taken off by kept
  // defeats, the attack style (0 leader, 1 mounted kinds, 2 others), the
  // person's model and special bytes, the troop's side, and the first effect
  // set's level value and flag bits.
  u32 m_damageTally = 0;  // a tenth of it goes to the battle's tallies each behaviour frame
  // Life taken off, saturating at the word's top instead of wrapping.
  void AddDamageTally(u64 amount) {
    m_damageTally = static_cast<u32>(std::min<u64>(u64{m_damageTally} + amount, 0xFFFFFFFFu));
  }
  u8 m_attackStyle = 2;
  u8 m_personModel = 0;
  u8 m_personSpecial = 0;
  u8 m_effectLevel = 0;
  u32 m_effectFlags = 0;
  u16 m_capacityBase = 0;  // the skill-24 capacity and its current value
  u16 m_capacity = 0;

  // The idle time the field states count in frames (negative: no idle actions).
  f32 m_idleTime = 0.0f;
  // A field character's talk with the player's character: whom it looks at
  // and how far its head may turn, the greeting phase (0 due, 1 greeted,
  // 2 none), the conversation flag and the glance timer (seconds).
  CCharacter* m_lookTarget = nullptr;
  f32 m_lookTurnLimit = 3.1415927f;
  u32 m_greetingPhase = 2;
  u32 m_inConversation = 0;
  f32 m_glanceTimer = 0.0f;
  // The aim pitch the AI asks for (radians; the aim pitch, AimPitch(), turns
  // toward it every frame) and the field character's head direction.
  f32 m_wantedAimPitch = 0.0f;
  orgl::S_FLOAT_VECTOR4 m_headDirection{0.0f, 0.0f, 1.0f, 0.0f};
  // The event director's talk (m_inConversation is the talk lock): whom the
  // character talks with, its talk bits and the behaviour hold.
  // Bit 3: a player's character asks its force for a chatter line.
  static constexpr u32 kTalkTalking = 1u << 0, kTalkFixedFacing = 1u << 1, kTalkQueued = 1u << 2,
                       kTalkChatterRequest = 1u << 3;
  CCharacter* m_talkPartner = nullptr;
  u32 m_talkBits = 0;
  u32 m_behaviourControl = 0;  // bit 0: the behaviour holds
  void SetBehaviourHold(bool on) { m_behaviourControl = on ? (m_behaviourControl | 1u) : (m_behaviourControl & ~1u); }
  // The field events' bits: a field activity of the player runs, the
  // character is busy with one (no new activity starts), its stand-by pose.
  static constexpr u32 kFieldActivity = 1u << 0, kFieldBusy = 1u << 1, kFieldStandBy = 1u << 2;
  u32 m_fieldBits = 0;
  // The unit it is linked with: the one it rides or is carried by, or the
  // one it holds; a field activity starts only without one.
  CCharacter* GetLinkedUnit() const { return m_carrier ? m_carrier : m_partner; }
  // Stats flag bit 51, or a current action that is action 160 or flagged
  // special (flag word 3 bit 0): !IsNotInSpecialAction().
  bool IsSpecialActionActive() const { return IsNotInSpecialAction() == 0; }

  // What the AI and the event code read of the running action, the copies
  // its start took (an action id, attack class or category no table names
  // matches no tested value):
  // the combat pose is its attack class (10 and 11: posed, as the guard);
  u16 CombatPose() const { return m_execution.runningAttackClass; }
  bool IsPosed() const { return CombatPose() == 10 || CombatPose() == 11; }
  // the stance code its id (1010-1012 the stun and struggle; 65535 none);
  u16 StanceCode() const { return m_hits.runningActionId; }
  // the action class its category;
  u16 ActionClass() const { return m_hits.runningActionCategory; }
  // the posture (and reaction type) its motion mode (7, 8 and 24 thrown, 38
  // the held pose 1601).
  u16 Posture() const { return m_movement.motionModeId; }
  // Takes input now: action class 0, 1, 4 or 11, or a current action whose
  // input window (the record's lock time) is open.
  bool AcceptsInput() const;
  // The tension: the power gauge (gauge B, 200 a stock); 0 when the gauge
  // holds no number.
  f32 Tension() const;
  // The aim pitch (radians, within +-kAimPitchLimit): the pitch look's angle.
  static constexpr f32 kAimPitchLimit = 1.5707964f;  // pi / 2
  f32 AimPitch() const;
  // The height it aims from and is aimed at: joint 11 of the bone buffer,
  // else the body centre; 0 when that is no number.
  f32 AimHeight() const;
  // Its special stance: own-position mode (placed in the scene, state word
  // A bits 62 and 63, with bit 42 clear), the active pose slot (the motion
  // channel the running action slot plays) blending in above 0.1, and the
  // active view block (the one the model set's bank index selects) not
  // culled from both views (state bits 2 and 3).
  bool IsInSpecialStance() const;
  // Ends every active status effect.
  void ClearStatusEffects() { m_status.EndAll(this); }
  // A motion request the character's action code takes up.
  void RequestMotion(u16 motion) {
    m_requestedActionId = motion;
    m_stateB |= kCharaStateBRequest;
  }
};

// Sets or clears bit 19 in both halves of the model's state word.
void SetModelStateBit19(CCharaModelSet* model, bool set);
// Unbinds a character in battle from its player.
void UnbindPlayerCharacter(CCharacter* character);
// Binds a character to player slot 0 or 1.
void BindPlayerCharacter(CCharacter* character, i16 playerSlot);

// Colour codes of variant models.
bool IsVariantColourId(u32 id);
bool IsDefaultGameMode();
bool HasFlagBits1To3(const u8* record);
bool Vec4Equal(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b);
bool IsVec4Finite(f32 x, f32 y, f32 z, f32 w);
void Mat44ScaleColumns(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44& matrix, f32 sx, f32 sy, f32 sz);

// Stats block operations.
i32 GetStatsGradeValue(const SCharaStats& stats, i32 row);
void SetRatingValue(SCharaStats* stats, u32 unusedId, f32 value);
void InitStatsDefaults(SCharaStats* stats, u32 unusedPlayer, u32 unusedRoster, u32 value, u32 powerBars);
f32 GetBodyHeight(u16 key);
f32 GetFixedScale(u16 key);

// Kind flags a spawn record gives before set-up goes on.
struct SSpawnKindInputs {
  u32 gameMode = 0;
  u32 scenario = 0;
  u32 modelSetFlags = 0;  // of the record's model id
  u8 typeByte0 = 0;       // the type record's first byte
  bool forceFlag9 = false;
  bool allowFlag8 = false;
};
u32 DeriveSpawnKindFlags(const SCharacterSpawnParams& record, const SSpawnKindInputs& in);
// Scale of the record's scale mode: the type's, random 0.85-1.0, large, or given.
f32 GetSpawnScale(u16 scaleMode, f32 typeScale, f32 given);
// The stats block's model category byte for a spawn's model: creation kind
// 0 the default byte, 1 by its model-info entry's class (0 below class 2,
// else 2), 2 and 3 (custom characters) 2, any other kind 255.
void SetModelCategory(SCharaStats* stats, const SCharaModelDescriptor& d, u8 defaultByte);
// What model-dependent set-up reads of a model-info entry or custom object
// that the game data does not hold: a model-info entry's class byte (the
// 32-byte entries carry the key, seven part ids and the flag word) and a
// custom object's unit byte (custom characters build no object in battle).
constexpr u8 kModelInfoEntryClass = 2;
constexpr u8 kCustomObjectUnitByte = 0;
