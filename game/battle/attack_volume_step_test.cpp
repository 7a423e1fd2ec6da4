/*
 * Checks how attack volumes are placed, stepped, matched against characters and turned into
 * received hits. The world tests follow one path: characters are spawned, put into half 0 of the
 * spatial index, and swung at through UpdateAttackVolumes, which fills the volume's hit list;
 * UpdateProjectiles then drains that list into the victims. The index is built from views of the
 * characters, so a test changes a character first, then calls Index, then Swing. The later tests
 * wire a volume by hand without a battle world, and the last one covers the bounds of the shape
 * table.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/action_record_info.h"
#include "game/battle/attack_volume.h"
#include "game/battle/attack_volume_pass.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// A hit shape table file: the count, 12 spare bytes, the records.
std::vector<u8> VolumeTestShapeFile(const std::vector<SHitShapeRecord>& records) {
  // The count is taken from the vector, so the bytes start out consistent and a test that wants a
  // broken file edits them afterwards. An empty list gives a bare 16-byte header.
  std::vector<u8> bytes(16 + records.size() * sizeof(SHitShapeRecord), 0);
  const u32 count = static_cast<u32>(records.size());
  std::memcpy(bytes.data(), &count, sizeof(count));
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!records.empty()) std::memcpy(bytes.data() + 16, records.data(), records.size() * sizeof(SHitShapeRecord));
  return bytes;
}

// The second field is 1 for a sphere, where the box record in VolumeFixture has 0, and the radius
// goes into the first size. The id comes back as volumeShapeId, so a test can tell which record a
// volume took.
SHitShapeRecord VolumeTestSphere(i16 radius, u16 id = 5) {
  return SHitShapeRecord{0, 1, {0, 0, 0}, {radius, 0, 0}, id};
}

// Row 3 holds the position and rows 0 to 2 the axes, so a joint built here stands at (x, y, z)
// unturned and unscaled.
S_FLOAT_MATRIX44 VolumeTestTranslation(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// An attacker swinging its kind-0 volume (a sphere on one joint) at
// characters spawned through the battle's unit pool and indexed in the
// world's spatial index.
class AttackSwingTest : public ::testing::Test {
 public:
  static constexpr f32 kStep = 1.0f / 60.0f;

  // The world has to exist before the attacker is spawned from its unit pool. The result is a
  // sphere of radius 50 round (0, 50, 60), with the attack at 0.1 s of a window from 0 to 1 s, so
  // a swing is active unless a test changes something.
  void SetUp() override {
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    ASSERT_NE(g_pCharacterSpatialIndex, nullptr);
    m_shapeFile = VolumeTestShapeFile({VolumeTestSphere(50)});
    ASSERT_TRUE(ReadHitShapeTable(m_shapeFile, &m_shapes));

    m_attacker = Spawn({0.0f, 50.0f, 0.0f, 1.0f}, 0);
    m_window.activeFrom = 0.0f;
    m_window.activeUntil = 1.0f;
    m_attacker->m_attackVolumes.joints[0] = 0;
    for (u32 k = 1; k < 4; ++k) m_attacker->m_attackVolumes.joints[k] = 200;  // only kind 0 swings
    m_attacker->m_shot.attackWindow = &m_window;
    m_attacker->m_shot.attackTime = 0.1f;
    m_joint = VolumeTestTranslation(0.0f, 50.0f, 60.0f);
    m_attacker->m_attackVolumes.jointArrays[0] = &m_joint;
    m_attacker->m_attackVolumes.jointCounts[0] = 1;
    // The tests read their results from this volume, so the check on volumeKind guards the
    // assumption that the kind-0 volume heads the attacker's list.
    m_volume = m_attacker->m_projectiles.first;
    ASSERT_NE(m_volume, nullptr);
    ASSERT_EQ(m_volume->volumeKind, 0);
    for (CProjectile* p = m_volume; p; p = p->listNext) p->hitTiming = &m_timing;
  }
  void TearDown() override { DestroyBattleWorld(); }

  CCharacter* Spawn(const S_FLOAT_VECTOR4& bodyCentre, u8 force) {
    // The new character also joins m_spawned, the list Index walks, so the attacker is indexed
    // along with its targets.
    CCharacter* c = ::test::SpawnBodyTarget(bodyCentre, force, m_spawned, m_sets);
    EXPECT_NE(c, nullptr);
    return c;
  }

  // The world's ordered update in short: a fresh half with everyone.
  void Index() {
    const S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    // Starting from an emptied half lets a test call Index again after a change without leaving
    // old entries beside the new ones.
    g_pCharacterSpatialIndex->ResetHalf(0, &origin, nullptr);
    for (CCharacter* c : m_spawned) g_pCharacterSpatialIndex->InsertCharacter(0, MakeSpatialCharacterView(*c), false);
  }

  void Swing(u32 serial) {
    // The serial is only an offer: the volume takes it as attackSerial when an attack instance
    // starts, and keeps its old one while the same window goes on.
    UpdateAttackVolumes({g_pCharacterSpatialIndex->GetHalf(0).quadTree, kStep, kStep, serial}, m_attacker, m_shapes);
  }

  std::vector<CCharacter*> Collected() const {
    // With an external list hitCount can exceed the inner array, so it is capped before it bounds
    // the pointer range.
    return {m_volume->hitList, m_volume->hitList + std::min<u32>(m_volume->hitCount, CProjectile::kHitListSize)};
  }

  // Declared first and so destroyed last, after the lists and model sets below.
  orgl::test::CTestHeap m_heap{u64{48} << 20};
  std::vector<u8> m_shapeFile;
  SHitShapeTable m_shapes;
  SAttackWindowHeader m_window{};
  S_FLOAT_MATRIX44 m_joint;
  AttackData m_timing;
  CCharacter* m_attacker = nullptr;
  CProjectile* m_volume = nullptr;
  std::vector<CCharacter*> m_spawned;
  std::vector<std::unique_ptr<CCharaModelSet>> m_sets;
};

// The enemy stands 60 from the joint, beyond the sphere's own 50, so the hit also proves that the
// body's radius counts: 50 + 16 = 66. The far one is 240 away.
TEST_F(AttackSwingTest, HitsTheEnemyItTouchesAndRegistersIt) {
  CCharacter* enemy = Spawn({0.0f, 50.0f, 120.0f, 1.0f}, 1);  // 60 from the joint: within 50 + 0.8 x 20
  CCharacter* ally = Spawn({40.0f, 50.0f, 60.0f, 1.0f}, 0);   // touched, but of the attacker's force
  CCharacter* far = Spawn({0.0f, 50.0f, 300.0f, 1.0f}, 1);
  Index();
  Swing(7);

  EXPECT_EQ(Collected(), std::vector<CCharacter*>{enemy});
  EXPECT_EQ(m_volume->attackSerial, 7u);
  EXPECT_EQ(m_volume->volumeShapeType, kVolumeShapeSphere);
  EXPECT_EQ(m_volume->volumeShapeId, 5u);
  EXPECT_EQ(m_volume->hitWindow, &m_window);
  EXPECT_EQ(m_volume->GetPosition().z, 60.0f);
  for (CProjectile* p = m_volume->listNext; p; p = p->listNext) EXPECT_EQ(p->hitCount, 0) << "joint 200 never swings";

  // Registration empties the list that Swing filled and leaves one received hit carrying the
  // swing's serial.
  m_attacker->UpdateProjectiles(kStep);
  EXPECT_EQ(m_volume->hitCount, 0);
  ASSERT_EQ(enemy->m_hits.receivedHitCount, 1);
  EXPECT_EQ(enemy->m_hits.receivedHits[0].attackSerial, 7u);
  EXPECT_EQ(enemy->m_lastStriker, m_attacker);
  EXPECT_EQ(m_attacker->m_lastCharacterHit, enemy);
  EXPECT_EQ(m_attacker->m_firstEnemyHit, enemy);
  EXPECT_EQ(ally->m_hits.receivedHitCount, 0);
  EXPECT_EQ(far->m_hits.receivedHitCount, 0);
}

// Refusal is keyed on the attack serial, not on the attacker, so one victim is taken through a
// hit, a refused repeat and a new instance.
TEST_F(AttackSwingTest, OneSwingHitsACharacterOnceAndTheNextSwingAgain) {
  CCharacter* enemy = Spawn({0.0f, 50.0f, 120.0f, 1.0f}, 1);
  Index();
  Swing(7);
  m_attacker->UpdateProjectiles(kStep);
  ASSERT_EQ(enemy->m_hits.receivedHitCount, 1);
  // The victim's hit processing takes the hit and refuses its instance for a while.
  enemy->m_hits.receivedHitCount = 0;
  RememberRefusedSource(enemy, 7, 0.5f);

  // The same window goes on: the same instance, refused by the index entry.
  Index();
  // The volume is offered 8 but keeps 7, so the enemy's refusal of 7 still applies and nothing is
  // collected.
  Swing(8);
  EXPECT_EQ(m_volume->attackSerial, 7u);
  EXPECT_EQ(m_volume->hitCount, 0);
  m_attacker->UpdateProjectiles(kStep);
  EXPECT_EQ(enemy->m_hits.receivedHitCount, 0);

  // A restart is a new instance.
  m_attacker->m_shot.attackFlags |= 1u;
  Index();
  // Bit 0 of attackFlags makes the volume take the offered serial 9. The enemy refuses only 7, so
  // it is hit again although that refusal has not been removed.
  Swing(9);
  EXPECT_EQ(m_volume->attackSerial, 9u);
  EXPECT_EQ(Collected(), std::vector<CCharacter*>{enemy});
  m_attacker->UpdateProjectiles(kStep);
  EXPECT_EQ(enemy->m_hits.receivedHitCount, 1);
}

TEST_F(AttackSwingTest, TargetSearchRefusals) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and reach the fixture through t.
    void (*setup)(AttackSwingTest& t, CCharacter* target);
    bool collected;
  };
  // The rows start from the hit in the first one and alter the target, the window or the attacker.
  // Out of reach means 110 from the joint against a reach of 66, and 1.1 s lies past the window's
  // end at 1.0 even with its grace of about 0.0154.
  const Case cases[] = {
      {"enemy in reach", [](AttackSwingTest&, CCharacter*) {}, true},
      {"same force", [](AttackSwingTest&, CCharacter* c) { c->m_stats.forceIndex = 0; }, false},
      {"same force, window may hit its own group",
       [](AttackSwingTest& t, CCharacter* c) {
         c->m_stats.forceIndex = 0;
         t.m_window.flags |= u64{1} << 10;
       },
       true},
      {"instance still refused", [](AttackSwingTest&, CCharacter* c) { RememberRefusedSource(c, 7, 0.2f); }, false},
      {"instance refused, time run out",
       [](AttackSwingTest&, CCharacter* c) {
         RememberRefusedSource(c, 7, 0.2f);
         // Relies on rehitRingIndex still pointing at the entry just written. With no time left
         // the entry refuses nothing, although its serial matches the swing's.
         c->m_hits.rehitRing[c->m_hits.rehitRingIndex].time = 0.0f;
       },
       true},
      {"another instance refused", [](AttackSwingTest&, CCharacter* c) { RememberRefusedSource(c, 6, 0.2f); }, true},
      {"out of reach", [](AttackSwingTest&, CCharacter* c) { c->m_bodyCentre.z = 170.0f; }, false},
      {"body too low", [](AttackSwingTest&, CCharacter* c) { c->m_bodyCentre.y = -100.0f; }, false},
      {"outside the window", [](AttackSwingTest& t, CCharacter*) { t.m_attacker->m_shot.attackTime = 1.1f; }, false},
      {"shape index past the table",
       [](AttackSwingTest& t, CCharacter*) { t.m_attacker->m_attackVolumes.shapeIndex[0] = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The world goes before the lists and model sets are cleared, and SetUp then builds a new
    // attacker and volume for the case.
    TearDown();
    m_spawned.clear();
    m_sets.clear();
    SetUp();
    CCharacter* target = Spawn({0.0f, 50.0f, 120.0f, 1.0f}, 1);
    c.setup(*this, target);
    // Indexing follows the case's setup so that the moved centre, the changed force or the
    // remembered refusal is what the search sees.
    Index();
    Swing(7);
    EXPECT_EQ(m_volume->hitCount, c.collected ? 1 : 0);
  }
}

TEST_F(AttackSwingTest, TheOwnerIsSkippedAndAFullListDropsTheRest) {
  m_attacker->m_bodyCentre = {0.0f, 50.0f, 40.0f, 1.0f};  // within its own volume
  // The 34 enemies stand on a 5-unit grid, x from 0 to 25 and z from 60 to 85. The farthest is
  // about 32 from the joint, so all are in reach and only the list's size of 32 can leave some
  // out.
  for (u32 i = 0; i < 34; ++i) {
    const f32 x = static_cast<f32>(i % 6) * 5.0f;
    const f32 z = 60.0f + static_cast<f32>(i / 6) * 5.0f;
    Spawn({x, 50.0f, z, 1.0f}, 1);
  }
  Index();
  Swing(7);
  EXPECT_EQ(m_volume->hitCount, CProjectile::kHitListSize);  // the 33rd and 34th are dropped
  const std::vector<CCharacter*> kept = Collected();
  EXPECT_EQ(kept.size(), CProjectile::kHitListSize);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), m_attacker), 0);

  // With an external list every one of them is kept.
  std::array<CCharacter*, kExternalHitListSize> external{};
  m_volume->externalHitList = external.data();
  // The first swing's hits were not registered, which is the step that empties the list in other
  // tests, so the count is reset by hand.
  m_volume->hitCount = 0;
  Index();
  Swing(8);
  EXPECT_EQ(m_volume->hitCount, 34);
  EXPECT_EQ(std::count(external.begin(), external.end(), m_attacker), 0);
  // The array is a local while the volume lives on until TearDown, so the pointer must be dropped
  // here.
  m_volume->externalHitList = nullptr;
}

// The hit lists are filled by hand, so neither the index nor a swing takes part and
// RegisterVolumeHits is tested alone.
TEST_F(AttackSwingTest, RegistrationSkipsCharactersWithoutAModelAndEndsAShotThatHit) {
  CCharacter* a = Spawn({0.0f, 50.0f, 120.0f, 1.0f}, 1);
  CCharacter* b = Spawn({10.0f, 50.0f, 120.0f, 1.0f}, 1);
  CCharacter* noModel = Spawn({20.0f, 50.0f, 120.0f, 1.0f}, 1);
  noModel->m_bodyVisual.modelSet = nullptr;
  ShotParam shot{};
  for (bool passesThrough : {false, true}) {
    SCOPED_TRACE(passesThrough);
    shot.SetFlags(passesThrough ? 1u : 0u);  // flag C bit 0: kept on a character hit
    CProjectile* fired = g_pProjectileManager->Take();
    ASSERT_NE(fired, nullptr);
    m_attacker->AddProjectile(fired);
    fired->shot = &shot;
    fired->hitTiming = &m_timing;
    fired->attackSerial = passesThrough ? 21u : 20u;
    fired->SetPosition({5.0f, 50.0f, 100.0f, 1.0f});
    // The character without a model comes first, so skipping it must neither stop the loop nor
    // claim m_firstEnemyHit.
    fired->hitList[0] = noModel;
    fired->hitList[1] = a;
    fired->hitList[2] = b;
    fired->hitCount = 3;
    RegisterVolumeHits(m_attacker, fired);
    EXPECT_EQ(fired->hitCount, 0);
    EXPECT_EQ(noModel->m_hits.receivedHitCount, 0);
    EXPECT_EQ(m_attacker->m_lastCharacterHit, b);
    EXPECT_EQ(m_attacker->m_firstEnemyHit, a);  // the first stays
    EXPECT_EQ((fired->flags & kProjectileEnding) != 0, !passesThrough);
    // Only the victims' counts are cleared between the rounds. The attacker's m_firstEnemyHit
    // stays set, so the second round checks that an earlier value is not replaced.
    a->m_hits.receivedHitCount = b->m_hits.receivedHitCount = 0;
  }
  EXPECT_EQ(a->m_lastStriker, m_attacker);
  EXPECT_EQ(b->m_lastPlayerStriker, nullptr);  // the attacker is no player
}

// Goes through PreUpdate in place of the Index and Swing helpers. Inputs that other tests write
// straight into the attacker must therefore be supplied by its model and action record, and two
// frames are needed because the swing reads the half filled by the frame before.
TEST_F(AttackSwingTest, TheWorldFramePostsTheSwingOverItsOwnIndex) {
  CCharacter* enemy = Spawn({0.0f, 50.0f, 120.0f, 1.0f}, 1);
  for (CCharacter* c : m_spawned) c->m_stateA |= kCharaStateAActive;
  g_pBattleWorld->m_playerCharacters[0] = m_attacker;  // the index is centred on the players
  // The behaviour frame takes the volumes' joints and time from the model.
  CCharaModelSet* model = m_attacker->GetModel();
  ASSERT_NE(model, nullptr);
  model->poseView.jointMatrices = &m_joint;
  model->poseView.jointCount = 1;
  // Lies inside the record's window, which ends at 1.0.
  model->channels[0].frame = 0.1f;
  // It runs an attack record bound as a layout's: its window and weapon-bone
  // places (taken as its action starts, state B bit 11), its hit timing.
  ActionRecord attack{};
  attack.windowEnd = 1.0f;
  attack.retryTime = -1.0f;
  attack.places[0].joint = 0;
  for (u32 k = 1; k < 4; ++k) attack.places[k].joint = 200;
  (void)BindActionRecordInfos({&attack, 1, {}, 0});
  m_attacker->m_action.actionSlots[0].record = &attack;
  m_attacker->m_stateB |= kCharaStateBTargetRange;
  test::CServedHitShapes served(&m_shapes);
  g_pBattleWorld->PreUpdate();  // the ordered update indexes everyone
  g_pBattleWorld->PreUpdate();  // the neighbour pass swings over that half
  EXPECT_EQ(Collected(), std::vector<CCharacter*>{enemy});
  EXPECT_EQ(m_attacker->m_projectiles.position.z, m_attacker->m_bodyCentre.z);
  EXPECT_EQ(m_volume->hitWindow, &AttackWindowOf(attack));
  EXPECT_EQ(m_volume->hitTiming, &FindActionRecordInfo(&attack)->attack);
  m_attacker->UpdateProjectiles(kStep);
  EXPECT_EQ(enemy->m_hits.receivedHitCount, 1);
  // The attack record is a local and the world is destroyed later, in TearDown, so both slots are
  // emptied while it still exists.
  g_pBattleWorld->m_playerCharacters[0] = nullptr;
  m_attacker->m_action.actionSlots[0].record = nullptr;
}

// ---- one volume at a time

struct VolumeFixture {
  // With joint ids and shape index at 0 the volume is a sphere of radius 10 at the origin. Shape 1
  // is a box whose flag 0x1 adds ownerValue to its first size, and whose negative first size
  // mirrors it.
  std::unique_ptr<CCharacter> owner = std::make_unique<CCharacter>();
  SAttackWindowHeader window{};
  S_FLOAT_MATRIX44 joints[2] = {VolumeTestTranslation(0.0f, 0.0f, 0.0f), VolumeTestTranslation(10.0f, 0.0f, 0.0f)};
  std::vector<u8> shapeFile =
      VolumeTestShapeFile({VolumeTestSphere(10), SHitShapeRecord{0x1, 0, {0, 0, 0}, {-20, 10, 30}, 9}});
  SHitShapeTable shapes;
  ShotParam shot{};
  CProjectile volume;
  SAttackVolumeSearch search;

  VolumeFixture() {
    EXPECT_TRUE(ReadHitShapeTable(shapeFile, &shapes));
    window.activeUntil = 1.0f;
    owner->m_shot.attackWindow = &window;
    owner->m_attackVolumes.jointArrays[0] = joints;
    owner->m_attackVolumes.jointCounts[0] = 2;
    for (u16& joint : owner->m_attackVolumes.joints) joint = 0;
    volume.volumeOwner = owner.get();
    search.owner = owner.get();
    search.attackWindow = &window;
    search.shapes = shapes;
    search.frameSerial = 3;
    shot.lifetime = 1.0f;
    shot.activeUntil = 10.0f;
    shot.followUpShotId = 12;
  }
  // Returns 1 when the volume can hit in this step and 0 otherwise. The search object stays in the
  // fixture, so its rect can be read after the call.
  u32 Step(f32 step = 1.0f / 60.0f) { return volume.StepVolume(&search, step, step); }
};

// Id 200 would need array 200 / 64 = 3, and there are only arrays 0 to 2. The window and link are
// planted beforehand to show that such a volume is wiped and not merely skipped.
TEST(AttackVolumeStepTest, AJointPastTheArraysNeverSwingsAndKeepsNoAttack) {
  VolumeFixture f;
  f.owner->m_attackVolumes.joints[0] = 200;
  f.volume.hitWindow = &f.window;
  f.volume.hitListLink = 5;
  EXPECT_EQ(f.Step(), 0u);
  EXPECT_EQ(f.volume.hitWindow, nullptr);
  EXPECT_EQ(f.volume.hitListLink, 0u);
}

// For a window from 0.5 to 1.0 the end gives way by about 0.0154 s, and the start by more than
// 0.0011 s but less than 0.0015 s.
TEST(AttackVolumeStepTest, ActiveWindowOfAnOwnVolume) {
  struct Case {
    f32 time;
    u32 active;
  };
  for (const Case& c : {Case{1.0154f, 1}, Case{1.0155f, 0}, Case{0.4989f, 1}, Case{0.4985f, 0}}) {
    SCOPED_TRACE(c.time);
    VolumeFixture f;
    f.window.activeFrom = 0.5f;
    f.owner->m_shot.attackTime = c.time;
    EXPECT_EQ(f.Step(), c.active);
  }
}

TEST(AttackVolumeStepTest, AMirroredBoxTakesItsSizesScaleAndBonus) {
  VolumeFixture f;
  f.owner->m_attackVolumes.shapeIndex[0] = 1;
  f.owner->m_attackVolumes.joints[0] = 1;
  f.volume.ownerValue = 4.0f;  // to size a only (flag bit 0)
  f.volume.powerScale = 2.0f;
  // The joint's axes get length 2, while the volume's transform must come out with unit rows: the
  // scale belongs in the sizes only.
  f.joints[1].m[0][0] = f.joints[1].m[1][1] = f.joints[1].m[2][2] = 2.0f;  // the character's scale
  ASSERT_EQ(f.Step(), 1u);
  EXPECT_EQ(f.volume.volumeShapeType, kVolumeShapeBox);
  EXPECT_EQ(f.volume.volumeShapeId, 9u);
  // a = (-20 + 4) x 2, b = 10 x 2, c = 30 x 2, as magnitudes.
  EXPECT_EQ(f.volume.volumeBox.maxCorner.x, 32.0f);
  // The sizes b and c are centred on the volume, so b = 20 starts at -10 and c = 60 ends at 30,
  // while the whole of a shows up in the x corner.
  EXPECT_EQ(f.volume.volumeBox.minCorner.y, -10.0f);
  EXPECT_EQ(f.volume.volumeBox.maxCorner.z, 30.0f);
  // Rows divided by the scale, the first two negated for the mirror.
  EXPECT_EQ(f.volume.transform.m[0][0], -1.0f);
  EXPECT_EQ(f.volume.transform.m[1][1], -1.0f);
  EXPECT_EQ(f.volume.transform.m[2][2], 1.0f);
  EXPECT_EQ(f.volume.GetPosition().x, 10.0f);
  // Entry 0 is the least x and entry 3 the greatest z of the searched area. Using 32 + 30 = 62 in
  // each direction covers the box whichever way it is turned.
  EXPECT_EQ(f.search.rect[0], 10.0f - 62.0f);  // a + c / 2
  EXPECT_EQ(f.search.rect[3], 62.0f);
  // The box touches a body inside its reach along local -x (the mirror).
  EXPECT_TRUE(TestAttackVolumeOverlap({-10.0f, 0.0f, 0.0f, 1.0f}, 10.0f, 10.0f, f.volume));
  // Seen from the volume at x = 10, the first body lies 20 toward -x, which the mirror makes local
  // +20, within 32. This one lies 30 the other way, at local -30, where the box does not reach.
  EXPECT_FALSE(TestAttackVolumeOverlap({40.0f, 0.0f, 0.0f, 1.0f}, 10.0f, 10.0f, f.volume));
}

// A step of 0.02 s takes the age from 0.49 past the lifetime of 0.5. The rows spell out the
// choice: bit 10 permits lingering, a follow-up shot rules it out, and bit 8 permits it even then,
// as long as nothing was hit.
TEST(AttackVolumeStepTest, AFiredVolumeEndsOrLingersWhenItsLifeRunsOut) {
  struct Case {
    const char* name;
    u64 shotFlags;
    u16 followUp;
    u32 projectileFlags;
    bool lingers;
  };
  const u64 mayLinger = u64{1} << 10, unhitOnly = u64{1} << 8;
  const Case cases[] = {
      {"plain", 0, 12, 0, false},
      {"may linger, no follow-up", mayLinger, 65535, 0, true},
      {"may linger, follow-up", mayLinger, 12, 0, false},
      {"lingers while it hit nothing", mayLinger | unhitOnly, 12, 0, true},
      {"has hit", mayLinger | unhitOnly, 12, kProjectileHasHit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumeFixture f;
    f.shot.SetFlags(c.shotFlags);
    f.shot.followUpShotId = c.followUp;
    f.volume.shot = &f.shot;
    f.volume.flags = kProjectileInUse | c.projectileFlags;
    f.volume.lifetime = 0.5f;
    f.volume.volumeAge = 0.49f;
    f.volume.SetPosition({1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_EQ(f.Step(0.02f), 0u);
    if (c.lingers) {
      // Bit 20 marks the lingering state, which must not be mixed up with ending: the volume still
      // exists and gets a second lifetime.
      EXPECT_NE(f.volume.flags & (1u << 20), 0u);
      EXPECT_EQ(f.volume.flags & kProjectileEnding, 0u);
      f.volume.lifetime = 0.6f;  // the linger time
      // The age counts on through the linger, so about 0.51 + 0.2 = 0.71 passes 0.6 and the volume
      // ends in this step.
      f.Step(0.2f);
    }
    EXPECT_EQ(f.volume.flags & kProjectileEnding, kProjectileEnding);
    EXPECT_EQ(f.volume.endPosition.z, 3.0f);
    EXPECT_EQ(f.Step(), 0u) << "an ended volume stays ended";
  }
}

// Growth and acceleration are amounts per frame at 60 Hz, so a step of 2/60 applies them twice:
// radius 10 + 0.5 x 2 = 11 and length 0 + 1 x 2 = 2.
TEST(AttackVolumeStepTest, AFiredVolumeGrowsAndAccelerates) {
  VolumeFixture f;
  f.shot.radiusGrowth = 0.5f;
  f.shot.lengthGrowth = 1.0f;
  f.shot.forwardAcceleration = 2.0f;
  f.shot.gravity = -1.0f;
  f.shot.startPositionMode = 1;  // capsule
  f.volume.shot = &f.shot;
  f.volume.volumeRadius = 10.0f;
  f.volume.lifetime = 5.0f;
  f.volume.velocity = {0.0f, 0.0f, 4.0f, 0.0f};
  ASSERT_EQ(f.Step(2.0f / 60.0f), 1u);  // two frames' worth
  EXPECT_FLOAT_EQ(f.volume.volumeRadius, 11.0f);
  EXPECT_FLOAT_EQ(f.volume.volumeLength, 2.0f);
  EXPECT_EQ(f.volume.volumeShapeType, kVolumeShapeCapsule);
  EXPECT_FLOAT_EQ(f.volume.direction.z, 1.0f);
  EXPECT_FLOAT_EQ(f.volume.velocity.z, 8.0f);   // 4 + 2 x 2 along the forward row
  EXPECT_FLOAT_EQ(f.volume.velocity.y, -2.0f);  // vertical acceleration x 2
  // Entry 2 is the greatest x. The capsule's length runs along z, so only the grown radius counts
  // here.
  EXPECT_FLOAT_EQ(f.search.rect[2], 11.0f);
  // A fired volume is judged by the window it carries itself, filled from its shot, and not by the
  // owner's attack window.
  EXPECT_EQ(f.volume.hitWindow, &f.volume.shotWindow);
  EXPECT_EQ(f.volume.shotWindow.activeUntil, 10.0f);
}

// The target lies 90 degrees to the side. TurnDirectionToward turns by at least the angle of
// cosine 0.9988079, about 2.8 degrees, even at limit 1, so a frozen frame has to skip the turn
// altogether. The velocity is still set, to direction times speed.
TEST(AttackVolumeStepTest, HomingTurnsOnlyWithAStep) {
  VolumeFixture f;
  f.shot.SetFlags(u64{1} << 3);
  f.shot.speed = 3.0f;
  f.volume.shot = &f.shot;
  f.volume.lifetime = 5.0f;
  f.volume.direction = {0.0f, 0.0f, 1.0f, 0.0f};
  const S_FLOAT_VECTOR4 target{100.0f, 0.0f, 0.0f, 1.0f};
  f.owner->m_attackVolumes.homingTarget = &target;
  f.Step(0.0f);
  EXPECT_EQ(f.volume.direction.x, 0.0f);
  EXPECT_EQ(f.volume.direction.z, 1.0f);
  EXPECT_FLOAT_EQ(f.volume.velocity.z, 3.0f);
  f.Step(1.0f / 60.0f);
  EXPECT_GT(f.volume.direction.x, 0.0f);
  // The sine of 2.8 degrees is about 0.049; the bound of 0.1 allows up to about 5.7 degrees.
  EXPECT_LT(f.volume.direction.x, 0.1f);  // a few degrees a frame
  EXPECT_FLOAT_EQ(f.volume.transform.m[2][0], f.volume.direction.x);  // rebuilt along the direction
}

// An owner without an attack window steps nothing; with one (every set-up
// character runs a record) its fired volumes age and end.
TEST(AttackVolumeStepTest, FiredVolumesAgeUnderTheOwnersWindowOnly) {
  VolumeFixture f;
  CProjectile own;
  own.volumeOwner = f.owner.get();
  f.volume.shot = &f.shot;
  f.volume.lifetime = 0.01f;
  f.volume.flags = kProjectileInUse;
  f.owner->m_projectiles.first = &own;
  // The fired volume hangs behind the own one in the owner's list, so one UpdateAttackVolumes call
  // reaches both.
  own.listNext = &f.volume;
  f.owner->m_shot.attackWindow = nullptr;
  UpdateAttackVolumes({nullptr, 0.02f, 0.02f, 1}, f.owner.get(), f.shapes);
  EXPECT_EQ(f.volume.volumeAge, 0.0f);
  EXPECT_EQ(f.volume.flags & kProjectileEnding, 0u);
  f.owner->m_shot.attackWindow = &f.window;
  UpdateAttackVolumes({nullptr, 0.02f, 0.02f, 1}, f.owner.get(), f.shapes);
  // One step of 0.02 s exceeds the lifetime of 0.01, so the volume ages and ends in the same call.
  EXPECT_FLOAT_EQ(f.volume.volumeAge, 0.02f);
  EXPECT_EQ(f.volume.flags & kProjectileEnding, kProjectileEnding);
  // Both linked volumes are destroyed before the owner, so its list is detached first.
  f.owner->m_projectiles.first = nullptr;
}

// Sideways the reach is 10 + 8 = 18, hence 17.9 and 18.1. Upward the same 18 is measured from the
// body's foot: a centre at 27.9 puts the foot at 17.9, one at 28.1 puts it at 18.1. The capsule's
// length counts only behind it, so its reach is 18 ahead and 10 + 18 = 28 at the tail.
TEST(AttackVolumeOverlapTest, ShapesAgainstAVerticalBody) {
  struct Case {
    const char* name;
    u32 type;
    S_FLOAT_VECTOR4 body;
    bool overlaps;
  };
  // A volume at the origin facing +z: sphere radius 10, capsule 10 long
  // back to z = -10; the body radius 10 counts as 8, height 20 as +-10.
  const Case cases[] = {
      {"sphere, beside", kVolumeShapeSphere, {17.9f, 0.0f, 0.0f, 1.0f}, true},
      {"sphere, too far", kVolumeShapeSphere, {18.1f, 0.0f, 0.0f, 1.0f}, false},
      {"sphere, under the body's foot", kVolumeShapeSphere, {0.0f, 19.9f, 0.0f, 1.0f}, true},
      {"sphere, just reaching the foot", kVolumeShapeSphere, {0.0f, 27.9f, 0.0f, 1.0f}, true},
      {"sphere, below reach", kVolumeShapeSphere, {0.0f, 28.1f, 0.0f, 1.0f}, false},
      {"capsule, beside its tail", kVolumeShapeCapsule, {17.9f, 0.0f, -10.0f, 1.0f}, true},
      {"capsule, past its tail", kVolumeShapeCapsule, {0.0f, 0.0f, -28.1f, 1.0f}, false},
      {"capsule, ahead", kVolumeShapeCapsule, {0.0f, 0.0f, 17.9f, 1.0f}, true},
      {"no shape", kVolumeShapeNone, {0.0f, 0.0f, 0.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProjectile v;
    v.volumeShapeType = c.type;
    v.volumeRadius = 10.0f;
    v.volumeLength = 10.0f;
    EXPECT_EQ(TestAttackVolumeOverlap(c.body, 10.0f, 20.0f, v), c.overlaps);
  }
}

TEST(HitShapeTableTest, TheFileMustHoldEveryRecordItCounts) {
  std::vector<u8> file = VolumeTestShapeFile({VolumeTestSphere(1), VolumeTestSphere(2)});
  SHitShapeTable table;
  ASSERT_TRUE(ReadHitShapeTable(file, &table));
  SHitShapeRecord r;
  ASSERT_TRUE(GetHitShape(table, 1, &r));
  EXPECT_EQ(r.size[0], 2);
  EXPECT_FALSE(GetHitShape(table, 2, &r));
  // One missing byte cuts the last record short. The whole file is refused and the count drops to
  // 0, so the table filled earlier cannot be read any more.
  file.pop_back();
  EXPECT_FALSE(ReadHitShapeTable(file, &table));
  EXPECT_EQ(table.count, 0u);
  // Multiplied by the record size, such a count wraps in 32 bits and could seem to fit, so the
  // size check has to hold without overflow.
  const u32 huge = 0xFFFFFFFFu;
  std::memcpy(file.data(), &huge, sizeof(huge));
  EXPECT_FALSE(ReadHitShapeTable(file, &table));
  // One byte less than the header, so not even the count may be trusted.
  EXPECT_FALSE(ReadHitShapeTable(std::span<const u8>(file.data(), 15), &table));
}

}  // namespace
