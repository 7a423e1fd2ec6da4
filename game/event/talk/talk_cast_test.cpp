// The talk cast: slots, motion queues, turns, fades and the gaze, over
// visuals that hold no model (posing does nothing) and motion sets loaded
// from fixture packs.
#include "game/event/talk/talk_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/scene/motion_data.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/data/fake_file_source.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/data/roster_data.h"
#include "game/event/talk/talk_cast_fakes.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/talk_motion_files.h"
#include "tools/fixtures/talk_tables.h"

namespace {

namespace fx = ::talv::fixtures;

// Stands in for the visual factory: it owns each visual it hands out and logs which creation route
// was asked for. Because Release destroys the object, an empty `owned` list shows that the cast
// gave everything back.
class CCastVisuals final : public IEventActorVisuals {
 public:
  CSceneCharaVisual* CreateFromSpec(u32, u32 model, u32, u8) override { return Make(model); }
  CSceneCharaVisual* CreateFromChara(u32 id) override {
    created.push_back(id);
    return Make(id);
  }
  // Logged apart from `created`, so a test can tell the two id routes from each other although
  // both return the same kind of empty visual.
  CSceneCharaVisual* CreateFromCharaWithOption(u32 id) override {
    withOption.push_back(id);
    return Make(id);
  }
  // All records share the id 6000 in Make, so putting 6000 into `failing` would refuse this whole
  // route.
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord* record) override {
    records.push_back(record);
    return Make(6000);
  }
  void Release(CSceneCharaVisual* v) override {
    ++releases;
    // The head entry goes before the visual does. The map is keyed by address, and a later visual
    // allocated at the same address would otherwise inherit the old head position.
    heads.erase(v);
    for (auto it = owned.begin(); it != owned.end(); ++it)
      if (it->get() == v) {
        // Erasing invalidates the iterator, so the function has to leave here rather than go on
        // with the loop.
        owned.erase(it);
        return;
      }
    ADD_FAILURE() << "released a visual twice or one not made here";
  }
  // Bone 12 (the head without a role map) answers where the test put it.
  bool GetBoneMatrix(CSceneCharaVisual* v, u32 bone, orgl::S_FLOAT_MATRIX44* out) override {
    auto it = heads.find(v);
    // A visual with no entry in `heads` reports failure, which lets tests run the cast without a
    // readable head. Any other bone fails too.
    if (it == heads.end() || bone != CTalkCast::kSpeakerHeadBone) return false;
    *out = orgl::kIdentityMatrix;
    // The translation sits in the fourth row of the matrix; the rotation part stays identity.
    out->m[3][0] = it->second.x, out->m[3][1] = it->second.y, out->m[3][2] = it->second.z;
    return true;
  }
  void SetShown(CSceneCharaVisual* v, bool shown) override { v->shown = shown ? 1 : 0; }
  void Pose(CSceneCharaVisual*, const EventActorPose&) override {}

  CSceneCharaVisual* Make(u32 id) {
    // A refused id has already been logged by its caller, but no visual is made, so nothing has to
    // be released for it.
    if (failing.count(id)) return nullptr;
    owned.push_back(std::make_unique<CSceneCharaVisual>());
    return owned.back().get();
  }
  std::vector<std::unique_ptr<CSceneCharaVisual>> owned;
  std::map<CSceneCharaVisual*, orgl::S_FLOAT_VECTOR4> heads;
  std::set<u32> failing;
  std::vector<u32> created, withOption;
  std::vector<const CCharaLookRecord*> records;
  u32 releases = 0;
  bool IsReady() override { return true; }
};

// Scene side of the cast: tests set the eye, the focus person and the voice flag directly, and
// read back the characters that were asked for.
class CCastScene final : public test::TalkCastSceneDefaults {
 public:
  orgl::S_FLOAT_VECTOR4 GetEyePosition() override { return eye; }
  i32 GetFocusPerson() override { return focus; }
  void AddCharacter(u32 person) override { characters.push_back(person); }
  // As the talk scene: the visuals' custom-record route.
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord* record) override {
    // With `visuals` left null this route yields no visual, so a test that wants bodies built from
    // records must set it first.
    return visuals ? visuals->CreateFromRecord(record) : nullptr;
  }
  IEventActorVisuals* visuals = nullptr;
  std::vector<u32> characters;
  bool IsVoicePlaying() override { return voice; }
  orgl::S_FLOAT_VECTOR4 eye{0.0f, 100.0f, 1000.0f, 1.0f};
  // -1 means no focus person.
  i32 focus = -1;
  bool voice = false;
};

// Builds the same two-bone motion with a chosen frame count. At 30 frames a second, 30 gives 1 s
// and 15 gives 0.5 s, and the timing checks below rest on these lengths.
std::vector<u8> CastMotion(u16 frames) {
  fx::A2gFile file = fx::A2gTwoBoneMotion();
  file.frameCount = frames;
  return fx::WriteA2g(file);
}

constexpr orgl::S_FLOAT_VECTOR4 kCastAt{0.0f, 0.0f, 0.0f, 1.0f};
constexpr orgl::S_FLOAT_VECTOR4 kCastAhead{0.0f, 0.0f, 1.0f, 0.0f};
constexpr f32 kCastStep = 1.0f / 30.0f;

// Persons 1-12 and 80 have motion sets: every motion lasts 1 s (30 frames).
struct CastFixture {
  // The steps depend on each other: the pack file must be in the source before the sets load, the
  // person table must be bound because Load reads it, and the cast takes the loaded sets last.
  CastFixture() : cast(&visuals, &scene) {
    std::vector<std::vector<u8>> motions(fx::kTalkPackSlots, CastMotion(30));
    env.source.Set(CTalkMotionSets::kPackFileBase + 1, fx::WriteTalkMotionPack(motions));
    std::vector<fx::ParamRecord> records;
    // Fourteen ids, the same number the request loop below runs over; the two must change
    // together. A person outside this list has neither a record nor a motion set.
    for (u16 id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 80, 59}) {
      fx::ParamRecord r = fx::TalkPersonRecord(id, {1, 999, 999, 999});
      r.Put<u16>(10, 999);
      records.push_back(r);
    }
    // The bytes are kept in a member declared before the table, so the pointer given to BindTable
    // stays valid for as long as the table exists.
    personBytes = fx::WriteTalkTable(records);
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::ePERSONS, personBytes.data(), personBytes.size()));
    sets.Init(&env.mainHeap);
    std::array<STalkMotionRequest, CTalkMotionSets::kEntries> requests{};
    // The id is read back from the first two bytes of the record, low byte first: person 80 is
    // stored as 80, 0 and gives 80 | 0 << 8 = 80.
    for (u32 i = 0; i < 14; ++i) requests[i].person = static_cast<i16>(records[i].bytes[0] | records[i].bytes[1] << 8);
    sets.CopyRequests(requests);
    EXPECT_TRUE(sets.Load(persons));
    EXPECT_TRUE(cast.Init(&sets));
  }
  // Reset hands the visuals back through Release while the fake factory is still alive, as the
  // destructor body runs before any member is destroyed.
  ~CastFixture() { cast.Reset(); }
  // Adds an actor and checks that it can be found. The return value 1 is not enough for that,
  // since AddActor also returns 1 when the slot was taken but the body could not be made.
  CTalkActor& Add(u32 id, orgl::S_FLOAT_VECTOR4 at = kCastAt, orgl::S_FLOAT_VECTOR4 facing = kCastAhead) {
    EXPECT_EQ(cast.AddActor(id, -1, at, facing, &persons), 1);
    CTalkActor* a = cast.FindActor(id);
    EXPECT_NE(a, nullptr);
    return *a;
  }
  void Run(f32 seconds) {
    // The small margin absorbs the rounding that builds up in `t`, so that no extra frame slips
    // in: Run(0.5f) makes 15 updates, the last at t = 14/30. The null camera means no cut is
    // reported.
    for (f32 t = 0.0f; t < seconds - 1e-4f; t += kCastStep) cast.Update(kCastStep, nullptr);
  }

  // Declaration order matters: members are destroyed in reverse, so the cast goes first, before
  // the motion sets, the scene and the visuals it was given pointers to.
  CGameDataTestEnvironment env;
  CCastVisuals visuals;
  CCastScene scene;
  std::vector<u8> personBytes;
  CTalkPersonTable persons;
  CTalkMotionSets sets;
  CTalkCast cast;
};

// ---- slots

TEST(TalkCastSlots, AddingAPresentIdRebuildsItInTheSameSlot) {
  CastFixture f;
  f.Add(5);
  f.Add(7);
  CSceneCharaVisual* first = f.cast.FindActor(5)->models[0].visual;
  f.cast.SetHeadYaw(5, 0.5f, 0.0f);
  CTalkActor& again = f.Add(5);
  EXPECT_EQ(again.slot, 0);
  EXPECT_EQ(again.slotNumber, 0);
  // One release: the old body of person 5. Person 7 keeps its own body and slot.
  EXPECT_EQ(f.visuals.releases, 1u);
  EXPECT_NE(again.models[0].visual, nullptr);
  EXPECT_EQ(again.headYaw.current, 0.0f);  // a new actor
  EXPECT_EQ(f.cast.FindActor(7)->slot, 1);
  // A new actor starts at alpha 0 without counting as faded out. The difference matters, because a
  // faded-out actor's slot may be given to someone else.
  EXPECT_EQ(again.fadedOut, 0u);
  EXPECT_EQ(again.alpha, 0.0f);
  EXPECT_FALSE(f.cast.IsShown(5));
  (void)first;
  EXPECT_FALSE(f.cast.Init(&f.sets));  // bodies are busy
}

TEST(TalkCastSlots, AnEleventhActorNeedsAFadedOutSlot) {
  CastFixture f;
  // Ids 1 to 10 fill slots 0 to 9 in order, so person 4 sits in slot 3, the one person 11 takes
  // over below.
  for (u32 id = 1; id <= 10; ++id) f.Add(id);
  // 0 is the answer when no slot can be had; the cast is left without person 11.
  EXPECT_EQ(f.cast.AddActor(11, -1, kCastAt, kCastAhead, &f.persons), 0);
  EXPECT_EQ(f.cast.FindActor(11), nullptr);
  f.cast.FindActor(4)->fadedOut = 1;
  EXPECT_EQ(f.cast.AddActor(11, -1, kCastAt, kCastAhead, &f.persons), 1);
  EXPECT_EQ(f.cast.FindActor(11)->slot, 3);
  EXPECT_EQ(f.cast.FindActor(4), nullptr);
  // A failed set-up still takes the slot.
  f.visuals.failing.insert(12);
  f.cast.FindActor(6)->fadedOut = 1;
  // The old occupant is removed before the new body is tried, so after the failure neither person
  // 12 nor person 6 can be found.
  EXPECT_EQ(f.cast.AddActor(12, -1, kCastAt, kCastAhead, &f.persons), 1);
  EXPECT_EQ(f.cast.FindActor(12), nullptr);
  EXPECT_EQ(f.cast.FindActor(6), nullptr);
}

TEST(TalkCastSlots, ExtrasRecordsAttachModelsToBodyBones) {
  CastFixture f;
  // Writes one extras record: the person at offset 0, then pairs of bone and model id, four bytes
  // each. The first pair lies at offsets 2 and 4, the second at 6 and 8.
  auto extras = [](u16 person, std::vector<std::pair<u16, u16>> models) {
    fx::ParamRecord r(sizeof(STalkExtrasRecord));
    r.Put<u16>(0, person);
    for (size_t i = 0; i < models.size(); ++i) r.Put<u16>(2 + 4 * i, models[i].first).Put<u16>(4 + 4 * i, models[i].second);
    return r;
  };
  const std::vector<u8> bytes = fx::WriteTalkTable(
      {extras(2, {{7, 900}, {9, 2000}, {11, 901}, {0, STalkExtrasRecord::kEnd}}), extras(3, {{4, 950}, {5, 951}})});
  ASSERT_TRUE(f.persons.BindTable(CTalkPersonTable::eCHARACTER_EXTRAS, bytes.data(), bytes.size()));
  CTalkActor& a = f.Add(2);
  // 2000 lies past the attachable models and is skipped; 9999 ends the list.
  EXPECT_EQ(f.visuals.created, (std::vector<u32>{2, 900, 901}));
  EXPECT_EQ(a.models[1].parent, &a.models[0]);
  EXPECT_EQ(a.models[1].parentBone, 7u);
  // The model index follows the position of the pair in the record. The skipped second pair leaves
  // index 2 empty, and the third pair lands in index 3 instead of closing the gap.
  EXPECT_FALSE(a.models[2].busy);
  EXPECT_EQ(a.models[3].parentBone, 11u);
  EXPECT_EQ(a.models[3].partMask, 65535u);
  f.cast.RemoveActor(2);
  // Three releases: the body and the two attachments that were made.
  EXPECT_EQ(f.visuals.releases, 3u);
  EXPECT_TRUE(f.visuals.owned.empty());

  // A failed attachment fails the set-up; the slot keeps what was built.
  f.visuals.failing.insert(951);
  // Model 950 is built and 951 is refused, so index 1 is busy and index 2 is not. The actor can
  // still be found because its body exists.
  EXPECT_EQ(f.cast.AddActor(3, -1, kCastAt, kCastAhead, &f.persons), 1);
  ASSERT_NE(f.cast.FindActor(3), nullptr);
  EXPECT_TRUE(f.cast.FindActor(3)->models[1].busy);
  EXPECT_FALSE(f.cast.FindActor(3)->models[2].busy);
  // A special person without its model record is not made.
  EXPECT_EQ(f.cast.AddActor(6011, -1, kCastAt, kCastAhead, &f.persons), 1);
  EXPECT_EQ(f.cast.FindActor(6011), nullptr);
  f.cast.Reset();
  EXPECT_TRUE(f.visuals.owned.empty());
}

// A special person's body comes from its static model record (record id -
// 6000) through the custom-record route; the option persons' bodies and
// props by model id with the option, the others without.
TEST(TalkCastSlots, SpecialPersonsAndOptionPersonsTakeTheirRoutes) {
  CastFixture f;
  f.scene.visuals = &f.visuals;
  // The record has to be loaded before the actor is added; without it the same person is not made,
  // as the test above shows.
  ASSERT_TRUE(f.cast.LoadSpecialModel(6011));
  EXPECT_FALSE(f.cast.LoadSpecialModel(6012)) << "not a special person";
  EXPECT_EQ(f.cast.AddActor(6011, -1, kCastAt, kCastAhead, &f.persons), 1);
  ASSERT_NE(f.cast.FindActor(6011), nullptr);
  // Compares addresses, so the cast must pass on the static record itself. For person 6011 that is
  // record 6011 - 6000 = 11.
  EXPECT_EQ(f.visuals.records, (std::vector<const CCharaLookRecord*>{GetGenericLookRecord(11)}));
  EXPECT_EQ(f.cast.AddActor(5, -1, kCastAt, kCastAhead, &f.persons), 1);   // on the option list
  EXPECT_EQ(f.cast.AddActor(6, -1, kCastAt, kCastAhead, &f.persons), 1);   // not on it
  EXPECT_EQ(f.cast.AddPropAt(9, 0, kCastAt, kCastAhead, &f.persons), 1);  // a prop on it
  // Person 6011 appears in neither id list, which shows that its body came by the record route
  // alone.
  EXPECT_EQ(f.visuals.withOption, (std::vector<u32>{5, 9}));
  EXPECT_EQ(f.visuals.created, (std::vector<u32>{6}));
  f.cast.Reset();
  EXPECT_TRUE(f.visuals.owned.empty());
}

TEST(TalkCastSlots, PropsTakeTwentySlotsAndIdMinusOneAddsNothing) {
  CastFixture f;
  // An id of -1 counts as success but leaves the slot free, so a caller cannot take the result 1
  // as proof that a prop exists.
  EXPECT_EQ(f.cast.AddPropAt(-1, 0, kCastAt, kCastAhead, &f.persons), 1);
  EXPECT_FALSE(f.cast.GetProp(0).InUse());
  // Persons 100 to 119 fill slots 0 to 19, so slot 19 holds person 119 and the next request gets
  // 0.
  for (u32 n = 0; n < CTalkCast::kProps; ++n) EXPECT_EQ(f.cast.AddPropAt(100 + n, 0, kCastAt, kCastAhead, &f.persons), 1);
  EXPECT_EQ(f.cast.AddPropAt(200, 0, kCastAt, kCastAhead, &f.persons), 0);
  const CTalkProp& p = f.cast.GetProp(19);
  EXPECT_EQ(p.person, 119);
  EXPECT_EQ(p.queuedMotion, 0);
  EXPECT_EQ(p.randomStart, 1u);
  EXPECT_NE(p.models[0].visual->stateWord & kSceneVisualClothReset, 0u);
  // Freeing one slot in the middle makes room again, and the next prop goes into exactly that
  // slot.
  f.cast.RemoveProp(3);
  EXPECT_EQ(f.cast.AddPropAt(200, 0, kCastAt, kCastAhead, &f.persons), 1);
  EXPECT_EQ(f.cast.GetProp(3).person, 200);
  // A prop without a motion set idles on motion 0.
  f.Run(kCastStep);
  EXPECT_EQ(f.cast.GetProp(3).currentMotion, 0);
  f.cast.RemoveAllProps();
  EXPECT_FALSE(f.cast.GetProp(0).InUse());
}

// Each bit of the mask shows one part: 65535 has all sixteen low bits set, 65533 lacks bit 1 and
// 65531 lacks bit 2. Person 11 drops bit 1 at pose 0 and bit 2 at pose 1, person 59 does the
// reverse, and pose 2 shows everything for both.
TEST(TalkCastSlots, PartMasksFollowIdAndPose) {
  struct Case {
    u32 id;
    u32 atSetup, pose0, pose1, pose2;
  };
  CastFixture f;
  for (const Case c : {Case{11, 65533, 65533, 65531, 65535}, Case{59, 65531, 65531, 65533, 65535},
                       Case{5, 65535, 65535, 65535, 65535}}) {
    CTalkActor& a = f.Add(c.id);
    EXPECT_EQ(a.models[0].partMask, c.atSetup) << c.id;
    const u32 expected[3] = {c.pose0, c.pose1, c.pose2};
    for (u32 pose = 0; pose < 3; ++pose) {
      f.cast.ApplyPartMask(c.id, 0, pose);
      EXPECT_EQ(a.models[0].partMask, expected[pose]) << c.id << " pose " << pose;
    }
    // Index 2 holds no model here, yet its mask is stored and changed all the same.
    f.cast.SetPartMask(c.id, 2, 7);
    EXPECT_EQ(a.models[2].partMask, 7u);
    f.cast.ApplyPartMask(c.id, 2, 0);  // attachments show all parts
    EXPECT_EQ(a.models[2].partMask, 65535u);
  }
}

TEST(TalkCastSlots, StanceHeightsGiveTheHeightOffset) {
  CastFixture f;
  CTalkActor& a = f.Add(3);
  // Neither 3400 nor 300 is in the cast, so there is no head bone to read. The offset is then a
  // fixed height for the id minus the height of the stance: 117.469 - 99.9 = 17.569 for stance 3.
  EXPECT_FLOAT_EQ(f.cast.GetHeightOffset(3400, 3), 117.469f - 99.9f);
  EXPECT_FLOAT_EQ(f.cast.GetHeightOffset(300, 7), 114.3f - 21.406f);
  EXPECT_FLOAT_EQ(f.cast.GetHeightOffset(3400, 34), 0.0f);  // past the table
  f.visuals.heads[a.models[0].visual] = {0.0f, 140.0f, 0.0f, 1.0f};
  // With a readable head its y takes the place of the fixed height: 140 - 133.33 = 6.67 for stance
  // 0.
  EXPECT_FLOAT_EQ(f.cast.GetHeightOffset(3, 0), 140.0f - 133.33f);
  f.cast.SetHeightOffsetByRecord(3, 0, &f.persons);  // stance 1
  EXPECT_FLOAT_EQ(a.heightOffset, 140.0f - 120.639f);
  for (i32 state : {-1, 4, 1}) {
    // Set to a nonzero value first, so that the 0 afterwards shows the call wrote it and did not
    // merely return early.
    a.heightOffset = 5.0f;
    f.cast.SetHeightOffsetByRecord(3, state, &f.persons);  // state 1's stance is 999
    EXPECT_EQ(a.heightOffset, 0.0f) << state;
  }
  CTalkActor& none = f.Add(40);  // no person record
  none.heightOffset = 5.0f;
  f.cast.SetHeightOffsetByRecord(40, 0, &f.persons);
  EXPECT_EQ(none.heightOffset, 0.0f);
}

// ---- motion queue

TEST(TalkCastMotion, ReturnToIdleStartsMotionZeroAtARandomTime) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  f.Run(kCastStep);
  EXPECT_EQ(a.currentMotion, 0);
  // The queued motion is taken up by the next update, not by this call.
  f.cast.SetActorMotion(2, 3, 1);
  f.Run(kCastStep);
  EXPECT_EQ(a.currentMotion, 3);
  EXPECT_EQ(a.models[0].blendInLength, 1.0f);
  // The random state is shared and global. Seeding it here lets the expected start time be worked
  // out below from the same seed.
  g_sharedRandomState = 77;
  f.cast.SetActorMotion(2, -2, 1);
  // Called directly instead of through Run, so motionTime can be read at its starting value.
  f.cast.UpdateActorMotion(a, false);
  EXPECT_EQ(a.currentMotion, 0);
  // -1 marks an empty queue.
  EXPECT_EQ(a.queuedMotion, -1);
  g_sharedRandomState = 77;
  // Repeats the draw the cast made: a fraction below 1 times the motion's length of 1 s. This
  // holds as long as the cast's first draw after seeding is the one for the start time.
  const f32 start = static_cast<f32>(RandomBelow(65535)) * 1.0f / 65536.0f;
  EXPECT_FLOAT_EQ(a.models[0].motionTime, start);
  EXPECT_GT(start, 0.0f);
}

TEST(TalkCastMotion, HeldMotionsKeepUntilACameraCut) {
  for (i32 held : {10, 11, 20, 34, 37}) {
    CastFixture f;
    CTalkActor& a = f.Add(2);
    // PlayActorMotion takes the slot number, unlike SetActorMotion, which takes the person id. It
    // starts the motion at once, past the queue.
    f.cast.PlayActorMotion(static_cast<u32>(a.slot), held, 0, 0.0f, 1, 0);
    f.cast.SetActorMotion(2, 4, 1);
    f.Run(0.5f);
    EXPECT_EQ(a.currentMotion, held);
    EXPECT_EQ(a.queuedMotion, 4);
    // The second argument tells of a camera cut. The queued motion then starts with a blend length
    // of 0, as there is no continuous view to blend across.
    f.cast.UpdateActorMotion(a, true);  // the camera cut
    EXPECT_EQ(a.currentMotion, 4) << held;
    EXPECT_EQ(a.models[0].blendInLength, 0.0f);
    EXPECT_EQ(a.queuedMotion, -1);
  }
}

TEST(TalkCastMotion, ATalkCameraCutForcesTheQueueInTheCastsUpdate) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  f.cast.PlayActorMotion(static_cast<u32>(a.slot), 10, 0, 0.0f, 1, 0);
  f.cast.SetActorMotion(2, 4, 1);
  CTalkCamera camera;
  camera.Setup({400.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 10.0f, 20000.0f, 0.5f, 0.0f, 1.7777778f);
  camera.StopAnimations();
  camera.Update(0.0f);
  ASSERT_EQ(camera.Reset(), 1);
  f.cast.Update(kCastStep, &camera);  // no cut yet
  EXPECT_EQ(a.currentMotion, 10);
  // The cast's actors are the preset's subjects; a 90-degree turn of the view cuts.
  std::array<orgl::S_FLOAT_VECTOR4, CTalkCast::kActors> subjects;
  // Just the first `n` entries are filled, which is why the span below is cut to that length.
  const u32 n = f.cast.GetSubjectPositions(subjects);
  camera.ApplyPreset(kCastAt, kCastAhead, std::span(subjects.data(), n), 0.0f, 5);
  ASSERT_TRUE(camera.WasCut());
  // Here the cast reads the cut from the camera itself, and the held motion 10 gives way just as
  // it does when the flag is passed by hand.
  f.cast.Update(kCastStep, &camera);
  EXPECT_EQ(a.currentMotion, 4);
  EXPECT_EQ(a.queuedMotion, -1);
}

TEST(TalkCastMotion, AnExitMotionFadesOutNearItsEndAndEndsHidden) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  // A new actor has alpha 0, so it is brought to full alpha first; otherwise the exit fade would
  // have nothing to take away.
  f.cast.FadeActor(2, true, 0.0f);
  f.cast.UpdateActorFades(kCastStep);
  EXPECT_EQ(a.alpha, 1.0f);
  f.cast.SetActorMotion(2, 12, 0);
  // Queuing with 0 as the last argument switches the actor's blends off at once, before the motion
  // has started.
  EXPECT_EQ(a.blendsEnabled, 0u);
  f.Run(kCastStep);
  ASSERT_EQ(a.currentMotion, 12);
  // About 0.6 s into the 1 s motion, 0.4 s are left and no fade has begun. The next 0.2 s leave
  // about 0.2 s, which is inside the limit.
  f.Run(0.6f);
  EXPECT_EQ(a.fading, 0u);
  f.Run(0.2f);  // within 0.3 s of the end
  EXPECT_EQ(a.fading, 1u);
  EXPECT_EQ(a.fadeIn, 0u);
  EXPECT_EQ(f.cast.GetFadeOutWait(), 1u);
  f.Run(0.3f);
  EXPECT_EQ(a.fadedOut, 1u);
  EXPECT_EQ(a.alpha, 0.0f);
  EXPECT_EQ(a.fading, 0u);
  EXPECT_EQ(a.currentMotion, 0);  // the idle motion follows, unseen
}

TEST(TalkCastMotion, ThreePartMotionsStepStartLoopEndThenTheQueue) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  // Motions 39, 40 and 41 are the start, loop and end parts, and `phase` counts them as 0, 1 and
  // 2.
  f.cast.PlayActorMotion(static_cast<u32>(a.slot), 39, 0, 0.0f, 0, 0);
  // The two extra frames carry the clock safely past the end of a 1 s part, so the change has
  // happened when it is checked.
  f.Run(1.0f + 2.0f * kCastStep);
  EXPECT_EQ(a.currentMotion, 40);
  EXPECT_EQ(a.phase, 1u);
  f.Run(1.0f + 2.0f * kCastStep);
  EXPECT_EQ(a.currentMotion, 40);  // the loop repeats while nothing is queued
  // Queuing motion 6 does not start it straight away: the end part 41 has to play first, and the
  // queue is emptied once 6 begins.
  f.cast.SetActorMotion(2, 6, 0);
  f.Run(1.0f + 2.0f * kCastStep);
  EXPECT_EQ(a.currentMotion, 41);
  EXPECT_EQ(a.phase, 2u);
  f.Run(1.0f + 2.0f * kCastStep);
  EXPECT_EQ(a.currentMotion, 6);
  EXPECT_EQ(a.phase, 0u);
  EXPECT_EQ(a.queuedMotion, -1);
}

TEST(TalkCastMotion, MouthAndFaceClocks) {
  CastFixture f;
  // Shared motion 0 lasts 0.5 s and shared motion 1 lasts 1 s; StartMouthMotion picks them by this
  // index.
  f.env.source.Set(CTalkMotionSets::kSharedFileBase + 1, fx::WriteTalkSharedList({CastMotion(15), CastMotion(30)}));
  ASSERT_TRUE(f.sets.LoadShared(1));
  CTalkActor& a = f.Add(2);
  CTalkActorModel& body = a.models[0];
  // A held face sequence waits for the voice.
  f.cast.SetFaceSequence(2, nullptr, true);
  f.Run(0.5f);
  EXPECT_EQ(body.faceClock, 0.0f);
  f.scene.voice = true;
  f.Run(0.5f);
  EXPECT_NEAR(body.faceClock, 0.5f, 1e-4f);
  // The first voice clears the hold, so the face clock keeps running when the voice stops again.
  EXPECT_EQ(body.faceHold, 0u);
  f.scene.voice = false;
  f.Run(kCastStep);
  EXPECT_NEAR(body.faceClock, 0.5f + kCastStep, 1e-4f);  // released for good

  // The mouth motion (0.5 s) runs its own clock, then hands back with a blend.
  f.cast.StartMouthMotion(2, 0);
  EXPECT_EQ(a.mouthMode, 1u);
  ASSERT_NE(body.mouthMotion, nullptr);
  const f32 face = body.faceClock;
  f.Run(0.4f);
  EXPECT_NEAR(body.mouthClock, 0.4f, 1e-4f);
  // While a mouth motion plays, the face clock stands still and resumes from where it was.
  EXPECT_EQ(body.faceClock, face);
  f.Run(0.2f);
  EXPECT_EQ(body.mouthMotion, nullptr);
  EXPECT_EQ(a.mouthMode, 0u);
  EXPECT_GT(body.blendOutLength, 0.0f);
  f.cast.StartMouthMotion(2, 1);
  f.cast.StopAllMouthMotions();
  EXPECT_EQ(body.mouthMotion, nullptr);
  // Stopping by hand also leaves a blend out, here 1 s long, so the mouth does not snap back.
  EXPECT_EQ(body.blendOutLength, 1.0f);
  EXPECT_EQ(a.mouthMode, 0u);
  // Nothing to compare here: the call just has to return for a person who has no slot.
  f.cast.StartMouthMotion(9, 1);  // not in the cast: nothing
}

// ---- turns and heads

TEST(TalkCastTurns, HeadYawClampsAndTurnsLinearly) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  // The limit is a quarter of pi, 45 degrees to either side. With a duration of 0 the value also
  // reaches the visual within the call.
  f.cast.SetHeadYaw(2, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(a.headYaw.current, 0.7853982f);
  EXPECT_FLOAT_EQ(a.models[0].visual->headYaw, 0.7853982f);
  f.cast.SetHeadYaw(2, -2.0f, 1.0f);
  // The target -2.0 is clamped to -0.785, so the turn runs from +0.785 to -0.785 in 1 s. Fifteen
  // steps of 1/30 s are half of that, which lands on 0.
  for (u32 i = 0; i < 15; ++i) f.cast.UpdateActorBlends(a, kCastStep);
  EXPECT_NEAR(a.headYaw.current, 0.0f, 1e-4f);
  for (u32 i = 0; i < 15; ++i) f.cast.UpdateActorBlends(a, kCastStep);
  EXPECT_FLOAT_EQ(a.headYaw.current, -0.7853982f);
  // A remaining time of -1 means that no turn is running; the gaze tests rely on the same mark.
  EXPECT_EQ(a.headYaw.remaining, -1.0f);
  f.cast.SetHeadPitch(2, -0.3f, 0.0f);
  EXPECT_FLOAT_EQ(a.models[0].visual->headPitch, -0.3f);
  // With blends off, new head targets are ignored and the old yaw stays.
  a.blendsEnabled = 0;
  f.cast.SetHeadYaw(2, 0.2f, 0.0f);
  EXPECT_FLOAT_EQ(a.headYaw.current, -0.7853982f);
}

TEST(TalkCastTurns, AFacingTurnWaitsForItsDelayThenEasesOut) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  // The turn takes 2 s after a delay of 0.6 s. The two updates of 0.3 s use up the delay and must
  // not move the facing.
  f.cast.SetFacing(2, {1.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 0.6f, 0);
  f.cast.UpdateActorBlends(a, 0.3f);
  f.cast.UpdateActorBlends(a, 0.3f);
  EXPECT_EQ(a.facing.x, 0.0f);
  EXPECT_EQ(a.facing.z, 1.0f);
  f.cast.UpdateActorBlends(a, 1.0f);
  // Halfway through, the eased share is sin(45 degrees) = 0.707, so of the 90 degrees about 63.6
  // are done, where a linear turn would have done 45.
  const f32 s = FastSin(0.5f * 1.5707964f) * 1.5707964f;
  EXPECT_NEAR(a.facing.x, std::sin(s), 1e-4f);
  EXPECT_NEAR(a.facing.z, std::cos(s), 1e-4f);
  f.cast.UpdateActorBlends(a, 1.0f);
  // Compared exactly: at the end the facing is set to the target, not left at a rotated
  // approximation.
  EXPECT_EQ(a.facing.x, 1.0f);
  EXPECT_EQ(a.turn.remaining, -1.0f);
  f.cast.SetFacing(2, kCastAhead, 0.0f, 0.0f, 0);  // at once
  EXPECT_EQ(a.facing.z, 1.0f);
}

TEST(TalkCastTurns, DirectionModesChooseTheWay) {
  struct Case {
    u32 mode;
    orgl::S_FLOAT_VECTOR4 target;
    f32 sign;  // of the first step's x
  };
  // From +z, mode 0 takes the shorter way, mode 1 starts toward -x and mode 2 toward +x. The cases
  // for modes 1 and 2 pick targets on the far side, so the actor has to go 270 degrees round.
  for (const Case c : {Case{0, {1, 0, 0, 0}, 1.0f}, Case{0, {-1, 0, 0, 0}, -1.0f}, Case{1, {1, 0, 0, 0}, -1.0f},
                       Case{2, {-1, 0, 0, 0}, 1.0f}}) {
    CastFixture f;
    CTalkActor& a = f.Add(2);
    f.cast.SetFacing(2, c.target, 1.0f, 0.0f, c.mode);
    // The first step has to stay small: on the long way round, x changes its sign once the turn
    // passes 180 degrees.
    f.cast.UpdateActorBlends(a, 0.1f);
    EXPECT_GT(a.facing.x * c.sign, 0.0f) << c.mode;
    f.cast.UpdateActorBlends(a, 1.0f);
    EXPECT_EQ(a.facing.x, c.target.x) << c.mode;
  }
}

TEST(TalkCastTurns, AWideTurnPlaysTheTurnMotionFirst) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  f.cast.TurnToward(2, {1.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0);
  EXPECT_EQ(a.currentMotion, 28);
  EXPECT_EQ(a.models[0].blendInLength, 0.5f);
  // The facing turn is held back by 0.6 s so that the turn motion gets under way first.
  EXPECT_FLOAT_EQ(a.turn.delay, 0.6f);
  // Puts the actor back to +z and clears the motion, so the next call is measured from the same
  // start.
  f.cast.SetFacing(2, kCastAhead, 0.0f, 0.0f, 0);
  a.currentMotion = 0;
  f.cast.TurnToward(2, {0.4848096f, 0.0f, 0.8746197f, 0.0f}, 0.5f, 0);  // 29 degrees: no turn motion
  EXPECT_EQ(a.currentMotion, 0);
  EXPECT_EQ(a.turn.delay, 0.0f);
  // The same 29 degrees that were too narrow in mode 0 do start the turn motion when a direction
  // is forced.
  f.cast.TurnToward(2, {0.4848096f, 0.0f, 0.8746197f, 0.0f}, 0.05f, 2);  // any forced way
  EXPECT_EQ(a.currentMotion, 28);
  // A faded-out actor gets no turn motion, even for a 90-degree turn.
  a.fadedOut = 1;
  a.currentMotion = 0;
  f.cast.TurnToward(2, {-1.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0);
  EXPECT_EQ(a.currentMotion, 0);
}

// ---- fades and blinks

TEST(TalkCastFades, TheCameraInsideAnActorHidesIt) {
  struct Case {
    u32 person;
    f32 distance;
    f32 yaw;
    bool hidden;
  };
  // The limit is 150 for person 2 and 160 for person 80, and at exactly that distance the actor is
  // drawn again. The cases turned by 90 degrees keep 5 units away from the limit, as rounding in
  // the rotation could tip an exact value.
  for (const Case c : {Case{2, 149.0f, 0.0f, true}, Case{2, 150.0f, 0.0f, false}, Case{80, 159.0f, 0.0f, true},
                       Case{80, 160.0f, 0.0f, false}, Case{2, 145.0f, 90.0f, true}, Case{2, 155.0f, 90.0f, false}}) {
    CastFixture f;
    CTalkActor& a = f.Add(c.person, {30.0f, 0.0f, 40.0f, 1.0f});
    f.cast.SetOrigin({100.0f, 0.0f, 0.0f, 0.0f}, c.yaw);
    // The eye at the actor's place turned by the origin, `distance` further along local x.
    orgl::S_FLOAT_VECTOR4 local{30.0f + c.distance, 500.0f, 40.0f, 0.0f};
    // The order follows the cast's origin: rotate the local place first, then add the origin's x
    // of 100. The eye's height of 500 does not keep the actor from being hidden, so the distance
    // is taken on the ground plane.
    Vec4RotateY(&local, &local, c.yaw * 3.14159265f / 180.0f);
    f.scene.eye = {local.x + 100.0f, local.y, local.z, 1.0f};
    f.cast.UpdateActorFades(kCastStep);
    const u32 word = a.models[0].visual->drawWords[0];
    EXPECT_EQ((word & (kSceneDrawHideA | kSceneDrawHideB)) != 0, c.hidden) << c.person << " " << c.distance;
    if (!c.hidden) {
      EXPECT_NE(word & kTalkDrawTranslucent, 0u);  // alpha 0 until faded in
    }
  }
}

TEST(TalkCastFades, FadesMoveAlphaAndClearTheWaitWords) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  f.cast.FadeActor(2, true, 0.5f);
  EXPECT_EQ(f.cast.GetFadeInWait(), 1u);
  // A fade of 0.5 s spans 15 frames, so seven of them give 7/15, about 0.467. An actor counts as
  // shown while it is still fading in.
  for (u32 i = 0; i < 7; ++i) f.cast.UpdateActorFades(kCastStep);
  EXPECT_NEAR(a.alpha, 7.0f / 15.0f, 1e-5f);
  EXPECT_TRUE(f.cast.IsShown(2));
  // Nine more make 16 frames, one beyond the end, so alpha must stop at 1 and the wait must be
  // cleared.
  for (u32 i = 0; i < 9; ++i) f.cast.UpdateActorFades(kCastStep);
  EXPECT_EQ(a.alpha, 1.0f);
  EXPECT_EQ(f.cast.GetFadeInWait(), 0u);
  EXPECT_EQ(a.models[0].visual->drawWords[0] & kTalkDrawTranslucent, 0u);
  // With instant fades on, the 2 s asked for below are ignored and a single update ends the fade.
  f.cast.SetInstantFades(true);
  f.cast.FadeActor(2, false, 2.0f);
  f.cast.UpdateActorFades(kCastStep);
  EXPECT_EQ(a.alpha, 0.0f);
  EXPECT_EQ(a.fadedOut, 1u);
  EXPECT_EQ(f.cast.GetFadeOutWait(), 0u);
}

TEST(TalkCastFades, TheBlinkTimerRestartsBetweenThreeAndSevenSeconds) {
  CastFixture f;
  CTalkActor& a = f.Add(2);
  // The first timer may be anything from 0 up to 7, a wider range than the 3 to 7 of a restart, so
  // new actors need not wait 3 s for a blink.
  EXPECT_GE(a.blinkTimer, 0.0f);
  EXPECT_LT(a.blinkTimer, 7.0f);
  for (u32 i = 0; i < 200; ++i) {
    // 0.01 s is shorter than one step of 0.033 s, so every call runs the timer out and makes it
    // draw a new length.
    a.blinkTimer = 0.01f;
    f.cast.SetExpression(2, static_cast<i32>(i % 6), 0);
    f.cast.UpdateBlink(a, kCastStep);
    EXPECT_GE(a.blinkTimer, 3.0f);
    EXPECT_LT(a.blinkTimer, 7.0f);
    EXPECT_EQ(a.currentExpression, static_cast<i32>(i % 6));
  }
  // One blink for each of the 200 expiries, none doubled or lost.
  EXPECT_EQ(f.cast.GetFacePart().GetBlinkCount(), 200u);
}

// ---- gaze

struct CastGazeFixture : CastFixture {
  // Speaker 1 ahead at (0, 0, 100); listeners beside it, all facing +z.
  CastGazeFixture() {
    Place(1, {0.0f, 0.0f, 100.0f, 1.0f});
    Place(2, {100.0f, 0.0f, 0.0f, 1.0f});
    Place(3, {-100.0f, 0.0f, 0.0f, 1.0f});
  }
  CTalkActor& Place(u32 id, orgl::S_FLOAT_VECTOR4 at) {
    CTalkActor& a = Add(id, at);
    // All heads get the same height of 150, so looking from one to another needs no pitch unless a
    // test moves a head.
    visuals.heads[a.models[0].visual] = {at.x, 150.0f, at.z, 1.0f};
    return a;
  }
};

TEST(TalkCastGaze, ListenersTurnTowardTheSpeakerByMode) {
  struct Case {
    i32 mode;
    bool body, head;
  };
  for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}, Case{4, true, true},
                       Case{5, true, true}}) {
    CastGazeFixture f;
    const CTalkActor& a = *f.cast.FindActor(2);
    f.cast.SetGaze(1, c.mode);
    // Both checks read the remaining time right after SetGaze, before any update: anything other
    // than -1 means that a turn was started.
    EXPECT_EQ(a.turn.remaining != -1.0f, c.body) << c.mode;
    EXPECT_EQ(a.headYaw.remaining != -1.0f, c.head) << c.mode;
    EXPECT_FALSE(f.cast.WasSpeakerTurned());  // no focus person: the speaker resets its gaze
  }
}

TEST(TalkCastGaze, LookModesCapTheModeAndSkip) {
  CastGazeFixture f;
  CTalkActor& capped = *f.cast.FindActor(2);
  CTalkActor& skipped = *f.cast.FindActor(3);
  // Look mode 7 takes the listener out of the gaze altogether, while person 2 keeps the look mode
  // it got when added.
  f.cast.SetLookMode(3, 7);
  f.cast.SetGaze(1, 7);
  // Mode 7 acts as the look mode 2: body and head turn, the head toward -x.
  EXPECT_NE(capped.turn.remaining, -1.0f);
  EXPECT_NE(capped.headYaw.remaining, -1.0f);
  EXPECT_EQ(skipped.turn.remaining, -1.0f);
  EXPECT_EQ(skipped.headYaw.remaining, -1.0f);

  CastGazeFixture g;
  CTalkActor& eighty = g.Place(80, {0.0f, 0.0f, -100.0f, 1.0f});
  g.cast.SetLookMode(3, 0);
  g.cast.SetGaze(1, 2);
  EXPECT_EQ(eighty.turn.remaining, -1.0f);  // persons 80-99 never look
  EXPECT_EQ(g.cast.FindActor(3)->turn.remaining, -1.0f);  // look mode 0: eyes only
  EXPECT_NE(g.cast.FindActor(3)->models[0].visual->eyeYaw[0], 0.0f);
  g.cast.SetGazeEnabled(false);
  // Clears the turn left by the SetGaze call above, so that a turn seen afterwards could come just
  // from the call made with the gaze disabled.
  g.cast.FindActor(2)->turn.remaining = -1.0f;
  g.cast.SetGaze(1, 2);
  EXPECT_EQ(g.cast.FindActor(2)->turn.remaining, -1.0f);
}

TEST(TalkCastGaze, ModeThreeSettlesClothAndTurnsAtOnce) {
  CastGazeFixture f;
  // With a focus person set, the speaker has someone to turn to.
  f.scene.focus = 2;
  f.cast.SetGaze(1, 3);
  for (u32 id : {1u, 2u, 3u}) {
    const CTalkActor& a = *f.cast.FindActor(id);
    EXPECT_NE(a.models[0].visual->stateWord & kSceneVisualClothBlend, 0u) << id;
    // -1 here means the turn is already finished; the facing checks below show that it did take
    // place.
    EXPECT_EQ(a.turn.remaining, -1.0f) << id;
    EXPECT_EQ(a.headYaw.remaining, -1.0f) << id;
  }
  // Listener 2 at (100, 0, 0) faces the speaker at (0, 0, 100).
  const CTalkActor& listener = *f.cast.FindActor(2);
  // The way from (100, 0, 0) to (0, 0, 100) is (-100, 0, 100), which has the length 141.42 and so
  // gives -0.707 and 0.707.
  EXPECT_NEAR(listener.facing.x, -0.7071068f, 1e-5f);
  EXPECT_NEAR(listener.facing.z, 0.7071068f, 1e-5f);
  // The speaker turned toward the focus person, and says so.
  ASSERT_TRUE(f.cast.WasSpeakerTurned());
  EXPECT_NEAR(f.cast.GetSpeakerTurn().x, 0.7071068f, 1e-5f);
  EXPECT_NEAR(f.cast.GetSpeakerTurn().z, -0.7071068f, 1e-5f);
  EXPECT_NEAR(f.cast.FindActor(1)->facing.x, 0.7071068f, 1e-5f);
  f.Run(kCastStep);  // cleared each frame
  EXPECT_FALSE(f.cast.WasSpeakerTurned());
}

TEST(TalkCastGaze, TheHeadLooksUpAndAcross) {
  CastGazeFixture f;
  CTalkActor& a = *f.cast.FindActor(2);
  // Raises the speaker's head to 250, which is 100 above the listener's head at 150.
  f.visuals.heads[f.cast.FindActor(1)->models[0].visual] = {0.0f, 250.0f, 100.0f, 1.0f};
  f.cast.SetGaze(1, 1);  // head only: the facing stays +z
  // Target (-100, 100, 100) from the head: yaw toward -x is positive.
  EXPECT_NEAR(a.headYaw.target, 0.7853982f, 1e-5f);
  // Looking up is a negative pitch. The height of 100 over the distance of 173.2 is 1/sqrt(3), so
  // the angle is about -0.615.
  EXPECT_NEAR(a.headPitch.target, -std::asin(1.0f / std::sqrt(3.0f)), 1e-5f);
  f.cast.SetGaze(1, 1);
  f.Run(1.0f);
  EXPECT_NEAR(a.models[0].visual->headYaw, 0.7853982f, 1e-5f);
}

TEST(TalkCastLayout, ALayoutFileSpawnsItsPropsIntoTheCast) {
  CastFixture f;
  // Three records, of which the second has 1 in its first field. It yields neither a character
  // request nor a prop.
  f.env.source.Set(CTalkLayoutFiles::kFileBase + 2,
                   fx::WriteTalkTable({fx::TalkLayoutRecord(0, 7, 10, 0, 20, 90), fx::TalkLayoutRecord(1, 8, 0, 0, 0, 0),
                                       fx::TalkLayoutRecord(0, 9, -5, 0, 0, 0)}));
  CTalkLayoutFiles layouts;
  const u32 ids[2] = {2, CTalkLayoutFiles::kNoLayout};
  ASSERT_TRUE(layouts.Load(&f.env.mainHeap, &f.cast, &f.persons, ids));
  // Load already asks the scene for the characters, before any prop is spawned.
  EXPECT_EQ(f.scene.characters, (std::vector<u32>{7, 9}));
  layouts.SpawnAll(2);
  ASSERT_TRUE(f.cast.GetProp(0).InUse());
  EXPECT_EQ(f.cast.GetProp(0).person, 7);
  EXPECT_EQ(f.cast.GetProp(0).position.x, 10.0f);
  // The record's 90 degrees turn the facing from +z to +x.
  EXPECT_NEAR(f.cast.GetProp(0).facing.x, 1.0f, 1e-6f);
  // Props fill the slots without a gap: person 9 takes slot 1 although a record was passed over
  // before it.
  EXPECT_EQ(f.cast.GetProp(1).person, 9);
  EXPECT_FALSE(f.cast.GetProp(2).InUse());
  f.Run(kCastStep);
  EXPECT_EQ(f.cast.GetProp(0).currentMotion, 0);
  EXPECT_NE(f.cast.GetProp(0).models[0].motion, nullptr);  // person 7's motion set
  layouts.RemoveProps();
  EXPECT_FALSE(f.cast.GetProp(0).InUse());
  layouts.Release();
}

TEST(TalkCastPlace, SetPlaceLoadsModelNPlus738AndMinusOneRemovesIt) {
  CastFixture f;
  f.cast.SetPlace(4, 0, {1.0f, 2.0f, 3.0f, 1.0f}, kCastAhead);
  EXPECT_EQ(f.cast.GetPlaceId(), 4);
  ASSERT_TRUE(f.cast.GetPlace().IsLoaded());
  // 4 + 738 = 742, made by the plain id route.
  EXPECT_EQ(f.visuals.created.back(), 742u);
  f.cast.SetPlace(-1, 0, kCastAt, kCastAhead);
  EXPECT_FALSE(f.cast.GetPlace().IsLoaded());
  EXPECT_EQ(f.cast.GetPlaceId(), -1);
}

TEST(TalkCastSubjects, OffersTheActivePositionsToTheCamera) {
  CastFixture f;
  f.Add(1, {10.0f, 0.0f, 0.0f, 1.0f});
  f.Add(2, {20.0f, 0.0f, 0.0f, 1.0f});
  // The offset is kept apart from the position and added for the camera, so y comes out as 0 + 5.
  // Person 2 was added second and is therefore at index 1.
  f.cast.SetOffset(2, 0.0f, 5.0f, 0.0f, 0.0f);
  std::array<orgl::S_FLOAT_VECTOR4, CTalkCast::kActors> out;
  ASSERT_EQ(f.cast.GetSubjectPositions(out), 2u);
  EXPECT_EQ(out[1].x, 20.0f);
  EXPECT_EQ(out[1].y, 5.0f);
}

}  // namespace
