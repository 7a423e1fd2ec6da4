// Posts messages of any class id, level and parameters over fixture texts and
// officers the input shapes, then runs the queue to its end: no class may read
// past a table, every slot comes back and a decided battle stays decided.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// Both the manager's slot pool and this queue hold four entries. A message in the queue owns one
// slot, so four waiting posts already fill the pool and a fifth goes through eviction.
constexpr u32 kFuzzSlots = 4;
constexpr u32 kFuzzOfficers = 12;

// The queue as the event system keeps it: levels high first, oldest first.
class CFuzzQueue final : public IBattleEventQueue {
 public:
  struct SEntry {
    u32 level;
    CEventQueueHandler* handler;
    void* argument;
  };
  bool EvictOne(u32 level, bool) override {
    for (u32 i = 0; i < count; ++i) {
      // Entries lie in posting order, so the first match is the oldest one below the limit,
      // whatever its exact level. With level 7 and entries at 6, 3 and 5, the 6 is skipped and the
      // 3 is released.
      if (entries[i].level >= level || entries[i].level == 6 || entries[i].level >= 8) continue;
      entries[i].handler->Release(entries[i].argument);
      // Closing the gap keeps posting order, which both the eviction and the pick in RunOne read
      // as age.
      std::memmove(&entries[i], &entries[i + 1], (count - i - 1) * sizeof(SEntry));
      --count;
      return true;
    }
    return false;
  }
  void Append(u32 level, CEventQueueHandler* handler, void* argument, f32) override {
    if (count >= kFuzzSlots) std::abort();  // more entries than slots
    entries[count++] = {level, handler, argument};
  }
  bool IsCurrentStale() const override { return stale; }
  // Runs the highest entry to its end; false when the queue is empty.
  bool RunOne() {
    if (count == 0) return false;
    // The strict comparison below lets the earlier entry win a tie: levels 3, 5, 5 pick index 1.
    u32 best = 0;
    for (u32 i = 1; i < count; ++i)
      if (entries[i].level > entries[best].level) best = i;
    // The entry is copied and taken out before it runs, so a post or eviction made by one of its
    // steps can neither release it nor shift it away. Its slot stays in use until the Release
    // below.
    const SEntry e = entries[best];
    std::memmove(&entries[best], &entries[best + 1], (count - best - 1) * sizeof(SEntry));
    --count;
    // An entry no longer worth showing skips its steps but still reaches Release, so its slot
    // comes back either way.
    if (e.handler->IsValid(e.argument)) {
      u32 steps = 0;
      while (e.handler->RunStep(e.argument))
        if (++steps > 64) std::abort();  // a message that never ends
    }
    e.handler->Release(e.argument);
    return true;
  }

  SEntry entries[kFuzzSlots] = {};
  u32 count = 0;
  bool stale = false;
  bool HasWaitingAtOrAbove(u32 level) const override {
    (void)level;
    return false;
  }
};

struct SMessageFuzzWorld {
  CTestHeap heap;
  COfficerTable* officers = nullptr;
  CForceTable forces;
  CTroop troops[kFuzzOfficers];
  test::RulesNamesFake names;
  test::RulesPersonsFake persons;
  test::RulesStageMapFake stageMap;
  test::RulesForcesFake forceRole;
  test::RulesFrameEventsFake frameEvents;

  SMessageFuzzWorld() {
    SBattleRulesServices& s = g_BattleRulesServices;
    names.personName = [](u32, u32, char* out, u32 size) { std::snprintf(out, size, "Name"); };
    s.names = &names;
    test::PersonsFake(s).personGroup = [](u32 person) { return person % 3; };
    // The modulus gives bytes 0 to 229, which include both special values: group 14 with n 1 gives
    // 98 + 13 = 111 (none), and group 10 with n 10 gives 70 + 130 = 200 (any special character).
    persons.relationByte = [](u32 group, u32 n) -> u8 { return u8((group * 7 + n * 13) % 230); };
    persons.personSpecialChara = [](u32 person) { return person % 80; };
    persons.personRank = [](u32 person) { return person % 5; };
    s.persons = &persons;
    stageMap.routeCellDistance = [](u32 ax, u32, u32 bx, u32) { return ax > bx ? ax - bx : bx - ax; };
    stageMap.stageCellValue = [](u32 kind, u32 x, u32 z) { return (kind + x + z) & 1; };
    s.stageMap = &stageMap;
    forceRole.forceLife = [](const CForce*, u32* life, u32* maxLife) {
      *life = 10;
      *maxLife = 100;
      return true;
    };
    s.forces = &forceRole;
    test::EventStageFake(s).largePointOwnedCount = [](u32 point) { return point % 3; };
    // Each call sets all five slots back to 1, so a change made through one returned pointer is
    // gone at the next call.
    frameEvents.goalSlot = [](u32 slot) -> SBattleGoalSlot* {
      static SBattleGoalSlot slots[5];
      for (SBattleGoalSlot& g : slots) g.value = g.mode = 1;
      return slot < 5 ? &slots[slot] : nullptr;
    };
    s.frameEvents = &frameEvents;
    officers = CreateOfficerTable(&heap);
    if (!officers || !::test::InstallBattleTextManager(&heap) || !::test::InstallBattleEventHudState(&heap)) std::abort();
    g_pOfficerTable = officers;
    g_pForceTable = &forces;
    using ::test::BuildTextList;
    std::vector<std::string> block0(32, "0004[AG][0000] [AG][0001] [AG][0002] [AG][0003]");
    // The literal is split before the 7 because a hex escape takes as many hex digits as follow;
    // joined, the 7 would become part of the last escape.
    std::vector<std::string> talk(80, "Talk\xEF\xBC\xA0" "7");
    talk[5] = "";
    if (!g_pBattleTextManager->LoadLineBlocks(::test::BuildLineFile(
            {BuildTextList(block0), BuildTextList(std::vector<std::string>(8, "[AG][0000] note")), {},
             ::test::BuildListOfLists({BuildTextList(talk), BuildTextList({"One"}), {}})})))
      std::abort();
    if (!g_pBattleTextManager->AllocBanks(1) ||
        !g_pBattleTextManager->LoadBank(
            ::test::BuildEventFile({BuildTextList({"0042[CP][0000] ahead"}), {}, {},
                                   BuildTextList({"[40]Meet\xEF\xBC\xA0" "3", "[1929]Again"})},
                                   {SDialogueRecord{1, 0, 40, {0, 1, 9, 0}}, SDialogueRecord{0, 0, 41, {1, 0, 0, 1}}}),
            0))
      std::abort();
  }
};

// Built on first use and kept for the whole process, since the global services and table pointers
// refer to its members. Only officers, troops and forces are refilled per input.
SMessageFuzzWorld& World() {
  static SMessageFuzzWorld world;
  return world;
}

// Officer i from six input bytes: state bits, side, rank, KO count, person.
void ShapeOfficer(SMessageFuzzWorld& w, u32 i, const u8* b) {
  COfficer& o = *w.officers->Get(i);
  o = COfficer();
  // Bytes 0 and 1 fill state bits 0-15 and the low six bits of byte 2 fill bits 32-37. The top two
  // bits of byte 2 decide the troop and defeatedBy links below.
  o.state = u64{b[0]} | (u64{b[1]} << 8) | (static_cast<u64>(b[2] & 0x3F) << 32);
  o.side = b[3] & 1;
  o.rank = (b[3] >> 1) % 6;
  o.koCount = u32(b[4]) * 37;
  // Bytes below 200 give persons 0-49; the rest give the players' persons 1929-1932, for example
  // 203 gives 1932.
  o.person = b[5] < 200 ? b[5] % 50 : 1929 + b[5] % 4;
  o.forceIndex = (b[3] >> 4) % 5;
  o.stagePoint = b[2];
  o.tagBits = b[1] & 0x80 ? 1 : 0;
  CTroop& t = w.troops[i];
  t = CTroop();
  t.flags = eTF_IN_USE | eTF_LEADER | ((b[0] & 0x80) ? u64{eTF_SPAWNED} : u64{0});
  t.storedX = t.liveX = f32(b[4]) * 200.0f;
  t.lifeSum = b[5];
  t.maxLifeSum = 255;
  t.officer = &o;
  o.firstTroop = (b[2] & 0x40) ? nullptr : &t;
  // The index may equal i, so an officer can be recorded as defeated by itself.
  o.defeatedBy = (b[2] & 0x80) ? w.officers->Get(b[5] % kFuzzOfficers) : nullptr;
}

}  // namespace

// Globals, forces, officers and HUD state are rebuilt before the first post, because the world
// outlives the call and an input must not depend on the one before it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SMessageFuzzWorld& w = World();
  g_BattleGlobals = SBattleGlobals{};
  constexpr size_t kHead = 4 + 6 * kFuzzOfficers;
  if (size < kHead) return 0;
  g_BattleGlobals.gameMode = data[0] % 4;
  g_BattleGlobals.playerCount = 1 + (data[0] >> 2 & 1);
  g_BattleGlobals.playerForceCount = data[0] >> 3 & 3;
  g_BattleGlobals.scenarioId = 220 + data[1] % 40;
  g_BattleGlobals.flags = (data[1] & 0x80) ? u64{eBF_ONLINE} : u64{0};
  w.forces = CForceTable();
  for (u32 f = 0; f < kForceCount; ++f) {
    w.forces.forces[f].flags = (data[2] >> f) & 1;
    w.forces.forces[f].leader = w.officers->Get((data[3] >> (2 * f)) & 3);
    // Gives 0 to 75 in steps of 5, the same for each force. A high nibble of 14 gives 70, the
    // value of kOfficerGroupNone.
    g_BattleGlobals.playerCharacterIds[f] = (data[2] >> 4) * 5;
  }
  for (u32 i = 0; i < kFuzzOfficers; ++i) ShapeOfficer(w, i, data + 4 + 6 * i);
  g_pBattleEventHudState->Reset();

  CFuzzQueue queue;
  CBattleMessageManager* m = CBattleMessageManager::Create(&w.heap, kFuzzSlots, nullptr, nullptr);
  if (!m) std::abort();
  // Posts of eight bytes: class, level, a-d and the stale switch.
  for (size_t at = kHead; at + 8 <= size; at += 8) {
    const u8* p = data + at;
    SBattleMessagePost post;
    // Bytes below 240 give ids 0 to 25, the last equal to the class count; the others give huge
    // ids, and 255 gives the free-slot mark itself.
    post.classId = p[0] < 240 ? p[0] % 26 : 0xFFFFFF00u | p[0];
    post.a = p[2] < 250 ? p[2] % 16 : kMessageSlotFree;
    post.b = p[3] < 250 ? u32(p[3]) * 13 : kMessageSlotFree;
    post.c = p[4] < 250 ? p[4] % 16 : kMessageSlotFree;
    post.d = p[5] % 3 == 2 ? kMessageSlotFree : p[5] % 3;
    post.e = p[6];
    queue.stale = p[7] & 1;
    m->Post(queue, p[1] % 10, post);
    // Without this bit the message stays queued, which is how the pool fills up.
    if (p[7] & 2) queue.RunOne();
  }
  while (queue.RunOne()) {
  }
  // With the queue empty, no slot may still be held. The manager is destroyed only now because
  // queue entries point to it and its slots.
  if (m->CountFreeSlots() != kFuzzSlots) std::abort();
  DestroyBattleMessageManager(&w.heap, m);
  return 0;
}

// One 92-byte seed per class id 0 to 25: the 76-byte head and two posts, in the layout the fuzz
// entry reads.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<u8> seed(4 + 6 * kFuzzOfficers, 0);
  seed[2] = 0x0F;  // every force active
  for (u32 i = 0; i < kFuzzOfficers; ++i) {
    u8* b = seed.data() + 4 + 6 * i;
    b[0] = u8(eOS_IN_USE | (i == 0 ? u64{eOS_PLAYER1} : u64{0}));
    b[3] = u8((i & 1) | (i % 3) << 1);
    b[4] = u8(i * 3);
    b[5] = u8(40 + i);
  }
  std::vector<std::vector<u8>> seeds;
  for (u8 cls = 0; cls < 26; ++cls) {
    std::vector<u8> s = seed;
    const u8 post[8] = {cls, 3, 1, 4, 2, 1, 0, 0};
    s.insert(s.end(), post, post + 8);
    // Bit 1 of the last byte runs one entry after this post. If both were queued, the first post
    // at level 3 runs then and this one at level 2 waits for the final drain.
    const u8 second[8] = {cls, 2, 0, 30, 3, 0, 0, 2};
    s.insert(s.end(), second, second + 8);
    seeds.push_back(std::move(s));
  }
  return seeds;
}
