/*
 * Drives CEventScene through event scripts built in memory and checks what each frame leaves in
 * the clock, cuts, fades, actors, lights, effects, stages, music and movies. The scene is a
 * singleton that shares the UI frame, screen fade and active flag with the rest of the process, so
 * the fixture saves or clears these around each test. SetScripts writes an event file into the
 * fake file source, Load takes the scene from Create to Prepare, and Frame then runs one clock
 * step at a time. A test that needs a fake in place during loading creates the scene itself and
 * installs the fake first; the Create inside Load accepts the scene that exists. The fakes record
 * calls, so a test can compare both the order and the arguments.
 */
#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/fake_movie_plane.h"
#include "game/event/scene/fake_music_player.h"
#include "game/event/scene/fake_view_effects.h"
#include "game/battle/model/scene_chara_visual.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shader/weathering_accessory.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/effect/figure_plane_manager.h"
#include "game/event/event_services.h"
#include "game/event/scene/event_model_cache.h"
#include "game/render/environment_set.h"
#include "game/ui/parts/subtitle_track.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/event_script.h"
#include "tools/fixtures/motion_file.h"
#include "game/event/event_role_fakes.h"

namespace {

using talv::fixtures::EventCmd;
using talv::fixtures::EventCommand;
using talv::fixtures::EventEnd;
using talv::fixtures::EventFloat;
using talv::fixtures::EventFloats;
using talv::fixtures::EventInt;
using talv::fixtures::EventStamp;

// Answers the UI frame queries with fixed values, apart from frameMode, which tests write to
// change the clock rate: 2 gives 30 frames a second and 1 gives 60, as
// ClockCountsFramesByStepAndFrameMode checks.
class SceneUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return frameMode; }
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 34; }
  u32 frameMode = 2;  // 30 frames a second
};

// 900: integer id and field code, float x, y, z.
EventCommand LightParam(i32 id, i32 field, f32 x, f32 y, f32 z) {
  // Cells carry their own type, so the id and field go in as integers and the vector as floats
  // even when the values are whole, as in LightParam(0, 0, 0, 0, 10).
  return {900, {EventInt(id), EventInt(field), EventFloat(x), EventFloat(y), EventFloat(z)}, {}};
}

// Serves both as the event number handed to Setup and Start and as the file id under which
// SetScripts stores the event file; the two must agree or Start finds nothing.
constexpr i32 kEvent = 7;
// One clock step at frameMode 2. At another frameMode the same step moves the clock by a different
// number of frames, so a test that changes the mode passes its own step.
constexpr f32 kStep30 = 1.0f / 30.0f;

// Game data with the event's file, a 30-frame clock and a clear screen.
class EventSceneTest : public ::testing::Test {
 protected:
  // The fade and the active flag are cleared here as well as in the destructor, so a test doesn't
  // depend on what ran earlier in the process.
  EventSceneTest() {
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
  }
  ~EventSceneTest() override {
    // The scene goes first, while the heap it came from and the frame it may still ask are alive.
    // Several tests have already destroyed it by now, so this relies on Destroy accepting that
    // there is no scene.
    CEventScene::Destroy();
    DestroyEventModelCaches();  // made on this test's heap
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
  }

  // Each inner vector becomes one script block, and the scene runs block n in context n. Calling
  // this again for the same event replaces the file, which the case loops use between two scenes.
  void SetScripts(const std::vector<std::vector<EventCommand>>& scripts, i32 event = kEvent) {
    std::vector<std::vector<u8>> blocks;
    for (const auto& commands : scripts) {
      talv::fixtures::EventBlockSpec spec;
      spec.commands = commands;
      blocks.push_back(talv::fixtures::WriteEventScriptBlock(spec));
    }
    m_env.source.Set(static_cast<u32>(event), talv::fixtures::WriteEventFile(blocks));
  }

  // Creates, loads and prepares the scene for the event.
  CEventScene* Load(i32 event = kEvent) {
    // When a test has already created the scene to install a fake, this Create succeeds without
    // making another one, so the fake stays installed through the load.
    EXPECT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
    CEventScene* scene = CEventScene::Get();
    // With this builder the stage loader records stage ids but GetStage stays null, which lets
    // scripts name stages that have no files in the test.
    scene->SetStageBuilder(&m_noStages);
    scene->Setup(event, 0, 0, 0, 1, 0);
    // Sets the request's keepLoading word to 1; a successful Prepare puts it back to 0.
    scene->PreloadRequest();
    // EXPECT is used since ASSERT can't leave a function that returns a value. After a failure
    // here the caller goes on with a scene in an earlier state, so look at the first reported
    // failure.
    EXPECT_TRUE(scene->Start(event));
    EXPECT_TRUE(scene->BeginLoad());
    EXPECT_TRUE(scene->Prepare());
    return scene;
  }

  // As Load, with actors made by `visuals` (every character resolved to
  // one spec) and the motion bank read through `reader`.
  CEventScene* LoadWithActors(IEventActorVisuals* visuals, CSceneMotionBank::FileReader reader = nullptr) {
    // Visuals, reader and resolver have to be installed before Start, because Start's pre-scan
    // already resolves characters and fills the resource slots.
    EXPECT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
    CEventScene* scene = CEventScene::Get();
    scene->SetActorVisuals(visuals);
    // Without a reader the motion bank keeps the one it has, so tests that play no motions can
    // leave the argument out.
    if (reader) scene->GetMotionBank().SetReader(reader);
    // The id passes through while the spec is the same for every character, so actors differ by id
    // and table index but share model 200.
    scene->SetCharaResolver([](u16 id, u16, u32) {
      EventResolvedChara out;
      out.kind = EventResolvedChara::kCharacter;
      out.id = id;
      out.spec = {1, 200, 3, 1};
      return out;
    });
    scene->SetStageBuilder(&m_noStages);
    scene->Setup(kEvent, 0, 0, 0, 1, 0);
    scene->PreloadRequest();
    EXPECT_TRUE(scene->Start(kEvent));
    EXPECT_TRUE(scene->BeginLoad());
    EXPECT_TRUE(scene->Prepare());
    return scene;
  }

  // One frame as the event-scene state runs it. The screen fade is not
  // stepped (that needs the 2-D layer): a fade out turns black once its
  // length in frames has passed.
  bool Frame(CEventScene* scene, f32 step = kStep30) {
    // Looks at the fade state before the scene runs, so a fade that starts inside Run is first
    // counted on the next call.
    if (g_ScreenFade.GetState() == CScreenFade::kFadingOut) {
      // Turns the fade's step per frame into a length in frames, rounded to nearest. A step of 17
      // gives 255 / 17 = 15 frames. The negative check makes this happen once per fade.
      if (m_fadeFrames < 0) m_fadeFrames = static_cast<i32>(255.0f / g_ScreenFade.GetStep() + 0.5f);
      // The decrement comes after the comparison: a count of 15 is compared as 15, 14 and so on
      // down to 0, so Init runs on the sixteenth call that sees the fade, when 15 whole frames
      // have passed.
      if (m_fadeFrames-- == 0) g_ScreenFade.Init();
    } else {
      // Any frame without a fade out drops the count, so the next fade out measures its own length
      // instead of going on with an old one.
      m_fadeFrames = -1;
    }
    return scene->Run(step);
  }

  // Holds the heaps and the file source. As the first member it is destroyed last, and the
  // destructor body has by then already destroyed a scene allocated from its main heap.
  CGameDataTestEnvironment m_env;
  CNoEventStageBuilder m_noStages;
  SceneUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
  // Frames left until the fade out being counted turns black; -1 while none is counted.
  i32 m_fadeFrames = -1;
};

TEST_F(EventSceneTest, SingletonIsMadeOnceAndFreedThroughItsAllocator) {
  EXPECT_EQ(CEventScene::Get(), nullptr);
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* first = CEventScene::Get();
  ASSERT_NE(first, nullptr);
  // A second Create reports success and leaves the existing object in place, the behaviour Load
  // depends on.
  EXPECT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  EXPECT_EQ(CEventScene::Get(), first);
  EXPECT_EQ(first->GetState(), CEventScene::kIdle);
  // Its three text boxes are made with it, the HUD's words clear.
  for (u32 n = 0; n < CEventScene::kTextBoxes; ++n) {
    const CEventTextBox& box = first->TextBox(n);
    for (u32 w : box.hudWords) EXPECT_EQ(w, 0u);
    EXPECT_EQ(box.hudTail, 0u);
    EXPECT_EQ(box.wrapWidth, 960);
  }
  // The scene's memory must come from the heap passed to Create, and Destroy must return all of
  // it: the used size is above zero here and exactly zero below.
  EXPECT_GT(m_env.mainHeap.GetUsedSize(), 0u);
  CEventScene::Destroy();
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_EQ(m_env.mainHeap.GetUsedSize(), 0u);

  CTestHeap full;
  // A failed allocation must leave no half-made singleton behind, so Get stays null after Create
  // returns false.
  full.SetFailAllocations(true);
  EXPECT_FALSE(CEventScene::Create(&full, GetGameMusicPlayer()));
  EXPECT_EQ(CEventScene::Get(), nullptr);
}

TEST_F(EventSceneTest, StatesRunIdleLoadedBegunRunningStoppedIdle) {
  // Nothing but stamps and an end command, so the state changes are seen without any resources in
  // play.
  SetScripts({{EventStamp(0), EventStamp(30), EventEnd()}});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  EXPECT_FALSE(scene->BeginLoad());  // nothing loaded
  scene->Setup(kEvent, 0, 0, 0, 0, 0);
  scene->PreloadRequest();
  EXPECT_EQ(scene->GetRequest().keepLoading, 1);
  ASSERT_TRUE(scene->Start(kEvent));
  EXPECT_EQ(scene->GetState(), CEventScene::kLoaded);
  EXPECT_EQ(EventSceneActiveFlag, 1u);
  // Start is accepted from the idle state alone; a second call while loaded is refused and leaves
  // the loaded event in place.
  EXPECT_FALSE(scene->Start(kEvent));  // not idle
  EXPECT_TRUE(scene->BeginLoad());
  EXPECT_EQ(scene->GetState(), CEventScene::kLoadBegun);
  // Repeating BeginLoad once loading has begun counts as success, unlike the first call above,
  // made before anything was loaded.
  EXPECT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  EXPECT_EQ(scene->GetState(), CEventScene::kRunning);
  EXPECT_TRUE(scene->IsPrepared());
  EXPECT_EQ(scene->GetRequest().keepLoading, 0);
  EXPECT_TRUE(scene->IsContextActive(0));
  EXPECT_FALSE(scene->IsContextActive(1));
  // The end frame is known before the first frame runs: the start pass inside Prepare walks the
  // script and finds the end command at stamp 30.
  EXPECT_EQ(scene->endFrame, 30);
  scene->Stop();
  EXPECT_EQ(scene->GetState(), CEventScene::kStopped);
  EXPECT_FALSE(scene->IsPrepared());
  EXPECT_FALSE(scene->IsContextActive(0));
  // Stop alone leaves the scene in kStopped with its files held. Unload is what returns it to
  // idle, clears the active flag and frees the file heap, so the order is Stop, then Unload.
  scene->Unload(true);
  EXPECT_EQ(scene->GetState(), CEventScene::kIdle);
  EXPECT_EQ(EventSceneActiveFlag, 0u);
  // The request outlives the unload, so the event number can still be read after the scene is
  // idle.
  EXPECT_EQ(scene->GetRequest().eventNumber, kEvent);
  // The file heap has the event file and environment set back.
  EXPECT_EQ(m_env.fileHeap.GetUsedSize(), 0u);
}

TEST_F(EventSceneTest, StartFailsWithoutTheEventFileAndPrepareWithoutOne) {
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  // No file was set for the event. Start has to fail without leaving idle, and Prepare after it
  // has to refuse instead of working on an event that was never loaded.
  EXPECT_FALSE(scene->Start(kEvent));
  EXPECT_EQ(scene->GetState(), CEventScene::kIdle);
  EXPECT_FALSE(scene->Prepare());
  EXPECT_EQ(scene->GetState(), CEventScene::kIdle);
}

TEST_F(EventSceneTest, MalformedScriptInTheFileStaysSilent) {
  // One block of three bytes and one empty block. Both are too short to be a script, yet the event
  // still loads: their contexts simply stay inactive, and with no end command seen the end frame
  // remains -1.
  std::vector<u8> file = talv::fixtures::WriteEventFile({{1, 2, 3}, {}});
  m_env.source.Set(kEvent, file);
  CEventScene* scene = Load();
  EXPECT_FALSE(scene->IsContextActive(0));
  EXPECT_FALSE(scene->IsContextActive(1));
  EXPECT_EQ(scene->endFrame, -1);
}

TEST_F(EventSceneTest, PrescanFillsResourceSlotsStagesCutsAndTheEndFrame) {
  // 30 cells: id, actor, table index, a, b, variant.
  // The plain models are not loaded: their actors cannot be made, which
  // stops the start pass there, after the cuts.
  SetScripts({{EventStamp(0), EventCmd(680, {40}), EventCmd(680, {40}), EventCmd(680, {41}), EventCmd(130, {5, 0, 100}),
               EventStamp(60), EventCmd(130, {6, 0, 100}), EventStamp(90), EventCmd(30, {1001, 0, 65535}),
               EventCmd(30, {1001, 1, 65535}), EventCmd(30, {0x10000 + 1002, 3, 65535, -1, -1, 4}), EventEnd()},
              {EventStamp(0), EventStamp(120), EventEnd()}});
  // The pre-scan and the start pass both run inside Load, in Start and Prepare. The checks below
  // mix their results: slots and stages come from the first, the final cut table and the end frame
  // from the second.
  CEventScene* scene = Load();
  EXPECT_EQ(scene->GetResourceId(0), 1001);
  // 0x10000 + 1002 is cut to its low half, 1002. It lands in slot 1 because the second request for
  // 1001 took no slot of its own.
  EXPECT_EQ(scene->GetResourceId(1), 1002);  // low 16 bits; the same id once
  EXPECT_EQ(scene->GetResourceKind(1), 0u);
  EXPECT_EQ(scene->GetResourceId(2), CEventScene::kFreeSlot);
  EXPECT_EQ(scene->GetStageId(0), 40);
  EXPECT_EQ(scene->GetStageId(1), 41);
  // The start pass laid the cuts out again; the later script's end wins.
  EXPECT_EQ(scene->GetCut(0), 0);
  // The two 130 commands stand at stamps 0 and 60, and these stamps are the cut table; the entry
  // after the last cut reads kNoCut.
  EXPECT_EQ(scene->GetCut(1), 60);
  EXPECT_EQ(scene->GetCut(2), CEventScene::kNoCut);
  EXPECT_EQ(scene->endFrame, 120);
}

TEST_F(EventSceneTest, StartFormOfAnUnresolvedCharacterStopsTheStartPass) {
  SetScripts({{EventStamp(0), EventCmd(30, {65535, 2, 65535}), EventCmd(970, {1}), EventEnd()}});
  CEventScene* scene = Load();
  EXPECT_EQ(scene->GetResourceId(0), CEventScene::kFreeSlot);  // the pre-scan took it and went on
  // FlowCommandsSetTheirWords shows that 970 with a low half of 1 sets this word to 0. It still
  // reads 1 here, so the 970 that follows the failed actor did not run in the start pass.
  EXPECT_EQ(scene->GetStageReady(), 1u);                        // the start pass stopped before 970
  EXPECT_EQ(scene->endFrame, -1);
}

TEST_F(EventSceneTest, CharacterResolverGivesSlotsTheirSpec) {
  SetScripts({{EventStamp(0), EventCmd(30, {500, 0, 65535}), EventCmd(30, {501, 0, 65535}),
               EventCmd(30, {500, 1, 65535}), EventEnd()}});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    // A result left at its default kind means the id is accepted without a slot. The scan goes on:
    // 500 keeps slot 0, 501 takes nothing, and the second 500 finds its slot already there.
    if (id == 501) return out;  // none: accepted, no slot
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 200, 3, 1};
    return out;
  });
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  // Start is enough for this test, since the slots are filled by the pre-scan and don't wait for
  // Prepare.
  ASSERT_TRUE(scene->Start(kEvent));
  EXPECT_EQ(scene->GetResourceId(0), 500);
  EXPECT_EQ(scene->GetResourceKind(0), 1u);
  EXPECT_EQ(scene->GetResourceSpec(0).model, 200u);
  EXPECT_EQ(scene->GetResourceId(1), CEventScene::kFreeSlot);
}

// Every one of the 64 slots has a bit of its own: plain models go to event
// model cache 0 and Unload lets go of all of them.
TEST_F(EventSceneTest, EveryResourceSlotIsRequestedUnderItsOwnBitAndReleasedByUnload) {
  std::vector<EventCommand> commands{EventStamp(0)};
  // Ids 1 to 64 fill the table exactly, one slot each in script order, so the mask below has to
  // use all 64 bits. One id more would stop the pre-scan.
  for (i32 id = 1; id <= 64; ++id) commands.push_back(EventCmd(30, {id, 0, 65535}));
  commands.push_back(EventEnd());
  SetScripts({commands});
  CEventScene* scene = Load();
  // Slot n owns bit n of a 64-bit word. Building such a bit with a 32-bit shift would go wrong
  // from slot 32 on, which a full table is able to show.
  EXPECT_EQ(scene->GetLoadedMask(), ~u64{0});  // no model file: none loaded, all requested
  ASSERT_NE(GetEventModelCache(0), nullptr);
  scene->Stop();
  scene->Unload(true);
  EXPECT_EQ(scene->GetLoadedMask(), 0u);
  DestroyEventModelCaches();
}

// A character the field keeps names its parts' effect-bank and stage-data
// ids; entries and parts past the model-info table give nothing, and the
// lists stop at 32 ids.
TEST_F(EventSceneTest, ExtraResourcesOfACharacterComeFromItsModelInfoEntry) {
  // The smallest table the loader takes, all zero, so the records written below are the ones that
  // matter.
  std::vector<u8> info(g_ModelInfoTable.GetMinSize(0), 0);
  // Entries are 32 bytes each, counted from kEntryOffset; the part list starts 6 bytes into an
  // entry.
  const auto entry = [&](u32 n) { return info.data() + CModelInfoTable::kEntryOffset + 32 * n; };
  const auto putParts = [&](u32 n, std::initializer_list<u16> parts) {
    u16 words[S_MODEL_ENTRY::kPartSlots];
    // Slots without a part must hold kNoPart. Left at zero they would read as part 0 and add
    // resources that the test doesn't expect.
    std::fill(std::begin(words), std::end(words), S_MODEL_ENTRY::kNoPart);
    std::copy(parts.begin(), parts.end(), words);
    std::memcpy(entry(n) + 6, words, sizeof words);
  };
  // Model 80 with spec byte 0: entry 80 - 71 + 357.
  putParts(366, {5, 6, 5});
  // Part records are 8 bytes each from the start of the table, so part 5 begins at byte 40. Its
  // base goes to byte 42 and its by-variant mark to byte 44.
  info[8 * 5 + 2] = 100;  // part 5: stage-data base 100, by variant
  info[8 * 5 + 4] = 1;
  info[8 * 6 + 2] = 200;  // part 6: base 200, no variants
  putParts(367, {500});   // part 500 lies past the part records
  for (u32 n = 0; n < 6; ++n) {
    // Entries 370 to 375 belong to models 84 to 89 and get seven parts each. Their part ids 1000
    // to 1056 don't overlap, so none is dropped as a repeat while the list fills up.
    const u16 base = static_cast<u16>(1000 + 10 * n);
    putParts(370 + n, {base, static_cast<u16>(base + 1), static_cast<u16>(base + 2), static_cast<u16>(base + 3),
                       static_cast<u16>(base + 4), static_cast<u16>(base + 5), static_cast<u16>(base + 6)});
  }
  m_env.source.Set(7498, info);
  ASSERT_TRUE(g_ModelInfoTable.Load());
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->CollectExtraResources({1, 80, 3, 0});
  scene->CollectExtraResources({1, 80, 3, 0});  // nothing twice
  ASSERT_EQ(scene->GetExtraEffectCount(), 2u);
  // Effect ids are the part id plus 18: part 5 gives 23 and part 6 gives 24. The second 5 in the
  // list and the second call add nothing.
  EXPECT_EQ(scene->GetExtraEffectId(0), 23);
  EXPECT_EQ(scene->GetExtraEffectId(1), 24);
  ASSERT_EQ(scene->GetExtraStageDataCount(), 2u);
  EXPECT_EQ(scene->GetExtraStageDataId(0), 119);  // 100 + 16 + variant 3
  // Part 6 has no by-variant mark, so the variant 3 is left out: 200 + 16 = 216.
  EXPECT_EQ(scene->GetExtraStageDataId(1), 216);
  scene->CollectExtraResources({1, 81, 0, 0});
  EXPECT_EQ(scene->GetExtraEffectCount(), 3u);  // 518, without a part record
  EXPECT_EQ(scene->GetExtraStageDataCount(), 2u);
  scene->CollectExtraResources({1, 70, 0, 0});    // below the character models
  // The entry index is model - 71 + 357 plus the last spec byte: 261 - 71 + 357 + 255 = 802. An
  // index past the table has to be dropped before it is used to read.
  scene->CollectExtraResources({1, 261, 0, 255});  // entry 802: past the table
  EXPECT_EQ(scene->GetExtraEffectCount(), 3u);
  for (u32 n = 0; n < 6; ++n) scene->CollectExtraResources({1, 84 + n, 0, 0});
  EXPECT_EQ(scene->GetExtraEffectCount(), CEventScene::kExtraIds);
  // Three ids were in the list before, so index 31 is the 29th new one. At seven a model that is
  // the first part of the fifth model, 1040, and 1040 + 18 = 1058.
  EXPECT_EQ(scene->GetExtraEffectId(CEventScene::kExtraIds - 1), 1000 + 18 + 4 * 10 + 0);
  scene->ReleaseExtraResources();
  EXPECT_EQ(scene->GetExtraEffectCount(), 0u);
  EXPECT_EQ(scene->GetExtraStageDataCount(), 0u);
  // The table is global. Left loaded, it would still hold this test's records when the next test
  // runs.
  g_ModelInfoTable.Unload();
}

// Start makes the figure-plane manager when there is none; a character whose
// model is flagged as a figure plane takes a plane, Unload gives it back and
// destroys the manager Start made.
TEST_F(EventSceneTest, FigurePlaneCharactersTakeAPlaneUntilUnload) {
  std::vector<u8> info(g_ModelInfoTable.GetMinSize(0), 0);
  const u16 key = 1500;
  // The lookup takes two steps: a table with 4 bytes per model gives the key, and the entry that
  // starts with the same key holds the flags. Entry 40 is an arbitrary place, found by its key
  // 1500.
  std::memcpy(info.data() + CModelInfoTable::kIdKeyOffset + 4 * 300, &key, sizeof key);  // model 300 -> key 1500
  u8* entry = info.data() + CModelInfoTable::kEntryOffset + 32 * 40;
  std::memcpy(entry, &key, sizeof key);
  // The flag that marks a figure plane, stored as a 32-bit word 20 bytes into the entry.
  const u32 flags = 0x10000;
  std::memcpy(entry + 20, &flags, sizeof flags);
  m_env.source.Set(7498, info);
  ASSERT_TRUE(g_ModelInfoTable.Load());
  SetScripts({{EventStamp(0), EventCmd(30, {500, 0, 65535}), EventCmd(30, {501, 0, 65535}), EventEnd()}});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    // Two characters that differ just in the model: 300 has the flagged entry and 301 has no key,
    // so a plane taken for both or for neither would show in the use counts.
    out.spec = {1, id == 500 ? 300u : 301u, 3, 0};  // 301 is not flagged
    return out;
  });
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  ASSERT_TRUE(scene->Start(kEvent));
  // The scene remembers that it made the manager, which decides who destroys it: the check after
  // Unload finds it gone.
  EXPECT_TRUE(scene->MadeFigurePlanes());
  CFigurePlaneManager* planes = CFigurePlaneManager::Get();
  ASSERT_NE(planes, nullptr);
  EXPECT_EQ(planes->GetUses({1, 300, 3, 0}), 1u);
  EXPECT_EQ(planes->GetUses({1, 301, 3, 0}), 0u);
  // Bit 0 belongs to character 500 in slot 0. Character 501 has a slot as well but nothing was
  // requested for it, so its bit stays clear.
  EXPECT_EQ(scene->GetLoadedMask(), 1u);  // no resource manager for the other
  scene->Unload(true);
  EXPECT_EQ(CFigurePlaneManager::Get(), nullptr);
  g_ModelInfoTable.Unload();
}

TEST_F(EventSceneTest, FullResourceSlotsAndAThirdStageStopThePrescan) {
  std::vector<EventCommand> commands{EventStamp(0)};
  // One id more than there are slots. The 65th stops the pre-scan, so the 680 behind it is not
  // registered as a stage.
  for (i32 id = 1; id <= 65; ++id) commands.push_back(EventCmd(30, {id, 0, 65535}));
  commands.push_back(EventCmd(680, {1}));
  commands.push_back(EventEnd());
  SetScripts({commands});
  CEventScene* scene = Load();
  EXPECT_EQ(scene->GetResourceId(63), 64);
  EXPECT_EQ(scene->GetStageId(0), CEventScene::kNoStage);  // the pre-scan stopped at id 65
  EXPECT_EQ(scene->endFrame, 0);  // the start pass went on to the end

  EXPECT_TRUE(scene->AddStage(1));
  EXPECT_TRUE(scene->AddStage(2));
  // A stage that is already registered counts as success and uses no room, so after 1 and 2 it is
  // the third different id that fails, not the third call.
  EXPECT_TRUE(scene->AddStage(1));
  EXPECT_FALSE(scene->AddStage(3));
}

TEST_F(EventSceneTest, CutsStopAtSixtyFourAndDropRepeats) {
  SetScripts({{EventStamp(0), EventEnd()}});
  CEventScene* scene = Load();
  // Starts from an empty cut table with the index at 0. AddCut then uses the index as the place to
  // write, while in running frames the same index counts the cuts passed.
  scene->Reset(0);
  for (i32 f = 0; f < 70; ++f) {
    scene->AddCut(f);
    scene->AddCut(f);
  }
  // Of the 70 stamps, each given twice, 0 to 63 are kept; the repeats and 64 to 69 are dropped, so
  // the last entry is 63.
  EXPECT_EQ(scene->GetCutIndex(), 64);
  EXPECT_EQ(scene->GetCut(63), 63);
}

TEST_F(EventSceneTest, ClockCountsFramesByStepAndFrameMode) {
  SetScripts({{EventStamp(0), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  // 45 steps of 1/30 s make 1.5 s, which is frame 45 at 30 frames a second.
  for (int i = 0; i < 45; ++i) EXPECT_TRUE(Frame(scene));
  EXPECT_EQ(scene->frame, 45);
  EXPECT_NEAR(scene->GetTime(), 1.5f, 1e-4f);

  m_frame.frameMode = 1;  // 60 a second
  EXPECT_TRUE(Frame(scene, 1.0f / 60.0f));
  EXPECT_EQ(scene->frame, 91);  // (1.5 + 1/60) x 60, rounded

  m_frame.frameMode = 2;
  scene->SetSpeed(0.5f);
  // The speed scales the step: 1.5167 + 0.2 x 0.5 is about 1.6167 s, or 48.5 frames. The scene
  // takes frame 48 and then sets the time to 48 / 30 = 1.6, dropping the part of a frame.
  EXPECT_TRUE(Frame(scene, 0.2f));
  // Off speed 1 the time is re-timed from the whole frame.
  EXPECT_EQ(scene->frame, 48);
  EXPECT_NEAR(scene->GetTime(), 1.6f, 1e-5f);
}

TEST_F(EventSceneTest, ClockSaturatesInsteadOfOverflowing) {
  SetScripts({{EventStamp(0), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  // 1e9 seconds at 30 frames a second is 3e10 frames, far above INT32_MAX. Converting such a float
  // to an int is undefined in C++, so the scene has to limit it before the conversion.
  scene->SetStepOverride(1.0e9f);
  (void)Frame(scene);
  EXPECT_EQ(scene->frame, INT32_MAX);
  // The override replaces the step, not the speed. The stop at time zero that the next test checks
  // for a negative speed doesn't apply, and the frame goes all the way to INT32_MIN.
  scene->SetStepOverride(-4.0e9f);
  (void)Frame(scene);
  EXPECT_EQ(scene->frame, INT32_MIN);
}

TEST_F(EventSceneTest, RunningBackwardsStopsAtTimeZeroAndAtTheLastPassedCut) {
  SetScripts({{EventStamp(0), EventCmd(130, {0, 0, 0}), EventStamp(20), EventCmd(130, {1, 0, 0}),
               EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame(scene));
  scene->SetSpeed(-1.0f);
  // One second back from frame 10 would give frame -20. The clock stops at 0, which is also where
  // the last passed cut lies.
  ASSERT_TRUE(Frame(scene, 1.0f));  // would be far below zero
  EXPECT_EQ(scene->GetTime(), 0.0f);
  EXPECT_EQ(scene->frame, 0);

  scene->SetSpeed(1.0f);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Frame(scene));
  // Index 2 means that both cuts, at 0 and 20, have been passed, so the cut at 20 is now the lower
  // limit for running backwards.
  EXPECT_EQ(scene->GetCutIndex(), 2);
  // Speed 0 freezes the clock: the frame stays at 30 while Run still reports that the event is
  // playing.
  scene->SetSpeed(0.0f);
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(scene->frame, 30);
  scene->SetSpeed(-1.0f);
  ASSERT_TRUE(Frame(scene, 1.0f));  // back past the cut at 20
  // One second back from frame 30 would reach frame 0, but the clock is held at the cut at 20, and
  // the time is set to match that frame.
  EXPECT_EQ(scene->frame, 20);
  EXPECT_NEAR(scene->GetTime(), 20.0f / 30.0f, 1e-5f);
}

TEST_F(EventSceneTest, OneCutIsPassedPerFrameEvenAfterALongStep) {
  SetScripts({{EventStamp(0), EventCmd(130, {0, 0, 0}), EventStamp(2), EventCmd(130, {1, 0, 0}), EventStamp(4),
               EventCmd(130, {2, 0, 0}), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  // All three cuts lie behind frame 30 after this step, but the index may move by just one in each
  // call of Run, so two more frames are needed to catch up.
  ASSERT_TRUE(Frame(scene, 1.0f));  // the clock leaps to frame 30
  EXPECT_EQ(scene->GetCutIndex(), 1);
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(scene->GetCutIndex(), 2);
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(scene->GetCutIndex(), 3);
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(scene->GetCutIndex(), 3);
}

TEST_F(EventSceneTest, SixtyFourPassedCutsNeverReadPastTheTable) {
  std::vector<EventCommand> commands;
  for (i32 f = 0; f < 64; ++f) {
    commands.push_back(EventStamp(f));
    commands.push_back(EventCmd(130, {0, 0, 0}));
  }
  commands.push_back(EventStamp(1000));
  commands.push_back(EventEnd());
  SetScripts({commands});
  CEventScene* scene = Load();
  // After 64 cuts the index equals the table size, one past the last entry. The remaining frames
  // check that the scene stops comparing there instead of reading on.
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(scene->GetCutIndex(), 64);
}

TEST_F(EventSceneTest, ClosingFadeStartsTwoSecondsAheadAndTheEventEndsBlackAtTheEndFrame) {
  SetScripts({{EventStamp(0), EventStamp(90), EventEnd()}});
  CEventScene* scene = Load();
  int frames = 0;
  // The end frame is 90 and the fade starts 60 frames before it, at frame 30. The loop follows
  // both limits frame by frame and has an upper bound so a fade that never finishes fails the test
  // instead of hanging it.
  while (!scene->HasEnded()) {
    const bool drawn = Frame(scene);
    // Run returns true while the scripts are playing. After the end command at 90 it returns
    // false, though the scene may need another frame or two before HasEnded is true.
    EXPECT_EQ(drawn, scene->frame <= 90) << scene->frame;  // playing until the end command
    ++frames;
    // Each frame's fade test sees the frame before its step.
    if (scene->HasEnded()) break;
    if (scene->frame <= 30) {
      EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle) << scene->frame;
    } else {
      EXPECT_NE(g_ScreenFade.GetState(), CScreenFade::kIdle) << scene->frame;
    }
    ASSERT_LT(frames, 200);
  }
  EXPECT_TRUE(scene->HasEnded());
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kOut);
  // The black screen is reached by counting frames in Frame, so the last frame is checked as a
  // small range and not as one value.
  EXPECT_GE(scene->frame, 90);
  EXPECT_LE(scene->frame, 92);
}

TEST_F(EventSceneTest, SkipFadesOutRunsTheSkipPassAndEnds) {
  SetScripts({{EventStamp(0), EventStamp(3000), EventEnd()}});
  CEventScene* scene = Load();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame(scene));
  // Takes skipState from 0 to 1 and starts the fade out. The scripts aren't touched until the next
  // Run, which makes the skip pass and moves the state on to 2.
  scene->RequestSkip();
  EXPECT_EQ(scene->skipState, 1u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  scene->RequestSkip();  // a second request changes nothing
  EXPECT_EQ(scene->skipState, 1u);
  EXPECT_FALSE(Frame(scene));  // the skip-check pass ends playing
  EXPECT_EQ(scene->skipState, 2u);
  const i32 frameAtSkip = scene->frame;
  int frames = 0;
  while (!scene->HasEnded()) {
    EXPECT_FALSE(Frame(scene));
    ASSERT_LT(++frames, 40);
  }
  // Half a second is 15 frames at 30 a second; 14 allows for the frame that Run already took
  // above.
  EXPECT_GE(frames, 14);  // a 0.5-s fade
  // The clock goes on at one frame per call during the fade although the scripts no longer play.
  EXPECT_EQ(scene->frame, frameAtSkip + frames);
  EXPECT_TRUE(scene->HasEnded());
  EXPECT_LT(scene->frame, 3000);
}

TEST_F(EventSceneTest, ScriptsWithoutAnEndCommandCloseTwoSecondsAfterTheyRunOut) {
  SetScripts({{EventStamp(0), EventStamp(30)}});
  CEventScene* scene = Load();
  // Without an end command the start pass finds no end frame, so the scene can't plan its closing
  // fade until the scripts have run out.
  EXPECT_EQ(scene->endFrame, -1);
  int frames = 0;
  while (!scene->HasEnded()) {
    (void)Frame(scene);
    if (scene->frame <= 30) {
   EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle) << scene->frame;
    }
    ASSERT_LT(++frames, 200);
  }
  // The last stamp is 30, and two seconds at 30 frames a second add 60, so the end frame is set to
  // 90 while the event runs.
  EXPECT_EQ(scene->endFrame, 90);
  EXPECT_GE(scene->frame, 90);
  EXPECT_LE(scene->frame, 93);
}

TEST_F(EventSceneTest, MusicCommandsPlayOnTheClockAndASkipAppliesTheLastOne) {
  talv::testing::FakeMusicPlayer player;
  SetScripts({{EventStamp(0), EventStamp(2), EventCmd(170, {12}), EventStamp(4), EventCmd(150, {3}),
               EventStamp(10), EventCmd(170, {20}), EventCmd(180, {800}), EventStamp(3000), EventEnd()}});
  CEventScene* scene = Load();
  // Installing the player after Load is early enough here: the first music command stands at stamp
  // 2, and it takes running frames to get there.
  scene->SetMusicPlayer(&player);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Frame(scene));
  ASSERT_EQ(player.played.size(), 1u);
  EXPECT_EQ(player.played[0].track, 12u);
  // Track 12 with variant 3 reads as 123 in the fake. The switch leaves the played list at one
  // entry because 150 starts no track of its own.
  EXPECT_EQ(player.playing, 123);  // 150 switched the playing track's variant
  EXPECT_TRUE(player.stops.empty());

  // The skipped stretch plays 170 and then 180: only the stop is carried out.
  scene->RequestSkip();
  // The skip pass looks ahead over everything left in the script, so it reaches the commands at
  // stamp 10 although the clock has only come to frame 6.
  EXPECT_FALSE(Frame(scene));
  EXPECT_EQ(scene->GetContext(0).musicRequest.kind, 17u);
  // Track 20 would have been stopped at once by the 180 behind it, so it is never started: the
  // list still holds just the first track.
  EXPECT_EQ(player.played.size(), 1u);
  EXPECT_EQ(player.stops, (std::vector<u32>{800}));
}

TEST_F(EventSceneTest, StageCommandRegistersInThePrescanAndSwitchesInTheMainPass) {
  SetScripts({{EventStamp(0), EventCmd(680, {40}), EventCmd(760, {}), EventStamp(5), EventCmd(680, {0x10000 + 41}),
               EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  // Nothing is built here: the loader keeps the ids.
  CEventStageLoader& loader = scene->GetStageLoader();
  EXPECT_EQ(loader.GetStageId(0), 40u);
  // The pre-scan takes the low half of 0x10000 + 41 and registers 41 long before its stamp, so
  // both stages are known when the event begins.
  EXPECT_EQ(loader.GetStageId(1), 41u);
  EXPECT_EQ(loader.GetStage(), nullptr);
  // A pass sees the frame from before its step. Five calls see frames 0 to 4, so the stage still
  // is 40, and the sixth sees frame 5 and switches.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(loader.GetCurrentId(), 40u);
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(loader.GetCurrentId(), 41u);
  scene->Stop();
  EXPECT_EQ(loader.GetStageId(0), CEventStageLoader::kNoStage);
}

// The stages take the stage variant of the event's gallery record; without
// a record, their own.
TEST_F(EventSceneTest, StagesTakeTheVariantOfTheEventsGalleryRecord) {
  SetScripts({{EventStamp(0), EventCmd(680, {40}), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  EXPECT_EQ(scene->GetStageLoader().GetVariant(0), CEventStageLoader::kDefaultVariant);
  CEventScene::Destroy();

  // Filling with 0xFF keeps the other records from matching this event. The one real record sits
  // at index 3, so a lookup that simply takes the first entry would fail.
  std::vector<u8> gallery(sizeof(S_GALLERY_ENTRY) * kGalleryCount, 0xFF);
  S_GALLERY_ENTRY record{};
  record.type = eGALLERY_SCENE;
  record.id = kEvent;
  record.sceneByte = 2;
  std::memcpy(gallery.data() + 3 * sizeof(S_GALLERY_ENTRY), &record, sizeof(record));
  m_env.source.Set(7495, gallery);
  m_env.source.Set(7496, std::vector<u8>(4, 0));
  ASSERT_TRUE(g_GalleryTable.Load());
  // The first scene was destroyed before the table was loaded, as the variant is taken while the
  // event loads; a scene already loaded would keep the default one.
  scene = Load();
  EXPECT_EQ(scene->GetStageLoader().GetVariant(0), 2u);
  EXPECT_EQ(CEventScene::GalleryRecord(kEvent), g_GalleryTable.GetEntry(3));
  EXPECT_EQ(CEventScene::GalleryRecord(-1), nullptr);
  g_GalleryTable.Unload();
}

// The caption track, when one exists, takes the event's captions at Start
// and lets them go at Unload.
TEST_F(EventSceneTest, CaptionTrackHoldsTheEventsCaptionsUntilUnload) {
  SetScripts({{EventStamp(0), EventStamp(1000), EventEnd()}});
  // The layout is a 12-byte head, one entry with two floats, then the text "Hi" with its zero end:
  // 12 + 8 + 3 = 23 bytes. The head holds the entry count at byte 4 and the entry's offset at byte
  // 8.
  std::vector<u8> captions(12 + 8 + 3, 0);
  const u32 count = 1, offset = 12;
  const f32 span[2] = {0.0f, 2.0f};
  std::memcpy(captions.data() + 4, &count, 4);
  std::memcpy(captions.data() + 8, &offset, 4);
  std::memcpy(captions.data() + 12, span, 8);
  captions[20] = 'H';
  captions[21] = 'i';
  m_env.source.Set(CSubtitleTrack::kFirstFileId + kEvent, captions);

  CEventScene* scene = Load();  // no track: nothing loaded
  scene->Stop();
  scene->Unload(true);
  // Makes the track, as the first load above ran without one. The scene doesn't create a track
  // itself, it fills one that exists.
  CSubtitleTrack* track = GetSubtitleTrack(&m_env.mainHeap);
  ASSERT_NE(track, nullptr);
  EXPECT_FALSE(track->IsLoaded());
  scene = Load();
  EXPECT_TRUE(track->IsLoaded());
  EXPECT_EQ(track->GetEntryCount(), 1u);
  scene->Stop();
  scene->Unload(true);
  EXPECT_FALSE(track->IsLoaded());
  // The track came from this test's heap and is kept globally, so it has to go before the
  // fixture's heap does.
  ReleaseSubtitleTrack();
}

// The scene view reads the environment cache's current block from Reset
// until Stop, which terminates it; Prepare makes it again.
TEST_F(EventSceneTest, ViewReadsTheCurrentEnvironmentBlockUntilStop) {
  SetScripts({{EventStamp(0), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  ASSERT_TRUE(scene->IsViewReady());
  ASSERT_NE(scene->GetEnvironment().Current(), nullptr);
  // The view points at the cache's own block instead of a copy, so a change to the current
  // environment is seen without handing it over again. The pointer therefore must be dropped when
  // the cache ends.
  EXPECT_EQ(scene->GetView().GetExternalBlock(), scene->GetEnvironment().Current());
  ASSERT_TRUE(Frame(scene));
  scene->Stop();
  EXPECT_EQ(scene->GetView().GetExternalBlock(), nullptr);
  EXPECT_FALSE(scene->IsViewReady());
  scene->Unload(true);
  EXPECT_EQ(scene->GetView().GetExternalBlock(), nullptr);
  CEventScene::Destroy();
  // Counted as blocks after Stop, Unload and Destroy, so a single small allocation left behind by
  // the view would show.
  EXPECT_EQ(m_env.mainHeap.CountUsedBlocks(), 0u);  // the view's light sets went with Stop
}

// Two lights of the script reach what the event render set-up appends to
// the frame's light list.
TEST_F(EventSceneTest, TwoLightsReachTheRenderSetUpsLightRecords) {
  SetScripts({{EventStamp(0), EventFloats(890, {0, 0, 1, 0.5f, 0.25f, 10, 2, 0, 9, 9, 9, 7, 8, 9}),
               EventFloats(890, {1, 0, 1, 1, 1, 20, 3, 4, 9, 9, 9, 7, 8, 9}), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  // The light commands belong to the main pass. After Load, before any frame has run, the list
  // still has to be empty.
  EXPECT_EQ(scene->BuildLightRecords().GetCount(), 0u);
  ASSERT_TRUE(Frame(scene));
  const CLocalLightList& records = scene->BuildLightRecords();
  ASSERT_EQ(records.GetCount(), 2u);
  // Cells 5 to 7 of command 890 are the position, so x is 10 and 20 for the two lights and z of
  // the second is 4.
  EXPECT_EQ(records.GetRecord(0).position[0], 10.0f);
  EXPECT_EQ(records.GetRecord(1).position[0], 20.0f);
  EXPECT_EQ(records.GetRecord(1).position[2], 4.0f);
  CEventScene::AppendLightsCallback(nullptr, 0);  // no list: nothing
}

// 750 past stamp 0 starts its movie on the plane in the main pass; the
// plane is stepped and drawn while it plays and released by Stop.
TEST_F(EventSceneTest, MovieCommandPlaysOnThePlaneUntilItEnds) {
  talv::testing::FakeMoviePlane plane;
  // The fake plane reports its end after three steps, which is what the loop of three frames
  // further down uses up.
  plane.framesToPlay = 3;
  SetScripts({{EventStamp(0), EventStamp(2), EventCmd(750, {4, 1500, -250}), EventStamp(1000), EventEnd()}});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  // The plane is installed before Load so that the scene can take it while it prepares the event.
  CEventScene::Get()->SetMoviePlane(&plane);
  CEventScene* scene = Load();
  ASSERT_TRUE(scene->HasMoviePlane());
  EXPECT_EQ(scene->GetIntroMoviePending(), 0u);  // not an intro
  ASSERT_TRUE(Frame(scene));
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(plane.starts, 0);
  ASSERT_TRUE(Frame(scene));  // frame 2
  // The first two passes saw frames 0 and 1; the third sees frame 2 and starts the movie. Starts
  // must go up once, not on each later frame.
  EXPECT_EQ(plane.starts, 1);
  EXPECT_EQ(plane.movie, 4);
  // The script gives the position in thousandths as integers: 1500 becomes 1.5 and -250 becomes
  // -0.25.
  EXPECT_FLOAT_EQ(plane.x, 1.5f);
  EXPECT_FLOAT_EQ(plane.y, -0.25f);
  EXPECT_TRUE(scene->IsMoviePlaying());
  scene->Draw2D();
  EXPECT_EQ(plane.draws, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(scene));
  EXPECT_FALSE(scene->IsMoviePlaying());  // the plane reported its end
  // Drawing after the movie has ended must leave the plane alone, so the draw count stays at 1.
  scene->Draw2D();
  EXPECT_EQ(plane.draws, 1);
  scene->Stop();
  EXPECT_EQ(plane.releases, 1);
  EXPECT_FALSE(scene->HasMoviePlane());
}

TEST_F(EventSceneTest, StepOverrideReplacesOneFramesStep) {
  // At stamp 0 the start pass sets it up before the first frame.
  SetScripts({{EventStamp(0), EventCmd(810, {500}), EventEnd()}});
  // The cell is in thousandths of a second, so 500 stands for a step of 0.5 s. It is held as
  // pending until a frame uses it.
  EXPECT_TRUE(Load()->IsStepOverridePending());
  CEventScene::Destroy();

  // At a later stamp the check pass carries it out (the start pass stops at
  // it there, so it is handed in directly).
  SetScripts({{EventStamp(0), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  ASSERT_TRUE(Frame(scene));
  // The call refers to this array through a pointer, so the cells have to stay alive until
  // RunCommand returns.
  const u32 cells[] = {500};
  EventScriptCall call;
  call.code = 810;
  // Index and family are looked up from the code in the same way for any command, so the call is
  // dispatched like one read from a script.
  call.index = FindEventScriptCode(810);
  call.family = EventScriptFamily(call.index);
  call.stamp = 1;
  call.args = cells;
  call.argCount = 1;
  EXPECT_TRUE(scene->RunCommand(scene->GetContext(0), EventScriptPass::kCheck, call));
  EXPECT_TRUE(scene->IsStepOverridePending());
  ASSERT_TRUE(Frame(scene));
  // The second frame takes 0.5 s instead of its own 1/30 s. The override is used once: the third
  // frame adds the normal step again and ends at 2/30 + 0.5 s.
  EXPECT_NEAR(scene->GetTime(), kStep30 + 0.5f, 1e-5f);
  ASSERT_TRUE(Frame(scene));
  EXPECT_NEAR(scene->GetTime(), 2 * kStep30 + 0.5f, 1e-5f);
}

TEST_F(EventSceneTest, OriginTurnsLightsAndSetsTheCamerasOrigin) {
  // Origin (100, 0, 50), yaw 90: a local x of 10 lands at z - 10.
  SetScripts({{EventStamp(0), EventCmd(20, {100, 0, 50, 90}),
               EventFloats(890, {0, 0, 1, 0.5f, 0.25f, 10, 2, 0, 9, 9, 9, 7, 8, 9}), EventStamp(1),
               LightParam(0, 20, 0.1f, 0.2f, 0.3f), LightParam(0, 0, 0, 0, 10), EventStamp(1000),
               EventEnd()}});
  CEventScene* scene = Load();
  EXPECT_EQ(scene->GetCamera().GetOrigin().x, 100.0f);
  EXPECT_NEAR(scene->GetOriginRotation().y, 1.5707963f, 1e-6f);
  ASSERT_TRUE(Frame(scene));
  // Local (10, 2, 0) turned by 90 degrees becomes (0, 2, -10), and with the origin added (100, 2,
  // 40). Lights are stored in world space, already turned and moved.
  const EventLight& light = scene->GetLights().GetLight(0);
  EXPECT_EQ(light.id, 0);
  EXPECT_NEAR(light.position.x, 100.0f, 1e-3f);
  EXPECT_NEAR(light.position.y, 2.0f, 1e-3f);
  EXPECT_NEAR(light.position.z, 40.0f, 1e-3f);
  EXPECT_EQ(light.colour.x, 1.0f);
  EXPECT_EQ(light.colour.w, 1.0f);
  EXPECT_EQ(light.vector.x, 7.0f);
  EXPECT_EQ(scene->GetLights().GetEntryCount(), 1u);
  // The scene's light set holds it as the frame's light list will take it.
  ASSERT_EQ(scene->GetLightSet().GetCount(), 1u);
  EXPECT_NEAR(scene->GetLightSet().GetEntries()[0].position[2], 40.0f, 1e-3f);
  EXPECT_EQ(scene->GetLightSet().GetEntries()[0].cone[0], 7.0f);
  ASSERT_TRUE(Frame(scene));
  EXPECT_NEAR(scene->GetLights().GetLight(0).colour.y, 0.2f, 1e-6f);
  // Field 0 sets the position and goes through the origin too: local (0, 0, 10) turns to (10, 0,
  // 0) and gives (110, 0, 50). Field 20, a colour, is taken as given.
  EXPECT_NEAR(scene->GetLights().GetLight(0).position.x, 110.0f, 1e-3f);
  EXPECT_NEAR(scene->GetLights().GetLight(0).position.z, 50.0f, 1e-3f);
}

TEST_F(EventSceneTest, FlowCommandsSetTheirWords) {
  SetScripts({{EventStamp(0), EventCmd(750, {3, 500, 250}), EventFloats(350, {0.0f}), EventFloats(360, {0.0f}),
               EventFloats(860, {2.5f}), EventCmd(970, {0x10001}), EventCmd(800, {1}), EventStamp(1),
               EventFloats(350, {12.0f}), EventCmd(970, {0x10000}), EventCmd(800, {7}), EventStamp(1000),
               EventEnd()}});
  CEventScene* scene = Load();
  EXPECT_EQ(scene->GetNeedsMoviePlane(), 1u);
  EXPECT_EQ(scene->GetIntroMoviePending(), 1u);
  EXPECT_EQ(scene->GetPendingMovie().movie, 3);
  // As with the later form of 750, the position is in thousandths: 500 and 250 become 0.5 and
  // 0.25. At stamp 0 the movie is kept as a pending intro and is not started by the main pass.
  EXPECT_EQ(scene->GetPendingMovie().x, 0.5f);
  EXPECT_EQ(scene->GetPendingMovie().y, 0.25f);
  ASSERT_TRUE(Frame(scene));
  // A distance of 0.0 in 350 or 360 asks for the default, 32 for near and 45000 for far; other
  // values, like 12.0 at stamp 1, are stored as they are.
  EXPECT_EQ(scene->GetCameraParams()->storedNear, 32.0f);
  EXPECT_EQ(scene->GetCameraParams()->storedFar, 45000.0f);
  EXPECT_EQ(scene->GetCameraParams()->storedScale, 2.5f);
  // 970 is read by its low half and stored the other way round: 0x10001 gives 0 here and 0x10000
  // gives 1 at the next stamp.
  EXPECT_EQ(scene->GetStageReady(), 0u);
  EXPECT_EQ(EventSceneActiveFlag, 0u);
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(scene->GetCameraParams()->storedNear, 12.0f);
  EXPECT_EQ(scene->GetStageReady(), 1u);
  EXPECT_EQ(EventSceneActiveFlag, 0u);  // 7 changes nothing
  // The commands write the stored words of the camera parameters. ResetCamera is the step that
  // copies them into the camera itself.
  scene->ResetCamera();
  EXPECT_EQ(scene->GetCamera().GetNear(), 12.0f);
  EXPECT_EQ(scene->GetCamera().GetScale(), 2.5f);
}

TEST_F(EventSceneTest, WeatheringCommandSetsTheSharedBlendSetting) {
  EventCommand weather{950, {EventInt(0), EventFloat(3.75f), EventFloat(0.25f), EventInt(0), EventInt(0)}, {}};
  SetScripts({{EventStamp(0), weather, EventStamp(1000), EventEnd()}});
  orgl::CWeatheringParameter* parameter = orgl::CWeatheringParameter::Create(&m_env.mainHeap);
  ASSERT_NE(parameter, nullptr);
  // The accessory keeps its parameter in a shared pointer, so the old one is saved here and put
  // back before this test's parameter is destroyed; the other order would leave a dangling
  // pointer.
  orgl::CWeatheringParameter* saved = orgl::CWeatheringAccessory::GetParameter();
  orgl::CWeatheringAccessory::SetParameter(parameter);
  CEventScene* scene = Load();
  ASSERT_TRUE(Frame(scene));
  // The index is the whole part of 3.75. The weight is the separate cell 0.25, not the fraction
  // 0.75.
  EXPECT_EQ(parameter->m_blendIndex, 3u);
  EXPECT_EQ(parameter->m_blendWeight, 0.25f);
  // 1e20 doesn't fit an integer, so the index must not be converted at all. The weight is still
  // taken, which shows that the two are handled separately.
  scene->SetWeatheringParams(1.0e20f, 0.5f);  // no integer: the index stays
  EXPECT_EQ(parameter->m_blendIndex, 3u);
  EXPECT_EQ(parameter->m_blendWeight, 0.5f);
  orgl::CWeatheringAccessory::SetParameter(saved);
  parameter->Destroy();
}

TEST_F(EventSceneTest, CutCommandSetsTheClockBackToItsStamp) {
  SetScripts({{EventStamp(0), EventStamp(120), EventCmd(130, {1, 0, 0}), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  for (int i = 0; i < 123; ++i) ASSERT_TRUE(Frame(scene, i == 0 ? 119.0f / 30.0f : kStep30));
  // The frame that ran the cut at 120 was entered at 123 at the latest.
  EXPECT_LE(scene->frame, 1000);
  // Sets frame and time together: 120 / 30 = 4.0 s. If just the frame were set, the next step
  // would compute it again from the old time and undo the jump.
  scene->JumpToFrame(1, 120, 0);
  EXPECT_EQ(scene->frame, 120);
  EXPECT_NEAR(scene->GetTime(), 4.0f, 1e-5f);
}

TEST_F(EventSceneTest, FadeCommandDrivesTheScreenFadeOrTheScenesOverlay) {
  // One fade command and what it should do. The low half of the second cell picks the target, 1
  // for the screen fade and 0 for the scene's overlay, and the third cell gives the direction, 0
  // for in and 1 for out.
  struct Case {
    std::vector<i32> cells;
    u32 state;
    u32 colour;
    // Zero marks a case that goes to the screen fade; for those the overlay must stay clear.
    u8 overlayRed;
    bool overlayShows;  // a fade in starts opaque, a fade out clear
  };
  const Case cases[] = {
      {{30, 1, 0, 255, 255, 255}, CScreenFade::kFadingIn, 0xFFFFFFFFu, 0, false},
      {{30, 1, 0, 255, 255, 0}, CScreenFade::kFadingIn, 0xFF000000u, 0, false},
      {{30, 1, 1, 255, 255, 255}, CScreenFade::kFadingOut, 0xFFFFFFFFu, 0, false},
      {{30, 0x10000, 0, 255, 0, 0}, CScreenFade::kIdle, 0xFF000000u, 255, true},  // the scene's overlay
      {{30, 0, 1, 255, 0, 0}, CScreenFade::kIdle, 0xFF000000u, 255, false},
  };
  for (const Case& c : cases) {
    g_ScreenFade = CScreenFade{};
    EventCommand fade{430, {}, {}};
    for (const i32 v : c.cells) fade.cells.push_back(EventInt(v));
    SetScripts({{EventStamp(0), EventStamp(1), fade, EventStamp(1000), EventEnd()}});
    CEventScene* scene = Load();
    // Run is called directly so that Frame's own count of the fade out can't alter the state under
    // test. The first call sees frame 0 and the second sees frame 1, where the fade command
    // stands.
    EXPECT_TRUE(scene->Run(kStep30));
    EXPECT_TRUE(scene->Run(kStep30));
    EXPECT_EQ(g_ScreenFade.GetState(), c.state) << c.cells[1];
    // The screen fade gives white for (255, 255, 255) and black for (255, 255, 0), so it doesn't
    // take the colour as it is. The overlay keeps its red.
    EXPECT_EQ(g_ScreenFade.GetColour(), c.colour) << c.cells[1];
    const CEventScreenOverlay& overlay = scene->GetOverlay();
    if (c.overlayRed) {
      EXPECT_EQ(overlay.GetRgba()[0], c.overlayRed);
      // The sign of the total depends on the direction of the fade, so its size is compared: 30
      // frames at 30 a second are 1 s.
      EXPECT_NEAR(std::fabs(overlay.GetTotal()), 1.0f, 1e-6f);  // 30 frames at 30
      // The fade has only just begun, so 127 is enough to tell the nearly opaque start of a fade
      // in from the nearly clear start of a fade out.
      EXPECT_EQ(overlay.GetAlpha() > 127, c.overlayShows) << int(overlay.GetAlpha());
    } else {
      EXPECT_EQ(overlay.GetAlpha(), 0);
    }
    CEventScene::Destroy();
  }
}

TEST_F(EventSceneTest, EnvironmentCommandsCacheAndSelectBlocks) {
  SetScripts({{EventStamp(0), EventCmd(710, {9999}), EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  EXPECT_TRUE(scene->IsEnvironmentCached(9999));
  std::vector<f32> block(kEventEnvironmentFloats, 3.0f);
  scene->LoadEnvironment(4, block.data());
  scene->SelectEnvironment(4);
  EXPECT_EQ(scene->GetEnvironmentBlock()[0], 3.0f);
  // The block was filled with 3.0 throughout, yet this float reads 1.0: the scene sets it itself,
  // so a loaded block is not passed on unchanged.
  EXPECT_EQ(scene->GetEnvironmentBlock()[385], 1.0f);
}

TEST_F(EventSceneTest, EnvironmentCommandsWriteTheCurrentBlockAndHourPresetsReplaceIt) {
  SetScripts({{EventStamp(0), EventFloats(5540, {1.5f, 2.5f}), EventStamp(1), talv::fixtures::EventTimeOfDay(13.9f),
               EventStamp(2), talv::fixtures::EventTimeOfDay(24.0f), EventFloats(5540, {-0.0f, 4.5f}),
               EventStamp(1000), EventEnd()}});
  CEventScene* scene = Load();
  // Preset record r starts with 100 + r.
  std::vector<f32> presets(kEnvironmentBlockRecords * kEventEnvironmentFloats, 0.5f);
  // The other floats are 0.5, so the first one alone tells which record was copied and 0.5 at 553
  // tells that a copy overwrote the command's value.
  for (u32 r = 0; r < kEnvironmentBlockRecords; ++r) presets[r * kEventEnvironmentFloats] = 100.0f + r;
  CEnvironmentSet* set = scene->GetEnvironmentSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->presets, nullptr);
  // The set borrows this vector's memory. The pointer has to be cleared again before the test
  // returns and the vector is freed.
  set->presets = presets.data();
  set->presetCount = kEnvironmentBlockRecords;

  // Stays valid for the whole test: presets are copied into the current block, so later frames
  // change the values behind this pointer and not the pointer.
  const f32* block = scene->GetEnvironmentBlock();
  ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(block[553], 1.5f);
  EXPECT_EQ(block[554], 2.5f);
  ASSERT_TRUE(Frame(scene));  // 13.9: no hour of the table, record 0
  EXPECT_EQ(block[0], 100.0f);
  EXPECT_EQ(block[553], 0.5f);
  // Commands at one stamp run in script order. The preset replaces the whole block first, then
  // 5540 writes 4.5 to 554, while its -0.0 leaves the preset's 0.5 in 553.
  ASSERT_TRUE(Frame(scene));  // 24: the last hour, record 28; then 5540 on top
  EXPECT_EQ(block[0], 128.0f);
  EXPECT_EQ(block[553], 0.5f);
  EXPECT_EQ(block[554], 4.5f);
  set->presets = nullptr;  // the test's block
  set->presetCount = 0;
}

TEST_F(EventSceneTest, TruncatedCommandsStopThePassWithoutActing) {
  struct Case {
    EventCommand command;
  };
  // Each command lacks at least one cell that it needs, for example three of the four for the
  // origin. A missing cell must stop the pass before anything is written, so no half-applied
  // command is left.
  const Case cases[] = {{EventCmd(20, {1, 2, 3})}, {EventCmd(890, {0, 0, 1})}, {EventCmd(810, {})},
                        {EventCmd(430, {30, 1, 0})}, {EventCmd(710, {})}};
  for (const Case& c : cases) {
    g_ScreenFade = CScreenFade{};
    SetScripts({{EventStamp(0), c.command, EventStamp(1000), EventEnd()}});
    // The short command stands at stamp 0, where the pre-scan, the start pass and the main pass
    // can all meet it, and loading must still succeed.
    CEventScene* scene = Load();
    (void)scene->Run(kStep30);
    (void)scene->Run(kStep30);
    EXPECT_EQ(scene->GetOrigin().x, 0.0f) << c.command.code;
    EXPECT_NE(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
    EXPECT_FALSE(scene->IsEnvironmentCached(0));
    EXPECT_EQ(scene->GetLights().GetEntryCount(), 0u);
    EXPECT_FALSE(scene->IsStepOverridePending());
    CEventScene::Destroy();
  }
}

TEST_F(EventSceneTest, MovieScriptRunsOnTheMovieClockAtThirtyFramesASecond) {
  // Stored under event 12, which is also the number given to Setup and LoadMovieScript below.
  SetScripts({{EventStamp(0), EventStamp(48), EventEnd()}}, 12);
  m_frame.frameMode = 1;  // 60 a second: the movie clock does not care
  ASSERT_TRUE(CEventScene::Create(&m_env.fileHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->Setup(12, 1, 1, 1, 0, 0);
  EXPECT_FALSE(scene->PrepareMovieScript());  // nothing loaded
  ASSERT_TRUE(scene->LoadMovieScript(12));
  EXPECT_EQ(scene->GetState(), CEventScene::kLoaded);
  EXPECT_FALSE(scene->LoadMovieScript(12));
  ASSERT_TRUE(scene->PrepareMovieScript());
  EXPECT_EQ(scene->GetState(), CEventScene::kRunning);
  EXPECT_EQ(scene->endFrame, -1);

  // At movie time 0 the call succeeds without moving the clock, so the script can't run ahead of
  // the picture.
  EXPECT_TRUE(scene->RunMovieScript(0));  // held until the movie shows a frame
  EXPECT_EQ(scene->frame, 0);
  // Movie time is in microseconds: 1,600,000 is 1.6 s, and at 30 frames a second that is frame 48.
  EXPECT_TRUE(scene->RunMovieScript(1'600'000));
  EXPECT_EQ(scene->frame, 48);
  EXPECT_EQ(scene->endFrame, -1);  // the pass saw frame 0
  // 1.7 s would be frame 51. The pass sees frame 48 first, meets the end command there and ends
  // the script, so the clock stays at 48.
  EXPECT_FALSE(scene->RunMovieScript(1'700'000));  // the end command at 48
  EXPECT_EQ(scene->endFrame, 48);
  EXPECT_EQ(scene->frame, 48);

  scene->SetSkip();
  EXPECT_FALSE(scene->RunMovieScript(1'800'000));
  scene->StopMovieScript();
  EXPECT_EQ(scene->GetState(), CEventScene::kStopped);
  // The movie script has its own stop and unload pair, used in the same order as Stop and Unload.
  // The event number stays in the request while its request word is cleared.
  scene->UnloadMovieScript(true);
  EXPECT_EQ(scene->GetState(), CEventScene::kIdle);
  EXPECT_EQ(scene->GetRequest().eventNumber, 12);
  EXPECT_EQ(scene->GetRequest().requestWord, 0u);
  CEventScene::Destroy();
  EXPECT_EQ(m_env.fileHeap.GetUsedSize(), 0u);
}

// Counts the effects the scene starts and releases.
class SceneEffectPlayer : public IEventEffectPlayer {
 public:
  // Serials count up from 1 in order of creation, so a handle also tells the position of its id in
  // the list.
  EffectHandle Create(u32 effectId, u32, i32) override {
    ids.push_back(effectId);
    return {static_cast<u32>(ids.size()), static_cast<u32>(ids.size())};
  }
  bool IsAlive(EffectHandle h) override { return h.serial > released; }
  // Keeps the highest serial released, not a set: releasing serial 3 makes 1 and 2 read as dead
  // too. This is enough for tests that check what was created and where.
  void Release(EffectHandle h) override { released = std::max(released, h.serial); }
  void Detach(EffectHandle) override {}
  void SetFadeTime(EffectHandle, f32) override {}
  void AttachToBone(EffectHandle, u32, i32) override {}
  void SetPose(EffectHandle, const orgl::S_FLOAT_MATRIX44& m) override { pose = m; }
  void SetTransform(EffectHandle, const orgl::S_FLOAT_MATRIX44&) override {}
  void SetFadeIn(EffectHandle, f32) override {}
  void SetFlag(EffectHandle) override {}
  void SetHidden(EffectHandle, bool) override {}

  std::vector<u32> ids;
  u32 released = 0;
  orgl::S_FLOAT_MATRIX44 pose{};
  bool LoadBank(u32 event) override {
    (void)event;
    return true;
  }
  void UnloadBank() override {}
};

TEST_F(EventSceneTest, EffectCommandPlacesAWorldEffectThroughTheOrigin) {
  // 820: actor -1, bone 0, effect 0x10000 + 77, position, rotation, scale.
  EventCommand effect{820, {EventInt(-1), EventInt(0), EventInt(0x10000 + 77)}, {}};
  for (const f32 v : {10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}) effect.cells.push_back(EventFloat(v));
  // The same command for actor 3, which the script never creates. It has to be passed over without
  // a call to the player.
  EventCommand onMissingActor = effect;
  onMissingActor.cells[0] = EventInt(3);
  SetScripts({{EventStamp(0), EventCmd(20, {100, 0, 50, 90}), EventStamp(1), effect, onMissingActor,
               EventStamp(1000), EventEnd()}});
  SceneEffectPlayer player;
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene::Get()->SetEffectPlayer(&player);
  CEventScene* scene = Load();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(scene));
  ASSERT_EQ(player.ids, std::vector<u32>{77});  // actor 3 does not exist: nothing
  // Local x 10 goes through the origin (100, 0, 50) with yaw 90 and comes out at x 100, z 40, the
  // same result as for the light in the origin test.
  EXPECT_NEAR(player.pose.m[3][0], 100.0f, 1e-3f);
  EXPECT_NEAR(player.pose.m[3][2], 40.0f, 1e-3f);
  const orgl::S_FLOAT_MATRIX44& origin = scene->GetEffects().GetOriginMatrix();
  EXPECT_EQ(origin.m[3][0], 100.0f);
  // A one in row 2, column 0 means that local z points along world x, which is the 90-degree turn;
  // the translation sits in row 3.
  EXPECT_NEAR(origin.m[2][0], 1.0f, 1e-6f);
  CEventScene::Destroy();  // its unload still calls the player
}


// The model side of the scene's actors: visuals are counted, not drawn.
class SceneActorVisuals final : public IEventActorVisuals {
 public:
  // Each visual is held by a unique_ptr, so the pointers handed to the actor table stay good when
  // the vector grows.
  CSceneCharaVisual* CreateFromSpec(u32 kind, u32 model, u32, u8) override {
    specs.push_back({kind, model});
    made.push_back(std::make_unique<CSceneCharaVisual>());
    return made.back().get();
  }
  CSceneCharaVisual* CreateFromChara(u32) override { return nullptr; }
  // Only counts. The visual lives on until the fake itself goes, so a test may still look at it
  // after the actor has been released.
  void Release(CSceneCharaVisual*) override { ++released; }
  bool GetBoneMatrix(CSceneCharaVisual*, u32, orgl::S_FLOAT_MATRIX44*) override { return false; }
  void SetShown(CSceneCharaVisual*, bool) override {}
  void Pose(CSceneCharaVisual*, const EventActorPose& pose) override {
    lastWorld = pose.world;
    ++poses;
  }
  std::vector<std::pair<u32, u32>> specs;
  std::vector<std::unique_ptr<CSceneCharaVisual>> made;
  u32 released = 0, poses = 0;
  orgl::S_FLOAT_MATRIX44 lastWorld{};
  CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) override { return CreateFromChara(modelId); }
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) override { return nullptr; }
  bool IsReady() override { return true; }
};

TEST_F(EventSceneTest, ActorsAreMadePlacedShownAndReleasedThroughTheScene) {
  talv::fixtures::EventCommand offset{250, {talv::fixtures::EventInt(7), talv::fixtures::EventFloat(1.0f),
                                            talv::fixtures::EventFloat(2.0f), talv::fixtures::EventFloat(3.0f)}, {}};
  SetScripts({{EventStamp(0), EventCmd(30, {500, 7, 65535}), EventCmd(30, {501, 8, 65535}), offset,
               EventCmd(720, {7, 15}), EventCmd(720, {9, 15}), EventStamp(100), EventEnd()}});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  SceneActorVisuals visuals;
  scene->SetActorVisuals(&visuals);
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    // Character 500 gets an actor built from its spec, while 501 resolves to a plain model, for
    // which no spec actor is made although it asks for table index 8.
    out.kind = id == 500 ? EventResolvedChara::kCharacter : EventResolvedChara::kModel;
    out.id = id;
    out.spec = {1, 200, 3, 1};
    return out;
  });
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(kEvent));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  // Runs the start pass once more, so actor 7 is made anew. The counts below check that the visual
  // of the earlier round was let go.
  scene->Reset(0);
  CEventActorTable& actors = scene->GetActors();
  ASSERT_TRUE(actors.HasActor(7));
  EXPECT_FALSE(actors.HasActor(8));  // a plain model id builds no spec actor
  ASSERT_GE(visuals.specs.size(), 1u);  // the start pass runs on Start and on Reset
  EXPECT_EQ(visuals.specs[0].second, 200u);
  // One visual is in use, that of actor 7; all earlier ones must have been released, however often
  // the start pass has run.
  EXPECT_EQ(visuals.released, visuals.specs.size() - 1);  // a remade slot let go of its visual
  EXPECT_TRUE(scene->ActorExists(7));

  (void)Frame(scene);
  EXPECT_EQ(actors.GetActor(7).offset.y, 2.0f);
  EXPECT_TRUE(actors.IsVisible(7));
  EXPECT_TRUE(scene->IsActorVisible(7));
  EXPECT_GE(visuals.poses, 1u);
  EXPECT_FLOAT_EQ(visuals.lastWorld.m[3][2], 3.0f);  // origin 0, then the offset
  // 15 frames at 30 a second, less the frame posed.
  EXPECT_NEAR(actors.GetActor(7).timer, 0.5f - kStep30, 1e-5f);

  // A skipped event poses nothing.
  const u32 posed = visuals.poses;
  // From here on Run still moves the clock and the fade, but the pose count has to stay where it
  // was.
  scene->RequestSkip();
  (void)Frame(scene);
  EXPECT_EQ(visuals.poses, posed);

  scene->Stop();
  EXPECT_EQ(visuals.released, visuals.specs.size());
  EXPECT_FALSE(actors.HasActor(7));
  CEventScene::Destroy();
}


// The event's motion file: one character motion of 60 frames.
std::vector<u8> g_sceneMotionArchive;

// Serves the motion bank from the global vector, as this function has no argument that could carry
// the data. Load the vector before the scene opens the bank.
bool ReadSceneMotionArchive(u32, void* buffer, u64 offset, u64 size) {
  // The offset is checked first so that the subtraction can't wrap around. In an archive of 100
  // bytes, offset 90 leaves 10, so a read of 20 is refused; adding offset and size instead could
  // overflow.
  if (offset > g_sceneMotionArchive.size() || size > g_sceneMotionArchive.size() - offset) return false;
  std::memcpy(buffer, g_sceneMotionArchive.data() + offset, size);
  return true;
}

std::vector<u8> SceneMotionArchive() {
  talv::fixtures::A2gFile file;
  // The length of 60 frames is two seconds at 30 a second, longer than the few frames the tests
  // play, so a motion doesn't run out in between.
  file.frameCount = 60;
  talv::fixtures::A2gKey key;
  key.c[0] = {0.0f, 0.0f, 1.0f};
  file.tracks = {{2, {talv::fixtures::A2gGroup{0, {0}, {key}}}}};
  return talv::fixtures::WriteSceneMotionBank({{talv::fixtures::WriteA2g(file)}});
}

TEST_F(EventSceneTest, MotionCommandRegistersInTheStartPassAndPlaysOnTheActorAtItsStamp) {
  g_sceneMotionArchive = SceneMotionArchive();
  SetScripts({{EventStamp(0), EventCmd(30, {500, 7, 65535}), EventStamp(3), EventCmd(40, {7, 0}),
               EventCmd(40, {7, 900}), EventStamp(100), EventEnd()}});
  SceneActorVisuals visuals;
  CEventScene* scene = LoadWithActors(&visuals, ReadSceneMotionArchive);
  CSceneMotionBank& bank = scene->GetMotionBank();
  EXPECT_EQ(bank.GetCount(), 1);
  EXPECT_GE(bank.GetRegistrations(), 1u);  // 900 lies past the catalogue: not registered
  CEventActorTable& actors = scene->GetActors();
  ASSERT_TRUE(actors.HasActor(7));
  // These passes see frames 0 to 2. The motion is registered by then but must not be on the actor
  // before the pass that sees frame 3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(scene));
  EXPECT_EQ(actors.GetActor(7).motion, nullptr);
  ASSERT_TRUE(Frame(scene));  // frame 3: the main pass starts the motion
  ASSERT_NE(actors.GetActor(7).motion, nullptr);
  EXPECT_EQ(actors.GetActor(7).motion, bank.GetMotion(0));  // 900 is 0 modulo 100
  // The motion starts from its beginning when the command runs, not from the scene's time, so
  // barely a frame of it can have gone by.
  EXPECT_LT(actors.GetActor(7).motionTime, 2 * kStep30);
  scene->Stop();
  EXPECT_EQ(bank.GetCount(), 0);  // closed
  CEventScene::Destroy();
}

// A cut hides the actors whose show timer has run out; a clock off its
// normal speed sets every playing actor's motion time from the last cut.
TEST_F(EventSceneTest, CutsHideActorsWithoutAShowTimerAndSlowClocksSetMotionTimes) {
  g_sceneMotionArchive = SceneMotionArchive();
  SetScripts({{EventStamp(0), EventCmd(30, {500, 7, 65535}), EventCmd(30, {500, 8, 65535}), EventStamp(1),
               EventCmd(720, {7, 15}), EventCmd(720, {8, 1}), EventCmd(40, {7, 0}), EventStamp(5),
               EventCmd(130, {0, 0, 0}), EventStamp(1000), EventEnd()}});
  SceneActorVisuals visuals;
  CEventScene* scene = LoadWithActors(&visuals, ReadSceneMotionArchive);
  CEventActorTable& actors = scene->GetActors();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Frame(scene));
  ASSERT_TRUE(actors.IsVisible(7));
  ASSERT_TRUE(actors.IsVisible(8));
  // The extra count keeps the loop from running forever if the clock should stop moving.
  for (int i = 0; i < 60 && scene->frame < 5; ++i) ASSERT_TRUE(Frame(scene));
  ASSERT_GE(scene->frame, 5);
  ASSERT_TRUE(Frame(scene));  // the cut's frame has run
  // 720 shows an actor for a number of frames: 15 is half a second for actor 7, of which some four
  // frames are gone at the cut. Actor 8 had one frame, so the cut finds its timer at zero.
  EXPECT_TRUE(actors.IsVisible(7));  // half a second shown: still running
  EXPECT_NE(actors.GetActor(7).motion, nullptr);
  EXPECT_FALSE(actors.IsVisible(8));  // one frame: run out

  scene->SetSpeed(0.5f);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame(scene));
  // The clock steps after the posing: the time from the cut at frame 5.
  ASSERT_GT(scene->frame, 6);
  // The motion began at stamp 1, but off normal speed its time is set from the last cut at 5. At
  // scene frame 11, for example, it is 6 / 30 = 0.2 s.
  EXPECT_NEAR(actors.GetActor(7).motionTime, static_cast<f32>(scene->frame - 5) / 30.0f, 1e-5f);
  scene->Stop();
  CEventScene::Destroy();
}

// Records what the effect commands ask of the player.
class RequestRecordingPlayer : public IEventEffectPlayer {
 public:
  struct Made {
    u32 id, variant;
    i32 actor;
    orgl::S_FLOAT_MATRIX44 placed{};
    f32 fadeIn = 0.0f, fadeTime = 0.0f;
    // Stays at this value until AttachToBone is called, so an effect without a bone can be told
    // from one on bone 0.
    u32 bone = 0xFFFFFFFF;
    bool released = false;
    bool flagged = false;
  };
  EffectHandle Create(u32 effectId, u32 variant, i32 actor) override {
    made.push_back({effectId, variant, actor});
    // The index is the position plus one, which keeps 0 free as a handle to nothing; Of takes the
    // one off again.
    return {1, static_cast<u32>(made.size())};
  }
  // The pointer leads into the vector and is good until the next Create, which may move the
  // entries.
  Made* Of(EffectHandle h) { return h.index >= 1 && h.index <= made.size() ? &made[h.index - 1] : nullptr; }
  bool IsAlive(EffectHandle h) override { return Of(h) && !Of(h)->released; }
  void Release(EffectHandle h) override { Of(h)->released = true; }
  void Detach(EffectHandle) override {}
  void SetFadeTime(EffectHandle h, f32 s) override { Of(h)->fadeTime = s; }
  void AttachToBone(EffectHandle h, u32 bone, i32) override { Of(h)->bone = bone; }
  void SetPose(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override { Of(h)->placed = m; }
  void SetTransform(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override { Of(h)->placed = m; }
  void SetFadeIn(EffectHandle h, f32 s) override { Of(h)->fadeIn = s; }
  void SetFlag(EffectHandle h) override { Of(h)->flagged = true; }
  void SetHidden(EffectHandle, bool) override {}
  std::vector<Made> made;
  bool LoadBank(u32 event) override {
    (void)event;
    return true;
  }
  void UnloadBank() override {}
};

// An effect request: 80 (flags first) or the check form of 270 (actor and
// bone first), with a position of (10, 0, 0) and an identity rotation.
EventCommand EffectRequest(u16 code, i32 a, i32 b, i32 effect, i32 slot, const std::vector<talv::fixtures::EventCell>& tail) {
  // Four integers and seven floats make 11 fixed cells, so the tail begins at cell 11. A tail of
  // four gives the 15-cell form and a tail of five the 16-cell form.
  EventCommand c{code, {EventInt(a), EventInt(b), EventInt(effect), EventInt(slot)}, {}};
  for (const f32 v : {10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) c.cells.push_back(EventFloat(v));
  for (const auto& cell : tail) c.cells.push_back(cell);
  return c;
}

// A cut with the bank's camera motion: the camera takes it, the view
// follows the camera's scale, and the actors whose timers do not run hide.
TEST_F(EventSceneTest, CutWithACameraMotionSyncsTheViewAndHidesUntimedActors) {
  using talv::fixtures::A1gConstant;
  talv::fixtures::A1gFile camera;
  camera.duration = 2.0f;
  talv::fixtures::A1gTrack track;
  track.kind = 102;
  // Nine constant curves with the values 0, 10 and so on to 80 over two seconds, so the camera's
  // values don't depend on the moment at which it is sampled.
  for (int i = 0; i < 9; ++i) track.curves.push_back(A1gConstant(10.0f * static_cast<f32>(i), 2.0f));
  camera.sets = {{track}};
  g_sceneMotionArchive = talv::fixtures::WriteSceneMotionBank({{talv::fixtures::WriteA1g(camera)}});
  SetScripts({{EventStamp(0), EventCmd(30, {500, 7, 65535}), EventCmd(30, {500, 8, 65535}), EventCmd(720, {7, 90}),
               EventCmd(720, {8, 0}), EventStamp(5), EventCmd(130, {0, 0, 0}), EventStamp(100), EventEnd()}});
  SceneActorVisuals visuals;
  CEventScene* scene = LoadWithActors(&visuals, ReadSceneMotionArchive);
  ASSERT_TRUE(scene->IsViewReady());
  // A value put in by hand, so that the comparison with the camera's scale after the cut shows
  // that the cut brought the view into line.
  scene->GetView().SetParam(5.0f);
  ASSERT_TRUE(Frame(scene));
  CEventActorTable& actors = scene->GetActors();
  ASSERT_TRUE(actors.HasActor(7) && actors.HasActor(8));
  EXPECT_TRUE(actors.IsVisible(7));
  EXPECT_TRUE(actors.IsVisible(8));
  while (scene->frame < 6) ASSERT_TRUE(Frame(scene));
  // The camera has no motion command of its own in this script; it takes the one that the bank
  // holds for the cut.
  ASSERT_NE(scene->GetCamera().GetMotion(), nullptr);
  EXPECT_EQ(scene->GetView().GetParam(), scene->GetCamera().GetScale());
  EXPECT_TRUE(actors.IsVisible(7)) << "timed into the shot";
  EXPECT_FALSE(actors.IsVisible(8));

  // Resetting the camera brings the view along too.
  scene->SetCameraScale(4.0f);
  // The current scale is 4 and the stored one 3. The view must end at 3, which shows that the
  // reset goes through the stored word and then passes the result on.
  scene->GetCameraParams()->storedScale = 3.0f;
  scene->ResetCamera();
  EXPECT_EQ(scene->GetView().GetParam(), 3.0f);
  scene->Stop();
  scene->Unload(true);
}

TEST_F(EventSceneTest, ActorAndEffectCommandsReachTheTables) {
  const auto F = [](f32 v) { return EventFloat(v); };
  const auto I = [](i32 v) { return EventInt(v); };
  EventCommand blendA{560, {I(1), F(0.5f)}, {}}, blendB{560, {I(1), F(0.0f)}, {}};
  EventCommand scale{830, {I(0), F(2.0f), F(1.0f), F(3.0f)}, {}};
  SetScripts({{EventStamp(0), EventCmd(20, {100, 0, 50, 90}), EventCmd(30, {500, 0, 65535}),
               EventCmd(30, {501, 1, 65535}), EventStamp(1), EventCmd(70, {0, 2, 0}), EventCmd(70, {1, 0, 3, 1}),
               blendA, EventCmd(930, {0, 0x10000}), EventCmd(930, {1, 1}), EventCmd(930, {600, 0}),
               EventCmd(940, {700, 0}), EventCmd(670, {1, 0}), EventCmd(550, {0, 4}), scale,
               EventCmd(850, {0, 0}), EventCmd(910, {0, 1}), EventCmd(650, {600, 1}), EventCmd(320, {1, 1}),
               // World effects: a nonzero origin flag cell places by the
               // origin (request flag clear); a zero cell sets the flag and
               // keeps the position as given.
               EffectRequest(80, 1, 0, 0x10000 + 21, 3, {F(1), F(1), F(1), I(0), I(6)}),
               EffectRequest(80, 0, 0, 22, 4, {F(1), F(1), F(1), I(0), I(0)}),
               // On actor 0's bone 2: 15 cells (flags set by cells 12, 13 of
               // 0, unit scale), 16 cells (scale, both flags clear).
               EffectRequest(270, 0, 2, 23, 5, {I(0), I(1), I(0), I(0)}),
               EffectRequest(270, 0, 2, 24, 6, {F(2), F(2), F(2), I(0), I(0)}),
               EventCmd(850, {1, 1}), EventStamp(2), blendB, EventCmd(90, {3, 0}),
               EventCmd(960, {22, 0}), EventStamp(1000), EventEnd()}});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  SceneActorVisuals visuals;
  RequestRecordingPlayer player;
  scene->SetActorVisuals(&visuals);
  scene->SetEffectPlayer(&player);
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 200, 3, 1};
    return out;
  });
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(kEvent));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  CEventActorTable& actors = scene->GetActors();
  SSceneModelInfo info;
  info.showSets[2] = 0x30;
  info.hideSets[3] = 0x40;
  for (u32 i = 0; i < 2; ++i) {
    ASSERT_TRUE(actors.HasActor(i));
    // The visuals made by the fake have no model data, so the part sets are supplied here, before
    // the frame that runs the commands at stamp 1. The info lives on the stack and has to outlast
    // the scene, which is destroyed at the end of the test.
    actors.GetVisual(i)->modelInfo = &info;
  }
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Frame(scene));
  (void)Frame(scene);  // commit the part sets

  CSceneCharaVisual* a0 = actors.GetVisual(0);
  CSceneCharaVisual* a1 = actors.GetVisual(1);
  // 70 names an actor, a show set and a hide set: set 2 holds 0x30 for showing. The commands
  // gather the parts on the actor, and the next frame commits them.
  EXPECT_EQ(actors.GetActor(0).addedParts, 0x30u);  // three cells: the first actor only
  EXPECT_EQ(actors.GetActor(1).removedParts, 0x40u);  // four cells, last 0: the first only
  EXPECT_EQ(actors.GetActor(0).removedParts, 0u);
  EXPECT_EQ(actors.GetActor(1).addedParts, 0u);
  EXPECT_EQ(a0->boneFollowerFlag, 1u);  // 0x10000: low 16 bits 0
  EXPECT_EQ(a1->boneFollowerFlag, 0u);
  EXPECT_EQ(actors.GetActor(1).highlightAllowed, 0u);
  EXPECT_EQ(a0->materialVariant, 1u);
  EXPECT_FLOAT_EQ(a0->scales[0].z, 3.0f);
  EXPECT_EQ(a0->drawWords[0] & kSceneDrawForce, kSceneDrawForce);
  EXPECT_EQ(a1->drawWords[0] & kSceneDrawForce, 0u);
  EXPECT_EQ(a0->partEnable, 0u);
  EXPECT_EQ(a0->tintColourIndex, 3u);  // 650 past the table: actor 0
  EXPECT_TRUE(actors.IsVisible(1));
  EXPECT_EQ(actors.GetActor(1).clothState, 2u);
  EXPECT_FLOAT_EQ(a1->clothBlendTime, -1.0f);  // 560 with 0.0 passes -1.0
  EXPECT_TRUE(actors.IsPosed(0));  // the main form of 270, which passes by its other cells

  ASSERT_EQ(player.made.size(), 4u);
  // References into the player's list are fine from here on, as no frame runs after this point
  // that could create an effect and move the entries.
  const auto& world = player.made[0];
  EXPECT_EQ(world.id, 21u);
  EXPECT_EQ(world.variant, 0u);
  EXPECT_NEAR(world.placed.m[3][0], 100.0f, 1e-3f);  // turned by 90 degrees, moved by the origin
  EXPECT_NEAR(world.placed.m[3][2], 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(world.fadeIn, 0.2f);  // 6 frames x 2 / 60
  EXPECT_TRUE(world.released);  // 90 with 0 frames: stopped at once
  EXPECT_EQ(world.fadeTime, 0.0f);
  // The start pass's flag for effect 22 (960, a later stamp) holds when the
  // effect is made; effect 21 has none.
  EXPECT_TRUE(player.made[1].flagged);
  EXPECT_FALSE(world.flagged);
  EXPECT_EQ(player.made[1].variant, 1u);
  EXPECT_FLOAT_EQ(player.made[1].placed.m[3][0], 10.0f);  // with the flag: as given
  const auto& shortForm = player.made[2];
  const auto& longForm = player.made[3];
  EXPECT_EQ(shortForm.variant, 1u);
  EXPECT_EQ(shortForm.bone, 2u);
  EXPECT_FLOAT_EQ(shortForm.placed.m[0][0], 1.0f);  // unit scale
  EXPECT_EQ(longForm.variant, 0u);
  EXPECT_FLOAT_EQ(longForm.placed.m[0][0], 2.0f);
  EXPECT_EQ(longForm.actor, 0);
  CEventScene::Destroy();
}
TEST_F(EventSceneTest, ReleaseCommandTakesARangeOfActors) {
  std::vector<EventCommand> commands{EventStamp(0)};
  // Six actors share id 500, so they need one resource slot but six visuals, one for each table
  // index from 7 to 12.
  for (i32 a = 7; a <= 12; ++a) commands.push_back(EventCmd(30, {500, a, 65535}));
  // The second cell is the last actor of the range: 0 means just the first one, 10 means up to and
  // including 10, and a value below the first gives an empty range. Actor 600 lies outside the
  // table and must do no harm.
  for (const EventCommand& c : {EventStamp(1), EventCmd(310, {7, 0}), EventCmd(310, {8, 10}), EventCmd(310, {12, 11}),
                                EventCmd(310, {600}), EventStamp(100), EventEnd()})
    commands.push_back(c);
  SetScripts({commands});
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  SceneActorVisuals visuals;
  scene->SetActorVisuals(&visuals);
  scene->SetCharaResolver([](u16 id, u16, u32) {
    EventResolvedChara out;
    out.kind = EventResolvedChara::kCharacter;
    out.id = id;
    out.spec = {1, 200, 3, 1};
    return out;
  });
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  ASSERT_TRUE(scene->Start(kEvent));
  ASSERT_TRUE(scene->BeginLoad());
  ASSERT_TRUE(scene->Prepare());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(scene));
  const CEventActorTable& actors = scene->GetActors();
  for (u32 a = 7; a <= 10; ++a) EXPECT_FALSE(actors.HasActor(a)) << a;  // (7, 0): 7; (8, 10): 8-10
  EXPECT_TRUE(actors.HasActor(11));  // (12, 11): none
  EXPECT_TRUE(actors.HasActor(12));
  CEventScene::Destroy();
}

// The battle side's event hooks as the scene calls them, in order.
std::vector<std::string> g_battleHooks;

// Puts a recording fake in place of the battle services. The hooks capture nothing and write to
// the global list, which the constructor clears so that each test starts with an empty record.
class EventSceneBattleHooksTest : public EventSceneTest {
 protected:
  // The services are copied before the battle pointer is replaced, so the destructor can put the
  // whole set back.
  EventSceneBattleHooksTest() : m_saved(g_EventServices) {
    g_battleHooks.clear();
    m_battle.hideBattleCharacters = [](bool hide) { g_battleHooks.push_back(hide ? "hide" : "show"); };
    m_battle.setCharacterModelFlag = [](u32 v) { g_battleHooks.push_back("flag " + std::to_string(v)); };
    g_EventServices.battle = &m_battle;
  }
  // This runs before the base destructor destroys a scene that is still alive, so such a scene
  // meets the saved services and not m_battle, which no longer exists by then.
  ~EventSceneBattleHooksTest() override { g_EventServices = m_saved; }
  S_EVENT_SERVICES m_saved;
  test::EventBattleFake m_battle;
};

TEST_F(EventSceneBattleHooksTest, TheViewReachesTheEffectsEachRunningFrameAndIsLetGoOfBeforeItEnds) {
  SetScripts({{EventStamp(0), EventStamp(3000), EventEnd()}});
  talv::testing::FakeViewEffects effects;
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene::Get()->SetViewEffects(&effects);
  CEventScene* scene = Load();
  const CSceneView* view = &scene->GetView();
  // The battle's characters hide and the models' flag is cleared only once
  // Prepare succeeded; the effects see nothing on the loader thread.
  EXPECT_TRUE(effects.calls.empty());
  // The battle's characters are hidden first and the flag cleared after; Stop undoes this in the
  // opposite order, flag first and then show.
  EXPECT_EQ(g_battleHooks, (std::vector<std::string>{"hide", "flag 0"}));
  // Handed on, the post effects drop what ran before.
  scene->HandViewToEffects();
  ASSERT_TRUE(Frame(scene));
  ASSERT_TRUE(Frame(scene));
  // The first two calls come from HandViewToEffects, and each running frame adds a bind and a
  // post. No effects call may appear from loading alone.
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"clear", "bind 0", "bind", "post", "bind", "post"}));
  for (const CSceneView* v : effects.views) EXPECT_EQ(v, view);
  // A skipped clock runs nothing: the effects are not stepped.
  scene->RequestSkip();
  const size_t beforeSkip = effects.calls.size();
  EXPECT_FALSE(Frame(scene));
  EXPECT_FALSE(Frame(scene));
  EXPECT_EQ(effects.calls.size(), beforeSkip);

  scene->Stop();
  EXPECT_EQ(effects.calls.back(), "release");
  EXPECT_EQ(effects.views.back(), view);
  // The effects hold a pointer to the view, so they must be told to release it while it still
  // exists; the fake notes whether it did at that moment.
  EXPECT_TRUE(effects.viewMadeAtRelease) << "let go of before the view ends";
  EXPECT_FALSE(scene->IsViewReady());
  EXPECT_EQ(g_battleHooks, (std::vector<std::string>{"hide", "flag 0", "flag 1", "show"}));
  // A stopped scene has no view to hand on.
  scene->HandViewToEffects();
  // The last entry is still the release, so handing on after Stop has reached nobody.
  EXPECT_EQ(effects.calls.back(), "release");
  scene->Unload(true);
  CEventScene::Destroy();
  EXPECT_EQ(g_battleHooks.size(), 4u) << "destroying a stopped scene shows nothing twice";
}

TEST_F(EventSceneBattleHooksTest, AFailedPrepareLeavesTheBattleAlone) {
  talv::testing::FakeViewEffects effects;
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene* scene = CEventScene::Get();
  scene->SetViewEffects(&effects);
  scene->Setup(kEvent, 0, 0, 0, 1, 0);
  EXPECT_FALSE(scene->Start(kEvent));  // no event file
  EXPECT_FALSE(scene->Prepare());
  // Stopping a scene that never ran must not release a view or show characters, as neither was
  // bound or hidden. The empty lists below check both.
  scene->Stop();
  CEventScene::Destroy();
  EXPECT_TRUE(g_battleHooks.empty());
  EXPECT_TRUE(effects.calls.empty());
}

TEST_F(EventSceneBattleHooksTest, ADestroyedRunningSceneShowsTheBattleAndLetsGoOfItsView) {
  SetScripts({{EventStamp(0), EventStamp(3000), EventEnd()}});
  talv::testing::FakeViewEffects effects;
  ASSERT_TRUE(CEventScene::Create(&m_env.mainHeap, GetGameMusicPlayer()));
  CEventScene::Get()->SetViewEffects(&effects);
  CEventScene* scene = Load();
  const CSceneView* view = &scene->GetView();
  ASSERT_TRUE(Frame(scene));
  // Destroy without Stop has to do the same clean-up: the effects let go of the view, and the
  // battle's characters are shown again.
  CEventScene::Destroy();
  EXPECT_EQ(effects.calls.back(), "release");
  EXPECT_EQ(effects.views.back(), view);
  EXPECT_EQ(g_battleHooks.back(), "show");
}

}  // namespace
