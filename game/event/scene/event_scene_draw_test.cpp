// The event scene's 3-D frame over a scene root on the CPU device and the
// fixture render system: the scene view goes through the renderer's passes,
// then the picture through the post effects' frame target to the screen as
// the final quad; the frame target goes back to the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/render/render_system_test_support.h"
#include "game/render/render_target_pool.h"
#include "game/render/scene_root.h"
#include "game/render/view_draw_setup.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/event_script.h"

namespace {

using talv::fixtures::EventEnd;
using talv::fixtures::EventStamp;

u32 Width() { return 64; }
u32 Height() { return 36; }

class DrawUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return Width(); }
  u32 GetRenderHeight() override { return Height(); }
  u32 GetFrameMode() override { return 2; }  // 30 frames a second
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 34; }
};

class EventSceneDrawTest : public talv::testing::RenderSystemTest {
 protected:
  void SetUp() override {
    RenderSystemTest::SetUp();
    if (HasFatalFailure()) return;
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
    talv::fixtures::AddRenderSystemFiles(env.source, {});
    root = CreateSceneRoot(&heap, 0, SceneRootDesc(Width, Height));
    ASSERT_NE(root, nullptr);
  }
  void ReleaseMore() override {
    CEventScene::Destroy();
    DestroyEventModelCaches();
    SetViewDrawSeams({});
    DestroySceneRoot(root);
    root = nullptr;
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
    RenderSystemTest::ReleaseMore();
  }

  CSceneRoot* root = nullptr;
  DrawUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
  CNoEventStageBuilder m_noStages;
};

TEST_F(EventSceneDrawTest, TheSceneViewIsDrawnThroughTheRendererAndTheScreenQuad) {
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {EventStamp(0), EventStamp(300), EventEnd()};
  env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  ASSERT_TRUE(CEventScene::Create(&env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->SetStageBuilder(&m_noStages);
  scene->Setup(7, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(7));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  ASSERT_TRUE(scene->IsViewReady());
  ASSERT_TRUE(scene->Run(1.0f / 30.0f));

  const u32 lent = root->pool->GetLentCount();
  const std::vector<std::string> log = Record([&] { scene->Draw(); });
  EXPECT_GE(Count(log, "PushRenderTargets "), 2u) << "the renderer's passes ran";
  EXPECT_EQ(Count(log, "PushRenderTargets "), Count(log, "PopRenderTargets ")) << "every target set is ended";
  // The final quad: the render size from the picture's whole texture.
  const auto quad = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) { return l.rfind("DrawRect2D ", 0) == 0; });
  ASSERT_NE(quad, log.rend());
  EXPECT_EQ(*quad, "DrawRect2D 0 0 64 36 0 0 1 1 4294967295 0");
  EXPECT_EQ(root->pool->GetLentCount(), lent) << "the frame target goes back to the pool";

  // Stopped, the scene has no view to draw.
  scene->Stop();
  EXPECT_TRUE(Record([&] { scene->Draw(); }).empty());
  scene->Unload(true);
}

}  // namespace
