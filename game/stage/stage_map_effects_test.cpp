/*
 * Drives the stage map's player and camera effect updates against fake effects and sounds, then
 * checks which record numbers were played, kept or released. The scene supplies the inputs (tile
 * bits, zones and the stage's switches) and the fixture hands them to the map. Tests call an
 * update repeatedly or move the character or camera between cells, because the map carries effects
 * and timers over from one call to the next. In these cases tile bit b shows up as record 581 + b,
 * so bit 3 gives 584.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/stage/route_test_support.h"
#include "game/stage/stage.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_test_support.h"

namespace {

class FakeCharacter final : public IStageMapCharacter {
 public:
  orgl::S_FLOAT_VECTOR4 position{2500.0f, 0.0f, 2500.0f, 1.0f};
  orgl::S_FLOAT_MATRIX44 joint = orgl::kIdentityMatrix;
  bool hasJoint = true;
  std::vector<u32> attachIndices;
  orgl::S_FLOAT_VECTOR4 GetPosition() override { return position; }
  // The matrix is written even when the result is false, so the caller has to go by the return
  // value.
  bool GetJoint1Matrix(orgl::S_FLOAT_MATRIX44* out) override {
    *out = joint;
    return hasJoint;
  }
  void AttachEffect(EffectHandle, u32 index) override { attachIndices.push_back(index); }
};

// A 4 x 4 route grid (tile bits per cell) over a 40 x 40 stage cell map.
struct EffectScene {
  talv::fixtures::RouteData route = talv::fixtures::OpenRouteGrid(4, 4);
  std::vector<u8> cells = std::vector<u8>(40 * 40 * kStageCellBytes, 0);
  u8 zoneRecord[8] = {1, 2, 3, 0xFF, 5, 0, 0, 0};
  StageCellMap cellMap{nullptr, kStageCellScale, 40, 40, nullptr, {}};
  CStage stage;

  // There are two attribute words a cell, so index 2 is the first word of cell (1, 0). The cell
  // map points into this object's own vector; a copied scene would still point at the cells of its
  // source.
  explicit EffectScene(u32 bits00, u32 bits10 = 0) {
    route.tileAttributes.assign(2 * 16, 0);
    route.tileAttributes[0] = bits00;
    route.tileAttributes[2] = bits10;
    cellMap.cells = cells.data();
  }
  // The zone number sits above the two low bits of byte 5: zone 6 is stored as 24. Cell (5, 5) is
  // number 5 * 40 + 5 = 205.
  void SetZone(u32 cx, u32 cz, u32 zone) { cells[(cz * 40 + cx) * kStageCellBytes + 5] = static_cast<u8>(zone << 2); }
};

struct EffectFixture {
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  ::test::StageMapFixture map;
  // The map is declared after the two fakes, so it is built after them and destroyed before them.
  FakeCharacter character;

  // The map gets the addresses of the scene's stage and cell map, not copies, so the scene has to
  // be built first and stay alive while the map is updated.
  explicit EffectFixture(EffectScene* scene) : map(scene->route) {
    map->SetStage(&scene->stage);
    map->SetStageCellMap(&scene->cellMap);
  }
  bool Played(u32 record) const {
    const std::vector<u32> r = effects.Records();
    return std::find(r.begin(), r.end(), record) != r.end();
  }
  u32 SoundCount(u32 id) const {
    return static_cast<u32>(std::count_if(sounds.played.begin(), sounds.played.end(),
                                          [id](const auto& s) { return s.id == id; }));
  }
};

}  // namespace

TEST(StageMapEffects, PosedModelAndCellFlagsGateTheBitEffects) {
  EffectScene scene(0x04, 0x04);  // wading
  scene.route.cells[0].flags = 0x10;
  EffectFixture f(&scene);
  f.character.joint.m[0][3] = 0.5f;  // not posed yet
  f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 0);
  EXPECT_FALSE(f.map->IsPlayerReady(0));
  EXPECT_TRUE(f.effects.played.empty());

  // An identity joint makes the player ready, but flag 0x10 on cell (0, 0) still holds back both
  // records of bit 2.
  f.character.joint = orgl::kIdentityMatrix;
  f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 0);
  EXPECT_TRUE(f.map->IsPlayerReady(0));
  EXPECT_FALSE(f.Played(583));
  EXPECT_FALSE(f.Played(594));

  f.character.position.x = 7500.0f;  // cell (1, 0): no flag
  f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 0);
  EXPECT_TRUE(f.Played(583));
  EXPECT_TRUE(f.Played(594));
  const size_t count = f.effects.played.size();
  f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 0);
  EXPECT_EQ(f.effects.played.size(), count);  // kept while they live
}

TEST(StageMapEffects, BattleFlagKeepsBitEffectsButNoSplashes) {
  for (bool suppressed : {false, true}) {
    // Bits 0 and 1 together, giving records 581 and 582 plus the three splashes.
    EffectScene scene(0x03);
    EffectFixture f(&scene);
    f.map.services.battleFlags = suppressed ? 0x04 : 0;
    f.map->UpdatePlayerEffects(0.1f, 1, &f.character, 2);  // mode 2 keeps bit 0
    EXPECT_TRUE(f.Played(581)) << suppressed;
    EXPECT_TRUE(f.Played(582)) << suppressed;
    for (u32 splash : {617u, 611u, 659u}) EXPECT_EQ(f.Played(splash), !suppressed) << splash;
  }
}

TEST(StageMapEffects, ModeThreeAddsTheLargeSplashAndBitEleven) {
  EffectScene scene(0);
  // A switch at index 7 must not touch record 592, which belongs to index 11.
  scene.stage.m_effectDisable[7] = 1;
  EffectFixture f(&scene);
  f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 3);
  EXPECT_TRUE(f.Played(582));
  EXPECT_TRUE(f.Played(592));
  EXPECT_FALSE(f.Played(581));
  EffectScene disabled(0);
  disabled.stage.m_effectDisable[11] = 1;
  f.map->SetStage(&disabled.stage);
  // Player 1 has had no update yet, so a 592 missing here is due to the switch and not to an
  // effect still alive. The count of 1 is player 0's.
  f.map->UpdatePlayerEffects(0.1f, 1, &f.character, 3);
  const std::vector<u32> records = f.effects.Records();
  EXPECT_EQ(std::count(records.begin(), records.end(), 592u), 1);
}

TEST(StageMapEffects, LeavingAZoneFadesItsSoundOnce) {
  EffectScene scene(0);
  // A stage cell is 500 units wide, so the character's 2500 falls in cell 5 on both axes.
  scene.SetZone(5, 5, 6);
  scene.stage.m_zoneEnable[6] = 1;
  scene.cellMap.zones[6] = scene.zoneRecord;
  EffectFixture f(&scene);
  StageZoneInfo info{};
  // The record's second byte becomes b and also the zone value; its fourth, 0xFF, reads as
  // negative and turns the id into 65535.
  EXPECT_EQ(IsInStageZone5to8(&scene.cellMap, &scene.stage, 2500.0f, 2500.0f, &info), 1u);
  EXPECT_EQ(info.b, 2);
  EXPECT_EQ(info.id, 65535);  // d negative
  EXPECT_EQ(GetStageZoneValue(&scene.cellMap, 2500.0f, 2500.0f), 2);
  EXPECT_EQ(GetStageZoneValue(&scene.cellMap, -1.0f, 2500.0f), -1);

  // Three updates inside the zone must start the sound once, on entry.
  for (int i = 0; i < 3; ++i) f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 0);
  EXPECT_TRUE(f.Played(639));
  EXPECT_TRUE(f.Played(638));
  EXPECT_EQ(f.SoundCount(469), 1u);
  // 7500 is stage cell 15, which has no zone; the two further updates must not fade the sound
  // again.
  f.character.position.x = 7500.0f;
  for (int i = 0; i < 3; ++i) f.map->UpdatePlayerEffects(0.1f, 0, &f.character, 0);
  EXPECT_EQ(f.sounds.fades.size(), 1u);
  EXPECT_EQ(f.sounds.fadeFrames, std::vector<u32>{60});
}

TEST(StageMapEffects, LargeSplashSoundForPlayerZeroOnly) {
  EffectScene scene(0x02);
  EffectFixture f(&scene);
  EXPECT_GE(f.map->GetSoundTimer(), 0.0f);
  EXPECT_LT(f.map->GetSoundTimer(), 5.0f);
  const f32 step = 0.1f;
  // 400 steps of 0.1 are 40 units of time, well past the first interval of under 5, so silence
  // here means player 1 never triggers the sound.
  for (int i = 0; i < 400; ++i) f.map->UpdatePlayerEffects(step, 1, &f.character, 0);
  EXPECT_EQ(f.SoundCount(473), 0u);

  std::vector<int> at;
  // The bound covers the slowest case: 51 + 301 + 301 = 653 steps to the third sound.
  for (int i = 0; i < 700 && at.size() < 3; ++i) {
    const u32 before = f.SoundCount(473);
    f.map->UpdatePlayerEffects(step, 0, &f.character, 0);
    if (f.SoundCount(473) != before) at.push_back(i);
  }
  ASSERT_EQ(at.size(), 3u);
  EXPECT_LE(at[0], 51);
  for (size_t k = 1; k < at.size(); ++k) {
    // Later intervals run from 15 to 30 units of time, 150 to 300 steps; the one extra step
    // allowed above absorbs float rounding.
    EXPECT_GE(at[k] - at[k - 1], 150);
    EXPECT_LE(at[k] - at[k - 1], 301);
  }
}

TEST(StageMapEffects, CameraEffectFollowsTheFirstBit) {
  // 0x0C sets bits 2 and 3. With bit 2 switched off, bit 3 is the first one left and gives 584.
  EffectScene scene(0x0C, 0x10);
  scene.stage.m_effectDisable[2] = 1;
  EffectFixture f(&scene);
  const orgl::S_FLOAT_VECTOR4 here{2500.0f, 10.0f, 2500.0f, 1.0f};
  f.map->UpdateCameraEffect(0.1f, here, 0);
  f.map->UpdateCameraEffect(0.1f, here, 0);
  EXPECT_EQ(f.effects.Records(), std::vector<u32>{584});  // bit 2 disabled, kept while alive
  EXPECT_EQ(f.map.services.environmentFlag, 0u);
  // In cell (1, 0) bit 4 takes over: the old effect is released and the environment flag goes up.
  f.map->UpdateCameraEffect(0.1f, {7500.0f, 0.0f, 2500.0f, 1.0f}, 0);
  EXPECT_EQ(f.map.services.environmentFlag, 1u);
  EXPECT_TRUE(f.effects.played[0].released);
  f.map->ReleaseCameraEffect();
}
