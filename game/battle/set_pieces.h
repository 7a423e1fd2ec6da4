#pragma once
// The battle world's short scripted moments that involve more than one
// character: the special finish (slow motion and a focus camera), the duel
// (two characters held face to face), the partner beams, the counter prompt
// and the lock-on indicator. Their state lives in SBattleSetPieces, which the
// world makes in Init (CBattleWorld::m_setPieces). What belongs to the
// players' cameras, the action cameras, the AI commands, the HUD and the 2-D
// renderer (all in libraries above this one or not built) comes through
// IBattleSetPieceHost; without a host every answer is "none".
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/battle_services.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_flags.h"
#include "platform/types.h"

class CBattleWorld;
class CCharacter;
class CProjectile;

// Player view types.
constexpr u32 kViewTypeFocus = 3;
constexpr u32 kViewTypeSpecial = 13;

// What the special finish asks of player 0's camera.
struct SFocusCameraRequest {
  const CCharacter* target = nullptr;
  f32 values[9] = {100000.0f, 100000.0f, 100000.0f, 100000.0f, 100000.0f,
                   100000.0f, 100000.0f, 100000.0f, 100000.0f};
  i32 kind = -1;
  f32 duration = 1.0f;
  f32 distance = 500.0f;
  u32 word = 128;
};

class IBattleSetPieceHost {
 public:
  virtual ~IBattleSetPieceHost() = default;

  // ---- player data (the player library)
  virtual bool HasPlayerRecord(u32 /*player*/) const = 0;
  // The record's view type; 0 without a record.
  virtual u32 GetViewType(u32 /*player*/) const = 0;
  // True when accepted (the view type becomes 3).
  virtual bool RequestFocusCamera(u32 /*player*/, const SFocusCameraRequest& /*request*/, u32 /*priority*/) = 0;
  virtual void ReleaseFocusCamera(u32 /*player*/) = 0;
  virtual void RequestViewShake(u32 /*player*/, u32 /*kind*/, f32 /*frames*/, f32 /*strength*/,
                                const orgl::S_FLOAT_VECTOR4* /*position*/, u32 /*option*/, u32 /*priority*/) = 0;
  virtual void StartCameraRecenter(u32 /*player*/) = 0;

  // ---- the battle main object's two action cameras
  virtual bool IsActionCameraRunning(u32 /*camera*/) const = 0;
  virtual u32 GetActionCameraState(u32 /*camera*/) const = 0;
  virtual void StartActionCamera(u32 /*camera*/, CCharacter* /*character*/, i32 /*playableIndex*/,
                                 u32 /*playerIndex*/) = 0;
  virtual void ResetActionCamera(u32 /*camera*/) = 0;
  // A special shot's camera in `mode` (0 its owner's, 3 a summoned
  // figure's).
  virtual void StartShotCamera(u32 camera, CCharacter* character, i32 force, u32 player, u32 /*mode*/) = 0;

  // ---- AI commands and officer records
  virtual bool HasAiCommand(const CCharacter& /*character*/) const = 0;
  virtual u32 GetAiCommandFlags(const CCharacter& /*character*/) const = 0;
  virtual i32 GetPlayableCharacterIndex(const CCharacter& /*character*/) const = 0;
  // The officer record of the character's group: flag bit 48 and hold byte 1.
  virtual void HoldOfficer(CCharacter& /*character*/) = 0;

  // ---- what the action step and the battle rules keep
  // The attack class the action step copies from the current action.
  virtual u16 GetAttackClass(const CCharacter& /*character*/) const = 0;
  // The battle's level setting, 0-3; the frame context carries it
  // (`slowLevel`) to the counter prompt and the action steps.
  virtual u32 GetLevelSetting() const = 0;
  // Game mode 3's field event manager has its busy word set.
  virtual bool IsFieldEventBusy() const = 0;

  // ---- HUD and 2-D drawing
  virtual void SetLockOnIndicatorTarget(CCharacter* /*target*/, u32 /*view*/) = 0;
  // Sprite `number` of UI sheet `sheet`; false when the sheet or record is
  // absent (nothing drawn).
  virtual bool DrawSprite(u32 /*sheet*/, u32 /*number*/, f32 /*x0*/, f32 /*y0*/, f32 /*x1*/, f32 /*y1*/,
                          bool /*additive*/) = 0;
  virtual bool DrawSpriteNatural(u32 /*sheet*/, u32 /*number*/, f32 /*x*/, f32 /*y*/) = 0;
};
// The host is g_BattleWorldServices.setPieces, set by the composition root for
// the whole run.
// The host in the slot, which must be filled (tests put in their own).
IBattleSetPieceHost& SetPieceHost();

struct SBattleSetPieces {
  // Special finish (real seconds).
  f32 finishTimer = 0.0f;
  CCharacter* finishTarget = nullptr;
  EffectHandle finishEffect = kInvalidEffectHandle;
  u8 finishActive = 0;
  u8 finishCameraTaken = 0;
  u8 finishStage = 0;  // 0 the first start, 1 and 2 the chained ones

  // Duel (game seconds); the characters are CBattleWorld::m_duelCharacters.
  f32 duelTimer = -1.0f;
  u8 duelSecondJoined = 0;
  u8 duelFirstJoined = 0;
  u8 duelCameraStarted = 0;
  u8 duelLocked = 0;

  EffectHandle beams[2] = {kInvalidEffectHandle, kInvalidEffectHandle};

  // Counter prompt (game seconds).
  u16 promptKind = 0;
  CProjectile* promptSource = nullptr;
  CCharacter* promptAttacker = nullptr;  // null: no prompt shown
  f32 promptTimer = -1.0f;
  f32 followTimer = -1.0f;
  EffectHandle promptEffect = kInvalidEffectHandle;
  f32 blinkTimer = 0.0f;
  u32 blinkPhase = 0;

  // Event characters.
  static constexpr u32 kEventCharacterCount = 4;
  CCharacter* eventCharacters[kEventCharacterCount] = {};
  u32 eventSpawnPending = 0;
  u32 eventCharacterCount = 0;
};

// ---- special finish
constexpr f32 kSpecialFinishDuration = 1.0f;
constexpr f32 kSpecialFinishTimeScale = 0.2f;
constexpr f32 kSpecialFinishDefeatDistance = 500.0f;
constexpr f32 kSpecialFinishDuelDistance = 300.0f;
// 1 when started; refused in a two-player battle and, unless chaining, while
// player 0's action camera or a focus camera runs.
[[nodiscard]] u32 StartSpecialFinish(CBattleWorld& world, CCharacter* target, f32 distance, bool fromUpdate);
void UpdateSpecialFinish(CBattleWorld& world, f32 scaledStep, f32 stepSeconds);
void EndSpecialFinish(CBattleWorld& world);

// ---- duel
constexpr f32 kDuelJoinWindow = 1.0f;
constexpr f32 kDuelFirstTime = 1.5f;
constexpr f32 kDuelLockTime = 0.3f;
constexpr f32 kDuelSpacing = 120.0f;
constexpr f32 kDuelMotionTime = 0.4666667f;  // about 28 frames into the body motion
void RegisterDuelCharacter(CBattleWorld& world, CCharacter* character);
// The partner beams first, then the duel timer.
void UpdateDuel(CBattleWorld& world, f32 scaledStep);
void UpdatePartnerBeams(CBattleWorld& world);

// ---- counter prompt and lock-on indicator
constexpr f32 kPromptOpening = 0.3f;
constexpr f32 kPromptSourceHold = 0.2f;
constexpr f32 kPromptFollowTime = 1.0f;
constexpr f32 kPromptBlinkTime = 0.35f;
constexpr f32 kPromptSize = 96.0f;
constexpr u32 kPromptHudSheet = 17218;
constexpr u32 kPromptCommonSheet = 17217;
// The input window of a level setting (0-3; others read the nearest end).
f32 GetCounterPromptWindow(u32 levelSetting);
void StartCounterPrompt(CBattleWorld& world, CCharacter* player, CProjectile* source);
void UpdateCounterPrompt(CBattleWorld& world, f32 scaledStep);
// Draws the prompt over the attacker through the battle view's
// view-projection matrix (row vector times matrix).
void DrawCounterPrompt(CBattleWorld& world, const orgl::S_FLOAT_MATRIX44& viewProjection);
void UpdateLockOnIndicator(CBattleWorld& world, const orgl::S_FLOAT_MATRIX44* viewProjection, CCharacter* character,
                           u32 viewIndex);
