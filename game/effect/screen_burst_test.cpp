/*
 * Takes the screen burst from its set-file table to the end of a shown burst. The table tests hand
 * edited bytes to ParseScreenBurstSet, and the maths tests call PlaceModel and BurstFrame
 * directly, since both are static and need no loaded set. The other tests share a fixture that
 * serves set files from a fake source and watches two heaps, so memory kept by Load or Unload
 * fails in TearDown. A burst there runs in the order source.Set, Load, Start, then Update.
 */
#include "game/effect/screen_burst.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/scene_context.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/burst_set.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;

// Equal models filled with 0xAB, which is no readable model, though each still counts as an entry.
// The table takes 8 + 4 * models bytes, so Set(2) has its models at 16 and 24 and its end at 32.
std::vector<u8> Set(u32 models, u32 bytesEach = 8) {
  std::vector<std::vector<u8>> m(models, std::vector<u8>(bytesEach, 0xAB));
  return talv::fixtures::WriteBurstSet(m);
}

// Overwrites one table field in place: the count is at 0 and offset j at 4 + 4 * j. The four bytes
// must already exist, as nothing grows here.
void Put32(std::vector<u8>& f, size_t at, u32 v) { std::memcpy(f.data() + at, &v, 4); }

TEST(ScreenBurstSetTest, TableIsCheckedAgainstTheFile) {
  struct Case {
    const char* name;
    std::vector<u8> file;
    bool ok;
    u32 count;
  };
  std::vector<Case> cases;
  cases.push_back({"two models", Set(2), true, 2});
  cases.push_back({"75 models", Set(75), true, 75});
  cases.push_back({"76 models", Set(76), false, 0});
  cases.push_back({"empty set", Set(0), true, 0});
  cases.push_back({"no count", {1, 0}, false, 0});
  std::vector<u8> shortTable = Set(3);
  // Three models need a 20-byte table; 12 bytes hold only the count and two offsets.
  shortTable.resize(12);
  cases.push_back({"table past the end", shortTable, false, 0});
  // The offsets become 20, 12, 20, 44.
  std::vector<u8> descending = Set(3);
  Put32(descending, 8, 12);  // model 1 starts inside the table... and before model 0 ends
  Put32(descending, 12, 20);
  cases.push_back({"descending", descending, false, 0});
  std::vector<u8> beyond = Set(2);
  // The third offset is the end of model 1: 33 in a file of 32 bytes.
  Put32(beyond, 12, static_cast<u32>(beyond.size()) + 1);
  cases.push_back({"last model leaves the file", beyond, false, 0});
  std::vector<u8> hugeCount = Set(1);
  // With this count N + 1 wraps to 0 in 32 bits, so a table size computed before the limit check
  // would look small enough to fit.
  Put32(hugeCount, 0, 0xFFFFFFFFu);
  cases.push_back({"huge count", hugeCount, false, 0});
  for (const Case& c : cases) {
    SBurstSetEntry entries[kScreenBurstModels];
    // No case expects 99, so a count left unwritten on success shows up.
    u32 count = 99;
    EXPECT_EQ(ParseScreenBurstSet(c.file.data(), static_cast<u32>(c.file.size()), entries, &count), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(count, c.count) << c.name;
    }
  }
}

TEST(ScreenBurstSetTest, OffsetZeroAndEmptyEntriesHaveNoModel) {
  std::vector<u8> f = talv::fixtures::WriteBurstSet({{1, 2, 3}, {}, {4, 5}});
  // The offsets were 20, 23, 23, 25. Model 1 is empty because it starts and ends at 23, and model
  // 2 keeps 25 - 23 = 2 bytes. Zeroing the first must not turn model 0 into 23 bytes.
  Put32(f, 4, 0);  // model 0 dropped by a zero offset
  SBurstSetEntry e[kScreenBurstModels];
  u32 count = 0;
  ASSERT_TRUE(ParseScreenBurstSet(f.data(), static_cast<u32>(f.size()), e, &count));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(e[0].size, 0u);
  EXPECT_EQ(e[1].size, 0u);
  EXPECT_EQ(e[2].size, 2u);
  EXPECT_EQ(e[2].offset, 23u);
}

TEST(ScreenBurstMathTest, AThrowComesBackToItsStartHeightAtSevenTenths) {
  CScreenBurst::SModel m;
  m.axis = {0, 0, 1, 0};
  m.sideways = 200.0f;
  m.rising = 70.0f;
  m.spin = kPi;
  orgl::S_FLOAT_MATRIX44 frame{};
  for (u32 i = 0; i < 4; ++i) frame.m[i][i] = 1.0f;
  orgl::S_FLOAT_MATRIX44 w;
  // Height is rising * t + drop = 70 * 0.7 - 100 * 0.49 = 0, and the side shift is 200 * 0.7 =
  // 140. At the halfway time 0.35 the height is 24.5 - 12.25 = 12.25.
  const f32 t = 0.7f;
  CScreenBurst::PlaceModel(m, t, -100.0f * t * t, frame, &w);
  EXPECT_NEAR(w.m[3][1], 0.0f, 1e-4f);
  EXPECT_NEAR(w.m[3][0], 140.0f, 1e-3f);
  CScreenBurst::PlaceModel(m, 0.35f, -100.0f * 0.35f * 0.35f, frame, &w);
  EXPECT_GT(w.m[3][1], 10.0f);
}

TEST(ScreenBurstMathTest, TwoPlayersDoubleTheSize) {
  SScreenBurstView v;
  v.eye = {0, 0, 0, 1};
  v.target = {0, 0, 10, 1};
  v.nearPlane = 1.0f;
  v.fieldOfView = 1.0f;
  orgl::S_FLOAT_MATRIX44 one, two;
  CScreenBurst::BurstFrame(v, 1, &one);
  CScreenBurst::BurstFrame(v, 2, &two);
  // Half the field of view and the distance near + 2 = 3 give 0.4794 * 6 / 80 = 0.036. The player
  // count scales the rows but not the origin, which stays at 3.
  const f32 size = std::sin(0.5f) * 3.0f * 2.0f / 80.0f;
  EXPECT_NEAR(one.m[2][2], size, 1e-6f);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(two.m[r][c], 2.0f * one.m[r][c]);
  // Origin: eye + (near + 2) f.
  EXPECT_FLOAT_EQ(one.m[3][2], 3.0f);
  EXPECT_FLOAT_EQ(two.m[3][2], 3.0f);
}

class ScreenBurstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameDataFileSource(&source, &heap);
    g_ScreenBurstSeams = {};
  }
  void TearDown() override {
    // The burst's destructor runs only after TearDown, so it must be unloaded here before the
    // heaps are checked. The destructor then unloads again, which Unload has to allow.
    burst.Unload();
    g_ScreenBurstSeams = {};
    SetGameDataFileSource(nullptr, nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_EQ(fileHeap.GetUsedSize(), 0u);
  }
  CTestHeap heap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CScreenBurst burst;
};

TEST_F(ScreenBurstTest, TheLightSetTakesFourLightsOneHemisphereAndAmbient) {
  source.Set(kScreenBurstSetFile[0], Set(1));
  ASSERT_TRUE(burst.Load(true, false, &heap));
  const orgl::CSceneContext* lights = burst.Lights();
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->Capacity(orgl::eLIGHT_DIRECTIONAL), 4u);
  EXPECT_EQ(lights->Capacity(orgl::eLIGHT_HEMISPHERE), 1u);
  orgl::CSceneContext* bound = orgl::CSceneContext::Create(0x2006 | orgl::kContextAmbient, &heap);
  ASSERT_NE(bound, nullptr);
  // Directional records are two vectors, hemisphere records three.
  orgl::S_FLOAT_VECTOR4 records[12] = {};
  // Six directional lights use all 12 vectors and two hemisphere lights the first 6, more than the
  // 4 and 1 that fit. Light 3 starts at vector 3 * 2 = 6, whose x is 7.
  for (u32 i = 0; i < 12; ++i) records[i].x = static_cast<f32>(i + 1);
  bound->SetLights0(6, records);
  bound->SetLights3(2, records);
  burst.CopyLights(bound);
  EXPECT_EQ(lights->LightCount(orgl::eLIGHT_DIRECTIONAL), 4u);
  EXPECT_EQ(lights->LightCount(orgl::eLIGHT_HEMISPHERE), 1u);
  EXPECT_EQ(lights->Lights(orgl::eLIGHT_DIRECTIONAL)[6].x, 7.0f);  // light 3
  ASSERT_TRUE(lights->HasAmbient());
  EXPECT_FLOAT_EQ(lights->Ambient()[0], 0.3f);
  EXPECT_FLOAT_EQ(lights->Ambient()[3], 1.0f);
  // Without a bound light set: no lights, the ambient stays.
  burst.CopyLights(nullptr);
  EXPECT_EQ(lights->LightCount(orgl::eLIGHT_DIRECTIONAL), 0u);
  EXPECT_TRUE(lights->HasAmbient());
  // This set came from the fixture's heap, which TearDown expects to be empty.
  orgl::ReleaseResourceRef(bound);
}

TEST_F(ScreenBurstTest, ShowsForTwoSecondsAndTheDelayAtTheOriginFirst) {
  source.Set(kScreenBurstSetFile[0], Set(3));
  ASSERT_TRUE(burst.Load(true, false, &heap));
  EXPECT_EQ(burst.ModelCount(0), 3u);
  burst.Start(0);
  EXPECT_TRUE(burst.IsActive());
  EXPECT_FALSE(burst.IsReady());
  EXPECT_FLOAT_EQ(burst.Elapsed(), kScreenBurstIdleTime);
  // A full throw moves a model 200 * 1.19e-5 = 0.0024 sideways at the idle time, hence the
  // tolerance of 0.01 below.
  burst.Update(0, 0.5f);
  // Still in the delay: t is the idle time, so the models sit at the frame's origin.
  for (u32 i = 0; i < 3; ++i)
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(burst.Model(i).world.m[3][c], 0.0f, 0.01f);
  EXPECT_TRUE(burst.IsReady());
  u32 shown = 1;
  while (burst.IsActive()) {
    burst.Update(0, 0.5f);
    if (burst.IsReady()) ++shown;
    ASSERT_LT(shown, 20u);
  }
  // Elapsed 0, 0.5, 1.0, 1.5, 2.0 (+ idle) are shown; 2.5 > 2 + 1/60 ends it.
  EXPECT_EQ(shown, 5u);
  EXPECT_FALSE(burst.IsReady());
}

TEST_F(ScreenBurstTest, SpinRatesLieJustAbovePiInEitherDirection) {
  source.Set(kScreenBurstSetFile[1], Set(75));
  ASSERT_TRUE(burst.Load(false, true, &heap));
  burst.Start(0);  // not loaded: nothing
  EXPECT_FALSE(burst.IsActive());
  bool negative = false, positive = false;
  for (u32 seed : {1u, 77u, 123456u}) {
    // Fixed seeds make the throws repeatable; 3 * 75 spins must include both directions.
    g_sharedRandomState = seed;
    burst.Start(1);
    EXPECT_EQ(burst.CurrentSet(), 1);
    for (u32 i = 0; i < 75; ++i) {
      const CScreenBurst::SModel& m = burst.Model(i);
      const f32 a = std::fabs(m.spin);
      EXPECT_GE(a, kPi - 1e-5f);
      EXPECT_LE(a, kPi + 0.1257f);
      (m.spin < 0 ? negative : positive) = true;
      EXPECT_LE(std::fabs(m.sideways), 200.0f);
      EXPECT_FLOAT_EQ(m.rising, 70.0f);
      EXPECT_NEAR(m.axis.x * m.axis.x + m.axis.y * m.axis.y + m.axis.z * m.axis.z, 1.0f, 1e-5f);
    }
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
}

TEST_F(ScreenBurstTest, AMissingOrMalformedSetFailsAndKeepsNothing) {
  EXPECT_FALSE(burst.Load(true, false, &heap));
  EXPECT_FALSE(burst.IsLoaded());
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  source.Set(kScreenBurstSetFile[0], Set(76));
  EXPECT_FALSE(burst.Load(true, false, &heap));
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  EXPECT_EQ(fileHeap.GetUsedSize(), 0u);
  // Unreadable model bytes leave empty models that are still counted.
  source.Set(kScreenBurstSetFile[0], Set(2, 40));
  // The same object loads after two failures, so a failed Load must leave it ready for another
  // try.
  ASSERT_TRUE(burst.Load(true, false, &heap));
  EXPECT_EQ(burst.ModelCount(0), 2u);
  EXPECT_EQ(burst.Object(0, 0).modelData, nullptr);
  burst.Start(0);
  burst.Update(0, 1.0f / 60.0f);
  burst.BuildDrawList();
  EXPECT_EQ(burst.List().ItemCount(), 0u);
  EXPECT_FALSE(burst.List().IsOpen());
}

}  // namespace
