#pragma once
// The stage an event scene (and later the cutscene player and the talk
// scene's place) plays on. Up to two stage ids: the stage proper and the
// override stage, loaded into it as its override data. When the battle
// underneath already holds the requested stage it is reused; otherwise the
// loader builds and owns a stage and points the battle main object's stage,
// stage-map and player-0 view slots at it until Unload. Main thread (Load
// also on the scene-loader thread).
#include "platform/types.h"

namespace orgl {
struct S_FLOAT_VECTOR4;
}
class CSceneView;
class CStage;
class CStageMap;
class CStagePlayerView;
class IStageViewServices;

// How the loader makes, loads and frees a stage of its own and loads the
// override data; CEventStageBuilder is the game's road over the stage.
class IEventStageBuilder {
 public:
  // The stage map (the stage subsystem's slot keeps one; made when there
  // is none); null on failure.
  virtual CStageMap* CreateStageMap() = 0;
  virtual CStageMap* GetStageMap() = 0;
  virtual void DestroyStageMap() = 0;
  // A stage object for the id and variant; null on failure.
  virtual CStage* CreateStage(u32 id, u32 variant) = 0;
  // Files opened, the stage prepared without battle events, the data of
  // `id` loaded and the stage map attached.
  [[nodiscard]] virtual bool LoadStage(CStage* stage, u32 id, CStageMap* map) = 0;
  // Player 0's stage view, registered with the scene's passes. False when it
  // cannot be made; a builder without view services makes none (*out null)
  // and succeeds.
  [[nodiscard]] virtual bool CreateSceneObject(CStage* stage, CStagePlayerView** out) = 0;
  // The objects step, which ends the build.
  [[nodiscard]] virtual bool FinishStage(CStage* stage) = 0;
  virtual void DestroySceneObject(CStage* stage, CStagePlayerView* view) = 0;
  virtual void DestroyStage(CStage* stage) = 0;
  [[nodiscard]] virtual bool LoadOverride(CStage* stage, u32 id, u32 variant) = 0;
  virtual void DropOverride(CStage* stage) = 0;

 protected:
  ~IEventStageBuilder() = default;
};

// The game's stage road: stages on the main heap, the stage map through
// the battle role (g_EventServices.battle; none without it).
class CEventStageBuilder final : public IEventStageBuilder {
 public:
  // What the view of a built stage draws through: the services, the scene of
  // its culling and the pass set it registers with (null services: no view).
  void SetViews(IStageViewServices* services, void* scene, void* passes, u32 passIndex);

  CStageMap* CreateStageMap() override;
  CStageMap* GetStageMap() override;
  void DestroyStageMap() override;
  CStage* CreateStage(u32 id, u32 variant) override;
  bool LoadStage(CStage* stage, u32 id, CStageMap* map) override;
  bool CreateSceneObject(CStage* stage, CStagePlayerView** out) override;
  bool FinishStage(CStage* stage) override;
  void DestroySceneObject(CStage* stage, CStagePlayerView* view) override;
  void DestroyStage(CStage* stage) override;
  bool LoadOverride(CStage* stage, u32 id, u32 variant) override;
  void DropOverride(CStage* stage) override;

 private:
  IStageViewServices* m_services = nullptr;
  void* m_scene = nullptr;
  void* m_passes = nullptr;
  u32 m_passIndex = 0;
};

// The caller's view words; the third and fourth go to player 0's stage view
// each frame.
struct EventStageViewWords {
  u32 words[4] = {};
};

class CEventStageLoader {
 public:
  static constexpr u32 kNoStage = 131;
  static constexpr u32 kDefaultVariant = 4;  // the stage's own; passed on as 0

  // Null: the game's road without views.
  explicit CEventStageLoader(IEventStageBuilder* builder = nullptr);
  ~CEventStageLoader();
  CEventStageLoader(const CEventStageLoader&) = delete;
  CEventStageLoader& operator=(const CEventStageLoader&) = delete;

  void Clear();
  // Another builder (null: the game's road); only while no stage is held.
  void SetBuilder(IEventStageBuilder* builder);
  // Into the first slot that holds the id (nothing) or is free; a third
  // distinct id is dropped.
  void AddStage(u16 id, u16 variant);
  // 1 when the stage of slot 0 is there (reused or built, the override
  // loaded), 0 on failure. A failure after the build began leaves what was
  // made for Unload; a free slot 0 changes nothing.
  [[nodiscard]] i32 Load();
  // The stage's light lists into the scene view (player 0); right after Load.
  void GetOverlayData(void* sceneView);
  // Drops the override data; frees a stage of its own and empties the
  // battle main object's slots; both slots free again.
  void Unload();
  // Asks a held stage to swap between its own and its override data when
  // the id differs from the current one.
  void SwitchStage(u32 id);
  void RetriggerObjects();
  void SetViewEnabled(i32 flag);
  void SetBackdropTexture(u32 n);
  // 0 without a stage.
  [[nodiscard]] f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4& position) const;
  // Once a frame: the stage's update and player 0's view hooks with the
  // scene view's first camera; the scene build cycle it starts ends in it.
  void Update(f32 step, const CSceneView& view, const EventStageViewWords& words, i32 viewEnabled);
  // The scene view's camera and words to player 0's view (part of Update).
  void SubmitView(const CSceneView& view, const EventStageViewWords& words);

  CStage* GetStage() const { return m_stage; }
  CStagePlayerView* GetSceneObject() const { return m_sceneObject; }
  CStageMap* GetStageMap() const { return m_stageMap; }
  u32 GetStageId(u32 slot) const { return m_ids[slot & 1]; }
  u32 GetVariant(u32 slot) const { return m_variants[slot & 1]; }
  u32 GetCurrentId() const { return m_currentId; }
  bool OwnsStage() const { return m_ownsStage != 0; }
  bool IsSwitchRequested() const { return m_switchRequested != 0; }

 private:
  [[nodiscard]] bool Build();

  IEventStageBuilder* m_builder;
  CStage* m_stage = nullptr;
  CStagePlayerView* m_sceneObject = nullptr;
  CStageMap* m_stageMap = nullptr;
  u32 m_ids[2] = {kNoStage, kNoStage};
  u32 m_variants[2] = {kDefaultVariant, kDefaultVariant};
  u32 m_currentId = kNoStage;
  u32 m_ownsStage = 0;
  u32 m_switchRequested = 0;
};

// A builder that builds nothing: scenes on it play without a stage of their
// own (headless tests and fuzzing).
class CNoEventStageBuilder final : public IEventStageBuilder {
 public:
  CStageMap* CreateStageMap() override { return nullptr; }
  CStageMap* GetStageMap() override { return nullptr; }
  void DestroyStageMap() override {}
  CStage* CreateStage(u32, u32) override { return nullptr; }
  bool LoadStage(CStage*, u32, CStageMap*) override { return false; }
  bool CreateSceneObject(CStage*, CStagePlayerView** out) override {
    *out = nullptr;
    return false;
  }
  bool FinishStage(CStage*) override { return false; }
  void DestroySceneObject(CStage*, CStagePlayerView*) override {}
  void DestroyStage(CStage*) override {}
  bool LoadOverride(CStage*, u32, u32) override { return false; }
  void DropOverride(CStage*) override {}
};
