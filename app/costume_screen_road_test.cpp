// The road through flow state 30 to the costume screen and its model
// preview, on the game's flow-state manager with the state's own class
// (the test presses the pads between its frames): it loads the viewer on
// the loader thread; on Enter creates and opens the root, starts the viewer
// and fades in; every update steps the root, asks the viewer for the chara
// and costume under the cursors until it accepts, steps the viewer; on the
// root's 2 fades out and then changes to the state of its second
// parameter; Leave destroys the root and unloads the viewer. The preview's world is a fake whose loads finish two updates
// after they are queued. Chara 4 owns costumes 0 and 2: the walk looks at
// its rows, picks costume 0 and leaves.
#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "game/session/states/campaign_support.h"
#include "game/session/states/model_viewer_state.h"
#include "game/data/costume.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/viewer/costume_screen.h"
#include "game/menu/viewer/model_viewer.h"
#include "game/ui/menu/menu_text_box.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "game/ui/parts/icon_parts.h"
#include "tools/testing/test_block.h"
#include "platform/time.h"
#include "tools/fixtures/ui_sheets.h"

namespace flowtest {
namespace {

constexpr u32 kCostumeState = 30;

talv::testing::CFakeUiInput* g_costumePads = nullptr;

// The battle world's preview characters and the resource manager's loads.
class CFakePreviewWorld final : public IMenuModelPreview {
 public:
  bool OpenScene() override { return true; }
  bool IsSceneLoaded() override { return false; }
  bool StartSceneLoad(u32 kind) override { return Log("SceneLoad " + std::to_string(kind)), true; }
  void EndSceneLoad() override { Log("SceneEnd"); }
  void DropBoundObjects() override {}
  void CloseScene() override {}
  void QueueLoad(u32 kind, u32 id) override { queued.push_back({kind, id, steps}); }
  bool IsLoaded(u32 kind, u32 id) override {
    for (const Queued& q : queued)
      if (q.kind == kind && q.id == id && steps >= q.at + 2) return true;
    return false;
  }
  void ReleaseLoad(u32, u32) override {}
  bool HasQueuedWork() override { return false; }
  void WaitForQueuedWork() override {}
  void CancelQueuedLoads() override {}
  void EndBackgroundReads() override {}
  u32 GetPartModels(u32, i32, u16*, u32) override { return 0; }
  void* Spawn(const SPreviewRequest& r) override {
    Log("Spawn " + std::to_string(r.chara) + "," + std::to_string(r.variant));
    ++live;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(++next) << 4);
  }
  void Place(void*, const f32 (&)[3], f32) override {}
  bool IsReady(void*) override { return true; }
  void SetDrawn(void*, bool) override {}
  void Release(void*) override { --live; }
  void StepScene(f32) override { ++steps; }
  void StepCharacters(f32) override {}
  void FinishStep(f32) override {}
  void PlaceListener(const CSceneCamera&) override {}
  void Draw(const CSceneCamera&) override {}

  struct Queued {
    u32 kind, id, at;
  };
  std::vector<Queued> queued;
  u32 steps = 0;
  int live = 0;
  uintptr_t next = 0;
};

CFakePreviewWorld* g_world = nullptr;
IMenuModelPreview* World() { return g_world; }

// The state with the pads pressed between its frames and its requests
// logged.
class CSteeredViewerState final : public CCharaModelViewerState {
 public:
  bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Load:30");
    return CCharaModelViewerState::Load(p1, p2, p3, p4);
  }
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:30" + Params(p1, p2, p3, p4));
    return CCharaModelViewerState::Enter(p1, p2, p3, p4);
  }
  void Leave() override {
    CCharaModelViewerState::Leave();
    Log("Leave:30");
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the costume screen is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_costumePads->Release();
    if (press_) g_costumePads->Press(0, press_);
    press_ = 0;
    const bool wasRequested = IsModelRequested(), wasLeaving = IsLeaving();
    const u32 wasChara = GetShownChara();
    const i32 wasVariant = GetShownVariant();
    CCharaModelViewerState::Update(factor);
    const bool changed = GetShownChara() != wasChara || GetShownVariant() != wasVariant;
    if (IsModelRequested() && (!wasRequested || changed))
      Log("Request " + std::to_string(GetShownChara()) + "," + std::to_string(GetShownVariant()));
    if (IsLeaving() && !wasLeaving) Log("Closed 2");
    if (IsLeaving()) return;
    if (CCostumePage* page = GetLayout()->GetCostumePage()) Walk(*page);
  }

 private:
  // The player: waits for the preview between presses.
  void Walk(CCostumePage& page) {
    if (!page.IsOpen() || !GetViewer().IsShown() || !IsModelRequested() || page.IsBoxBusy()) {
      // The prompt takes the pad once it has opened.
      if (step_ == 5 && page.GetPromptBox()->IsActive()) {
        Log("Prompt");
        step_ = 6;
      } else if (step_ == 6 && ++promptWait_ == 20) {
        press_ = kUiButtonLeft;  // yes
      } else if (step_ == 6 && promptWait_ == 22) {
        press_ = kUiButtonDecide;
        step_ = 7;
      }
      return;
    }
    if (step_ == 0) {
      Log("Charas " + std::to_string(page.charaList->count));
      press_ = kUiButtonDecide;
      step_ = 1;
    } else if (step_ == 1 && page.mode == 1 && page.costumeList->IsOpen()) {
      Log("Costumes " + std::to_string(page.costumeList->rowCount));
      press_ = kUiButtonDown;
      step_ = 2;
    } else if (step_ == 2 && page.GetShownCostume() == 0) {
      press_ = kUiButtonDecide;
      step_ = 3;
    } else if (step_ == 3) {
      Log("Current " + std::to_string(GetCurrentCostume(4)));
      press_ = kUiButtonCancel;
      step_ = 4;
    } else if (step_ == 4 && page.mode == 0 && page.charaList->IsOpen()) {
      press_ = kUiButtonCancel;
      step_ = 5;
    }
  }

  static constexpr int kMaxUpdates = 600;
  int updates_ = 0, step_ = 0, promptWait_ = 0;
  u32 press_ = 0;
};

CFlowState* MakeSteeredViewer() { return new CSteeredViewerState(); }

// A graphics device for the state's sheet and icon textures.
class CPictureDevice {
 public:
  void Start() {
    m_system = orgl::CDX11System::Create(m_block.get(), kBlockSize, nullptr);
    ASSERT_NE(m_system, nullptr);
    orgl::S_GRAPHICS_DEVICE_DESC desc{};
    m_device = orgl::CDX11GraphicsDevice::Create(&desc, nullptr);
    ASSERT_NE(m_device, nullptr);
    ASSERT_TRUE(m_device->CreateDirect3DDevice());
  }
  void Stop() {
    if (m_device) orgl::ReleaseResourceRef(m_device);
    if (m_system) orgl::ReleaseResourceRef(m_system);
    m_device = nullptr;
    m_system = nullptr;
  }

 private:
  static constexpr u64 kBlockSize = 8u << 20;
  talv::testing::CTestBlock m_block{kBlockSize};
  orgl::CDX11System* m_system = nullptr;
  orgl::CDX11GraphicsDevice* m_device = nullptr;
};

class CostumeScreenRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_costumePads = &pads_;
    g_world = &world_;
    g_MenuServices = {};
    test::UseMenuFakes().scenes.modelPreview = World;
    LoadTables({&g_ItemTable, &g_CharaParamTable, &g_PersonTable, &g_PersonIndexTable, &g_ModelInfoTable});
    AddScreenPictures();
    pictures_.Start();
    g_CharaNoticeRecord.masks[4] = 0b101;
    SetCurrentCostume(4, -1);
    test::SetFlowStateCreator(kCostumeState, MakeSteeredViewer);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    pictures_.Stop();
    g_MenuServices = {};
    g_CharaNoticeRecord.masks[4] = 0;
    g_costumePads = nullptr;
    g_world = nullptr;
  }
  // The menu sheet, the background and the icon the state loads.
  void AddScreenPictures() {
    for (u32 id : {17220u, 16747u, static_cast<u32>(GetIconImageId(84, -1))})
      data_.source.Set(id, talv::fixtures::WriteSheetFile(1, true));
  }
  CFakePreviewWorld world_;
  CPictureDevice pictures_;
};

TEST_F(CostumeScreenRoad, PushedOverAStateItPreviewsTheCharaPicksACostumeAndChangesToItsSecondParameter) {
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kCostumeState, 0, 2, 0, 0);
  };
  g_scripts[2].onUpdate = QuitOnUpdate(0);
  Run();
  const std::vector<std::string> want = {
      "Enter:1(0,0,0,0)", "Suspend:1", "Load:30", "SceneLoad 131", "Enter:30(0,2,0,0)",
      "FadeIn:0.250000", "Request 4,-1", "Spawn 4,-1", "Charas 1", "Costumes 3", "Request 4,0", "Spawn 4,0",
      "Current 0", "Prompt", "FadeOut:0.250000", "Closed 2",
      "SceneEnd", "Leave:30", "UnbindAll", "Enter:2", "Leave:2", "Leave:1"};
  std::vector<std::string> road;
  for (const std::string& entry : TakeRoadLog(/*keepFades=*/true))
    if (entry.rfind("Indicator", 0) != 0) road.push_back(entry);  // the loading screen's
  EXPECT_EQ(road, want);
  EXPECT_EQ(GetCurrentCostume(4), 0) << "written at the decide, kept on leaving";
  EXPECT_EQ(world_.live, 0) << "every preview chara released";
  EXPECT_EQ(sounds_.Take(), (std::vector<u32>{kSeDecide, kSeCursor, kSeDecide, kSeCancel, kSeCursor, kSeDecide}));
}

}  // namespace
}  // namespace flowtest
