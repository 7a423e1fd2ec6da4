#pragma once
// What the mini-games call in other subsystems: role interfaces grouped by
// the provider that owns the data, set once by the composition root (the
// session's story-game adapter implements the field world's). A null role
// answers the stated default. Tests install fakes (minigame_role_fakes.h).
#include "platform/types.h"

class CCharacter;
class CGameCamera;
class CMenuObject;
struct SUiSpriteRecord;

struct SMiniGameVec3 {
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
};

// The pad setting the HUD reads too.
class IMiniGameInput {
 public:
  virtual ~IMiniGameInput() = default;
  // The pad bit that decides; 0 means 4 (cancel is then 8; with 8
  // deciding, cancel is 4).
  virtual u32 DecideButtonMask() = 0;
};

// The story games' characters in the battle world (fishing, the barrage
// game, the shell game).
class IMiniGameCharacters {
 public:
  virtual ~IMiniGameCharacters() = default;
  virtual SMiniGameVec3 CharacterPosition(const CCharacter* character) = 0;
  virtual SMiniGameVec3 CharacterSecondPosition(const CCharacter* character) = 0;
  virtual SMiniGameVec3 CharacterForward(const CCharacter* character) = 0;
  // The point over the head: position raised by the type's height x scale,
  // plus 5.
  virtual SMiniGameVec3 CharacterHeadPoint(const CCharacter* character) = 0;
  // Requests an action (flag 0x10 and the id) on the character.
  virtual void RequestAction(CCharacter* character, i32 action) = 0;
  // The barrage game's character: its motion speed (written every frame),
  // the current motion's time and length and the id of the motion playing
  // (-1: none).
  virtual void SetMotionSpeed(CCharacter* character, f32 speed) = 0;
  virtual f32 MotionTime(const CCharacter* character) = 0;
  virtual f32 MotionLength(const CCharacter* character) = 0;
  virtual i32 PlayingMotion(const CCharacter* character) = 0;
  // An aimed shot of the battle shot table from the character's aim point
  // (0 the normal shot, 1 the finishing shot), the projectile's owner handed
  // over; false when none came.
  virtual bool FireShot(CCharacter* character, u32 shot) = 0;
  // The shell game: the first character of the battle world's chain whose
  // flag word is 0 (null: none).
  virtual CCharacter* FirstIdleCharacter() = 0;
};

// The effect manager: world effects by a small handle (0: none) and the
// shell game's screen-space effects.
class IMiniGameEffects {
 public:
  virtual ~IMiniGameEffects() = default;
  // The record started at a point without rotation.
  virtual u32 PlayEffect(i32 record, SMiniGameVec3 position) = 0;
  virtual bool IsEffectAlive(u32 handle) = 0;
  virtual void StopEffect(u32 handle) = 0;
  // The effect system bound to every active player view for the frame.
  virtual void SetupEffectViews(f32 dt) = 0;
  // A screen-space effect started on effect layer 3; its screen position
  // with depth and emitter scale; its emission value (effect parameter 0).
  virtual u32 PlayScreenEffect(i32 record) = 0;
  virtual void PlaceScreenEffect(u32 handle, f32 x, f32 y, f32 depth, f32 scale) = 0;
  virtual void SetEffectEmission(u32 handle, f32 value) = 0;
  // The effect layer queued for drawing on a 2-D layer.
  virtual void QueueScreenEffectsDraw(u32 layer) = 0;
};

// The player data's cameras and the action cameras.
class IMiniGameCameras {
 public:
  virtual ~IMiniGameCameras() = default;
  // Player `player`'s camera shake.
  virtual void StartCameraShake(u32 player, u32 kind, f32 seconds, f32 strength, const void* source, u32 flags,
                                u32 priority) = 0;
  // Player 0's view-projection of a point: x, y in -1..1 and depth; false
  // when there is no camera.
  virtual bool ProjectForPlayer0(SMiniGameVec3 point, f32 out[3]) = 0;
  // The action camera of the local player's slot on the character (kind 0,
  // mode 0, flag 1).
  virtual void StartActionCamera(CCharacter* character) = 0;
  // The camera work of `camera` made for the character with the battle main
  // object's camera parameter and stage, the field of view set and the
  // default yaw target applied.
  virtual void InitFieldCamera(CGameCamera* camera, const CCharacter* character, f32 fieldOfView) = 0;
};

// The battle HUD and the UI sprite groups.
class IMiniGameHud {
 public:
  virtual ~IMiniGameHud() = default;
  // Sprite n of a sheet of the HUD and common groups (17223, 17220, 17217,
  // the menu sheet); null while not loaded.
  virtual const SUiSpriteRecord* StorySprite(u32 sheet, u32 n) = 0;
  // The announcement panel: `text` shown in `rect` (left, top, right,
  // bottom) as kind 16 without a voice, closed, and the panel itself for its
  // state and render (null: no panel).
  virtual void ShowAnnouncement(const char* text, const f32 rect[4]) = 0;
  virtual void CloseAnnouncement() = 0;
  virtual CMenuObject* AnnouncementPanel() = 0;
};

struct SMiniGameServices {
  // Null: decide is 4.
  IMiniGameInput* input = nullptr;
  // The story games' field world. Null: positions read as the origin, the
  // forward as +z, no motion (time and length 0, playing -1), speeds and
  // actions do nothing, no shot and no idle character.
  IMiniGameCharacters* characters = nullptr;
  // Null: no effect starts (handle 0) and none is alive.
  IMiniGameEffects* effects = nullptr;
  // Null: shakes and cameras do nothing, no point is projected.
  IMiniGameCameras* cameras = nullptr;
  // Null: no sprite, no panel, announcements do nothing.
  IMiniGameHud* hud = nullptr;
};

extern SMiniGameServices g_MiniGameServices;
