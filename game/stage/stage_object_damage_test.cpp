/*
 * Runs the stage object damage rules in a small fake world and checks what reaches the recording
 * effects, sounds and services. The Damage fixture builds one object whose parts share a four-row
 * hit table; tests then strike it through the hit entry point, a direct break, OnStrike or an
 * event command, and read back hit points, broken flags, look masks and the recorded calls in
 * order. The attack's flag word is the state carried from hit to hit: bit 36, once set, stops
 * further damage until it is cleared. Later tests cover part boxes, the looping part sound, and
 * the start, frame, reset and end of the debris pool and request list.
 */
#include "game/stage/stage_object_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/stage/stage_damage_test_support.h"

namespace {

// Lies on part 0, whose box spans 990 to 1010 in x and z; part 1 is centred 100 further along x.
// Results at x = 1100 or at a box corner therefore can't be this point handed through.
constexpr orgl::S_FLOAT_VECTOR4 kAt{1000.0f, 10.0f, 1000.0f, 1.0f};
constexpr orgl::S_FLOAT_VECTOR4 kFacing{0.0f, 0.0f, 1.0f, 0.0f};

// Hit table: 0 the hit entry, 1 the break entry, 2 a break with sound 173,
// 3 the scaled break effect.
void FillHits(::test::DamageWorld* w) {
  // The expected values derive from these rows: effect 5 is recorded as 505 and 135 as 635 (plus
  // 500), sound 7 as 251 (plus 244). The blocked-hit effect and sound get no such offset.
  w->world.hits = {{5, 0, 7, kStageHitNone, {}},
                   {6, 0, 8, 9, {}},
                   {kStageHitNone, 0, 173, kStageHitNone, {}},
                   {135, 0, kStageHitNone, kStageHitNone, {}}};
}

// One object under test with its recorders. The fakes are declared before the world, so they are
// constructed before it and destroyed after it. The attacker holds a pointer to this object's own
// flags, so a copy would still write to the first one's word.
struct Damage {
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  ::test::FakeDamageServices services;
  ::test::DamageWorld w;
  u64 flags = 0;
  StageAttacker attacker;

  explicit Damage(const ::test::DamageWorldSpec& spec, i8 hitEffect = 0, i8 breakEffect = 1) : w(spec) {
    FillHits(&w);
    // A constructor can't use gtest's ASSERT macros, as they return from the function. A failed
    // build is recorded here and the set-up abandoned, which is why the tests check w.object again
    // before touching it.
    EXPECT_NE(w.Build(), nullptr);
    if (!w.object) return;
    for (u32 p = 0; p < w.object->PartCount(); ++p) {
      // Both values are row numbers of the hit table, not effect ids: by default a hit uses row 0
      // and a break row 1.
      w.Def(p).hitEffect = hitEffect;
      w.Def(p).breakEffect = breakEffect;
    }
    attacker.stateFlags = &flags;
    attacker.side = 1;
  }
  // A new attack each time.
  void Hit(u32 part) {
    // Without this, bit 36 from the previous hit would still be set and the next hit would do no
    // damage.
    flags = 0;
    HitStageObjectPart(w.object, part, &attacker, kAt, kFacing);
  }
  u32 BrokenCount() const {
    u32 n = 0;
    for (u32 p = 0; p < w.object->PartCount(); ++p) n += w.object->Parts()[p].broken;
    return n;
  }
};

::test::DamageWorldSpec Spec(u32 parts, u8 kind, u8 typeMode, u16 typeHp, std::vector<u8> modes = {},
                             std::vector<u16> partHp = {}) {
  ::test::DamageWorldSpec s;
  s.parts = parts;
  s.kind = kind;
  // Mode and hit points of the object as a whole; the two lists below are indexed by part. With
  // empty lists and mode 1, the parts go down together when the object's count runs out.
  s.typeBreakMode = typeMode;
  s.typeHitPoints = typeHp;
  s.partBreakModes = std::move(modes);
  s.partHitPoints = std::move(partHp);
  return s;
}

// The count is shared, so hits on three different parts add up: 3 to 2 to 1, and the third takes
// it to 0 and breaks parts that were struck just once.
TEST(StageObjectDamage, ObjectHitPointsBreakEveryPartAtTheThirdHit) {
  Damage d(Spec(3, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  d.Hit(0);
  d.Hit(1);
  EXPECT_EQ(d.w.Record().hitPoints, 1);
  EXPECT_EQ(d.BrokenCount(), 0u);
  EXPECT_EQ(d.w.pool->GetLiveCount(), 0u);
  d.Hit(2);
  EXPECT_EQ(d.w.Record().hitPoints, 0);
  EXPECT_EQ(d.BrokenCount(), 3u);
  EXPECT_EQ(d.w.Part(0).hidden, 0);
  // Hit clears the word before striking, not after, so the bit seen here was set by the third hit.
  EXPECT_NE(d.flags & kAttackerHitStageObject, 0u);
  // Three hits: hit effect 5 (record 505) each; three breaks: effect 6 (506).
  EXPECT_EQ(d.effects.Records(), (std::vector<u32>{505, 505, 505, 506, 506, 506}));
  // A hit sound 7 + 244 per hit, then per break 8 and 9 + 244.
  EXPECT_EQ(d.sounds.Ids(), (std::vector<u32>{251, 251, 251, 252, 253, 252, 253, 252, 253}));
  // All parts broken by the hit: no break shots.
  EXPECT_TRUE(d.services.shots.empty());
}

// The second call bypasses Hit and keeps bit 36 set, so the count goes from 3 to 2 and stays
// there, while effect and sound are still played.
TEST(StageObjectDamage, ASecondHitOfOneAttackShowsItsEffectButDoesNoDamage) {
  Damage d(Spec(1, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  d.Hit(0);
  HitStageObjectPart(d.w.object, 0, &d.attacker, kAt, kFacing);  // same attack
  EXPECT_EQ(d.w.Record().hitPoints, 2);
  EXPECT_EQ(d.effects.Records(), (std::vector<u32>{505, 505}));
  EXPECT_EQ(d.sounds.Ids(), (std::vector<u32>{251, 251}));
}

// The object has no hit points of its own here; part 1 goes 2, 1, broken, and part 0 is untouched.
// Shots start from the part's box centre, not the point of the hit, but keep the hit's direction.
TEST(StageObjectDamage, PartHitPointsBreakOnlyThatPartAndFireItsShots) {
  Damage d(Spec(2, 1, 2, 0, {2, 2}, {2, 2}));
  ASSERT_NE(d.w.object, nullptr);
  d.Hit(1);
  EXPECT_EQ(d.w.Part(1).hitPoints, 1);
  EXPECT_TRUE(d.services.shots.empty());
  d.Hit(1);
  EXPECT_EQ(d.w.Part(1).broken, 1);
  EXPECT_EQ(d.w.Part(0).broken, 0);
  ASSERT_EQ(d.services.shots.size(), 1u);
  EXPECT_EQ(d.services.shots[0].part, 1u);
  EXPECT_EQ(d.services.shots[0].side, 1);
  EXPECT_FLOAT_EQ(d.services.shots[0].position.x, 1100.0f);  // the part's box centre
  EXPECT_EQ(d.services.shots[0].direction.z, 1.0f);
  // A broken part takes no more hits.
  const size_t played = d.effects.played.size();
  d.Hit(1);
  EXPECT_EQ(d.effects.played.size(), played);
}

// The online battle is on but the connection bit is not, so the last hit point is spent and the
// hit reported while the part stays intact. Running out of hit points and breaking are separate
// steps.
TEST(StageObjectDamage, OnlineBreaksNeedTheConnectionBitAndHitsAreReported) {
  Damage d(Spec(1, 1, 1, 1));
  ASSERT_NE(d.w.object, nullptr);
  d.services.online = true;
  d.Hit(0);
  EXPECT_EQ(d.w.Record().hitPoints, 0);
  EXPECT_EQ(d.BrokenCount(), 0u);
  EXPECT_EQ(d.services.reports, (std::vector<u32>{0}));
  // Not broken although out of hit points: the object's shots fire.
  EXPECT_EQ(d.services.shots.size(), 1u);
}

TEST(StageObjectDamage, AClassOneObjectFlaggedToBreakAtFirstStrikeBreaksWhole) {
  Damage d(Spec(3, 1, 1, 0));  // mode 1, no hit points: part flag 0x800
  ASSERT_NE(d.w.object, nullptr);
  // Guards the premise: if the build had not set this flag, the strike below would test nothing.
  ASSERT_NE(d.w.Record().collisionFlags & 0x800, 0);
  d.w.object->OnStrike(1, kAt, kFacing);
  EXPECT_EQ(d.BrokenCount(), 3u);

  Damage other(Spec(3, 17, 1, 0));  // another kind: a strike does nothing
  ASSERT_NE(other.w.object, nullptr);
  other.w.object->OnStrike(1, kAt, kFacing);
  EXPECT_EQ(other.BrokenCount(), 0u);
}

// A part mode of 3 survives a whole-object break, whereas mode 0 parts go with the object. Row 2
// has no effect and sound 173; kind 17 plays 174 in its place, once for each of the two broken
// parts.
TEST(StageObjectDamage, BreakAllLeavesModeThreePartsAndKindSeventeenSwapsItsSound) {
  Damage d(Spec(3, 17, 1, 3, {0, 3, 0}), 0, 2);
  ASSERT_NE(d.w.object, nullptr);
  BreakStageObjectNow(d.w.object, kAt, kFacing);
  EXPECT_EQ(d.w.Record().hitPoints, 0);
  EXPECT_EQ(d.w.Part(0).broken, 1);
  EXPECT_EQ(d.w.Part(1).broken, 0);
  EXPECT_EQ(d.w.Part(2).broken, 1);
  EXPECT_EQ(d.sounds.Ids(), (std::vector<u32>{174 + 244, 174 + 244}));
  EXPECT_TRUE(d.effects.played.empty());

  Damage plain(Spec(1, 1, 1, 3), 0, 2);
  ASSERT_NE(plain.w.object, nullptr);
  BreakStageObjectPart(plain.w.object, 0, kAt, kFacing);
  EXPECT_EQ(plain.sounds.Ids(), (std::vector<u32>{173 + 244}));
}

// Puts a live effect on the part first, so that the break has something to clear. It is played[0];
// the break's own effect is played[1], with the matrix scaled to 0.75.
TEST(StageObjectDamage, TheScaledBreakEffectAndLiveEffectsClearTheEffectFlag) {
  Damage d(Spec(1, 1, 1, 3), 0, 3);
  ASSERT_NE(d.w.object, nullptr);
  CStageEffectRequests* list = CStageEffectRequests::Create(4, &d.w.world.heap);
  list->Request(&d.w.Part(0).effect, &d.w.Part(0).world, 1, 0);
  list->Update();
  BreakAllStageObjectParts(d.w.object, kAt, kFacing);
  ASSERT_EQ(d.effects.played.size(), 2u);
  EXPECT_EQ(d.effects.played[1].record, 635u);
  EXPECT_FLOAT_EQ(d.effects.played[1].transform.m[1][1], 0.75f);
  EXPECT_EQ(d.w.Part(0).effectFlag, 0);
  // The list was allocated from the heap inside d, so it has to go before d does.
  CStageEffectRequests::Destroy(list);
}

// Commands 1 and 3 both repair, command 2 breaks; none of them plays effects or sounds, fires
// shots or adds debris.
TEST(StageObjectDamage, EventCommandsRepairOrBreakSilently) {
  for (u32 mode : {1u, 3u}) {
    Damage d(Spec(2, 1, 1, 3, {1, 2}, {2, 2}));
    ASSERT_NE(d.w.object, nullptr);
    BreakStageObjectNow(d.w.object, kAt, kFacing);
    // The break that sets up the repair is noisy, so its records are cleared and its debris
    // counted, leaving the checks below to see just what the command adds.
    d.effects.played.clear();
    d.sounds.played.clear();
    const u32 liveDebris = d.w.pool->GetLiveCount();
    d.w.object->m_side = 0;
    d.w.object->OnEventCommand(mode, 8, false, nullptr);
    EXPECT_EQ(d.BrokenCount(), 0u) << mode;
    // Reloaded from the hit-point records (word + 1): 40 and 30.
    EXPECT_EQ(d.w.Record().hitPoints, 40) << mode;
    EXPECT_EQ(d.w.Part(1).hitPoints, 30) << mode;
    EXPECT_EQ(d.w.object->GetLookMask(0), 3u) << mode;
    EXPECT_TRUE(d.effects.played.empty());
    EXPECT_TRUE(d.sounds.played.empty());
    EXPECT_TRUE(d.services.shots.empty());
    EXPECT_EQ(d.w.pool->GetLiveCount(), liveDebris);
  }

  // Command 2 spares the mode 3 part, so the intact look keeps bit 2 alone (mask 4). Hit points
  // drop to 0 on that part too, although it isn't broken.
  Damage d(Spec(3, 1, 1, 3, {1, 2, 3}, {2, 2, 2}));
  ASSERT_NE(d.w.object, nullptr);
  d.w.object->m_side = 0;
  d.w.object->OnEventCommand(2, 8, false, nullptr);
  EXPECT_EQ(d.w.Part(0).broken, 1);
  EXPECT_EQ(d.w.Part(1).broken, 1);
  EXPECT_EQ(d.w.Part(2).broken, 0);
  for (u32 p = 0; p < 3; ++p) EXPECT_EQ(d.w.Part(p).hitPoints, 0) << p;
  EXPECT_EQ(d.w.Record().hitPoints, 0);
  EXPECT_EQ(d.w.object->GetLookMask(0), 4u);
  EXPECT_TRUE(d.effects.played.empty());
  EXPECT_TRUE(d.sounds.played.empty());
  EXPECT_TRUE(d.services.shots.empty());
  EXPECT_EQ(d.w.pool->GetLiveCount(), 0u);
}

// Command 0 breaks with shots and sound, unlike command 2. The second argument picks the place: 1
// is the corner at x = 1000 + 10, z = 1000 - 10. The side matches the object's m_side, as the
// fixture's attacker isn't passed in.
TEST(StageObjectDamage, EventModeZeroFiresShotsAndBreaksAtTheBoxCorner) {
  Damage d(Spec(1, 1, 2, 0, {2}, {5}));
  ASSERT_NE(d.w.object, nullptr);
  d.w.object->m_side = 1;
  d.w.object->OnEventCommand(0, 1, false, nullptr);  // the (+x, -z) corner
  EXPECT_EQ(d.w.Part(0).broken, 1);
  ASSERT_EQ(d.services.shots.size(), 1u);
  EXPECT_TRUE(d.services.shots[0].event);
  EXPECT_EQ(d.services.shots[0].side, 1);
  ASSERT_FALSE(d.sounds.played.empty());
  EXPECT_FLOAT_EQ(d.sounds.played[0].position.x, 1010.0f);
  EXPECT_FLOAT_EQ(d.sounds.played[0].position.z, 990.0f);
}

TEST(StageObjectDamage, WhoMayHitFollowsTheFilterAndCondition) {
  struct Case {
    const char* name;
    u8 filter, condition;
    StageAttacker attacker;
    bool hits;
  };
  // Each attacker is copied from the one before and differs by one field, so a changed answer
  // points to that field: no state bit, then the bit set, then mode 10.
  StageAttacker player;
  player.hasPlayerRecord = true;
  player.playerMode = 3;
  StageAttacker acting = player;
  acting.stateBit0 = true;
  StageAttacker idle = acting;
  idle.playerMode = 10;
  StageAttacker body;
  body.hasBodyRecord = true;
  body.bodyClass = 22;
  body.bodyState = 1;
  // Filter 1 wants a body record and filter 2 restricts players alone, so a non-player passes it.
  // Condition 1 needs the acting player, 2 and 3 give opposite answers for the same body, and an
  // unknown condition refuses.
  const Case cases[] = {
      {"no filter", 0, 0, {}, true},
      {"class 22 body", 1, 0, body, true},
      {"no body", 1, 0, {}, false},
      {"player without state bit", 2, 0, player, false},
      {"acting player", 2, 0, acting, true},
      {"player in mode 10", 2, 0, idle, false},
      {"not a player", 2, 0, body, true},
      {"condition 1", 0, 1, acting, true},
      {"condition 1 refused", 0, 1, player, false},
      {"condition 2", 0, 2, body, false},
      {"condition 3", 0, 3, body, true},
      {"unknown condition", 0, 7, acting, false},
  };
  // One object serves all the cases, because the check takes it as const; just the type's two rule
  // fields change between them.
  Damage d(Spec(1, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  for (const Case& c : cases) {
    d.w.Type().attackerFilter = c.filter;
    d.w.Type().attackerCondition = c.condition;
    EXPECT_EQ(CanStageObjectBeHitBy(d.w.object, 0, &c.attacker), c.hits) << c.name;
  }
}

// The state bit is set, so mode 10 is what filter 2 refuses here. The player gets the blocked
// effect and sound, and the object keeps its 3 hit points.
TEST(StageObjectDamage, AFilterTwoBlockedHitShowsEffectElevenAndSound154) {
  Damage d(Spec(1, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  d.w.Type().attackerFilter = 2;
  d.attacker.hasPlayerRecord = true;
  d.attacker.playerMode = 10;
  d.attacker.stateBit0 = true;
  d.Hit(0);
  ASSERT_EQ(d.effects.played.size(), 1u);
  EXPECT_EQ(d.effects.played[0].record, kStageBlockedHitEffect);
  EXPECT_EQ(d.effects.played[0].layer, 0u);
  EXPECT_FLOAT_EQ(d.effects.played[0].transform.m[3][0], kAt.x);
  EXPECT_EQ(d.sounds.Ids(), (std::vector<u32>{kStageBlockedHitSound}));
  EXPECT_EQ(d.w.Record().hitPoints, 3);
  // An acting player refused by the condition sees nothing.
  d.w.Type().attackerCondition = 7;
  // Mode 3 now passes the filter and the unknown condition 7 refuses instead. That refusal is
  // silent, so the count of played effects stays at 1.
  d.attacker.playerMode = 3;
  d.Hit(0);
  EXPECT_EQ(d.effects.played.size(), 1u);
}

// Rows 100 and 120 lie beyond the four-row table. The damage must still go through, one hit
// breaking the single part, just without effect or sound.
TEST(StageObjectDamage, HitEffectAndBreakIndexesOutsideTheTableAreIgnored) {
  Damage d(Spec(1, 1, 1, 1), 100, 120);
  ASSERT_NE(d.w.object, nullptr);
  d.Hit(0);
  EXPECT_EQ(d.BrokenCount(), 1u);
  EXPECT_TRUE(d.effects.played.empty());
  EXPECT_TRUE(d.sounds.played.empty());
  HitStageObjectPart(d.w.object, 7, &d.attacker, kAt, kFacing);  // no such part
  d.w.object->OnEventCommand(1, 8, false, nullptr);
  EXPECT_EQ(d.BrokenCount(), 0u);
}

// ---- Collision.

TEST(StageObjectCollision, BoxesFollowThePartsAndBrokenPartsLeaveTheIntactLook) {
  Damage d(Spec(2, 1, 2, 0, {2, 2}, {1, 1}));
  ASSERT_NE(d.w.object, nullptr);
  CStageObject* o = d.w.object;
  EXPECT_EQ(o->GetLookMask(0), 3u);
  EXPECT_EQ(o->GetLookMask(1), 3u);
  EXPECT_EQ(o->GetLookMask(2), 0u);
  EXPECT_NE(d.w.Record().collisionFlags & 0x8000, 0);
  u32 n = 0;
  const StageCollisionBox* b = o->GetPartBoxes(1, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_FLOAT_EQ(b->min[0], 1090.0f);
  EXPECT_FLOAT_EQ(b->max[0], 1110.0f);
  EXPECT_FLOAT_EQ(b->max[1], 10.0f);
  ASSERT_NE(o->GetPartShapes(1, &n), nullptr);
  EXPECT_EQ(n, 1u);

  BreakStageObjectPart(o, 1, kAt, kFacing);
  EXPECT_EQ(o->GetLookMask(0), 1u);
  b = o->GetPartBoxes(1, &n);  // now from the broken look
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->min[0], 1090.0f);

  o->SetPartCollision(0, false);
  EXPECT_EQ(o->GetLookMask(0), 0u);
  o->SetPartCollision(0, true);
  EXPECT_EQ(o->GetLookMask(0), 1u);
  // A part index out of range changes no mask, and asking for its boxes gives null with the count
  // set to 0.
  o->SetPartCollision(9, true);
  EXPECT_EQ(o->GetLookMask(0), 1u);
  EXPECT_EQ(o->GetPartBoxes(9, &n), nullptr);
  EXPECT_EQ(n, 0u);
}

// The plain box is 20 wide, so the flag makes it 26 in x and z in total, while the height stays
// 20.
TEST(StageObjectCollision, FlagBitsFourOrFiveWidenBoxesBySixInXAndZ) {
  ::test::DamageWorldSpec spec = Spec(1, 1, 1, 3);
  spec.partMaskIndex = 1;
  Damage d(spec);
  ASSERT_NE(d.w.object, nullptr);
  // Accepts either bit, since one of them is enough for the widening.
  ASSERT_NE(d.w.Record().collisionFlags & 0x30, 0);
  u32 n = 0;
  const StageCollisionBox* b = d.w.object->GetPartBoxes(0, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_FLOAT_EQ(b->max[0] - b->min[0], 26.0f);
  EXPECT_FLOAT_EQ(b->max[2] - b->min[2], 26.0f);
  EXPECT_FLOAT_EQ(b->max[1] - b->min[1], 20.0f);
}

TEST(StageObjectCollision, YawMaskMarksUprightPartsTurnedOffTheAxes) {
  Damage d(Spec(1, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  struct Case {
    const char* name;
    f32 pitch, yaw;
    bool set;
  };
  // An eighth of a turn in radians, so 2 * q is the quarter turn that lines the box up with the
  // axes again and leaves the mask clear.
  const f32 q = 0.7853982f;
  const Case cases[] = {{"45 about y", 0, q, true},
                        {"90 about y", 0, 2 * q, false},
                        {"none", 0, 0, false},
                        {"tilted and turned", 0.3f, q, false},
                        {"30 about y", 0, 0.5235988f, true}};
  for (const Case& c : cases) {
    orgl::S_FLOAT_MATRIX44 m;
    const f32 angles[3] = {c.pitch, c.yaw, 0.0f};
    const orgl::S_FLOAT_VECTOR4 at{1000, 0, 1000, 1};
    MatrixFromEulerTranslation(&m, angles, &at);
    // The mask is worked out anew for each matrix. Set and clear cases alternate on one object, so
    // a bit left over from the case before would show up.
    d.w.object->SetWorldMatrix(m);
    EXPECT_EQ(d.w.object->m_yawMask, c.set ? 1u : 0u) << c.name;
  }
}

// Three parts with a box in both the intact and the broken look make 6. The count made ahead has
// to agree with what the build really takes from the map.
TEST(StageObjectCollision, CountMatchesWhatTheBuildTook) {
  Damage d(Spec(3, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  EXPECT_EQ(d.w.world.set->CountCollisionBoxes(), 6u);
  EXPECT_EQ(d.w.map->GetBoxesTaken(), 6u);
}

// ---- Loop sound.

TEST(StageObjectLoopSound, APartWithAHitSoundLoopsWhileItsEffectLives) {
  Damage d(Spec(1, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  d.w.world.hits[0].sound = 225;  // plays as 230
  d.w.Part(0).hitTable = 0;
  // The loop depends on a live effect, so the request is made and played before the first sound
  // update.
  CStageEffectRequests* list = CStageEffectRequests::Create(4, &d.w.world.heap);
  list->Request(&d.w.Part(0).effect, &d.w.Part(0).world, 1, 0);
  list->Update();
  d.w.object->UpdatePartLoopSound();
  // Called twice on purpose: the second update finds the loop running and must not start it again,
  // so one sound is recorded.
  d.w.object->UpdatePartLoopSound();
  EXPECT_EQ(d.sounds.Ids(), (std::vector<u32>{230 + 244}));
  EXPECT_NE(d.w.Record().stateFlags & kStageStateUpdate, 0u);
  EXPECT_NE(d.w.object->m_typeBits & kStageTypeList0, 0);
  // Once the effect dies, the next update fades the loop and resets the handle to 0xFFFFFFFF, its
  // no-sound value.
  d.effects.played[0].alive = false;
  d.w.object->UpdatePartLoopSound();
  EXPECT_EQ(d.sounds.fades, (std::vector<u32>{100}));
  EXPECT_EQ(d.w.object->m_loopSound, 0xFFFFFFFFu);
  // Stages 70-74 play none.
  d.w.world.stage.m_stageNumber = 72;
  // With the effect alive again, the stage number is the one thing left that can keep the loop
  // silent.
  d.effects.played[0].alive = true;
  d.w.object->UpdatePartLoopSound();
  EXPECT_EQ(d.sounds.played.size(), 1u);
  CStageEffectRequests::Destroy(list);
}

TEST(StageFrame, UpdatesTheRequestsAndTheDebris) {
  Damage d(Spec(1, 1, 1, 3));
  ASSERT_NE(d.w.object, nullptr);
  CStageEffectRequests* list = CStageEffectRequests::Create(4, &d.w.world.heap);
  d.w.world.stage.m_effectRequests = list;
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  StageEffectRequest* slot = nullptr;
  list->Request(&slot, &m, 1, 0);
  UpdateStageEffectsAndDebris(&d.w.world.stage, d.w.world.set, 1.0f / 60.0f);
  EXPECT_EQ(d.effects.played.size(), 1u);
  // A null set skips the lock, but the requests are still updated. This frame ends the request and
  // writes null through the address given to Request, so that pointer variable must outlive the
  // request.
  UpdateStageEffectsAndDebris(&d.w.world.stage, nullptr, 1.0f / 60.0f);
  EXPECT_EQ(slot, nullptr);
  CStageEffectRequests::Destroy(list);
}

TEST(StageFrame, StartAndEndMakeAndDropThePoolAndTheList) {
  CTestHeap heap;
  CStage stage;
  ASSERT_TRUE(StartStageEffectsAndDebris(&stage, &heap));
  EXPECT_EQ(stage.m_debrisPool->GetCapacity(), kStageDebrisCapacity);
  EXPECT_EQ(stage.m_effectRequests->GetCount(), kStageEffectRequestCount);
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  StageEffectRequest* slot = nullptr;
  stage.m_effectRequests->Request(&slot, &m, 1, 0);
  // A reset empties the request list but keeps it allocated; the end below frees it together with
  // the pool, bringing the heap back to 0 bytes used.
  ResetStageEffectsAndDebris(&stage);
  EXPECT_EQ(stage.m_effectRequests->GetLiveCount(), 0u);
  EndStageEffectsAndDebris(&stage);
  EXPECT_EQ(stage.m_debrisPool, nullptr);
  EXPECT_EQ(heap.GetUsedSize(), 0u);

  CTestHeap failing;
  failing.FailAfter(1);
  // With the allocator failing, the start reports false and leaves both pointers null, so a
  // half-made pair is never left in the stage.
  EXPECT_FALSE(StartStageEffectsAndDebris(&stage, &failing));
  EXPECT_EQ(stage.m_debrisPool, nullptr);
  EXPECT_EQ(stage.m_effectRequests, nullptr);
}

}  // namespace

namespace {

// The break shots fly for the hit's side byte when it is 1 or 2, else for
// 0 (also for the "none" side 2's neighbours), in the hitting character's name.
TEST(StageObjectDamage, BreakShotsFlyForTheHitsSideInItsCharactersName) {
  struct Case {
    u8 side;
    u8 expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {255, 0}};
  for (const Case& c : cases) {
    ::test::DamageWorldSpec spec;
    spec.parts = 1;
    spec.typeBreakMode = 2;
    Damage d(spec);
    ASSERT_NE(d.w.object, nullptr);
    // Used purely for its address: the character is passed through as an untyped pointer, and the
    // test compares identity.
    int owner = 0;
    d.attacker.side = c.side;
    d.attacker.character = &owner;
    // One hit point left, so a single hit breaks the part and fires its shots.
    d.w.Part(0).hitPoints = 1;
    d.Hit(0);
    ASSERT_EQ(d.services.shots.size(), 1u) << int{c.side};
    EXPECT_EQ(d.services.shots[0].side, c.expected) << int{c.side};
    EXPECT_EQ(d.services.shots[0].character, &owner);
  }
}

}  // namespace

namespace {

// Row by row: (0, 3, 4) has length 5 once w = 9 is dropped, giving 0.6 and 0.8. An exact zero uses
// the reference, here (0, 0, 10). The 1e-6 vector isn't zero, so its reference is ignored, but it
// is too short to normalise and becomes +z. With the type flag, the given +x direction gives way
// to the object's z axis negated.
TEST(StageObjectDamage, BreakPlacementDirections) {
  ::test::DamageWorldSpec spec;
  Damage d(spec);
  ASSERT_NE(d.w.object, nullptr);
  const orgl::S_FLOAT_VECTOR4 at{100, 0, 100, 1};
  struct Case {
    const char* what;
    orgl::S_FLOAT_VECTOR4 direction;
    orgl::S_FLOAT_VECTOR4 reference;
    bool alongZ;
    orgl::S_FLOAT_VECTOR4 expected;
  } cases[] = {
      {"normalised, w dropped", {0, 3, 4, 9}, {0, 0, 0, 1}, false, {0, 0.6f, 0.8f, 0}},
      {"zero: toward the reference", {0, 0, 0, 1}, {100, 0, 110, 1}, false, {0, 0, 1, 0}},
      {"zero at the reference", {0, 0, 0, 0}, {100, 0, 100, 1}, false, {0, 0, 1, 0}},
      {"shorter than 1.1920929e-5", {1e-6f, 0, 0, 0}, {500, 0, 0, 1}, false, {0, 0, 1, 0}},
      {"type flags A bit 1: minus the world z axis", {1, 0, 0, 0}, {0, 0, 0, 1}, true, {0, 0, -1, 0}},
  };
  // Works on a copy, so flipping flagsA between cases leaves the world's own type record as it
  // was.
  StageObjectType type = *d.w.object->m_type;
  d.w.object->m_type = &type;
  for (const Case& c : cases) {
    type.flagsA = c.alongZ ? 0x02 : 0;
    const StageBreakPlacement p = PlaceBreakEffect(*d.w.object, at, c.direction, c.reference);
    EXPECT_EQ(p.position.x, 100.0f) << c.what;
    EXPECT_NEAR(p.direction.x, c.expected.x, 1e-6f) << c.what;
    EXPECT_NEAR(p.direction.y, c.expected.y, 1e-6f) << c.what;
    EXPECT_NEAR(p.direction.z, c.expected.z, 1e-6f) << c.what;
    EXPECT_EQ(p.direction.w, 0.0f) << c.what;
  }
}

}  // namespace
