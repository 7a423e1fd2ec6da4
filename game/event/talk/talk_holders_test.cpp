// The talk scene's holders: the eight person tables, the voice request, the
// tagged effects and the stage's places.
#include "game/event/talk/talk_holders.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/battle/model/scene_chara_visual.h"
#include "game/data/fake_file_source.h"
#include "game/event/scene/event_actor_table.h"
#include "tools/fixtures/talk_tables.h"

namespace {

namespace fx = ::talv::fixtures;

// Writes only the place id at byte 0, the stage id at byte 2 and the layout number -1 at byte 8 of
// each 28-byte STalkPlaceRecord.
std::vector<u8> PlaceTable(const std::vector<std::pair<u16, u16>>& placesAndStages) {
  std::vector<fx::ParamRecord> records;
  for (const auto& [place, stage] : placesAndStages) {
    fx::ParamRecord r(28);
    r.Put<u16>(0, place).Put<u16>(2, stage).Put<i16>(8, -1);
    records.push_back(r);
  }
  return fx::WriteTalkTable(records);
}

// Each of the eight tables with one record (two for the places).
void AddTables(CFakeFileSource& source) {
  for (u32 slot = 0; slot < CTalkPersonTable::eTABLE_COUNT; ++slot) {
    // A table whose listed record size is 0 still gets one record, of four bytes.
    const u32 size = CTalkPersonTable::kRecordSizes[slot];
    source.Set(CTalkPersonTable::kFileIds[slot], fx::WriteTalkTable({fx::ParamRecord(size ? size : 4)}));
  }
  // Replaces the one-record places table that the loop has just set. Place 3 leads to stage 40 and
  // place 9 to stage 77, ids the stage test relies on too.
  source.Set(CTalkPersonTable::kFileIds[CTalkPersonTable::ePLACES], PlaceTable({{3, 40}, {9, 77}}));
}

TEST(TalkPersonTableLoad, LoadsTheEightFilesInOrder) {
  CGameDataTestEnvironment env;
  AddTables(env.source);
  CTalkPersonTable table;
  ASSERT_TRUE(table.Load());
  // The reads are compared as a sequence, so a changed load order fails here even if all eight
  // tables still load.
  const std::vector<u32> order = {14972, 14971, 14973, 14975, 14974, 14969, 14970, 14976};
  EXPECT_EQ(env.source.TakeReads(), order);
  EXPECT_EQ(table.GetRecordCount(CTalkPersonTable::ePLACES), 2u);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 8u);
  ASSERT_NE(FindPlaceRecord(table, 9), nullptr);
  EXPECT_EQ(FindPlaceRecord(table, 9)->stageId, 77);
  EXPECT_EQ(FindPlaceRecord(table, 4), nullptr);
  // Loading again releases what was held first.
  ASSERT_TRUE(table.Load());
  // Still eight and not sixteen: a second Load that kept the old tables would show up in this
  // count.
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 8u);
  table.Unload();
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(table.GetRecordCount(CTalkPersonTable::ePERSONS), 0u);
}

// Each case spoils one slot and expects Load to stop right there. For slot 3 that means four
// reads, no records in slots 4 to 7, and slot 0 still holding its record.
TEST(TalkPersonTableLoad, AMissingOrShortTableFailsAndLeavesTheRestUnloaded) {
  struct Case {
    const char* what;
    u32 slot;
    bool missing;
  };
  for (const Case c : {Case{"missing", 3, true}, Case{"short", 5, false}, Case{"short unread", 4, false}}) {
    CGameDataTestEnvironment env;
    AddTables(env.source);
    const u32 id = CTalkPersonTable::kFileIds[c.slot];
    if (c.missing) {
      env.source.Remove(id);
    } else {
      std::vector<u8>& bytes = env.source.Get(id);
      // A table with a record size loses its last byte, so its single record is incomplete. One
      // without a size is cut to 12 bytes.
      bytes.resize(CTalkPersonTable::kRecordSizes[c.slot] ? bytes.size() - 1 : 12);  // a record or the header cut
    }
    CTalkPersonTable table;
    EXPECT_FALSE(table.Load()) << c.what;
    const std::vector<u32> reads = env.source.TakeReads();
    EXPECT_EQ(reads.size(), c.slot + 1) << c.what;
    for (u32 later = c.slot + 1; later < CTalkPersonTable::eTABLE_COUNT; ++later)
      EXPECT_EQ(table.GetRecordCount(later), 0u) << c.what << " " << later;
    EXPECT_EQ(table.GetRecordCount(0), 1u) << c.what;
    // A failed Load keeps the tables it had already read, so the caller still has to unload. The
    // heap count of 0 proves nothing is left behind.
    table.Unload();
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << c.what;
  }
}

// Cancel takes effect at once here, so a replacing line is cancelled and requested within a single
// Update. A player that fades out would need a later one.
class CFakeVoice final : public ITalkVoicePlayer {
 public:
  bool IsPlaying() override { return playing; }
  void Cancel() override {
    ++cancels;
    playing = false;
  }
  void Request(i32 id) override {
    requested.push_back(id);
    playing = true;
  }
  bool playing = false;
  u32 cancels = 0;
  std::vector<i32> requested;
};

TEST(TalkVoiceRequest, FastForwardMutesAndCancels) {
  CFakeVoice voice;
  TalkVoiceRequest request(&voice);
  request.Init();
  request.Set(120);
  request.MarkPending();
  request.Update();
  EXPECT_EQ(voice.requested, std::vector<i32>{120});
  EXPECT_FALSE(request.IsPending());
  EXPECT_TRUE(request.IsBusy());

  // A new line cancels the playing one, then starts once the player is quiet.
  request.Set(121);
  request.MarkPending();
  request.Update();
  EXPECT_EQ(voice.cancels, 1u);
  EXPECT_EQ(voice.requested, (std::vector<i32>{120, 121}));

  // Fast-forward on: the playing line is cancelled and lines carry -1.
  request.SetMute(true);
  EXPECT_EQ(voice.cancels, 2u);
  request.Set(122);
  EXPECT_EQ(request.GetVoice(), -1);
  request.MarkPending();
  // Returns at the mute test before reaching the player, so the request is neither started nor
  // dropped.
  request.Update();
  EXPECT_EQ(voice.requested.size(), 2u);
  request.SetMute(false);
  request.Update();  // a pending -1 starts nothing and stays pending
  EXPECT_EQ(voice.requested.size(), 2u);
  EXPECT_TRUE(request.IsPending());
  request.Reset();
  EXPECT_FALSE(request.IsPending());
}

// A handle's index is its position in alive, and positions are never reused, so a handle from an
// ended effect cannot match a newer one. Tests end an effect by clearing its flag directly.
class CFakeEffects final : public ITalkEffectPlayer {
 public:
  EffectHandle Play(u32 id) override {
    played.push_back(id);
    const EffectHandle h{++serial, static_cast<u32>(alive.size())};
    alive.push_back(true);
    return h;
  }
  bool IsAlive(EffectHandle h) override { return h.index < alive.size() && alive[h.index]; }
  void Release(EffectHandle h) override {
    released.push_back(h.index);
    alive[h.index] = false;
  }
  void Place(EffectHandle, const orgl::S_FLOAT_MATRIX44& pose, f32 scale) override {
    poses.push_back(pose);
    scales.push_back(scale);
  }
  void SetupView(f32) override { ++views; }
  // Stage 5 stands for a stage without an effect file. Others get their number plus 1000, so 80
  // gives 1080.
  i32 GetStageEffectFile(u32 stage, u32) override { return stage == 5 ? -1 : static_cast<i32>(stage) + 1000; }
  void QueueBank(u32 file) override { banks.push_back(file); }
  void LoadQueuedBanks() override { ++loads; }
  void ReleaseBanks() override { ++releases; }

  u32 serial = 0;
  std::vector<bool> alive;
  std::vector<u32> played, released, banks;
  std::vector<orgl::S_FLOAT_MATRIX44> poses;
  std::vector<f32> scales;
  u32 views = 0, loads = 0, releases = 0;
};

TEST(TalkEffectSet, TenLiveEffectsAtMostAndStopByTag) {
  CFakeEffects effects;
  TalkEffectSet set;
  // Turned about the y axis and moved 100 along x. The move must not reach the pose: if it did,
  // the x checked below would be 130 instead of 30.
  const orgl::S_FLOAT_MATRIX44 link = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {100, 0, 0, 1}}};
  set.Init(&effects, &link);
  ASSERT_TRUE(set.Spawn(4, {10, 20, 30, 1}, 2.0f));
  EXPECT_EQ(effects.played, std::vector<u32>{4 + 1366});
  // (10, 20, 30) in the linked frame: 10 x row 0 + 20 x row 1 + 30 x row 2.
  EXPECT_EQ(effects.poses[0].m[3][0], 30.0f);
  EXPECT_EQ(effects.poses[0].m[3][1], 20.0f);
  EXPECT_EQ(effects.poses[0].m[3][2], -10.0f);
  EXPECT_EQ(effects.scales[0], 2.0f);
  // Nine more spawns fill the set: tag 4 sits in entry 0, and tags 0, 1 and 2 follow three times
  // each in entries 1 to 9.
  for (i32 tag = 0; tag < 9; ++tag) ASSERT_TRUE(set.Spawn(tag % 3, {0, 0, 0, 1}, 1.0f));
  EXPECT_FALSE(set.Spawn(7, {0, 0, 0, 1}, 1.0f));
  // Still ten, so the refused spawn never reached Play.
  EXPECT_EQ(effects.played.size(), 10u);

  set.Stop(8);  // no live effect has it
  EXPECT_TRUE(effects.released.empty());
  set.Stop(1);
  // Tag 1 was held by entries 2, 5 and 8, and one Stop releases them all.
  EXPECT_EQ(effects.released.size(), 3u);
  for (u32 e = 0; e < TalkEffectSet::kEntries; ++e) EXPECT_NE(set.GetTag(e), 1);
  ASSERT_TRUE(set.Spawn(7, {0, 0, 0, 1}, 1.0f));  // a freed entry is reused

  // The set is not told about this. It finds out by asking the player in Update, and only then
  // does entry 0 lose its tag.
  effects.alive[0] = false;  // the first effect ended
  set.Update(0.5f);
  EXPECT_EQ(set.GetTag(0), TalkEffectSet::kFree);

  // Queues nothing, as this stage has no file. The banks expected below are therefore stage 80's
  // and then the talk's own, which LoadBanks adds last.
  set.QueueStageEffects(5, 0);
  set.QueueStageEffects(80, 1);
  set.LoadBanks();
  set.ReleaseBanks();
  EXPECT_EQ(effects.banks, (std::vector<u32>{1080, TalkEffectSet::kTalkBank}));
  EXPECT_EQ(effects.loads, 1u);
  EXPECT_EQ(effects.releases, 1u);
}

// Builds nothing and reports failure throughout. That is enough here, because the test adds and
// switches places but never calls Load.
class CRecordingStageBuilder final : public IEventStageBuilder {
 public:
  CStageMap* CreateStageMap() override { return nullptr; }
  CStageMap* GetStageMap() override { return nullptr; }
  void DestroyStageMap() override {}
  CStage* CreateStage(u32, u32) override { return nullptr; }
  bool LoadStage(CStage*, u32, CStageMap*) override { return false; }
  bool CreateSceneObject(CStage*, CStagePlayerView**) override { return false; }
  bool FinishStage(CStage*) override { return false; }
  void DestroySceneObject(CStage*, CStagePlayerView*) override {}
  void DestroyStage(CStage*) override {}
  bool LoadOverride(CStage*, u32, u32) override { return false; }
  void DropOverride(CStage*) override {}
};

TEST(TalkStage, AddPlaceTwiceAddsOnce) {
  CGameDataTestEnvironment env;
  AddTables(env.source);
  CTalkPersonTable table;
  ASSERT_TRUE(table.Load());
  CRecordingStageBuilder builder;
  // Declared after the table and the builder, so it is destroyed before the two objects it points
  // to.
  CTalkStage stage(&builder);
  stage.Init(&table);
  stage.AddPlace(3, 1);
  stage.AddPlace(3, 1);
  EXPECT_EQ(stage.GetPlace(0), 3);
  EXPECT_EQ(stage.GetPlace(1), CTalkStage::kNoPlace);
  // The loader got stage 40 from the record of place 3. The repeated AddPlace returned before
  // reaching the loader.
  EXPECT_EQ(stage.GetLoader().GetStageId(0), 40u);
  stage.AddPlace(9, 2);
  EXPECT_EQ(stage.GetPlace(1), 9);
  EXPECT_EQ(stage.GetLoader().GetStageId(1), 77u);
  stage.AddPlace(11, 0);  // both slots held
  EXPECT_EQ(stage.GetPlace(0), 3);
  EXPECT_EQ(stage.GetPlace(1), 9);

  stage.SwitchPlace(12);  // no record: the stage stays
  // The place becomes current even without a record; only the loader's stage is left as it was.
  EXPECT_EQ(stage.GetCurrentPlace(), 12);
  stage.Unload();
  EXPECT_EQ(stage.GetPlace(0), CTalkStage::kNoPlace);
  EXPECT_EQ(stage.GetCurrentPlace(), CTalkStage::kNoPlace);
}

// Model id 99 fails and any other id returns the same shared visual, so tests count creations and
// releases instead of comparing pointers.
class CFakeVisuals final : public IEventActorVisuals {
 public:
  CSceneCharaVisual* CreateFromSpec(u32, u32, u32, u8) override { return nullptr; }
  CSceneCharaVisual* CreateFromChara(u32 charaId) override {
    created.push_back(charaId);
    return charaId == 99 ? nullptr : &visual;
  }
  void Release(CSceneCharaVisual*) override { ++releases; }
  bool GetBoneMatrix(CSceneCharaVisual*, u32, orgl::S_FLOAT_MATRIX44*) override { return false; }
  void SetShown(CSceneCharaVisual*, bool) override {}
  void Pose(CSceneCharaVisual*, const EventActorPose& pose) override {
    EXPECT_EQ(pose.motion, nullptr);  // the bind pose
    worlds.push_back(pose.world);
    masks.push_back(pose.partMask);
  }
  CSceneCharaVisual visual;
  std::vector<u32> created;
  std::vector<orgl::S_FLOAT_MATRIX44> worlds;
  std::vector<u32> masks;
  u32 releases = 0;
  CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) override { return CreateFromChara(modelId); }
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) override { return nullptr; }
  bool IsReady() override { return true; }
};

TEST(TalkPlaceModel, CreatesOncePlacesPosesAndReleases) {
  CFakeVisuals visuals;
  // Declared after the visuals because its destructor may still release through them.
  CTalkPlaceModel model(&visuals);
  // A failed Setup holds nothing, which is why the next one on the same model succeeds.
  EXPECT_FALSE(model.Setup(1, 99, {0, 0, 0, 1}, {0, 0, 1, 0}, 3));  // the visual cannot be made
  EXPECT_FALSE(model.IsLoaded());
  ASSERT_TRUE(model.Setup(4, 740, {10, 0, 20, 1}, {1, 0, 0, 0}, 3));
  EXPECT_EQ(model.GetId(), 4);
  EXPECT_EQ(model.GetWorld().m[3][0], 10.0f);
  // Row 2 of the world matrix is the facing axis and row 3 the position.
  EXPECT_NEAR(model.GetWorld().m[2][0], 1.0f, 1e-6f);  // facing +x
  EXPECT_FALSE(model.Create(741, 0));                  // already loaded
  model.Pose(0.5f);
  // The mask is still 3 from Setup: the refused Create returned before storing its own mask of 0.
  ASSERT_EQ(visuals.masks, std::vector<u32>{3});
  model.Update(0.5f);
  // One pose came from the direct call and one from Update, which poses after rebuilding the
  // matrix.
  ASSERT_EQ(visuals.worlds.size(), 2u);
  EXPECT_EQ(visuals.worlds[1].m[3][1], 150.0f);  // raised by the look offset
  model.Reset();
  // One release for one visual made: the failed Setup had nothing to give back.
  EXPECT_EQ(visuals.releases, 1u);
  EXPECT_FALSE(model.IsLoaded());
  EXPECT_EQ(model.GetId(), CTalkPlaceModel::kNoModel);
  model.Pose(0.5f);  // nothing without a model
  EXPECT_EQ(visuals.worlds.size(), 2u);
}

}  // namespace
