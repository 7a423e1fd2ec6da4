/*
 * Answers the view services with empty bodies and fixed results, so a derived class overrides only
 * the calls it wants to watch. The pass callbacks handed in are neither stored nor run, so a test
 * that needs one must keep it in its own override.
 */
#pragma once
// View services that take nothing and draw nothing, for tests and
// benchmarks that make stage views: derive and override what is watched.
#include "game/stage/stage_player_view.h"

class CNullStageViewServices : public IStageViewServices {
 public:
  void AddPassDepthEntry(void*, u32, u32, void*, StagePassCallback) override {}
  void AddPassMainEntry(void*, u32, u32, u32, void*, StagePassCallback) override {}
  void AddPassPhaseEntry(void*, u32, u32, u32, u32, void*, StagePassCallback) override {}
  void AddPassEnvironmentEntry(void*, u32, u32, u32, void*, StagePassCallback) override {}
  void AddPassLateEntry(void*, u32, u32, u32, void*, StagePassCallback) override {}
  void AddPassShadowEntry(void*, u32, u32, void*, StagePassCallback) override {}
  void AddPassCascadeEntry(void*, u32, u32, u32, void*, StagePassCallback) override {}
  u32 GetConfigValue(u32) override { return 0; }
  IStageRenderServices* GetRenderServices() override { return nullptr; }
  IStageRiverDrawing* GetRiverDrawing() override { return nullptr; }
  void FillGrassPass(const StagePassDrawContext&, StageGrassPass*) override {}
  const SStageCloudParams* GetCloudParams(const void*) override { return nullptr; }
  void DrawStageObjects(StageObjectDrawer, StageViewDrawRecord*) override {}
  void DrawStageObjectCascade(StageViewDrawRecord*, u32) override {}
  void SetLightListA(void*, const u8*, u32) override {}
  void SetLightListB(void*, const u8*, u32) override {}
  // This handle and the false from IsEffectAlive agree that no effect was started, whatever id is
  // asked for.
  EffectHandle StartEffectById(u32, const orgl::S_FLOAT_MATRIX44&) override { return kInvalidEffectHandle; }
  bool IsEffectAlive(EffectHandle) override { return false; }
  void StopEffect(EffectHandle) override {}
  // Leaves out and record untouched and returns false, so a caller must not take them as filled.
  bool FillEnvironmentPass(const StagePassDrawContext& pass, SStageEnvironmentPass* out,
                           SStageEnvironmentRecord* record) override {
    (void)pass, (void)out, (void)record;
    return false;
  }
};
