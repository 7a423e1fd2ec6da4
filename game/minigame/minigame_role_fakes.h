/*
 * Lets a test replace single calls of five mini-game service interfaces by assigning function
 * pointers, without deriving a class. Each override reads its pointer at the moment of the call,
 * so an entry can be set or swapped even after Install(). Install() puts the fakes' addresses into
 * g_MiniGameServices, and from there code such as MiniGameDecideBit() reaches them. The entries
 * are plain function pointers, so a lambda assigned to one can't capture: what it needs must sit
 * in static or global storage, as s_decideMask does in MiniGameTest.
 */
#pragma once
// The mini-games' roles as tests and fuzz targets fill them: each call goes
// to the entry of its name, and a null entry gives what the games do
// without the role.
#include "game/minigame/minigame_services.h"

namespace test {

struct MiniGameInputFake final : IMiniGameInput {
  u32 (*decideButtonMask)() = nullptr;

  // The 0 of an empty entry makes MiniGameDecideBit() fall back to 4, and so MiniGameCancelBit()
  // gives 8; an entry returning 8 swaps the two.
  u32 DecideButtonMask() override { return decideButtonMask ? decideButtonMask() : 0; }
};

// Character pointers are handed on without being read here, so an entry must itself cope with
// whatever pointer the caller passes, null included.
struct MiniGameCharactersFake final : IMiniGameCharacters {
  SMiniGameVec3 (*characterPosition)(const CCharacter* character) = nullptr;
  SMiniGameVec3 (*characterSecondPosition)(const CCharacter* character) = nullptr;
  SMiniGameVec3 (*characterForward)(const CCharacter* character) = nullptr;
  SMiniGameVec3 (*characterHeadPoint)(const CCharacter* character) = nullptr;
  void (*requestAction)(CCharacter* character, i32 action) = nullptr;
  void (*setMotionSpeed)(CCharacter* character, f32 speed) = nullptr;
  f32 (*motionTime)(const CCharacter* character) = nullptr;
  f32 (*motionLength)(const CCharacter* character) = nullptr;
  i32 (*playingMotion)(const CCharacter* character) = nullptr;
  bool (*fireShot)(CCharacter* character, u32 shot) = nullptr;
  CCharacter* (*firstIdleCharacter)() = nullptr;

  SMiniGameVec3 CharacterPosition(const CCharacter* c) override {
    return characterPosition ? characterPosition(c) : SMiniGameVec3{};
  }
  SMiniGameVec3 CharacterSecondPosition(const CCharacter* c) override {
    return characterSecondPosition ? characterSecondPosition(c) : SMiniGameVec3{};
  }
  SMiniGameVec3 CharacterForward(const CCharacter* c) override {
    // Falls back to +z rather than to zeros, because a vector of no length has no direction.
    return characterForward ? characterForward(c) : SMiniGameVec3{0.0f, 0.0f, 1.0f};
  }
  SMiniGameVec3 CharacterHeadPoint(const CCharacter* c) override {
    return characterHeadPoint ? characterHeadPoint(c) : SMiniGameVec3{};
  }
  void RequestAction(CCharacter* c, i32 action) override {
    if (requestAction) requestAction(c, action);
  }
  void SetMotionSpeed(CCharacter* c, f32 speed) override {
    if (setMotionSpeed) setMotionSpeed(c, speed);
  }
  f32 MotionTime(const CCharacter* c) override { return motionTime ? motionTime(c) : 0.0f; }
  f32 MotionLength(const CCharacter* c) override { return motionLength ? motionLength(c) : 0.0f; }
  i32 PlayingMotion(const CCharacter* c) override { return playingMotion ? playingMotion(c) : -1; }
  // The pointer is tested first, so an empty entry reports that no shot was fired instead of
  // calling through null.
  bool FireShot(CCharacter* c, u32 shot) override { return fireShot && fireShot(c, shot); }
  CCharacter* FirstIdleCharacter() override { return firstIdleCharacter ? firstIdleCharacter() : nullptr; }
};

struct MiniGameEffectsFake final : IMiniGameEffects {
  u32 (*playEffect)(i32 record, SMiniGameVec3 position) = nullptr;
  bool (*isEffectAlive)(u32 handle) = nullptr;
  void (*stopEffect)(u32 handle) = nullptr;
  void (*setupEffectViews)(f32 dt) = nullptr;
  u32 (*playScreenEffect)(i32 record) = nullptr;
  void (*placeScreenEffect)(u32 handle, f32 x, f32 y, f32 depth, f32 scale) = nullptr;
  void (*setEffectEmission)(u32 handle, f32 value) = nullptr;
  void (*queueScreenEffectsDraw)(u32 layer) = nullptr;

  // Handle 0 from an empty entry fits an empty isEffectAlive, which answers false: an effect that
  // was never started also reads as ended.
  u32 PlayEffect(i32 record, SMiniGameVec3 position) override { return playEffect ? playEffect(record, position) : 0; }
  bool IsEffectAlive(u32 handle) override { return isEffectAlive && isEffectAlive(handle); }
  void StopEffect(u32 handle) override {
    if (stopEffect) stopEffect(handle);
  }
  void SetupEffectViews(f32 dt) override {
    if (setupEffectViews) setupEffectViews(dt);
  }
  // Doesn't go through playEffect, so a test that records both kinds must set both entries; the
  // shell fuzz target does it by forwarding this one to PlayEffect().
  u32 PlayScreenEffect(i32 record) override { return playScreenEffect ? playScreenEffect(record) : 0; }
  void PlaceScreenEffect(u32 handle, f32 x, f32 y, f32 depth, f32 scale) override {
    if (placeScreenEffect) placeScreenEffect(handle, x, y, depth, scale);
  }
  void SetEffectEmission(u32 handle, f32 value) override {
    if (setEffectEmission) setEffectEmission(handle, value);
  }
  void QueueScreenEffectsDraw(u32 layer) override {
    if (queueScreenEffectsDraw) queueScreenEffectsDraw(layer);
  }
};

struct MiniGameCamerasFake final : IMiniGameCameras {
  void (*startCameraShake)(u32 player, u32 kind, f32 seconds, f32 strength, const void* source, u32 flags,
                           u32 priority) = nullptr;
  bool (*projectForPlayer0)(SMiniGameVec3 point, f32 out[3]) = nullptr;
  void (*startActionCamera)(CCharacter* character) = nullptr;
  void (*initFieldCamera)(CGameCamera* camera, const CCharacter* character, f32 fieldOfView) = nullptr;

  void StartCameraShake(u32 player, u32 kind, f32 seconds, f32 strength, const void* source, u32 flags,
                        u32 priority) override {
    if (startCameraShake) startCameraShake(player, kind, seconds, strength, source, flags, priority);
  }
  bool ProjectForPlayer0(SMiniGameVec3 point, f32 out[3]) override {
    // With an empty entry the result is false and `out` stays unwritten, so a caller must check
    // the result before it reads the point.
    return projectForPlayer0 && projectForPlayer0(point, out);
  }
  void StartActionCamera(CCharacter* c) override {
    if (startActionCamera) startActionCamera(c);
  }
  void InitFieldCamera(CGameCamera* camera, const CCharacter* c, f32 fieldOfView) override {
    if (initFieldCamera) initFieldCamera(camera, c, fieldOfView);
  }
};

struct MiniGameHudFake final : IMiniGameHud {
  const SUiSpriteRecord* (*storySprite)(u32 sheet, u32 n) = nullptr;
  void (*showAnnouncement)(const char* text, const f32 rect[4]) = nullptr;
  void (*closeAnnouncement)() = nullptr;
  CMenuObject* (*announcementPanel)() = nullptr;

  const SUiSpriteRecord* StorySprite(u32 sheet, u32 n) override {
    return storySprite ? storySprite(sheet, n) : nullptr;
  }
  void ShowAnnouncement(const char* text, const f32 rect[4]) override {
    // `rect` is a bare pointer despite its [4]. An entry that records the call should copy the
    // text and the four floats rather than keep the pointers.
    if (showAnnouncement) showAnnouncement(text, rect);
  }
  void CloseAnnouncement() override {
    if (closeAnnouncement) closeAnnouncement();
  }
  // Nothing here links showing, closing and the panel: this stays null after ShowAnnouncement()
  // unless the entry is set, and entries that need such a link must share state of their own.
  CMenuObject* AnnouncementPanel() override { return announcementPanel ? announcementPanel() : nullptr; }
};

// One fake of each role; Install() sets them all.
struct MiniGameRoleFakes {
  MiniGameInputFake input;
  MiniGameCharactersFake characters;
  MiniGameEffectsFake effects;
  MiniGameCamerasFake cameras;
  MiniGameHudFake hud;

  // Replaces all the roles at once, matched by position, so the order must follow the members of
  // g_MiniGameServices. The addresses are those of this object's own members: it must outlive
  // their use, and a copy of it has to be installed anew.
  void Install() { g_MiniGameServices = {&input, &characters, &effects, &cameras, &hud}; }
};

}  // namespace test
