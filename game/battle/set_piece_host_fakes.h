#pragma once
// What a test's or benchmark's set-piece host answers for the queries it
// does not script: "none" to everything.
#include "game/battle/set_pieces.h"

namespace test {

// The action cameras, AI commands, officer records, HUD and sprites of a
// host (or of the players' cameras, SetPieceCameraDefaults<
// CPlayerSetPieceCameras>) that has none of them. A shot camera on a host
// whose cameras take no mode starts the plain one.
template <class Base>
class SetPieceCameraDefaults : public Base {
 public:
  bool IsActionCameraRunning(u32 /*camera*/) const override { return false; }
  u32 GetActionCameraState(u32 /*camera*/) const override { return 0; }
  void StartActionCamera(u32 /*camera*/, CCharacter* /*character*/, i32 /*playableIndex*/,
                         u32 /*playerIndex*/) override {}
  void ResetActionCamera(u32 /*camera*/) override {}
  void StartShotCamera(u32 camera, CCharacter* character, i32 force, u32 player, u32 /*mode*/) override {
    this->StartActionCamera(camera, character, force, player);
  }
  bool HasAiCommand(const CCharacter& /*character*/) const override { return false; }
  u32 GetAiCommandFlags(const CCharacter& /*character*/) const override { return 0; }
  i32 GetPlayableCharacterIndex(const CCharacter& /*character*/) const override { return -1; }
  void HoldOfficer(CCharacter& /*character*/) override {}
  u16 GetAttackClass(const CCharacter& /*character*/) const override { return 0; }
  u32 GetLevelSetting() const override { return 0; }
  void SetLockOnIndicatorTarget(CCharacter* /*target*/, u32 /*view*/) override {}
  bool DrawSprite(u32 /*sheet*/, u32 /*number*/, f32 /*x0*/, f32 /*y0*/, f32 /*x1*/, f32 /*y1*/,
                  bool /*additive*/) override {
    return false;
  }
  bool DrawSpriteNatural(u32 /*sheet*/, u32 /*number*/, f32 /*x*/, f32 /*y*/) override { return false; }
};

// A host without player records or a field event.
class BattleSetPieceHostDefaults : public SetPieceCameraDefaults<IBattleSetPieceHost> {
 public:
  bool HasPlayerRecord(u32 /*player*/) const override { return false; }
  u32 GetViewType(u32 /*player*/) const override { return 0; }
  bool RequestFocusCamera(u32 /*player*/, const SFocusCameraRequest& /*request*/, u32 /*priority*/) override {
    return false;
  }
  void ReleaseFocusCamera(u32 /*player*/) override {}
  void RequestViewShake(u32 /*player*/, u32 /*kind*/, f32 /*frames*/, f32 /*strength*/,
                        const orgl::S_FLOAT_VECTOR4* /*position*/, u32 /*option*/, u32 /*priority*/) override {}
  void StartCameraRecenter(u32 /*player*/) override {}
  bool IsFieldEventBusy() const override { return false; }
};

}  // namespace test
