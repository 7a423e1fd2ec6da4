// The cutscene's markers and visibility pass over a small battle world: who
// gets a marker, the far-to-near order, the screen point, and the forced
// drawing of marked characters until Stop.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/utility.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character_state_bits.h"
#include "game/data/fake_file_source.h"
#include "game/event/cutscene/cutscene_player.h"
#include "game/event/cutscene/cutscene_services.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"

namespace cutscene_markers_test {
namespace {

// A fixed 1920 x 1080 screen. Frame mode 2 has the value of CCutsceneDriver::kFrameMode30 and goes
// with the 1/30 s steps of the tests.
class MarkerUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return 2; }
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 36; }
};

// Every character has a drawable marker unless the test gives it other
// words; the anchor is the character's position.
class FakeMarkerHud final : public ICutsceneMarkerHud {
 public:
  // Flag byte 0x8 is the bit DrawMarkers demands before it draws a name. The type byte keeps its
  // default, so the tests expect plates and no icons.
  bool Find(const CCharacter& c, SCutsceneMarker* out) override {
    SCutsceneMarker m;
    m.object = &c;
    m.dataReady = true;
    m.flagByte = 0x8;
    if (auto it = words.find(&c); it != words.end()) m.unitFlags = it->second;
    *out = m;
    return true;
  }
  bool Anchor(const SCutsceneMarker& m, const orgl::S_FLOAT_VECTOR4&, orgl::S_FLOAT_VECTOR4* out) override {
    *out = static_cast<const CCharacter*>(m.object)->m_position;
    return true;
  }
  void ResetTextStyle() override { ++resets; }
  void DrawName(f32 x, f32 y, const SCutsceneMarker& m, u32) override {
    names.push_back({static_cast<const CCharacter*>(m.object), x, y});
  }
  void DrawIcon(f32, f32, const SCutsceneMarker&, f32) override { ++icons; }
  void DrawPlate(f32, f32, const SCutsceneMarker&) override { ++plates; }

  struct Name {
    const CCharacter* character;
    f32 x, y;
  };
  // Unit flags by character, for tests that want a marker refused.
  std::map<const CCharacter*, u32> words;
  std::vector<Name> names;
  u32 resets = 0, icons = 0, plates = 0;
};

// Builds a battle world with eight characters in front of a fixed camera and a player ready to
// start. The global services, UI frame and screen fade are swapped in SetUp and put back in
// TearDown, so no test sees another's state.
class CutsceneMarkers : public ::testing::Test {
 protected:
  static constexpr u32 kCharacters = 8;

  void SetUp() override {
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    // A fresh fade: the player reads the global fade state on every Update and would react to one
    // left over from an earlier test.
    g_ScreenFade = CScreenFade{};
    m_savedServices = g_CutsceneServices;
    g_CutsceneServices = S_CUTSCENE_SERVICES{};
    g_CutsceneServices.markers = &m_hud;
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    // In a row straight ahead of the eye (1000, 100, 0), 200 apart.
    for (u32 i = 0; i < kCharacters; ++i) {
      SCharacterSpawnParams params;
      params.position = {1000.0f, 100.0f, 300.0f + 200.0f * static_cast<f32>(i), 1.0f};
      CCharacter* c = g_pUnitManager->SpawnCharacter(10 + i, &params);
      ASSERT_NE(c, nullptr);
      // The sort keys and screen points expected below are worked out from exactly this position.
      c->m_position = params.position;
      // Without the active bit CollectMarkers passes the character over, and without a model set
      // both the marker pass and the visibility pass do.
      c->m_stateA |= kCharaStateAActive;
      c->m_bodyVisual.modelSet = &m_sets[i];
      m_characters.push_back(c);
    }
    m_player = std::make_unique<CCutscenePlayer>(&m_env.mainHeap, &m_noStages);
    // Eye and target have the same x and height, so the camera looks level along +z and each
    // character projects to the middle of the screen.
    SCutsceneHeader& h = m_player->Header();
    h.eye[0] = 1000;
    h.eye[1] = 100;
    h.eye[2] = 0;
    h.target[0] = 1000;
    h.target[1] = 100;
    h.target[2] = 1000;
    // Start refuses a header of length 0; 60 frames are two seconds, so a single Update stays near
    // the beginning.
    h.length = 60;
    h.markers = 1;
  }
  void TearDown() override {
    m_player.reset();
    DestroyBattleWorld();
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    g_CutsceneServices = m_savedServices;
  }

  test::CNoSetPieceHost m_setPieceHost;
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  CGameDataTestEnvironment m_env;
  CNoEventStageBuilder m_noStages;
  MarkerUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
  S_CUTSCENE_SERVICES m_savedServices{};
  FakeMarkerHud m_hud;
  // The characters point at these sets without owning them. TearDown destroys the battle world
  // before the fixture's members go.
  std::array<CCharaModelSet, kCharacters> m_sets;
  std::vector<CCharacter*> m_characters;
  std::unique_ptr<CCutscenePlayer> m_player;
};

TEST_F(CutsceneMarkers, LeftOutCharactersAndFarToNearOrderOnTheScreen) {
  // Left out: bit 50, status bit 1, unit flag 0x400, an excluded visual and
  // a character not marked in play (bit 63 clear).
  m_characters[1]->m_stateA |= kCharaStateADefeated;
  m_characters[2]->m_status.flags |= u64{1} << 1;
  m_hud.words[m_characters[3]] = 0x400;
  m_sets[4].flags |= kModelSetNoUpdate;
  m_characters[5]->m_stateA &= ~kCharaStateAActive;
  // Draw2D collects against the view's camera, so the order is Start, one Update to place that
  // camera, then Draw2D.
  ASSERT_TRUE(m_player->Start());
  m_player->Update(1.0f / 30.0f);
  m_player->Draw2D();

  const orgl::S_SORT_ARRAY* list = m_player->GetMarkerList();
  ASSERT_NE(list, nullptr);
  // Five of the eight are left out; 0, 6 and 7 remain, at distances 300, 1500 and 1700.
  ASSERT_EQ(list->count, 3u);
  // The list itself runs near to far. DrawMarkers walks it backwards, which is why the names come
  // out as 7, 6, 0.
  for (u32 i = 1; i < list->count; ++i) EXPECT_LE(list->entries[i - 1].key, list->entries[i].key);
  EXPECT_NEAR(list->entries[0].key, 300.0f, 1e-3f);

  ASSERT_EQ(m_hud.names.size(), 3u);
  const CCharacter* order[] = {m_characters[7], m_characters[6], m_characters[0]};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(m_hud.names[i].character, order[i]) << i;
    // Straight ahead at the eye's height: the middle of the 1920 x 1080 screen.
    EXPECT_NEAR(m_hud.names[i].x, 960.0f, 0.01f);
    EXPECT_NEAR(m_hud.names[i].y, 540.0f, 0.01f);
  }
  EXPECT_EQ(m_hud.plates, 3u);
  EXPECT_EQ(m_hud.icons, 0u);
  // The text style is reset once before the markers and once after them, however many are drawn.
  EXPECT_EQ(m_hud.resets, 2u);
}

TEST_F(CutsceneMarkers, MarkedCharactersDrawUntilStop) {
  // Character 0's current half is on screen: its highlight follows.
  m_sets[0].UpdateBlock(m_sets[0].CurrentHalf()).state |= 0x80000;
  // Set beforehand to show that exclusion takes an existing highlight away rather than merely not
  // adding one.
  m_sets[1].flags |= kModelSetDrawn;
  m_sets[1].flags |= kModelSetNoUpdate;  // excluded: the highlight goes
  m_characters[2]->m_stateA |= kCharaStateAEventHidden;
  ASSERT_TRUE(m_player->Start());
  m_player->Update(1.0f / 30.0f);
  // The on-screen bit was set before Update, so character 0 gets both highlight bits. Character 2
  // lacks it and gets none, yet it is forced to draw just the same.
  EXPECT_EQ(m_sets[0].flags & (kModelSetDrawn | kModelSetNearRange), kModelSetDrawn | kModelSetNearRange);
  EXPECT_EQ(m_sets[0].flags & (kModelSetResetCloth | kModelSetSettleCloth), kModelSetResetCloth | kModelSetSettleCloth);
  EXPECT_EQ(m_sets[0].clothSettleTime, -1.0f);
  EXPECT_EQ(m_sets[2].flags & kModelSetDrawn, 0u) << "off screen: no highlight";
  EXPECT_EQ(m_sets[1].flags & kModelSetDrawn, 0u);
  // Both halves are forced, so the character draws whichever half is current.
  for (u32 i : {0u, 2u}) {
    EXPECT_NE(m_sets[i].blocks[0].state & 0x80000, 0u) << i;
    EXPECT_NE(m_sets[i].blocks[1].state & 0x80000, 0u) << i;
  }
  EXPECT_EQ(m_characters[2]->m_stateA & kCharaStateAEventHidden, 0u);
  EXPECT_NE(m_characters[2]->m_stateB & (u64{1} << 13), 0u);
  m_player->Stop();
  // Checks all eight, including the excluded character 1, which was never forced.
  for (u32 i = 0; i < kCharacters; ++i) {
    EXPECT_EQ(m_sets[i].blocks[0].state & 0x80000, 0u) << i;
    EXPECT_EQ(m_sets[i].blocks[1].state & 0x80000, 0u) << i;
  }
}

// Start still makes the list, since that needs only a heap. Draw2D turns back before collecting
// when there is no marker layer, so the direct CollectMarkers call is what tests the emptied list.
TEST_F(CutsceneMarkers, WithoutTheHudsMarkerLayerNothingIsCollected) {
  g_CutsceneServices.markers = nullptr;
  ASSERT_TRUE(m_player->Start());
  m_player->Update(1.0f / 30.0f);
  m_player->Draw2D();
  m_player->CollectMarkers();
  EXPECT_EQ(m_player->GetMarkerList()->count, 0u);
}

}  // namespace
}  // namespace cutscene_markers_test
