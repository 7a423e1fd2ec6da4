#pragma once
// What the mini-games call in other subsystems: one function pointer a
// call, filled by the composition root (a null entry answers the stated
// default). Tests install their own.
#include "platform/types.h"

class CCharacter;
class CGameCamera;
class CMenuObject;
struct SUiSpriteRecord;

struct SMiniGameVec3 {
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
};

struct SMiniGameServices {
  // The pad bit that decides; null or 0 means 4 (cancel is then 8; with 8
  // deciding, cancel is 4).
  u32 (*decideButtonMask)();

  // The story games' field world (fishing, the barrage game). A null entry
  // is a world without it: positions read as the origin, a null forward as
  // +z, requests and shakes do nothing.
  SMiniGameVec3 (*characterPosition)(const CCharacter* character);
  SMiniGameVec3 (*characterSecondPosition)(const CCharacter* character);
  SMiniGameVec3 (*characterForward)(const CCharacter* character);
  // Requests an action (flag 0x10 and the id) on the character.
  void (*requestAction)(CCharacter* character, i32 action);
  // Player `player`'s camera shake.
  void (*startCameraShake)(u32 player, u32 kind, f32 seconds, f32 strength, const void* source, u32 flags,
                           u32 priority);
  // Effects of the effect manager: a handle (0: none) for the record started
  // at a point without rotation; alive; stop.
  u32 (*playEffect)(i32 record, SMiniGameVec3 position);
  bool (*isEffectAlive)(u32 handle);
  void (*stopEffect)(u32 handle);
  // The point over the head: position raised by the type's height x scale,
  // plus 5.
  SMiniGameVec3 (*characterHeadPoint)(const CCharacter* character);
  // Player 0's view-projection of a point: x, y in -1..1 and depth; false
  // when there is no camera.
  bool (*projectForPlayer0)(SMiniGameVec3 point, f32 out[3]);
  // Sprite n of a sheet of the HUD and common groups (17223, 17220, 17217,
  // the menu sheet); null while not loaded.
  const SUiSpriteRecord* (*storySprite)(u32 sheet, u32 n);

  // The barrage game's character: its motion speed (written every frame),
  // the current motion's time and length (null: 0) and the id of the motion
  // playing (null: -1).
  void (*setMotionSpeed)(CCharacter* character, f32 speed);
  f32 (*motionTime)(const CCharacter* character);
  f32 (*motionLength)(const CCharacter* character);
  i32 (*playingMotion)(const CCharacter* character);
  // An aimed shot of the battle shot table from the character's aim point
  // (0 the normal shot, 1 the finishing shot), the projectile's owner handed
  // over; false when none came (null: false).
  bool (*fireShot)(CCharacter* character, u32 shot);
  // The action camera of the local player's slot on the character (kind 0,
  // mode 0, flag 1).
  void (*startActionCamera)(CCharacter* character);
  // The battle HUD's announcement panel: `text` shown in `rect` (left, top,
  // right, bottom) as kind 16 without a voice, closed, and the panel itself
  // for its state and render (null: no panel).
  void (*showAnnouncement)(const char* text, const f32 rect[4]);
  void (*closeAnnouncement)();
  CMenuObject* (*announcementPanel)();

  // The shell game. The first character of the battle world's chain whose
  // flag word is 0 (null: none).
  CCharacter* (*firstIdleCharacter)();
  // The camera work of `camera` made for the character with the battle main
  // object's camera parameter and stage, the field of view set and the
  // default yaw target applied (null: the camera keeps its defaults).
  void (*initFieldCamera)(CGameCamera* camera, const CCharacter* character, f32 fieldOfView);
  // The effect system bound to every active player view for the frame.
  void (*setupEffectViews)(f32 dt);
  // A screen-space effect started on effect layer 3 (handle as playEffect,
  // 0 none); its screen position with depth and emitter scale; its emission
  // value (effect parameter 0).
  u32 (*playScreenEffect)(i32 record);
  void (*placeScreenEffect)(u32 handle, f32 x, f32 y, f32 depth, f32 scale);
  void (*setEffectEmission)(u32 handle, f32 value);
  // The effect layer queued for drawing on a 2-D layer (null: nothing).
  void (*queueScreenEffectsDraw)(u32 layer);
};

extern SMiniGameServices g_MiniGameServices;
