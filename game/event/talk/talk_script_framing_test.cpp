// The talk script's camera framing and its cast commands over a real cast,
// talk camera and person table: the actor point, presets, the group, the
// two-shot, the orbit, the automatic framing of lines and choices, and the
// placement of entering and moved actors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "game/event/scene/event_sound_table.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_cast_fakes.h"
#include "game/event/talk/talk_holders.h"
#include "game/event/talk/talk_script.h"
#include "game/event/talk/talk_script_recorder.h"
#include "tools/fixtures/talk_script.h"
#include "tools/fixtures/talk_tables.h"

namespace {

namespace fx = ::talv::fixtures;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;
using talv::testing::RecordingTalkScriptHost;

// Encodes short talk scripts in memory, runs them through the real script runner and checks where
// the camera, cast and effects end up. The fixture binds hand-made person, layout and angle tables
// to the runner, and fakes stand in for bodies, scene, effect player and host. Actors come in
// either straight through the fixture's Add or by a script's enter command. Each fixture Run
// resets the runner but not the cast or camera, so a second Run in a test starts from the pose and
// actors the first one left.
constexpr u16 kHeadBone = 7;

// Visuals without models; bone 0 and the head bone answer what the test set.
class CFramingVisuals final : public IEventActorVisuals {
 public:
  // Any spec or model id gets a new empty body, so an actor can enter without model data.
  CSceneCharaVisual* CreateFromSpec(u32, u32, u32, u8) override { return Make(); }
  CSceneCharaVisual* CreateFromChara(u32) override { return Make(); }
  void Release(CSceneCharaVisual* v) override {
    for (auto it = owned.begin(); it != owned.end(); ++it)
      if (it->get() == v) {
        owned.erase(it);
        return;
      }
  }
  // Fails and leaves `out` untouched for a visual the test gave no matrix, which is how tests take
  // a bone away. Bones other than 0 and the head bone look into `none`, so they fail too.
  bool GetBoneMatrix(CSceneCharaVisual* v, u32 bone, S_FLOAT_MATRIX44* out) override {
    auto& bones = bone == 0 ? roots : bone == kHeadBone ? heads : none;
    auto it = bones.find(v);
    if (it == bones.end()) return false;
    *out = it->second;
    return true;
  }
  void SetShown(CSceneCharaVisual*, bool) override {}
  void Pose(CSceneCharaVisual*, const EventActorPose&) override {}

  // The visuals sit behind unique_ptr, so their addresses stay the same when `owned` grows. The
  // bone maps depend on that, since they use the raw pointer as key.
  CSceneCharaVisual* Make() {
    owned.push_back(std::make_unique<CSceneCharaVisual>());
    return owned.back().get();
  }
  std::vector<std::unique_ptr<CSceneCharaVisual>> owned;
  // `none` stays empty; it gives GetBoneMatrix a map to refer to for bones that have no test data.
  std::map<CSceneCharaVisual*, S_FLOAT_MATRIX44> roots, heads, none;
  CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) override { return CreateFromChara(modelId); }
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) override { return nullptr; }
  bool IsReady() override { return true; }
};

class CFramingScene final : public test::TalkCastSceneDefaults {
 public:
  S_FLOAT_VECTOR4 GetEyePosition() override { return {0.0f, 100.0f, 1000.0f, 1.0f}; }
};

class CEffectRecorder final : public ITalkEffectPlayer {
 public:
  // The handle's second field is the number of plays so far, so the first two handles are {1, 1}
  // and {1, 2} and can be told apart even when the same id plays twice.
  EffectHandle Play(u32 id) override {
    played.push_back(id);
    return EffectHandle{1, static_cast<u32>(played.size())};
  }
  // An effect here does not run out by itself: it counts as alive until Release marks its index.
  bool IsAlive(EffectHandle h) override { return h.index != kInvalidEffectHandle.index && released.count(h.index) == 0; }
  void Release(EffectHandle h) override { released[h.index] = 1; }
  // Keeps only the pose's translation, which sits in row 3, and puts the scale in w so that one
  // vector holds both for the checks.
  void Place(EffectHandle, const S_FLOAT_MATRIX44& pose, f32 scale) override {
    placed.push_back({pose.m[3][0], pose.m[3][1], pose.m[3][2], scale});
  }
  void SetupView(f32) override {}
  i32 GetStageEffectFile(u32, u32) override { return -1; }
  void QueueBank(u32) override {}
  void LoadQueuedBanks() override {}
  void ReleaseBanks() override {}
  std::vector<u32> played;
  std::vector<S_FLOAT_VECTOR4> placed;
  std::map<u32, int> released;
};

// The translation goes in row 3 and the axes stay those of the identity, so a body placed with
// this matrix has +z as its forward.
S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// Persons 1-4 stand with their heads 150 up; person 5 has no head height and
// takes its head bone; 80 is the choices' actor. Layout entries 0-29 lie
// 10 apart on x (entry k at x = 10 k, z = -k, yaw 90); camera angle 1 is
// 200 away, turned 90 degrees, level; angle 2 the same 60 degrees down.
struct Framing {
  Framing() : cast(&visuals, &scene) {
    std::vector<fx::ParamRecord> people;
    for (u16 id : {1, 2, 3, 4, 5, 80}) {
      fx::ParamRecord r = fx::TalkPersonRecord(id, {0, 0, 0, 0}, static_cast<u16>(id == 3 ? 2 : 65535));
      fx::TalkPersonName(r, static_cast<u16>(500 + id));
      fx::TalkPersonFraming(r, kHeadBone, {0.0f, 0.0f, 0.0f}, id == 80 ? 40.0f : 20.0f, id == 5 ? 0.0f : 150.0f);
      people.push_back(r);
    }
    // The encoded tables are kept in members declared before `persons`, so the bytes outlive it
    // even if it holds on to the pointers.
    personBytes = fx::WriteTalkTable(people);
    std::vector<fx::ParamRecord> entries;
    for (i16 k = 0; k < 30; ++k) entries.push_back(fx::TalkLayoutEntry(90, static_cast<i16>(10 * k), 0, static_cast<i16>(-k)));
    layoutBytes = fx::WriteTalkTable(entries);
    angleBytes = fx::WriteTalkTable({fx::TalkCameraAngle(0, 0, 0), fx::TalkCameraAngle(200, 90, 0),
                                     fx::TalkCameraAngle(200, 90, 60)});
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::ePERSONS, personBytes.data(), personBytes.size()));
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::eLAYOUT_ENTRIES, layoutBytes.data(), layoutBytes.size()));
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::eCAMERA_ANGLES, angleBytes.data(), angleBytes.size()));
    EXPECT_TRUE(cast.Init(nullptr));
    camera.Reset();
    camera.SetPresetSet(0);
    // This start pose is the mark for an unmoved camera: tests of refused commands expect exactly
    // eye (0, 0, -500) and target (0, 0, 0).
    camera.SetEye({0.0f, 0.0f, -500.0f, 1.0f});
    camera.SetTarget({0.0f, 0.0f, 0.0f, 1.0f});
    effects.Init(&effectPlayer);
    host.words.step = 1;
    runner.SetTables(&persons, &effects);
    runner.Bind(&cast, &camera, nullptr);
  }
  // Resets the cast while all members still exist, including the runner bound to it and the
  // visuals and scene it was built on.
  ~Framing() { cast.Reset(); }

  // Puts an actor into the cast without a script, facing +z, and gives bone 0 a matrix at the same
  // place. Actors entered by a script command get no such matrix, so a test that needs their bone
  // 0 has to set it itself.
  CTalkActor& Add(u32 id, f32 x, f32 z = 0.0f) {
    EXPECT_EQ(cast.AddActor(id, -1, {x, 0.0f, z, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, &persons), 1);
    CTalkActor* a = cast.FindActor(id);
    EXPECT_NE(a, nullptr);
    visuals.roots[a->models[0].visual] = Translation(x, 0.0f, z);
    return *a;
  }
  // Binds and runs `commands` to their end, resuming after every stop.
  void Run(const std::vector<fx::TalkCmd>& commands) {
    // The runner is handed a raw pointer into this buffer, so it is a member and not a local; the
    // next Run replaces it.
    bytes = fx::WriteTalkScript(commands);
    runner.Reset();
    runner.SetCommands(bytes.data() + kTalkScriptHeaderSize, static_cast<u32>(commands.size()));
    runner.SetTables(&persons, &effects);
    runner.Bind(&cast, &camera, nullptr);
    // A return of 1 means the script has ended. After any other result scriptRuns is set again so
    // that the script goes on past the line or choice that stopped it. The limit of 100 turns a
    // script that never ends into a failed test and not a hang.
    for (int i = 0; i < 100; ++i) {
      host.words.scriptRuns = 1;
      host.words.warmUp = 0;
      if (runner.Run() == 1) return;
    }
    ADD_FAILURE() << "the script did not end";
  }
  // Indexes from the start of the table, so it gives records of preset set 0 only. Set 1 begins
  // kTalkCameraPresetsPerSet records later.
  const STalkCameraRecord& Preset(u32 n) const { return TalkCameraPresets[n]; }

  // The declaration order matters: the cast is given the addresses of `visuals` and `scene`,
  // `effects` that of `effectPlayer`, and the runner that of `host`. Each user comes after what it
  // uses, so it is built later and destroyed earlier.
  CFramingVisuals visuals;
  CFramingScene scene;
  std::vector<u8> personBytes, layoutBytes, angleBytes, bytes;
  CTalkPersonTable persons;
  CTalkCast cast;
  CTalkCamera camera;
  CEffectRecorder effectPlayer;
  TalkEffectSet effects;
  RecordingTalkScriptHost host;
  CTalkScriptRunner runner{&host, GetGameMusicPlayer()};
};

// Compares x, y and z to within 0.001 and ignores w; a test that cares about w checks it
// separately.
void ExpectPoint(const S_FLOAT_VECTOR4& p, f32 x, f32 y, f32 z) {
  EXPECT_NEAR(p.x, x, 1e-3f);
  EXPECT_NEAR(p.y, y, 1e-3f);
  EXPECT_NEAR(p.z, z, 1e-3f);
}

// Heading on the x-z plane, 0 along +z and 90 along +x. From x 350 to x 50 at equal z it is
// atan2(-300, 0), which is -90 degrees.
f32 HeadingDegrees(const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to) {
  return std::atan2(to.x - from.x, to.z - from.z) * 57.29578f;
}

// ---- the actor point

TEST(TalkFraming, ActorPointTakesTheHeadHeightOrTheHeadBone) {
  Framing f;
  f.Add(2, 100.0f, 30.0f);
  CTalkActor& five = f.Add(5, -40.0f);
  // Odd start values, so that a coordinate the call fails to write shows up in the check.
  S_FLOAT_VECTOR4 p{1.0f, 2.0f, 3.0f, 4.0f};
  ASSERT_TRUE(f.runner.GetActorPoint(&p, 2, false));
  ExpectPoint(p, 100.0f, 150.0f, 30.0f);
  // No head height: the head bone's height in the scene.
  f.visuals.heads[five.models[0].visual] = Translation(-40.0f, 171.0f, 0.0f);
  ASSERT_TRUE(f.runner.GetActorPoint(&p, 5, false));
  ExpectPoint(p, -40.0f, 171.0f, 0.0f);
  // Without a person record or outside the cast the point stays.
  p = {1.0f, 2.0f, 3.0f, 4.0f};
  // Person 9 has no record, person 3 has one but is not in the cast, and -1 is no actor at all.
  // Each must fail without writing to p.
  EXPECT_FALSE(f.runner.GetActorPoint(&p, 9, false));
  EXPECT_FALSE(f.runner.GetActorPoint(&p, 3, false));
  EXPECT_FALSE(f.runner.GetActorPoint(&p, -1, false));
  ExpectPoint(p, 1.0f, 2.0f, 3.0f);
}

TEST(TalkFraming, TheCameraOffsetTurnsWithBoneZeroAndAgainstTheOriginYaw) {
  Framing f;
  // Person 4 looks 10 ahead of itself.
  fx::ParamRecord r = fx::TalkPersonRecord(4);
  fx::TalkPersonFraming(r, kHeadBone, {0.0f, 0.0f, 10.0f}, 0.0f, 150.0f);
  // Replaces the whole person table with this one record, so only person 4 can be looked up for
  // the rest of the test.
  f.personBytes = fx::WriteTalkTable({r});
  ASSERT_TRUE(f.persons.BindTable(CTalkPersonTable::ePERSONS, f.personBytes.data(), f.personBytes.size()));
  CTalkActor& a = f.Add(4, 50.0f);
  // Bone 0 faces +x.
  S_FLOAT_MATRIX44 root = Translation(50.0f, 0.0f, 0.0f);
  // Row 2, the body's forward, becomes world +x, so the offset (0, 0, 10) turns into (10, 0, 0)
  // and the point moves from x 50 to x 60.
  root.m[0][0] = 0.0f, root.m[0][2] = -1.0f, root.m[2][0] = 1.0f, root.m[2][2] = 0.0f;
  f.visuals.roots[a.models[0].visual] = root;
  S_FLOAT_VECTOR4 p;
  ASSERT_TRUE(f.runner.GetActorPoint(&p, 4, true));
  ExpectPoint(p, 60.0f, 150.0f, 0.0f);
  // With the last argument false the offset is left out and the bare head point comes back.
  ASSERT_TRUE(f.runner.GetActorPoint(&p, 4, false));
  ExpectPoint(p, 50.0f, 150.0f, 0.0f);
  // An origin yaw of 90 turns the offset back from +x to +z, so the 10 now shows up in z and x
  // returns to 50.
  f.host.words.originYaw = 90.0f;
  ASSERT_TRUE(f.runner.GetActorPoint(&p, 4, true));
  ExpectPoint(p, 50.0f, 150.0f, 10.0f);
  // Without bone 0 the offset is not added.
  f.visuals.roots.clear();
  // The call still succeeds, because the base position comes from the cast and not from bone 0.
  ASSERT_TRUE(f.runner.GetActorPoint(&p, 4, true));
  ExpectPoint(p, 50.0f, 150.0f, 0.0f);
}

// ---- the two-shot

TEST(TalkFraming, TwoShotStandsBeyondTheSecondActorAndTurnsBySide) {
  Framing f;
  f.Add(1, 0.0f);
  f.Add(2, 100.0f);
  f.Run({fx::TalkAutoCamera(1), fx::TalkTwoShot(1, 2, 0)});
  // The head points are (0, 150, 0) and (100, 150, 0). The target is their middle, x 50, and the
  // eye lies on the line from the first through the second, 250 past the second and so 300 from
  // the target.
  ExpectPoint(f.camera.eye, 350.0f, 150.0f, 0.0f);
  ExpectPoint(f.camera.target, 50.0f, 150.0f, 0.0f);
  // 16 degrees in radians.
  EXPECT_FLOAT_EQ(f.camera.fieldOfView, 0.27925268f);
  EXPECT_EQ(f.camera.roll, 0.0f);
  EXPECT_FALSE(f.runner.IsAutoFraming());
  const f32 straight = HeadingDegrees(f.camera.eye, f.camera.target);
  EXPECT_NEAR(straight, -90.0f, 1e-3f);
  // The eye stays where it is and the target swings round it. Every pass starts from the camera
  // the last one left, yet the heading is measured against `straight`, so this also shows that the
  // turns do not add up.
  for (const auto& [side, turn] : std::vector<std::pair<i32, f32>>{{1, -15.0f}, {2, 15.0f}, {3, 0.0f}}) {
    f.Run({fx::TalkTwoShot(1, 2, side)});
    SCOPED_TRACE(side);
    ExpectPoint(f.camera.eye, 350.0f, 150.0f, 0.0f);
    EXPECT_NEAR(HeadingDegrees(f.camera.eye, f.camera.target), straight + turn, 1e-3f);
  }
}

TEST(TalkFraming, TwoShotWithoutTwoDistinctPointsLeavesTheCamera) {
  Framing f;
  f.Add(1, 0.0f);
  f.Add(2, 0.0f);
  // Actors 1 and 2 share a position, which leaves no direction for the line between them. Actor 9
  // is unknown, 3 has a record but is not in the cast, and -1 names nobody.
  for (const auto& [a, b] : std::vector<std::pair<i32, i32>>{{1, 2}, {1, 9}, {3, 1}, {-1, 2}}) {
    f.Run({fx::TalkTwoShot(a, b, 1)});
    ExpectPoint(f.camera.eye, 0.0f, 0.0f, -500.0f);
    ExpectPoint(f.camera.target, 0.0f, 0.0f, 0.0f);
  }
}

// ---- presets

TEST(TalkFraming, PresetTakesTheRecordOrTheActorsPointAsTarget) {
  Framing f;
  f.Add(2, 100.0f, 30.0f);
  const STalkCameraRecord& four = f.Preset(4);
  // Actor -1 asks for the record's own target. The record holds its angles in degrees while the
  // camera holds radians, hence the factor in the checks below.
  f.Run({fx::TalkAutoCamera(1), fx::TalkCamera(4, -1)});
  EXPECT_FALSE(f.runner.IsAutoFraming());
  ExpectPoint(f.camera.eye, four.eye.x, four.eye.y, four.eye.z);
  ExpectPoint(f.camera.target, four.target.x, four.target.y, four.target.z);
  EXPECT_FLOAT_EQ(f.camera.fieldOfView, four.fieldOfView * 0.017453292f);
  EXPECT_FLOAT_EQ(f.camera.roll, four.roll * 0.017453292f);

  const STalkCameraRecord& seven = f.Preset(7);
  // Only the target is replaced by the actor's head point; the eye still comes from the record.
  f.Run({fx::TalkCamera(7, 2)});
  ExpectPoint(f.camera.eye, seven.eye.x, seven.eye.y, seven.eye.z);
  ExpectPoint(f.camera.target, 100.0f, 150.0f, 30.0f);
  EXPECT_EQ(f.camera.target.w, 1.0f);
}

TEST(TalkFraming, PresetsOutsideTheTablesAndUnknownActorsLeaveTheCamera) {
  Framing f;
  // A command is taken whole or not at all: preset 3 exists, but with the unknown actor 9 not even
  // its eye is used. The same goes for preset 2 with layout 40, which lies past the 30 entries.
  for (const fx::TalkCmd& c : {fx::TalkCamera(14, -1), fx::TalkCamera(-1, -1), fx::TalkCamera(3, 9),
                               fx::TalkCameraAtLayout(14, 0), fx::TalkCameraAtLayout(2, 40)}) {
    f.Run({c});
    ExpectPoint(f.camera.eye, 0.0f, 0.0f, -500.0f);
    ExpectPoint(f.camera.target, 0.0f, 0.0f, 0.0f);
  }
  // A preset set past the tables.
  f.camera.SetPresetSet(6);
  f.Run({fx::TalkCamera(1, -1)});
  ExpectPoint(f.camera.eye, 0.0f, 0.0f, -500.0f);
}

TEST(TalkFraming, PresetAtALayoutAimsAtItsPointAtTheRecordsHeight) {
  Framing f;
  // Position set 1: layout 3 is entry 15.
  const STalkCameraRecord& six = TalkCameraPresets[kTalkCameraPresetsPerSet + 6];
  f.Run({fx::TalkPlace(1, 1), fx::TalkCameraAtLayout(6, 3)});
  ExpectPoint(f.camera.eye, six.eye.x, six.eye.y, six.eye.z);
  // Entry 15 lies at x 150, z -15. Its own height of 0 is not used; y comes from the record's
  // target.
  ExpectPoint(f.camera.target, 150.0f, six.target.y, -15.0f);
  // Layout 65535 stands for no layout and leaves the record's own target in place.
  f.Run({fx::TalkPlace(1, 1), fx::TalkCameraAtLayout(6, 65535)});
  ExpectPoint(f.camera.target, six.target.x, six.target.y, six.target.z);
}

// ---- the group

TEST(TalkFraming, GroupAimsAtTheMiddleOfTheLaidOutActors) {
  struct Case {
    const char* name;
    std::vector<i32> layouts;
    i32 mode;
    f32 x, z;
    bool moves;
  };
  // Slots with a layout of 65535 do not count. Layouts 1 and 5 lie at (10, -1) and (50, -5), so
  // their middle is (30, -3).
  const std::vector<Case> cases = {
      {"only slot 3", {65535, 65535, 65535, 5}, 0, 50.0f, -5.0f, true},
      {"slots 0 and 3", {1, 65535, 65535, 5}, 1, 30.0f, -3.0f, true},
      // Slot 4 has a layout but no actor.
      {"slot without actor", {65535, 65535, 65535, 65535, 7}, 0, 0.0f, 0.0f, false},
      {"no layouts", {}, 0, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framing f;
    fx::TalkCmd layouts = fx::TalkLayouts({});
    for (size_t i = 0; i < c.layouts.size(); ++i) layouts.args[i] = c.layouts[i];
    // No actor is entered into the cast here: the slots' actor numbers and layouts are enough to
    // find the middle.
    f.Run({fx::TalkPlace(1, 0), fx::TalkActors({1, 2, 3, 4}), layouts, fx::TalkCameraGroup(c.mode)});
    // Mode 0 uses preset 2 and mode 1 preset 3. The eye is taken from it even when no slot counts
    // and the target stays; mode 2, tried at the end, changes nothing.
    const STalkCameraRecord& record = f.Preset(c.mode == 0 ? 2 : 3);
    ExpectPoint(f.camera.eye, record.eye.x, record.eye.y, record.eye.z);
    if (c.moves)
      ExpectPoint(f.camera.target, c.x, record.target.y, c.z);
    else
      ExpectPoint(f.camera.target, 0.0f, 0.0f, 0.0f);  // the previous target stays
  }
  Framing other;
  other.Run({fx::TalkCameraGroup(2)});
  ExpectPoint(other.camera.eye, 0.0f, 0.0f, -500.0f);
}

// ---- the orbit

TEST(TalkFraming, OrbitTurnsTheActorsForwardByTheAngleRecord) {
  Framing f;
  f.Add(2, 100.0f);
  // The command's angle number is one below the record's index: 0 reads angle record 1 and 1 reads
  // record 2.
  f.Run({fx::TalkAutoCamera(1), fx::TalkCameraOrbitAt(0, 2, 0)});
  EXPECT_FALSE(f.runner.IsAutoFraming());
  // Bone 0's forward +z turned 90 degrees: +x, 200 away at the head.
  ExpectPoint(f.camera.target, 100.0f, 150.0f, 0.0f);
  ExpectPoint(f.camera.eye, 300.0f, 150.0f, 0.0f);
  // Pitched 60 degrees about the horizontal axis: still 200 away, off the level.
  f.Run({fx::TalkCameraOrbitAt(1, 2, 0)});
  const f32 dx = f.camera.eye.x - 100.0f, dy = f.camera.eye.y - 150.0f, dz = f.camera.eye.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 200.0f, 1e-2f);
  // The height differs from the head by 200 * sin 60, about 173.2. The absolute value leaves open
  // whether the eye goes up or down.
  EXPECT_NEAR(std::fabs(dy), 200.0f * std::sin(60.0f * 0.017453292f), 1e-2f);
}

TEST(TalkFraming, OrbitAtALayoutPointFollowsTheDecidedRule) {
  Framing f;
  // Layout 2 is entry 2 (x 20, z -2) with no position set; origin yaw 0:
  // target (2x, 150, 2z), base direction back to (x, 150, z).
  f.Run({fx::TalkCameraOrbitAt(0, -1, 2)});
  // The target is twice the layout's x and z, at height 150 although no actor is named to supply
  // one.
  ExpectPoint(f.camera.target, 40.0f, 150.0f, -4.0f);
  // The base direction (-20, 0, 2) turned 90 degrees.
  const f32 n = std::sqrt(20.0f * 20.0f + 2.0f * 2.0f);
  // A turn of 90 degrees takes (x, z) to (z, -x), so (-20, 2) becomes (2, 20). Scaled to length
  // 200 and added to the target, that puts the eye near (59.9, 150, 195.0).
  ExpectPoint(f.camera.eye, 40.0f + 2.0f / n * 200.0f, 150.0f, -4.0f + 20.0f / n * 200.0f);
}

TEST(TalkFraming, OrbitWithoutItsRecordOrPointLeavesTheCamera) {
  Framing f;
  f.Add(1, 0.0f);
  // Layout 12 is refused although the table has 30 entries, and 65535 is no layout. Angle number 5
  // would need record 6 of a table with three, -1 is below the first, and actor 9 is not in the
  // cast.
  for (const fx::TalkCmd& c : {fx::TalkCameraOrbitAt(0, -1, 12), fx::TalkCameraOrbitAt(0, -1, 65535),
                               fx::TalkCameraOrbitAt(5, 1, 0), fx::TalkCameraOrbitAt(-1, 1, 0),
                               fx::TalkCameraOrbitAt(0, 9, 0)}) {
    f.Run({c});
    ExpectPoint(f.camera.eye, 0.0f, 0.0f, -500.0f);
    ExpectPoint(f.camera.target, 0.0f, 0.0f, 0.0f);
  }
  // A bone 0 without a forward axis gives no direction to turn.
  f.visuals.roots[f.cast.FindActor(1)->models[0].visual] = S_FLOAT_MATRIX44{};
  f.Run({fx::TalkCameraOrbitAt(0, 1, 0)});
  ExpectPoint(f.camera.eye, 0.0f, 0.0f, -500.0f);
}

// ---- automatic framing

TEST(TalkFraming, TheFirstLineNeverMovesTheCamera) {
  Framing f;
  f.Add(1, 0.0f);
  f.Add(2, 100.0f);
  f.Run({fx::TalkAutoCamera(1), fx::TalkLine(1, 0)});
  // -1 means that no preset has been chosen yet.
  EXPECT_EQ(f.camera.GetLastPreset(), -1);
  EXPECT_FALSE(f.camera.AreChannelsActive());
  ExpectPoint(f.camera.eye, 0.0f, 0.0f, -500.0f);
  // The next line frames its speaker.
  f.host.words.scriptRuns = 1;
  // Goes past the fixture's Run on purpose: that would reset the runner, while this line has to
  // follow the first one in the same talk.
  f.bytes = fx::WriteTalkScript({fx::TalkLine(2, 1)});
  f.runner.SetCommands(f.bytes.data() + kTalkScriptHeaderSize, 1);
  // 0 means the script stopped at the line and has not ended.
  EXPECT_EQ(f.runner.Run(), 0);
  EXPECT_NE(f.camera.GetLastPreset(), -1);
  // Without automatic framing a line leaves the camera.
  Framing g;
  g.Add(1, 0.0f);
  // Two lines are needed here, since the first would leave the camera alone even with automatic
  // framing on.
  g.Run({fx::TalkLine(1, 0), fx::TalkLine(1, 1)});
  EXPECT_EQ(g.camera.GetLastPreset(), -1);
}

TEST(TalkFraming, ASpeakerOnLayoutZeroTwelveOrTwentyFourGetsPresetFive) {
  struct Case {
    i32 positionSet, layout, preset;
  };
  // A position set spans 12 entries, so layout 0 of sets 0, 1 and 2 is entry 0, 12 and 24. The
  // last two cases, entries 3 and 13, may get either preset 6 or 7, and the test accepts both.
  for (const Case& c : std::vector<Case>{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {0, 3, -1}, {1, 1, -1}}) {
    SCOPED_TRACE(c.positionSet * 100 + c.layout);
    Framing f;
    f.Add(1, 0.0f);
    f.Run({fx::TalkPlace(1, c.positionSet), fx::TalkActors({1}), fx::TalkLayouts({c.layout}), fx::TalkAutoCamera(1),
           fx::TalkLine(1, 0), fx::TalkLine(1, 1)});
    if (c.preset == 5)
      EXPECT_EQ(f.camera.GetLastPreset(), 5);
    else
      EXPECT_TRUE(f.camera.GetLastPreset() == 6 || f.camera.GetLastPreset() == 7) << f.camera.GetLastPreset();
  }
}

TEST(TalkFraming, ChoicesFrameActor80WithPreset11) {
  Framing f;
  f.Add(80, 0.0f);
  // Unlike a line, a choice frames its actor at once and without TalkAutoCamera, and it leaves
  // automatic framing switched on.
  f.Run({fx::TalkChoice2(0, 1, 2)});
  EXPECT_EQ(f.camera.GetLastPreset(), 11);
  EXPECT_TRUE(f.runner.IsAutoFraming());
  EXPECT_EQ(f.host.words.subjectWord, 80);
  Framing without;
  without.Add(1, 0.0f);
  // With actor 80 absent no preset is chosen, even though another actor is in the cast.
  without.Run({fx::TalkChoice3(0, 1, 2, 3)});
  EXPECT_EQ(without.camera.GetLastPreset(), -1);
}

// ---- actors on layouts

TEST(TalkScriptActors, EnterPlacesActorsOnTheirLayoutEntries) {
  Framing f;
  // Position set 1: layouts 2 and 4 are entries 14 and 16.
  f.Run({fx::TalkPlace(1, 1), fx::TalkActors({1, 3}), fx::TalkLayouts({2, 4}), fx::TalkEnter(1, {1, 3, 7})});
  const CTalkActor* one = f.cast.FindActor(1);
  const CTalkActor* three = f.cast.FindActor(3);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(three, nullptr);
  // Entry 14 is 12 * 1 + 2 and lies at x 140, z -14; entry 16 follows in the same way from layout
  // 4.
  ExpectPoint(one->position, 140.0f, 0.0f, -14.0f);
  ExpectPoint(three->position, 160.0f, 0.0f, -16.0f);
  EXPECT_NEAR(one->facing.x, 1.0f, 1e-5f);  // yaw 90
  // Actor 7 has neither a record nor a layout: it stands at the origin.
  const CTalkActor* seven = f.cast.FindActor(7);
  ASSERT_NE(seven, nullptr);
  ExpectPoint(seven->position, 0.0f, 0.0f, 0.0f);
  // The host is told of all three actors in the order of the command, including 7, which has no
  // person record.
  EXPECT_EQ(f.host.actorSlots, (std::vector<u32>{1, 3, 7}));
  EXPECT_EQ(f.host.defaultMotions, (std::vector<u32>{1, 3, 7}));
}

TEST(TalkScriptActors, MoveToLayoutPlacesTheActorAndKeepsItsEntry) {
  Framing f;
  f.Run({fx::TalkPlace(1, 2), fx::TalkActors({1}), fx::TalkLayouts({0}), fx::TalkEnter(1, {1}),
         fx::TalkMoveToLayout(1, 3)});
  // Set 2 with layout 3 is entry 24 + 3 = 27, at x 270 and z -27.
  EXPECT_EQ(f.runner.FindLayout(1), 27);
  ExpectPoint(f.cast.FindActor(1)->position, 270.0f, 0.0f, -27.0f);
  // A layout past the table leaves the actor where it is, its entry updated.
  f.Run({fx::TalkPlace(1, 2), fx::TalkActors({1}), fx::TalkMoveToLayout(1, 9)});
  EXPECT_EQ(f.runner.FindLayout(1), 33);
  ExpectPoint(f.cast.FindActor(1)->position, 270.0f, 0.0f, -27.0f);
}

// ---- effects, cues, fade distance and faces

TEST(TalkScriptOpcodes, EffectsCuesAndFadeDistance) {
  Framing f;
  f.Run({fx::TalkAutoCamera(1), fx::TalkEffect(3, 2, 10, 20, 30), fx::TalkEffect(4, 1, 0, 0, 0), fx::TalkStopEffect(3),
         fx::TalkCue(6), fx::TalkFadeDistance(400)});
  // In both cases the id played is 1366 above the number in the command: 3 gives 1369 and 4 gives
  // 1370.
  EXPECT_EQ(f.effectPlayer.played, (std::vector<u32>{1369, 1370}));
  ASSERT_EQ(f.effectPlayer.placed.size(), 2u);
  EXPECT_EQ(f.effectPlayer.placed[0].w, 2.0f);
  ExpectPoint(f.effectPlayer.placed[0], 10.0f, 20.0f, 30.0f);
  // Stopping effect 3 frees its slot without moving the others up, so effect 4 keeps slot 1.
  EXPECT_EQ(f.effects.GetTag(0), TalkEffectSet::kFree);
  EXPECT_EQ(f.effects.GetTag(1), 4);
  EXPECT_EQ(f.host.cues, (std::vector<u32>{6}));
  EXPECT_FALSE(f.runner.IsAutoFraming());
  EXPECT_EQ(f.cast.GetFadeDistance(), 400.0f);
}

TEST(TalkScriptOpcodes, ALineInFaceMode1StartsTheMouthMotion) {
  Framing f;
  f.Add(1, 0.0f);
  f.host.words.faceMode = 1;
  f.Run({fx::TalkLine(1, 0, -1, -1, -1, 1)});
  EXPECT_EQ(f.cast.FindActor(1)->mouthMode, 1u);
  Framing lips;
  lips.Add(1, 0.0f);
  // The same line with the host's face mode left as it starts: the mouth motion is not begun.
  lips.Run({fx::TalkLine(1, 0, -1, -1, -1, 1)});
  EXPECT_EQ(lips.cast.FindActor(1)->mouthMode, 0u);
  // The face part took the speaker for the slot's package.
  EXPECT_EQ(lips.cast.GetFacePart().GetEntryActor(0), 1);
}

TEST(TalkScriptOpcodes, PartMaskAndVariantReachTheCast) {
  Framing f;
  CTalkActor& a = f.Add(3, 0.0f);
  // Cleared first, so that any bit found afterwards was set by the command.
  a.models[0].partMask = 0;
  // Part 9 and actor -1 are there to show that such commands still let the script run to its end.
  f.Run({fx::TalkPartMask(3, 0, 1), fx::TalkPartMask(3, 9, 1), fx::TalkPartMask(-1, 0, 1)});
  EXPECT_NE(a.models[0].partMask, 0u);
  f.Run({fx::TalkVariant(3, 2)});
  // A variant is queued as its negated number, so 2 becomes -2.
  EXPECT_EQ(a.queuedMotion, -2);
}

}  // namespace
