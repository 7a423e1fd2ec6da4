#include "game/data/game_options.h"

#include "game/data/campaign_test_support.h"

namespace {

class CFakeOptionsHost final : public IOptionsHost {
 public:
  bool GetKeyCodes(u8 (&out)[kMappedKeyCount]) override {
    for (u32 i = 0; i < kMappedKeyCount; ++i) out[i] = static_cast<u8>(0x40 + i);
    return true;
  }
  void SetKeyCodes(const u8 (&in)[kMappedKeyCount]) override { keys.assign(in, in + kMappedKeyCount); }
  void SetPadSetting(u32 player, u32 value) override { padSettings.push_back({player, value}); }
  void ApplyVolumes(const u32 (&levels)[4]) override { volumes.assign(levels, levels + 4); }
  void RefreshControlMapping() override { ++refreshes; }

  std::vector<u8> keys;
  std::vector<std::pair<u32, u32>> padSettings;
  std::vector<u32> volumes;
  u32 refreshes = 0;
};

using Options = CampaignTest;

TEST_F(Options, DefaultsAndKeyCapture) {
  CFakeOptionsHost host;
  g_CampaignServices.options = &host;
  SetOptionsChangedByte(1);
  CGameOptions options;
  std::memset(&options, 0xEE, sizeof(options));
  options.Reset();
  EXPECT_EQ(options.m_buttons[1][8], 0x200000u);
  EXPECT_EQ(options.m_buttons[0][15], 0x800u);
  EXPECT_THAT(options.m_volumes, ::testing::Each(15u));
  EXPECT_THAT(options.m_padSetting, ::testing::Each(1));
  EXPECT_THAT(options.m_player150, ::testing::Each(7));
  EXPECT_EQ(options.m_byte155, 0xEE) << "not set by the defaults";
  EXPECT_EQ(options.m_bytes161[1], 1);
  EXPECT_EQ(options.m_keys[23], 0x40 + 23);
  EXPECT_EQ(GetOptionsChangedByte(), 0);

  EXPECT_EQ(options.FindInRow16(0, 0x40), 4u);
  EXPECT_EQ(options.FindInRow16(1, 0x800), 15u);
  EXPECT_EQ(options.FindInRow16(0, 0x3), 32u) << "a mask that is not in the row";
  EXPECT_EQ(options.FindInRow16(2, 0x1), 32u);
  EXPECT_EQ(GetFixedTableValue(14), 15u);
  EXPECT_EQ(GetFixedTableValue(16), 0u);
}

TEST_F(Options, ApplyOptionsReachesEveryTarget) {
  CFakeOptionsHost host;
  g_CampaignServices.options = &host;
  CGameOptions options = {};
  options.Reset();
  options.m_padSetting[1] = 3;
  options.m_volumes[2] = 4;
  ApplyOptions(options);
  EXPECT_THAT(host.padSettings, ::testing::ElementsAre(std::make_pair(0u, 1u), std::make_pair(1u, 3u)));
  EXPECT_THAT(host.volumes, ::testing::ElementsAre(15u, 15u, 4u, 15u));
  EXPECT_EQ(host.refreshes, 1u);
  EXPECT_EQ(host.keys.size(), kMappedKeyCount);
  g_CampaignServices.options = nullptr;
  ApplyOptions(options);  // nothing to reach
}

}  // namespace
