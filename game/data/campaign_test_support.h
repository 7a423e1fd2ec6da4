#pragma once
// A fixture that loads minimal game data (with the growth tables filled in)
// and resets the campaign; the service fakes come with it.
#include <gmock/gmock.h>

#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/save_block.h"

// The campaign game data, loaded and set up by LoadAndSetUp (which resets the
// campaign); every service cleared at the end.
class CampaignTest : public ::testing::Test {
 protected:
  static constexpr u32 kCharaFile = 7480;

  void SetUp() override { AddCampaignGameData(env.source); }
  void TearDown() override { g_CampaignServices = {}; }

  std::vector<u8>& File(u32 id) { return env.source.Get(id); }
  void LoadAndSetUp() {
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }

  CGameDataTestEnvironment env;
};
