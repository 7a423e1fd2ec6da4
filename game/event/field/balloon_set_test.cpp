/*
 * Checks the balloon set against a fake HUD whose boxes record what they are told, and a fake
 * world that supplies projection, texts and voices. The fixture installs the HUD in the event
 * services, makes a set on a test heap and places four people in front of the camera, one more
 * than there are boxes. Teardown then checks that the heap is empty and that the boxes were
 * released.
 */
#include "game/event/field/balloon_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/data/campaign_test_support.h"
#include "game/event/field/field_world_fake.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace {

class CFakeBalloonBox final : public IEventBalloonBox {
 public:
  void Setup(f32 fade, const f32 r[4], i32 ox, i32 oy) override {
    fadeSeconds = fade;
    for (int i = 0; i < 4; ++i) rect[i] = r[i];
    originX = ox, originY = oy;
    // Stopped (4) counts as free for Open, and a box still at 4 at the end of a test was never
    // opened.
    state = 4;
  }
  void Open(const char* t, const f32 r[4]) override {
    text = t;
    for (int i = 0; i < 4; ++i) rect[i] = r[i];
    state = 0;
  }
  // Goes straight to closed without the closing state. Step does not change the state either, so
  // an opened box stays busy until the set closes it.
  void Close() override { state = 3; }
  u32 GetBoxState() const override { return state; }
  const char* GetText() const override { return text.c_str(); }
  void Step(f32 frames) override { stepped += frames; }
  void Draw(u32) override { ++draws; }
  // Only noted, because the fake HUD owns the box; the teardown can still read the flag after the
  // set is gone.
  void Release() override { released = true; }

  f32 fadeSeconds = 0.0f;
  f32 rect[4] = {};
  i32 originX = 0, originY = 0;
  u32 state = 4;
  std::string text;
  f32 stepped = 0.0f;
  u32 draws = 0;
  bool released = false;
};

class CFakeFieldHud final : public IEventFieldHud {
 public:
  void CloseLastPage() override {}
  void OpenLastPage() override {}
  IEventBalloonBox* CreateBalloonBox() override {
    boxes.push_back(std::make_unique<CFakeBalloonBox>());
    return boxes.back().get();
  }
  // Held by pointer so that the addresses given to the set stay valid when the vector grows.
  std::vector<std::unique_ptr<CFakeBalloonBox>> boxes;
};

// The service hook captures nothing and reaches the running fixture's HUD through this pointer, so
// SetUp fills it before Init asks for boxes.
CFakeFieldHud* s_hud = nullptr;

class BalloonSetTest : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    LoadAndSetUp();
    s_hud = &hud;
    s_eventFakes.Reset();
    s_eventFakes.battle.fieldHud = [] { return static_cast<IEventFieldHud*>(s_hud); };
    set = CBalloonSet::Make(&heap, world);
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->Init());
    for (u32 i = 0; i < 4; ++i) {
      people[i].m_position = {100.0f * static_cast<f32>(i), 0.0f, 500.0f, 1.0f};
      people[i].m_height = 180.0f;
    }
  }
  void TearDown() override {
    // The set goes first: its destructor releases the boxes, which the checks below rely on.
    CBalloonSet::Free(set);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    for (auto& box : hud.boxes) EXPECT_TRUE(box->released);
    g_EventServices = {};
    CampaignTest::TearDown();
  }

  CTestHeap heap;
  CFakeFieldWorld world;
  CFakeFieldHud hud;
  CBalloonSet* set = nullptr;
  CCharacter people[4];
};

TEST_F(BalloonSetTest, InitSetsUpThreeBoxesFromTheStaticRectangles) {
  ASSERT_EQ(hud.boxes.size(), 3u);
  EXPECT_EQ(hud.boxes[1]->rect[0], 60.0f);
  EXPECT_EQ(hud.boxes[1]->rect[2], 450.0f);
  EXPECT_EQ(hud.boxes[2]->originX, 24);
  EXPECT_EQ(hud.boxes[0]->fadeSeconds, 0.15f);
}

TEST_F(BalloonSetTest, ThreePeopleGetABalloonEachAndAFourthWaits) {
  for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(set->Open(0, &people[i])) << i;
  // This refusal starts no timer for the fourth person, which is why the later Open can succeed.
  EXPECT_FALSE(set->Open(0, &people[3]));
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(set->GetBalloon(i).character, &people[i]);
    EXPECT_EQ(people[i].m_inConversation, 1u);
    EXPECT_EQ(people[i].m_speech.timer, 3.0f) << "the balloon display time";
  }
  EXPECT_EQ(hud.boxes[1]->text, "hello");
  // The head projects to (0.1, 0.18), so x is 960 + 96 = 1056 and y is 540 - 97.2 = 442.8.
  EXPECT_NEAR(hud.boxes[1]->rect[0], 960.0f + 960.0f * 0.1f, 1e-3f);
  EXPECT_NEAR(hud.boxes[1]->rect[1], 540.0f - 540.0f * 0.18f, 1e-3f);
  set->CloseFor(&people[1]);
  EXPECT_EQ(people[1].m_inConversation, 0u);
  EXPECT_EQ(people[1].m_speech.state, 2u);
  EXPECT_TRUE(set->Open(0, &people[3])) << "a balloon came free";
  // The search takes the first free box, and only box 1 was closed.
  EXPECT_EQ(set->GetBalloon(1).character, &people[3]);
  set->CloseAll();
  for (auto& box : hud.boxes) EXPECT_EQ(box->state, 3u);
}

TEST_F(BalloonSetTest, NoBalloonBehindTheCameraForTheEscortOrWhileTheTimerRuns) {
  people[0].m_position.z = -10.0f;
  EXPECT_FALSE(set->Open(0, &people[0])) << "the head is behind the camera";
  COfficer escort;
  escort.moveMode = 4;
  world.officers[&people[1]] = &escort;
  EXPECT_FALSE(set->Open(0, &people[1])) << "the escort gets none";
  // The cooldown alone is enough to refuse, with all three boxes free and the timer not set.
  people[2].m_speech.cooldown = 1.0f;
  EXPECT_FALSE(set->Open(0, &people[2]));
  for (auto& box : hud.boxes) EXPECT_EQ(box->state, 4u);
}

TEST_F(BalloonSetTest, ALineWithAVoicePlaysItFromTheSpeaker) {
  COfficer officer;
  officer.person = 12;
  world.officers[&people[0]] = &officer;
  EXPECT_TRUE(set->Open(1, &people[0]));
  // The fake world's voice for person 12 and the voice number that message 1 reports.
  EXPECT_EQ(world.voices, (std::vector<i32>{12007}));
  EXPECT_TRUE(set->Open(0, &people[1]));
  EXPECT_EQ(world.voices.size(), 1u) << "voice number 65535 plays none";
}

TEST_F(BalloonSetTest, UpdateStepsInFramesAndDrawSkipsClosedBoxes) {
  EXPECT_TRUE(set->Open(0, &people[0]));
  set->Update(0.5f);
  // Half a second at 60 frames a second is 30 frames.
  EXPECT_EQ(hud.boxes[0]->stepped, 30.0f);
  set->Draw(7);
  EXPECT_EQ(hud.boxes[0]->draws, 1u);
  // Box 1 is stopped, not closed, so the state test alone would let it draw; its zero hasText
  // holds it back.
  EXPECT_EQ(hud.boxes[1]->draws, 0u) << "no text";
}

// Runs without the fixture, so no HUD is installed. The null person is refused before the world or
// a box is used, and the destructor copes with boxes that were never made.
TEST(BalloonSetWithoutHud, InitFails) {
  g_EventServices = {};
  CFakeFieldWorld world;
  CBalloonSet set(&world);
  EXPECT_FALSE(set.Init());
  EXPECT_FALSE(set.Open(0, nullptr));
}

}  // namespace
