#include "game/event/field/field_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/data/campaign_services.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/rules_fakes.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// A director's line: the voice playing is cancelled, the line's voice plays
// and the channel is marked quiet; no voice id, nothing.
TEST(GameFieldWorld, ALineVoiceCancelsThePlayingOnePlaysAndMarksTheChannelQuiet) {
  CFakeVoicePlayer voices;
  IVoicePlayer* kept = g_CampaignServices.voicePlayer;
  g_CampaignServices.voicePlayer = &voices;
  GetGameFieldWorld().PlayVoice(-1, nullptr);
  EXPECT_EQ(voices.cancels, 0u);
  GetGameFieldWorld().PlayVoice(42, nullptr);
  EXPECT_EQ(voices.cancels, 1u);
  EXPECT_EQ(voices.played, std::vector<u32>{42});
  EXPECT_EQ(voices.quiets, 1u);
  g_CampaignServices.voicePlayer = kept;
}

// Row 1 of the guide effect's transform is its up axis.
TEST(GuideEffectTransform, TheUpAxisFollowsTheGroundNormalAndStaysUprightOnFlatGround) {
  const orgl::S_FLOAT_VECTOR4 at{10.0f, 5.0f, -20.0f, 1.0f};
  const f32 s = std::sqrt(0.5f);
  struct Case {
    orgl::S_FLOAT_VECTOR4 normal;
  };
  for (const Case c : {Case{{0.0f, 1.0f, 0.0f, 0.0f}}, Case{{s, s, 0.0f, 0.0f}}, Case{{0.0f, s, s, 0.0f}},
                       Case{{-0.6f, 0.8f, 0.0f, 0.0f}}, Case{{0.36f, 0.8f, -0.48f, 0.0f}}}) {
    orgl::S_FLOAT_MATRIX44 m;
    GuideEffectTransform(&m, at, c.normal);
    EXPECT_NEAR(m.m[1][0], c.normal.x, 1e-4f) << c.normal.x << " " << c.normal.z;
    EXPECT_NEAR(m.m[1][1], c.normal.y, 1e-4f);
    EXPECT_NEAR(m.m[1][2], c.normal.z, 1e-4f) << c.normal.x << " " << c.normal.z;
    EXPECT_EQ(m.m[3][0], at.x);
    EXPECT_EQ(m.m[3][1], at.y);
    EXPECT_EQ(m.m[3][2], at.z);
  }
  orgl::S_FLOAT_MATRIX44 m;
  GuideEffectTransform(&m, at, {0.0f, -1.0f, 0.0f, 0.0f});
  EXPECT_EQ(m.m[1][1], 1.0f) << "a downward normal stands upright";
}

}  // namespace

// A balloon in the goal exploration shows message m of the battle text
// manager's bank 0; an id the bank's section does not hold, a negative one
// or no manager shows nothing.
TEST(FetchBalloonBattleText, AMessageOfBankZeroOrNothing) {
  CGameDataTestEnvironment env;
  char buffer[64];
  EXPECT_EQ(FetchBalloonBattleText(nullptr, 0, buffer, sizeof buffer), nullptr);
  ASSERT_TRUE(::test::InstallBattleTextManager(&env.mainHeap));
  CBattleTextManager* manager = g_pBattleTextManager;
  EXPECT_EQ(FetchBalloonBattleText(manager, 0, buffer, sizeof buffer), nullptr) << "no bank yet";
  ASSERT_TRUE(manager->AllocBanks(1));
  const std::vector<u8> file = ::test::BuildEventFile(
      {{}, {}, ::test::BuildTextList({"The well is dry.", "Rain came."}), {}, {}}, {});
  ASSERT_TRUE(manager->LoadBank(file, 0));
  const struct {
    i32 message;
    const char* text;
  } cases[] = {{0, "The well is dry."}, {1, "Rain came."}, {2, nullptr}, {-1, nullptr}, {0x7FFFFFFF, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const char* text = FetchBalloonBattleText(manager, c.message, buffer, sizeof buffer);
    if (!c.text) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
    }
  }
  ::test::RemoveBattleTextManager();
}
