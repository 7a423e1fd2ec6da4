// Event files are data: any bytes must load (or be refused) into the event
// scene and play, skip and stop through its command handlers without reading
// outside the file or overflowing the clock.
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/scene/event_scene.h"
#include "game/ui/draw2d/screen_fade.h"
#include "tools/fixtures/event_script.h"
#include "tools/testing/fuzz.h"

namespace {

class FuzzEffectPlayer : public IEventEffectPlayer {
 public:
  EffectHandle Create(u32, u32, i32) override {
    ++serial;
    return {serial, serial & 1023};
  }
  bool IsAlive(EffectHandle h) override { return h.serial + 3 > serial; }
  void Release(EffectHandle) override {}
  void Detach(EffectHandle) override {}
  void SetFadeTime(EffectHandle, f32) override {}
  void AttachToBone(EffectHandle, u32, i32) override {}
  void SetPose(EffectHandle, const orgl::S_FLOAT_MATRIX44&) override {}
  void SetTransform(EffectHandle, const orgl::S_FLOAT_MATRIX44&) override {}
  void SetFadeIn(EffectHandle, f32) override {}
  void SetFlag(EffectHandle) override {}
  void SetHidden(EffectHandle, bool) override {}
  u32 serial = 0;
};

constexpr i32 kFuzzEvent = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CGameDataTestEnvironment env;
  env.source.Set(kFuzzEvent, std::vector<u8>(data, data + size));
  g_ScreenFade = CScreenFade{};
  FuzzEffectPlayer effects;
  if (!CEventScene::Create(&env.mainHeap)) return 0;
  CEventScene* scene = CEventScene::Get();
  scene->SetEffectPlayer(&effects);
  scene->Setup(kFuzzEvent, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  if (scene->Start(kFuzzEvent) && scene->BeginLoad() && scene->Prepare()) {
    for (int i = 0; i < 150 && !scene->HasEnded(); ++i) {
      if (i == 100) scene->RequestSkip();
      if (i == 20) g_ScreenFade.Init();  // black: the end test may pass
      (void)scene->Run(i % 7 == 0 ? 0.5f : 1.0f / 60.0f);
    }
    scene->Stop();
  }
  scene->Unload(true);
  CEventScene::Destroy();
  g_ScreenFade = CScreenFade{};
  EventSceneActiveFlag = 0;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  EventBlockSpec first;
  first.commands = {EventCmd(30, {5, 0, 0}),  EventCmd(130, {1, 0, 9}), EventCmd(680, {4}), EventStamp(1),
                    EventCmd(20, {1, 2, 3, 45}), EventCmd(890, {1, 40, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                    EventCmd(900, {1, 0, 1, 2, 3}), EventCmd(430, {30, 1, 0, 255, 255, 255}),
                    EventCmd(820, {-1, 0, 7, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}), EventStamp(30),
                    EventCmd(810, {2000000000}), EventCmd(710, {9999}), EventCmd(350, {0}), EventStamp(60),
                    EventEnd()};
  EventBlockSpec second;
  second.commands = {EventCmd(750, {1, 500, 500}), EventCmd(800, {0}), EventStamp(2), EventCmd(130, {2, 0, 1}),
                     EventCmd(970, {1}), EventEnd()};
  return {WriteEventFile({WriteEventScriptBlock(first), WriteEventScriptBlock(second)}),
          WriteEventFile({WriteEventScriptBlock(second)})};
}
