// A fuzzed 116-byte appearance record and a unit request of any kind over
// the minimal game data with fuzzed parameter entries and unit part rows:
// every request stays inside its cache, and every release runs after.
#include <cstring>
#include <memory>
#include <vector>

#include "game/data/resources/game_resource_requests_test_support.h"
#include "tools/testing/fuzz.h"

namespace {

// Input: the record, the request, then bytes laid over the parameter
// entries from entry 0 and over unit model entry 586 (model 300's row).
constexpr std::size_t kRecordBytes = kLookRecordSize;
// Eight single bytes, then three 16-bit values at offsets 8, 10 and 12. ReadRequest and the
// request array in TalvFuzzSeeds depend on this same layout, so the three must change together.
constexpr std::size_t kRequestBytes = 14;
constexpr u32 kUnitModel = 300, kUnitRow = kUnitModel + 286;

// The bits of flags are independent choices: bit 0 adds 0x2000 to the unit model's flags, bit 1
// passes the record with the unit request, and bits 2 to 5 become the bool arguments of four of
// the request calls.
struct SFuzzRequest {
  u8 kind, packOffset, appearanceIndex, mode, argumentA, flags;
  i8 firstSub, secondSub;
  u16 id, battleId, variant;
};

// Reads at fixed offsets and checks no size, so the caller must have kRequestBytes bytes at `at`.
// The 16-bit fields go through memcpy because the input need not be aligned for them.
SFuzzRequest ReadRequest(const u8* at) {
  SFuzzRequest r;
  r.kind = at[0];
  r.packOffset = at[1];
  r.appearanceIndex = at[2];
  r.mode = at[3];
  r.argumentA = at[4];
  r.flags = at[5];
  r.firstSub = static_cast<i8>(at[6]);
  r.secondSub = static_cast<i8>(at[7]);
  std::memcpy(&r.id, at + 8, 2);
  std::memcpy(&r.battleId, at + 10, 2);
  std::memcpy(&r.variant, at + 12, 2);
  return r;
}

template <class TCache>
bool PendingInside(const TCache* cache) {
  // Ids index the entries from 0, so an id equal to kCapacity already fails.
  for (u32 i = 0; i < cache->GetPendingCount(); ++i)
    if (cache->GetPendingId(i) >= TCache::kCapacity) return false;
  return cache->GetPendingCount() <= TCache::kCapacity;
}

template <class TCache>
void ResetCache(TCache* cache) {
  // Drops the pending list and the override loader; entries that are loaded stay loaded.
  cache->Reset(nullptr);
}

::test::CRequestTestEnvironment& Env() {
  // Runs once, at the first call. The environment is never deleted, so its destructor does not run
  // at process exit.
  static auto* env = [] {
    auto* made = new ::test::CRequestTestEnvironment;
    if (!made->Start()) __builtin_trap();
    made->worldTables.modelTable[40] = {{600, 0}, {1587, 0x10}};
    // The seeds use battle 92 for every kind but 1; kind 1 asks for battle 93, which gets no row
    // here.
    made->SetBattlePack(92, 121);
    return made;
  }();
  return *env;
}

// A record whose parts all have entries, and entries that name parts near
// the ends of the part caches.
std::vector<u8> SeedRecord() {
  std::vector<u8> record(kRecordBytes, 0);
  record[0] = 5;
  record[1] = 1;
  record[2] = 2;
  record[4] = 1;
  record[5] = 2;
  record[6] = 3;
  record[48] = 4;
  record[49] = 2;
  record[66] = 9;
  record[70] = 1;
  record[112] = 1;
  return record;
}

std::vector<u8> SeedEntries() {
  ::test::CRequestGameData data;
  data.SetPart(0, 1, 1, 10, 4);
  data.SetPart(1, 3, 2, 1378, 5804);
  data.SetPart(2, 8, 4, 20, 30);
  data.SetPart(3, 16, 9, 0, 0);
  const u8* from = data.paramEntries.data();
  // Four entries are enough because the target lays these bytes over the table from its start,
  // which puts them back on entries 0 to 3.
  return std::vector<u8>(from, from + 4 * sizeof(S_PARAM_ENTRY));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An input of exactly the minimum size is accepted: restSize is then 0 and the tables keep their
  // base contents.
  if (size < kRecordBytes + kRequestBytes) return 0;
  ::test::CRequestTestEnvironment& t = Env();
  CGameResourceManager& m = *t.manager;
  const S_GAME_RESOURCE_CACHES& c = m.GetCaches();

  CCharaLookRecord record;
  std::memcpy(record.bytes, data, kRecordBytes);
  const SFuzzRequest in = ReadRequest(data + kRecordBytes);
  const u8* rest = data + kRecordBytes + kRequestBytes;
  const std::size_t restSize = size - kRecordBytes - kRequestBytes;

  static const ::test::CRequestGameData base = [] {
    ::test::CRequestGameData made;
    for (u32 n = 0; n < CModelInfoTable::kPartRecordCount; ++n) {
      // Record 0 gets 65535 and record 1 gets 65534, so the texture bases start at the top of the
      // 16-bit range and each neighbour differs.
      made.PartRecord(n).textureBase = static_cast<u16>(0xFFFF - n);
      made.PartRecord(n).variants = 1;
    }
    return made;
  }();
  static ::test::CRequestGameData tables;
  // Undoes what the last input wrote, so a result depends on the current input alone. The chara
  // bytes are not copied back because nothing here changes them.
  tables.modelInfo = base.modelInfo;
  tables.paramEntries = base.paramEntries;
  // Input beyond the end of the table is cut off here.
  std::memcpy(tables.paramEntries.data(), rest, std::min(restSize, tables.paramEntries.size()));
  tables.SetModelFlags(kUnitModel, 700, 0x200000u | (in.flags & 1 ? 0x2000u : 0u));
  // The same leading bytes are used a second time, as up to seven 16-bit part values of the unit
  // model's row.
  std::memcpy(&tables.ModelEntry(kUnitRow).parts, rest, std::min<std::size_t>(restSize, 14));
  if (!tables.Load(t.env.source)) __builtin_trap();
  t.SetGameMode(in.mode & 3);

  // Nothing in this function calls Process, so requests left by the last input would still be
  // pending. They would turn equal ids into duplicates and, once a list is full, make it drop new
  // ones.
  ResetCache(c.model);
  ResetCache(c.modelTexture);
  ResetCache(c.partModel);
  ResetCache(c.partTexture);
  for (u32 n = 0; n < 2; ++n) {
    ResetCache(c.motionPack[n]);
    ResetCache(c.battleLayout[n]);
  }

  S_UNIT_REQUEST request = MakeEmptyUnitRequest();
  request.kind = in.kind % 7;
  // The top bit of the kind byte forces model 300, which a free 16-bit id would seldom hit. For
  // example 0x81 is 129, which gives kind 129 % 7 = 3 with id 300.
  request.id = in.kind & 0x80 ? static_cast<u16>(kUnitModel) : in.id;
  request.battleId = in.battleId;
  request.variant = in.variant;
  request.packOffset = in.packOffset;
  request.firstSub = in.firstSub;
  request.secondSub = in.secondSub;
  request.appearanceIndex = in.appearanceIndex;
  request.record = in.flags & 2 ? &record : nullptr;

  m.RequestAppearance(record, in.argumentA);
  m.RequestUnit(request, true, in.argumentA, (in.flags & 4) != 0);
  // The cast turns a negative sub value into a large one: -1 arrives as 255.
  m.RequestUnitModels(request.id, request.variant, static_cast<u8>(request.firstSub), in.argumentA, in.flags & 8);
  m.RequestSpecialModelSet(in.id & 0xFF, in.argumentA, 0, in.flags & 16);
  m.RequestSpecialModel(in.id & 0xFF);
  m.RequestBattleCommon(in.flags & 32);
  // The search works on a copy, so `request` still holds what was asked when ReleaseUnitChecked
  // gets it below.
  S_UNIT_REQUEST found = request;
  m.FindLoadedUnit(&found, in.secondSub);

  const bool inside = PendingInside(c.model) && PendingInside(c.modelTexture) && PendingInside(c.partModel) &&
                      PendingInside(c.partTexture) && PendingInside(c.motionPack[0]) &&
                      PendingInside(c.battleLayout[0]) && PendingInside(c.rigSet);
  // Trapping makes the fuzzer report the input as a crash; a plain return would hide it.
  if (!inside) __builtin_trap();
  (void)m.IsAppearanceLoaded(record);
  (void)m.AreModelPartsLoaded(request.id, request.variant, static_cast<u8>(request.firstSub));
  (void)m.IsUnitSlotFree(request);

  // An all-zero record as the counterpart, so the two differ wherever the fuzzed record has a
  // non-zero byte.
  CCharaLookRecord other{};
  m.ReleaseAppearanceChanges(other, record);
  m.ReleaseAppearance(record);
  m.ReleaseUnitChecked(request);
  m.ReleaseUnit(found, true, true, true);
  m.ReleaseSpecialModelSet(in.id & 0xFF);
  return 0;
}

// One seed for each kind from 0 to 6, laid out as the target reads it: record, request, then entry
// bytes.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  const std::vector<u8> record = SeedRecord(), entries = SeedEntries();
  for (u8 kind = 0; kind < 7; ++kind) {
    std::vector<u8> seed = record;
    const u16 id = kind == 1 ? 300 : kind == 4 ? 14 : 61, battle = kind == 1 ? 93 : 92, variant = 2;
    // Fields stand in ReadRequest's order with 16-bit values low byte first, so id 300 is written
    // as 44, 1. The flags byte is kind * 9, which varies the bools: kind 6 gives 54, which sets
    // bits 1, 2, 4 and 5.
    const u8 request[kRequestBytes] = {kind, 3, 'E', static_cast<u8>(kind & 3), 2, static_cast<u8>(kind * 9), 1, 4,
                                       static_cast<u8>(id), static_cast<u8>(id >> 8), static_cast<u8>(battle),
                                       static_cast<u8>(battle >> 8), variant, 0};
    seed.insert(seed.end(), request, request + kRequestBytes);
    seed.insert(seed.end(), entries.begin(), entries.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
