/*
 * Drives the effect table against a recording player and a scripted host, with no effect manager
 * involved. The player numbers its effects from 1 and logs each operation as text, so the tests
 * can compare exact call order as well as the final matrices. The host's public fields stand for
 * the scene state, and tests change them between calls to make actors appear, hide them or start a
 * skip.
 */
#include "game/event/scene/event_effect_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Hands out handles and records what is done to them.
class RecordingEffectPlayer : public IEventEffectPlayer {
 public:
  EffectHandle Create(u32 effectId, u32 variant, i32 actor) override {
    if (refuse) return kInvalidEffectHandle;
    // Braced initialisers are evaluated left to right, so both members get the new number: the
    // first effect is {1, 1}.
    const EffectHandle h{++serial, serial};
    alive[h.serial] = true;
    log.push_back("create " + std::to_string(effectId) + "/" + std::to_string(variant) + "@" + std::to_string(actor));
    return h;
  }
  // Looking up an unknown serial inserts false in the map, so it reads as dead.
  bool IsAlive(EffectHandle h) override { return h.index != kInvalidEffectHandle.index && alive[h.serial]; }
  // The comma makes this one statement: the release is logged first, then the effect is marked
  // dead.
  void Release(EffectHandle h) override { Note("release", h), alive[h.serial] = false; }
  void Detach(EffectHandle h) override { Note("detach", h); }
  void SetFadeTime(EffectHandle h, f32 s) override { Note("fade " + std::to_string(s), h); }
  void AttachToBone(EffectHandle h, u32 bone, i32) override { Note("attach " + std::to_string(bone), h); }
  void SetPose(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override {
    Note("pose", h);
    last = m;
  }
  void SetTransform(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override {
    Note("transform", h);
    last = m;
  }
  void SetFadeIn(EffectHandle h, f32 s) override { Note("fadein " + std::to_string(s), h); }
  void SetFlag(EffectHandle h) override { Note("flag", h); }
  void SetHidden(EffectHandle h, bool hidden) override { Note(hidden ? "hide" : "show", h); }

  // Entries read as the operation followed by the serial, such as "detach 1".
  void Note(const std::string& what, EffectHandle h) { log.push_back(what + " " + std::to_string(h.serial)); }

  std::map<u32, bool> alive;
  std::vector<std::string> log;
  // Holds the matrix of the latest SetPose or SetTransform, whichever came last.
  orgl::S_FLOAT_MATRIX44 last{};
  u32 serial = 0;
  bool refuse = false;
  bool LoadBank(u32 event) override {
    (void)event;
    return true;
  }
  void UnloadBank() override {}
};

// Actors 0 to actors - 1 exist, so raising the count makes actors appear. Every bone is an
// identity frame moved 1000 along x, which makes a bone's contribution easy to spot in the result.
class EffectHost : public IEventEffectHost {
 public:
  bool ActorExists(i32 actor) override { return actor < actors; }
  bool IsActorVisible(i32 actor) override { return actor != hiddenActor; }
  bool GetActorBoneMatrix(i32 actor, u32, orgl::S_FLOAT_MATRIX44* out) override {
    if (actor >= actors) return false;
    *out = orgl::kIdentityMatrix;
    out->m[3][0] = 1000.0f;
    return true;
  }
  bool IsSkipping() override { return skipping; }
  const orgl::S_FLOAT_VECTOR4& GetSceneOrigin() override { return origin; }
  f32 GetSceneYaw() override { return yaw; }

  i32 actors = 0;
  i32 hiddenActor = -1;
  bool skipping = false;
  orgl::S_FLOAT_VECTOR4 origin{100.0f, 10.0f, 50.0f, 0.0f};
  f32 yaw = 0.0f;
};

// Wires the table as it must be before use: a player set, then Reset with the host.
struct EffectRig {
  EffectRig() {
    table.SetPlayer(&player);
    table.Reset(&host);
  }
  RecordingEffectPlayer player;
  EffectHost host;
  CEventEffectTable table;
};

EventEffectPlacement At(f32 x, f32 y, f32 z) {
  EventEffectPlacement p;
  p.position = {x, y, z, 1.0f};
  return p;
}

TEST(EventEffectTableTest, WorldEffectsArePlacedByTheOriginAndKeptBySlot) {
  EffectRig rig;
  EXPECT_TRUE(rig.table.Request(3, 40, -1, -1, At(1, 2, 3), 0, 0, false, 0, 15));
  EXPECT_EQ(rig.table.GetSlot(3).serial, 1u);
  EXPECT_EQ(rig.table.GetLinkId(3), -1);
  // With yaw 0 the origin is simply added: 1 + 100, 2 + 10 and 3 + 50.
  EXPECT_EQ(rig.player.last.m[3][0], 101.0f);
  EXPECT_EQ(rig.player.last.m[3][1], 12.0f);
  EXPECT_EQ(rig.player.last.m[3][2], 53.0f);
  // An actor of -1 takes the transform path, not attach and pose, and 15 fade-in frames become 0.5
  // s.
  EXPECT_EQ(rig.player.log, (std::vector<std::string>{"create 40/0@-1", "transform 1", "fadein 0.500000 1"}));

  // A variant keeps the placement as given; a live slot keeps its effect.
  EXPECT_TRUE(rig.table.Request(3, 41, -1, -1, At(1, 2, 3), 2, 0, false, 0, 0));
  // Variant 2 skips the origin, so x stays 1 and not 101. The matrix comes from the second effect,
  // which did start although slot 3 kept serial 1.
  EXPECT_EQ(rig.player.last.m[3][0], 1.0f);
  EXPECT_EQ(rig.table.GetSlot(3).serial, 1u);
  // Slot 256 and above run unrecorded.
  EXPECT_TRUE(rig.table.Request(256, 42, -1, -1, At(0, 0, 0), 0, 0, false, 0, 0));
  // The serial reached 3, so the request for slot 256 did create an effect.
  EXPECT_EQ(rig.player.serial, 3u);
}

TEST(EventEffectTableTest, RequestsForMissingActorsWaitAndStartOnceTheActorExists) {
  EffectRig rig;
  // The host starts with no actors, so actor 5 on bone 2 has to wait.
  EXPECT_FALSE(rig.table.Request(5, 60, 5, 2, At(0, 0, 0), 0, 0, false, 30, 0));
  EXPECT_EQ(rig.player.serial, 0u);
  rig.table.Update();
  EXPECT_EQ(rig.player.serial, 0u);
  // A failed retry leaves the record in place for the next Update.
  EXPECT_EQ(rig.table.GetPending(0).slot, 5);
  // Ids run from 0, so six actors are needed for actor 5 to exist.
  rig.host.actors = 6;
  rig.table.Update();
  EXPECT_EQ(rig.table.GetPending(0).slot, CEventEffectTable::kFreeRecord);
  EXPECT_EQ(rig.table.GetSlot(5).serial, 1u);
  EXPECT_EQ(rig.table.GetLinkId(5), 5);
  EXPECT_EQ(rig.player.log, (std::vector<std::string>{"create 60/0@5", "attach 2 1", "pose 1"}));

  // Sixteen records; a seventeenth is refused.
  rig.host.actors = 0;
  // The first record was freed by the successful retry, so all sixteen are available again.
  for (u32 i = 0; i < CEventEffectTable::kPending; ++i) {
    EXPECT_FALSE(rig.table.Request(i, 1, 9, 0, At(0, 0, 0), 0, 0, false, 0, 0));
  }
  EXPECT_FALSE(rig.table.Request(20, 1, 9, 0, At(0, 0, 0), 0, 0, false, 0, 0));
  // Request returns false both for a kept and for a refused request, so only the records show that
  // slot 20 was turned away.
  for (u32 i = 0; i < CEventEffectTable::kPending; ++i) EXPECT_NE(rig.table.GetPending(i).slot, 20);
}

TEST(EventEffectTableTest, StopFadesOrReleasesAndASkipReleasesAtOnce) {
  EffectRig rig;
  // Slots 0, 1 and 2 get serials 1, 2 and 3, which is how they appear in the log below.
  for (u32 slot = 0; slot < 3; ++slot) (void)rig.table.Request(slot, 7, -1, -1, At(0, 0, 0), 0, 0, false, 0, 0);
  rig.player.log.clear();
  rig.table.Stop(0, 0.5f);
  rig.table.Stop(1, 0.0f);
  rig.host.skipping = true;
  rig.table.Stop(2, 0.5f);
  rig.table.Stop(300, 0.5f);  // no such slot
  // Slot 0 fades without a release, slot 1 is detached and released, and slot 2 is released
  // without a detach because of the skip. Slot 300 leaves no entry.
  EXPECT_EQ(rig.player.log,
            (std::vector<std::string>{"detach 1", "fade 0.500000 1", "detach 2", "release 2", "release 3"}));
  rig.table.KillAll();
  // Effect 1 was only fading and still alive, so KillAll finds it in its slot and releases it.
  EXPECT_FALSE(rig.player.alive[1]);
}

TEST(EventEffectTableTest, EffectsFollowTheirActorsVisibilityAndFlagsAndDisableStopRequests) {
  EffectRig rig;
  rig.host.actors = 4;
  rig.table.SetFlag(8, 1);
  (void)rig.table.Request(0, 8, 2, -1, At(0, 0, 0), 0, 0, false, 0, 0);
  (void)rig.table.Request(1, 9, 3, -1, At(0, 0, 0), 0, 0, false, 0, 0);
  rig.host.hiddenActor = 3;
  rig.player.log.clear();
  rig.table.UpdateVisibility();
  // Slot 0 belongs to visible actor 2 and slot 1 to hidden actor 3. The call is made for visible
  // actors too, so an effect reappears with its actor.
  EXPECT_EQ(rig.player.log, (std::vector<std::string>{"show 1", "hide 2"}));
  // Ends the effect behind the table's back, as when it runs out by itself; Update then drops the
  // link.
  rig.player.alive[1] = false;
  rig.table.Update();
  EXPECT_EQ(rig.table.GetLinkId(0), -1);

  rig.table.Disable();
  rig.player.log.clear();
  // A disabled table answers true, meaning nothing is waiting, though no effect was created.
  EXPECT_TRUE(rig.table.Request(2, 8, -1, -1, At(0, 0, 0), 0, 0, false, 0, 0));
  rig.table.SpawnAtBone(8, -1, 0, At(0, 0, 0));
  EXPECT_TRUE(rig.player.log.empty());
  rig.table.Reset(&rig.host);
  EXPECT_FALSE(rig.table.IsDisabled());
}

TEST(EventEffectTableTest, FlaggedEffectIdsStartWithTheFlag) {
  EffectRig rig;
  rig.table.SetFlag(8, 1);
  rig.table.SetFlag(400, 1);  // beyond the flag words: nothing
  (void)rig.table.Request(0, 8, -1, -1, At(0, 0, 0), 0, 0, false, 0, 0);
  // Entry 0 is the create; the flag follows before any placement.
  EXPECT_EQ(rig.player.log[1], "flag 1");
}

TEST(EventEffectTableTest, SpawnAtBoneUsesTheBoneFrameOrTheOrigin) {
  EffectRig rig;
  rig.table.SpawnAtBone(5, 3, 7, At(1, 0, 0));  // actor 3 does not exist
  EXPECT_EQ(rig.player.serial, 0u);
  rig.host.actors = 4;
  rig.table.SpawnAtBone(5, 3, 7, At(1, 0, 0));
  // The local offset 1 is carried into the bone's frame at 1000.
  EXPECT_EQ(rig.player.last.m[3][0], 1001.0f);
  rig.host.yaw = 1.5707963f;
  rig.table.SpawnAtBone(5, -1, 0, At(10, 0, 0));
  // At a quarter turn, x 10 becomes z -10: x is 0 + 100 and z is 50 - 10. The tolerance is there
  // because the cosine of the rounded angle is not exactly 0.
  EXPECT_NEAR(rig.player.last.m[3][0], 100.0f, 1e-3f);
  EXPECT_NEAR(rig.player.last.m[3][2], 40.0f, 1e-3f);
  EXPECT_EQ(rig.table.GetSlot(0).index, kInvalidEffectHandle.index);  // unrecorded
}

}  // namespace
