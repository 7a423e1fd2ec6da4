#pragma once
// View effects for tests: records what the scene hands them, the view of
// each call, and whether the scene's view was still made when it was let go.
#include <string>
#include <vector>

#include "game/event/scene/event_scene.h"

namespace talv::testing {

class FakeViewEffects final : public IEventViewEffects {
 public:
  void ClearRequests() override { calls.push_back("clear"); }
  void BindView(const CSceneView* v, f32 step) override {
    calls.push_back(step == 0.0f ? "bind 0" : "bind");
    views.push_back(v);
  }
  void UpdatePostEffects(CSceneView* v, f32) override {
    calls.push_back("post");
    views.push_back(v);
  }
  void ReleaseView(const CSceneView* v) override {
    calls.push_back("release");
    views.push_back(v);
    viewMadeAtRelease = CEventScene::Get() && CEventScene::Get()->IsViewReady();
  }

  std::vector<std::string> calls;
  std::vector<const CSceneView*> views;
  bool viewMadeAtRelease = false;
};

}  // namespace talv::testing
