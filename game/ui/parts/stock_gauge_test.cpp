// The stock gauge: the lit orbs at rest, a gain played through (the fill,
// the flashing orb, the chime, the pop-up), the cap of six stocks, and the
// ticking pace in both frame modes.
#include "game/ui/parts/stock_gauge.h"

#include <algorithm>
#include <cstring>

#include "game/data/game_flags.h"
#include "game/data/war_records.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::CountSprite;
using talv::testing::kPartsLayer;
using talv::testing::S_CAPTURED_DRAW;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsPartOf;
using talv::testing::ShowsSprite;

constexpr f32 kOffsetX = 100, kOffsetY = 200;
constexpr u32 kTick = CStockGauge::kSeTick, kChime = CStockGauge::kSeChime;

class StockGaugeTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CPopupPanel::Create(nullptr), nullptr);
    gauge = CMenuObject::Create<CStockGauge>(nullptr);
    ASSERT_NE(gauge, nullptr);
  }
  void ReleaseParts() override {
    CMenuObject::Destroy(nullptr, gauge);
    CPopupPanel::Destroy(nullptr);
    g_WarRecordData.m_warCounter = 0;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    g_BlinkPulse = CBlinkPulse{};
  }
  void Open(u32 points) {
    g_WarRecordData.m_warCounter = points;
    gauge->OpenWithKind(0);
    gauge->SetOffset(kOffsetX, kOffsetY);
  }
  std::vector<S_CAPTURED_DRAW> Draws() {
    NewFrame();
    BeginCapture();
    gauge->Render(kPartsLayer);
    Draw2DFlushLayers(device);
    return EndCapture();
  }
  std::vector<S_CAPTURED_QUAD> Quads() { return talv::testing::AllQuads(Draws()); }

  // One frame of a running gain: what it drew of the bar and orb `orb`.
  struct S_FRAME {
    f32 fill = -1.0f;   // the bar's clip as a fraction; -1 without a fill
    u32 orbSprite = 0;  // the orb's own sprite (not its additive light)
    bool orbLit = false;
    std::vector<u32> sounds;
  };
  S_FRAME Frame(u32 orb) {
    S_FRAME f;
    gauge->Step(1.0f);
    const f32 orbLeft = kOffsetX + 72 + 54 * static_cast<f32>(orb % 3);
    const f32 orbTop = kOffsetY + 72 + 54 * static_cast<f32>(orb / 3);
    for (const S_CAPTURED_DRAW& d : Draws()) {
      for (const S_CAPTURED_QUAD& q : d.quads) {
        if (ShowsPartOf(q, 117)) f.fill = (static_cast<f32>(d.scissor.right) - (kOffsetX + 66)) / 222.0f;
        if (q.Left() != orbLeft || q.Top() != orbTop) continue;
        for (u32 s = 44; s <= 47; ++s)
          if (ShowsSprite(q, s)) f.orbSprite = s;
        if (ShowsSprite(q, 48)) f.orbLit = true;
      }
    }
    f.sounds = sound.Take();
    return f;
  }

  CStockGauge* gauge = nullptr;
};

TEST_F(StockGaugeTest, AtItsBaselineTheGaugeShowsTheLitOrbsStatically) {
  Open(2500);
  gauge->shown = 1;
  for (int i = 0; i < 30; ++i) gauge->Step(1.0f);
  EXPECT_EQ(gauge->animating, 0u);
  std::vector<S_CAPTURED_QUAD> q = Quads();
  EXPECT_EQ(CountSprite(q, 44), 6u);
  EXPECT_EQ(CountSprite(q, 48), 4u);  // two lit orbs, lit and glowing
  for (const S_CAPTURED_QUAD& orb : q) {
    if (ShowsSprite(orb, 48)) {
      EXPECT_TRUE(orb.Left() == 108 || orb.Left() == 150) << orb.Left();
    }
  }
  // Animating at the baseline: the frame and orbs, no fill.
  gauge->animating = 1;
  q = Quads();
  EXPECT_TRUE(std::none_of(q.begin(), q.end(), [](const S_CAPTURED_QUAD& b) { return ShowsPartOf(b, 117); }));
  EXPECT_EQ(CountSprite(q, 48), 2u);
  // Neither shown nor animating: nothing.
  gauge->animating = 0;
  gauge->shown = 0;
  EXPECT_TRUE(Quads().empty());
}

TEST_F(StockGaugeTest, AGainFillsTheBarFlashesTheNewStockAndEndsWithThePopup) {
  Open(2500);
  g_WarRecordData.m_warCounter = 3200;
  std::vector<S_FRAME> frames;
  for (int i = 0; i < 240; ++i) {
    frames.push_back(Frame(2));
    if (i > 2 && !gauge->animating) break;
  }
  ASSERT_FALSE(gauge->animating) << "the gain never ended";
  EXPECT_EQ(gauge->baseline, 3200);
  // The update that ends the gain leaves nothing to draw (not shown).
  ASSERT_EQ(frames.back().orbSprite, 0u);
  ASSERT_TRUE(frames.back().sounds.empty());
  frames.pop_back();

  // Through the start delay the bar stands at the old value.
  EXPECT_NEAR(frames[0].fill, 0.5f, 0.01f);
  EXPECT_NEAR(frames[15].fill, 0.5f, 0.01f);
  EXPECT_TRUE(std::none_of(frames.begin(), frames.begin() + 16,
                           [](const S_FRAME& f) { return !f.sounds.empty(); }));
  // It fills to the stock, starts again from the left and ends at 0.2.
  f32 highest = 0.0f, lowestAfter = 1.0f;
  size_t wrap = 0;
  for (size_t i = 1; i < frames.size() && frames[i].fill >= 0.0f; ++i) {
    if (frames[i].fill < frames[i - 1].fill - 0.5f && !wrap) wrap = i;
    if (!wrap) highest = std::max(highest, frames[i].fill);
    if (wrap) lowestAfter = std::min(lowestAfter, frames[i].fill);
  }
  ASSERT_GT(wrap, 16u);
  EXPECT_NEAR(highest, 1.0f, 0.01f);
  EXPECT_LT(lowestAfter, 0.2f);
  const auto lastFill = std::find_if(frames.rbegin(), frames.rend(), [](const S_FRAME& f) { return f.fill >= 0; });
  EXPECT_NEAR(lastFill->fill, 0.2f, 0.01f);

  // The third orb: dark, then 45, 46, 47, then lit (44 with 48).
  std::vector<u32> orb;
  for (const S_FRAME& f : frames)
    if (orb.empty() || orb.back() != f.orbSprite) orb.push_back(f.orbSprite);
  EXPECT_EQ(orb, (std::vector<u32>{44, 45, 46, 47, 44}));
  EXPECT_FALSE(frames[wrap - 1].orbLit);
  EXPECT_TRUE(frames.back().orbLit);

  // One chime, ticks every 8 updates while the bar fills, the pop-up last.
  std::vector<size_t> ticks;
  u32 chimes = 0;
  size_t chimeAt = 0, popupAt = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    for (u32 s : frames[i].sounds) {
      if (s == kTick) ticks.push_back(i);
      if (s == kChime) {
        ++chimes;
        chimeAt = i;
      }
      if (s == kSeOpen) popupAt = i;
    }
  }
  EXPECT_EQ(chimes, 1u);
  ASSERT_GE(ticks.size(), 4u);
  for (size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], 8u) << k;
  EXPECT_GT(chimeAt, wrap);
  EXPECT_GT(popupAt, chimeAt);
  EXPECT_TRUE(g_pPopupPanel->IsVisible());
  EXPECT_EQ(g_pPopupPanel->entry, CStockGauge::kGainPopupEntry);
  EXPECT_EQ(battle.word & kBattleFlagPopup, kBattleFlagPopup);
}

TEST_F(StockGaugeTest, SixStocksAreTheMost) {
  Open(5500);
  g_WarRecordData.m_warCounter = 6000;
  f32 flashed[CStockGauge::kStocks] = {};
  u32 chimes = 0;
  for (int i = 0; i < 240; ++i) {
    const S_FRAME f = Frame(5);
    chimes += static_cast<u32>(std::count(f.sounds.begin(), f.sounds.end(), kChime));
    for (u32 s = 0; s < CStockGauge::kStocks; ++s) flashed[s] = std::max(flashed[s], gauge->flash[s]);
    if (i > 2 && !gauge->animating) break;
  }
  ASSERT_FALSE(gauge->animating);
  EXPECT_EQ(chimes, 1u);
  for (u32 s = 0; s < 5; ++s) EXPECT_EQ(flashed[s], 0.0f) << s;
  EXPECT_GT(flashed[5], 2.9f);
  EXPECT_EQ(gauge->baseline, 6000);
  gauge->shown = 1;
  EXPECT_EQ(CountSprite(Quads(), 48), 12u);

  // A word past the cap (an old save) counts as six stocks and plays nothing.
  g_WarRecordData.m_warCounter = 9000;
  for (int i = 0; i < 40; ++i) gauge->Step(1.0f);
  EXPECT_EQ(gauge->animating, 0u);
  EXPECT_EQ(CountSprite(Quads(), 48), 12u);
}

TEST_F(StockGaugeTest, TicksKeepTheirPaceInEitherFrameModeAndFollowLongSteps) {
  struct S_CASE {
    u32 frameMode;
    f32 dt;
    size_t every;
  };
  const S_CASE cases[] = {{1, 1.0f, 8}, {2, 2.0f, 8}, {1, 2.0f, 4}};
  for (const S_CASE& c : cases) {
    frame.frameMode = c.frameMode;
    gauge->Close();
    Open(0);
    g_WarRecordData.m_warCounter = 1000;
    std::vector<size_t> ticks;
    for (size_t i = 0; i < 200; ++i) {
      gauge->Step(c.dt);
      for (u32 s : sound.Take())
        if (s == kTick) ticks.push_back(i);
    }
    ASSERT_GE(ticks.size(), 3u) << c.frameMode << " " << c.dt;
    for (size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], c.every) << c.frameMode << " " << c.dt;
  }
}

}  // namespace
