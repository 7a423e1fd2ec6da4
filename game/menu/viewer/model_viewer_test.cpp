/*
 * Runs the viewer and its camera against a preview that logs calls and finishes loads after a set
 * number of world steps. Tests first patch the raw table files, then Start loads the tables and
 * brings the viewer up through Load and Init. Updates then serve as the clock: the fake's step
 * count decides when loads are in, and the viewer's countdowns decide when slots flip, charas go
 * and drawing resumes. Log entries from a remembered position on show the order of loads and
 * releases.
 */
#include "game/menu/viewer/model_viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/costume.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/ui_test_support.h"

namespace talv::testing {
namespace {

// Loads finish `loadUpdates` world steps after they were queued; every call
// is logged in order.
class CRecordingPreview final : public IMenuModelPreview {
 public:
  // Log returns nothing, so the comma operator logs the call and then yields the flag a test has
  // set.
  bool OpenScene() override { return Log("open"), openOk; }
  bool IsSceneLoaded() override { return sceneLoaded; }
  bool StartSceneLoad(u32 kind) override { return Log("start " + std::to_string(kind)), startOk; }
  void EndSceneLoad() override { Log("end scene"); }
  void DropBoundObjects() override { Log("drop bound"); }
  void CloseScene() override { Log("close"); }
  void QueueLoad(u32 kind, u32 id) override {
    // Keeps the step count at queueing time, which IsLoaded compares with the current one.
    queued.push_back({kind, id, steps});
    Log("load " + std::to_string(kind) + ":" + std::to_string(id));
  }
  // Entries are not removed on release, so a load queued long ago counts as finished at once when
  // it is asked for again. A load that was not queued stays unfinished.
  bool IsLoaded(u32 kind, u32 id) override {
    for (const Queued& q : queued)
      if (q.kind == kind && q.id == id && steps >= q.at + loadUpdates) return true;
    return false;
  }
  void ReleaseLoad(u32 kind, u32 id) override { Log("unload " + std::to_string(kind) + ":" + std::to_string(id)); }
  bool HasQueuedWork() override { return work; }
  void WaitForQueuedWork() override { Log("wait"), work = false; }
  void CancelQueuedLoads() override { Log("cancel"); }
  void EndBackgroundReads() override { Log("end reads"); }
  u32 GetPartModels(u32, i32, u16* out, u32 capacity) override {
    u32 n = 0;
    for (u16 p : parts)
      if (n < capacity) out[n++] = p;
    return n;
  }
  void* Spawn(const SPreviewRequest& request) override {
    spawned.push_back(request.chara);
    Log("spawn " + std::to_string(request.chara));
    // Makes a recognisable handle out of the chara number: 3 becomes 4 << 4 = 0x40. The + 1 keeps
    // chara 0 from turning into a null pointer; Chara() undoes both steps.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(request.chara + 1) << 4);
  }
  void Place(void* c, const f32 (&position)[3], f32 yaw) override {
    lastPlaced = c;
    placedAt[0] = position[0];
    lastYaw = yaw;
  }
  bool IsReady(void*) override { return ready; }
  void SetDrawn(void* c, bool on) override {
    // Only calls that switch drawing on are kept, so an empty list means that nothing was drawn.
    if (on) drawn.push_back(Chara(c));
  }
  void Release(void* c) override { Log("release " + std::to_string(Chara(c))); }
  // The fake's clock. The viewer checks its loads before this call, so with loadUpdates = 3 a
  // fresh load is seen as finished in the fourth update.
  void StepScene(f32) override { ++steps; }
  void StepCharacters(f32) override {}
  void FinishStep(f32) override {}
  void PlaceListener(const CSceneCamera&) override { ++listenerPlacements; }
  void Draw(const CSceneCamera&) override { Log("draw"); }

  static u32 Chara(void* c) { return static_cast<u32>(reinterpret_cast<uintptr_t>(c) >> 4) - 1; }
  // The log from entry `from` on that starts with `prefix`.
  std::vector<std::string> Entries(const std::string& prefix, size_t from = 0) const {
    std::vector<std::string> out;
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].rfind(prefix, 0) == 0) out.push_back(log[i]);
    return out;
  }
  void Log(const std::string& s) { log.push_back(s); }

  struct Queued {
    u32 kind, id, at;
  };
  std::vector<Queued> queued;
  std::vector<std::string> log;
  std::vector<u32> spawned, drawn;
  std::vector<u16> parts;
  u32 steps = 0, loadUpdates = 3, listenerPlacements = 0;
  bool openOk = true, startOk = true, sceneLoaded = false, work = false, ready = true;
  void* lastPlaced = nullptr;
  f32 placedAt[1] = {};
  f32 lastYaw = 0.0f;
};

// The menu service takes a plain function, which reaches the fixture's preview through this
// pointer.
CRecordingPreview* s_preview = nullptr;
IMenuModelPreview* Preview() { return s_preview; }

class ModelViewerTest : public UiLogicTest {
 protected:
  void SetUp() override {
    UiLogicTest::SetUp();
    s_preview = &preview;
    // Cleared before the fakes go in, so nothing set by an earlier test remains.
    g_MenuServices = {};
    test::UseMenuFakes().scenes.modelPreview = Preview;
    AddMinimalGameData(env.source);
    for (u16& mask : g_CharaNoticeRecord.masks) mask = 0;
    g_RosterData.Reset();
  }
  void TearDown() override {
    // Unload still needs the preview, so it comes before the services and s_preview are cleared.
    // It also leaves the viewer's destructor nothing to free.
    viewer.Unload();
    g_MenuServices = {};
    g_CampaignServices.battle = nullptr;
    s_preview = nullptr;
    UiLogicTest::TearDown();
  }
  std::vector<u8>& File(u32 id) { return env.source.Get(id); }
  // Chara c is person p whose appearance names model `model`.
  void SetDefaultModel(u32 c, u16 person, u16 model) {
    // Follows the chain the viewer reads: chara record (44 bytes, person first), person record (44
    // bytes, appearance at 18), appearance record (28 bytes, model first). Person 40 gets
    // appearance 140.
    PutField<u16>(File(7480), 44 * c, person);
    PutField<u16>(File(7479), 44 * person + 18, static_cast<u16>(person + 100));
    PutField<u16>(File(7479), CPersonTable::kAppearanceOffset + 28 * (person + 100), model);
  }
  // Costume v of chara c is model-info entry `entry`.
  void SetCostumeEntry(u32 c, u32 v, u16 entry) {
    // The same key goes into the costume's id slot and into the entry, which links the two. Chara
    // 5 in costume 2 gets key 2052, and the factor 10 keeps the keys of neighbouring charas apart.
    const u16 key = static_cast<u16>(2000 + 10 * c + v);
    PutField<u16>(File(7498), CModelInfoTable::kIdKeyOffset + 4 * (kCostumeModelIdBase + 10 * c + v), key);
    PutField<u16>(File(7498), CModelInfoTable::kEntryOffset + 32 * entry, key);
  }
  // Costume v of chara c has a key no entry holds.
  void NoCostumeEntry(u32 c, u32 v) {
    PutField<u16>(File(7498), CModelInfoTable::kIdKeyOffset + 4 * (kCostumeModelIdBase + 10 * c + v), 65535);
  }
  // Reads the patched files, so the setters above have to run before this.
  void LoadTables() {
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }
  void Start() {
    LoadTables();
    ASSERT_TRUE(viewer.Load());
    ASSERT_TRUE(viewer.Init());
  }
  // Updates until the viewer is shown again; the updates taken.
  int UpdateUntilShown(int limit = 60) {
    for (int i = 1; i <= limit; ++i)
      if (viewer.Update(1.0f / 60.0f)) return i;
    return -1;
  }
  std::vector<std::string> Loads(size_t from = 0) const { return preview.Entries("load", from); }

  CGameDataTestEnvironment env;
  CRecordingPreview preview;
  CMenuModelViewer viewer;
};

TEST_F(ModelViewerTest, RequestsOutsideTheRangesOrWhileOneWaitsAreRefused) {
  Start();
  // 69 and 11 are the first values past the limits. Chara -1 is refused, whereas variant -1 passes
  // below as the default look.
  EXPECT_FALSE(viewer.RequestCharacter(69, 0)) << "the custom chara";
  EXPECT_FALSE(viewer.RequestCharacter(3, 11));
  EXPECT_FALSE(viewer.RequestCharacter(-1, 0));
  EXPECT_TRUE(preview.queued.empty());
  EXPECT_TRUE(viewer.IsShown());

  ASSERT_TRUE(viewer.RequestCharacter(3, -1));
  EXPECT_FALSE(viewer.IsShown()) << "the old chara disappears at once";
  EXPECT_EQ(viewer.GetRequestedChara(), 3u);
  EXPECT_FALSE(viewer.RequestCharacter(4, -1)) << "one waits";
  // One update is too few for the loads, so the request is still waiting and blocks the next.
  viewer.Update(1.0f / 60.0f);
  EXPECT_FALSE(viewer.RequestCharacter(4, -1));
  ASSERT_GT(UpdateUntilShown(), 0);
  EXPECT_TRUE(viewer.RequestCharacter(4, -1)) << "accepted once the first is shown";
}

TEST_F(ModelViewerTest, SlotsFlipFiveUpdatesAfterTheSpawnAndTheOldCharaGoesAfterTen) {
  Start();
  ASSERT_TRUE(viewer.RequestCharacter(3, -1));
  ASSERT_GT(UpdateUntilShown(), 0);
  // The view counts as shown ten updates after the spawn, but drawing starts after fifteen; these
  // five make up the difference. A dt of 0 is enough because the countdowns count updates, not
  // time.
  for (int i = 0; i < 5; ++i) viewer.Update(0.0f);
  ASSERT_EQ(preview.drawn.back(), 3u);
  const u32 firstSlot = viewer.GetCurrentSlot();

  ASSERT_TRUE(viewer.RequestCharacter(8, -1));
  int spawnedAt = -1;
  for (int i = 1; i <= 10 && spawnedAt < 0; ++i) {
    viewer.Update(0.0f);
    if (preview.spawned.back() == 8) spawnedAt = i;
  }
  ASSERT_GT(spawnedAt, 0);
  // 9 << 4 is the fake's handle for chara 8.
  EXPECT_EQ(viewer.GetSlot(firstSlot ^ 1), reinterpret_cast<void*>(static_cast<uintptr_t>(9) << 4))
      << "spawned into the spare slot";
  preview.drawn.clear();
  // `after` counts updates since the spawn: flip at 5, release and shown flag at 10, first drawing
  // at 15.
  for (u32 after = 1; after <= 15; ++after) {
    viewer.Update(0.0f);
    const bool flipped = viewer.GetCurrentSlot() != firstSlot;
    EXPECT_EQ(flipped, after >= 5) << after;
    const bool released = !preview.Entries("release 3").empty();
    EXPECT_EQ(released, after >= 10) << after;
    EXPECT_EQ(viewer.IsShown(), after >= 10) << after;
    const bool drawnNow = !preview.drawn.empty() && preview.drawn.back() == 8;
    EXPECT_EQ(drawnNow, after >= 15) << after;
    if (after < 15) {
      EXPECT_TRUE(preview.drawn.empty()) << "nothing drawn while swapping, " << after;
    }
    preview.drawn.clear();
  }
  EXPECT_EQ(viewer.GetSlot(firstSlot), nullptr);
  EXPECT_FLOAT_EQ(preview.placedAt[0], 10000.0f);
}

TEST_F(ModelViewerTest, CostumeModelsByVariant) {
  SetDefaultModel(5, 40, 333);
  SetDefaultModel(31, 41, 334);
  SetCostumeEntry(5, 2, 17);
  NoCostumeEntry(5, 3);
  LoadTables();
  struct Case {
    u32 chara;
    i32 variant;
    u16 model;
  };
  // Covers every branch: the default look, a table entry (862 + 17 = 879), a missing entry, the
  // two special charas, and 0 for another chara past the table. The last case shows that chara 31
  // also uses its default model for variant -1.
  for (const Case& c : {Case{5, -1, 333}, Case{5, 2, 862 + 17}, Case{5, 3, kPreviewNoModel}, Case{31, 5, 71},
                        Case{52, 9, 72}, Case{5, 5, 0}, Case{31, -1, 334}}) {
    const SPreviewRequest r = CMenuModelViewer::MakeRequest(c.chara, c.variant);
    EXPECT_EQ(r.costumeModel, c.model) << c.chara << "," << c.variant;
    EXPECT_FLOAT_EQ(r.position[0], 10000.0f);
    EXPECT_FLOAT_EQ(r.facing[2], 1.0f);
  }
}

TEST_F(ModelViewerTest, LoadsAreQueuedCostumeFirstThenPartsThenMotions) {
  SetDefaultModel(5, 40, 333);
  SetCostumeEntry(5, 0, 4);
  NoCostumeEntry(5, 3);
  // Chara 5 carries weapon 7, of class 3.
  PutField<u8>(File(7480), 44 * 5 + 29, 5);
  // Weapon records are 12 bytes long with the class at offset 10; this one is weapon 7.
  PutField<u8>(File(7480), CCharaParamTable::kWeaponOffset + 12 * 7 + 10, 3);
  preview.parts = {500, 501};
  Start();
  g_RosterData.m_weapons[5][0].weaponId = 7;
  g_RosterData.m_growth[5].m_equippedWeapon = 0;

  ASSERT_TRUE(viewer.RequestCharacter(5, 0));
  // Model 862 + 4 = 866, then the parts in list order, then layout 115 + 3 and motion pack 108 +
  // 3.
  EXPECT_EQ(Loads(), (std::vector<std::string>{"load 12:866", "load 32:500", "load 32:501", "load 6:118",
                                               "load 5:111"}));
  ASSERT_GT(UpdateUntilShown(), 0);

  CFakeBattleHost battle;
  battle.summary.gameMode = 2;
  g_CampaignServices.battle = &battle;
  // Remembers the log's length, so that the checks below see the second request alone.
  const size_t from = preview.log.size();
  ASSERT_TRUE(viewer.RequestCharacter(5, 3));  // costume 3 has no model-info entry
  EXPECT_EQ(Loads(from), (std::vector<std::string>{"load 32:500", "load 32:501", "load 4:333", "load 6:333"}))
      << "no costume load for a missing entry; in a game mode the body's motion set and layout";
  ASSERT_GT(UpdateUntilShown(), 0);
  // The swap released only what the new chara does not share.
  EXPECT_EQ(preview.Entries("unload", from), (std::vector<std::string>{"unload 12:866", "unload 6:118",
                                                                       "unload 5:111"}));
}

TEST_F(ModelViewerTest, WithoutAPreviewTheViewerKeepsItsSpinner) {
  // Replaces the service set in SetUp; Load then skips the scene and creates just the spinner.
  test::UseMenuFakes().scenes.modelPreview = nullptr;
  Start();
  ASSERT_TRUE(viewer.RequestCharacter(3, -1));
  // The loads cannot finish without a preview, so the viewer stays hidden for all twenty updates.
  EXPECT_EQ(UpdateUntilShown(20), -1);
  ASSERT_NE(viewer.GetSpinner(), nullptr);
  EXPECT_GT(viewer.GetSpinner()->time + viewer.GetSpinner()->angle, 0.0f) << "the spinner turns";
  viewer.ReleaseCharacters();
  EXPECT_TRUE(viewer.IsShown()) << "a dropped request frees the viewer";
}

TEST_F(ModelViewerTest, UnloadEndsTheSceneLoadItStartedOrOnlyDropsTheBoundObjects) {
  SetDefaultModel(3, 40, 333);
  Start();
  EXPECT_TRUE(viewer.IsSceneLoadStarted());
  EXPECT_EQ(preview.Entries("start"), std::vector<std::string>{"start 131"});
  ASSERT_TRUE(viewer.RequestCharacter(3, -1));
  // Pretends that background work is queued, which makes Unload wait before it cancels.
  preview.work = true;
  const size_t from = preview.log.size();
  viewer.Unload();
  EXPECT_FALSE(viewer.HasWorkHeap());
  std::vector<std::string> tail(preview.log.begin() + static_cast<std::ptrdiff_t>(from), preview.log.end());
  // The request was never spawned, yet its loads are released. 115 and 108 are the motions of
  // weapon class 0, as chara 3 carries no weapon.
  EXPECT_EQ(tail, (std::vector<std::string>{"wait", "cancel", "end reads", "unload 12:333", "unload 6:115", "unload 5:108",
                                            "end scene", "close"}));

  preview.log.clear();
  // With a scene already there, Load opens the view but starts no load, so Unload must drop the
  // bound objects instead of ending one.
  preview.sceneLoaded = true;
  ASSERT_TRUE(viewer.Load());
  ASSERT_TRUE(viewer.Init());
  EXPECT_FALSE(viewer.IsSceneLoadStarted());
  viewer.Unload();
  EXPECT_EQ(preview.log, (std::vector<std::string>{"open", "cancel", "end reads", "drop bound", "close"}))
      << "no wait without work";

  preview.log.clear();
  preview.sceneLoaded = false;
  // The view opens but the scene load is refused, and that alone makes Load fail.
  preview.startOk = false;
  EXPECT_FALSE(viewer.Load());
}

// ---- the camera ---------------------------------------------------------------------------------

TEST_F(ModelViewerTest, TheStickTurnsByWholeDegreesAndWrapsAtHalfATurn) {
  CMenuViewerCamera camera;
  camera.Setup(0);
  struct Case {
    f32 startDegrees;
    i32 x;
    f32 endDegrees;
  };
  // 97 / 24 is 4, so 178 + 4 passes the half turn and snaps to -180; -97 mirrors it. 71 / 24 is 2,
  // which takes 179 past it as well. 64 still lies inside the dead zone.
  for (const Case& c : {Case{0, 65, 2}, Case{0, 64, 0}, Case{0, -64, 0}, Case{0, -65, -2}, Case{0, 127, 5},
                        Case{178, 48 + 24 * 2 + 1, -180}, Case{-178, -97, 180}, Case{179, 71, -180}}) {
    camera.yaw = c.startDegrees * 3.14159265f / 180.0f;
    camera.ApplyStick(c.x);
    EXPECT_NEAR(camera.GetYawDegrees(), c.endDegrees, 1e-3f) << c.startDegrees << " + " << c.x;
  }
  // 178 + 2 reaches 180 itself, which already wraps. The limit is assigned and not computed, so an
  // exact comparison holds.
  camera.yaw = 3.14159265f * 178.0f / 180.0f;
  camera.ApplyStick(65);
  EXPECT_EQ(camera.yaw, -3.14159265358979f) << "exactly -180";
}

TEST_F(ModelViewerTest, TheCameraFramesTheStandOnlyWithAReadyCharaAndIgnoresStickY) {
  CMenuViewerCamera camera;
  camera.Setup(1);
  EXPECT_FLOAT_EQ(camera.eye.z, 700.0f);
  EXPECT_FLOAT_EQ(camera.nearZ, 4.0f);
  EXPECT_FLOAT_EQ(camera.farZ, 4500.0f);

  // 0.6 * 128 = 76.8 is cut to 76, and 76 / 24 is 3. Pad 1 matches the Setup call above.
  input.pads[1].stick[2] = 0.6f;  // 76 counts: 3 degrees
  input.pads[1].stick[3] = 1.0f;
  camera.Update(false);
  EXPECT_FLOAT_EQ(camera.eye.z, 700.0f) << "no ready chara: the last eye stays";
  EXPECT_FLOAT_EQ(camera.target.y, 100.0f);
  EXPECT_EQ(camera.yaw, 0.0f);

  camera.Update(true);
  EXPECT_NEAR(camera.GetYawDegrees(), 3.0f, 1e-4f);
  EXPECT_FLOAT_EQ(camera.eye.x, 10000.0f);
  EXPECT_FLOAT_EQ(camera.eye.y, 120.0f);
  EXPECT_FLOAT_EQ(camera.eye.z, 1100.0f);
  EXPECT_FLOAT_EQ(camera.target.x, 9925.0f);
  EXPECT_FLOAT_EQ(camera.fieldOfView, 0.2443461f);

  input.pads[1].stick[2] = 0.0f;
  camera.Update(true);
  EXPECT_NEAR(camera.GetYawDegrees(), 3.0f, 1e-4f) << "stick y alone turns nothing";
}

TEST_F(ModelViewerTest, TheWorldStepTurnsTheShownCharaToTheCamerasYaw) {
  Start();
  ASSERT_TRUE(viewer.RequestCharacter(3, -1));
  ASSERT_GT(UpdateUntilShown(), 0);
  input.pads[0].stick[2] = -1.0f;  // -128 counts: -5 degrees
  viewer.Update(0.0f);
  // The first update places the chara at yaw 0 and then turns the camera to -5; the second places
  // it at -5. The camera itself is at -10 by then.
  viewer.Update(0.0f);
  // Each step places the chara before the camera reads the stick.
  EXPECT_NEAR(preview.lastYaw * 180.0f / 3.14159265f, -5.0f, 1e-3f);
  EXPECT_GT(preview.listenerPlacements, 0u);
  viewer.Draw();
  EXPECT_EQ(preview.Entries("draw").size(), 1u);
}

}  // namespace
}  // namespace talv::testing
