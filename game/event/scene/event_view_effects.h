#pragma once
// What the event scene's view is to the game's effects: the effect manager
// sees the view's cameras and advances every frame the clock runs, and the
// post effects read the view in the event's mode. The post-effect controller
// keeps the view between its updates, so the scene lets go of it before the
// view is terminated. CGameEventViewEffects is the game's, over the effect
// manager and the post-effect manager (nothing without them).
#include "platform/types.h"

class CSceneView;

class IEventViewEffects {
 public:
  // The post-effect requests of what ran before the event are dropped.
  virtual void ClearRequests() = 0;
  // The effects take the view's cameras and advance by `step` seconds.
  virtual void BindView(const CSceneView* view, f32 step) = 0;
  // The post effects switch to the event's mode and read the view.
  virtual void UpdatePostEffects(CSceneView* view, f32 step) = 0;
  // Nothing keeps `view` afterwards.
  virtual void ReleaseView(const CSceneView* view) = 0;

 protected:
  ~IEventViewEffects() = default;
};

class CGameEventViewEffects final : public IEventViewEffects {
 public:
  // The post-effect mode of an event's frame.
  static constexpr u32 kEventPostEffectMode = 1;

  void ClearRequests() override;
  void BindView(const CSceneView* view, f32 step) override;
  void UpdatePostEffects(CSceneView* view, f32 step) override;
  void ReleaseView(const CSceneView* view) override;
};

// The one game instance the scene starts with.
IEventViewEffects* GetGameEventViewEffects();
