#pragma once
// The stage as the scene builder's step finishes see it: the players'
// occluders from their stage views, the placed objects' boxes and the
// instances' per-player fades from the job sources. Called on the builder
// thread while the main thread waits for the step; it reads only what the
// load made.
#include "game/stage/stage_visibility_lists.h"

class CStage;

class CStageVisibilitySource final : public IStageVisibilityData {
 public:
  explicit CStageVisibilitySource(CStage* stage) : m_stage(stage) {}

  // The player's view's occluder: null without a view or below no set
  // (stages 75 and up load none).
  const orgl::COccluder* GetOccluder(u32 slot) override;
  // The placed object's box from the job sources' object table.
  bool GetObjectBox(u32 object, StageObjectBox* box) override;
  // Player `slot`'s fade of every instance of the job sources' table; an
  // empty column without the table or for a slot past two.
  StageFadeColumn GetInstanceFades(u32 slot) override;
  // The stage objects keep no per-player instance fades: nothing to update.
  void UpdateObjectPlayerFades(u32 slot) override { (void)slot; }

 private:
  CStage* m_stage;
};
