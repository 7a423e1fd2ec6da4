// The eight person tables are data: any bytes for each must load or be
// refused, and every query must stay inside what loaded.
#include <algorithm>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/talk/talk_holders.h"
#include "tools/fixtures/talk_tables.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kParts = CTalkPersonTable::eTABLE_COUNT;

class CFuzzStates final : public ITalkPersonStates {
 public:
  // Gives states 0 to 3 depending only on the id, so lookups that use the state vary while the
  // same input still repeats exactly.
  u32 GetPersonState(u32 person) override { return person & 3; }
};

// A u16 length for each table, then the tables back to back (the last takes the rest).
std::vector<u8> FuzzInput(const std::vector<std::vector<u8>>& parts) {
  std::vector<u8> out;
  for (u32 i = 0; i < kParts; ++i) {
    // A table missing from `parts` gets length 0. The length is then written low byte first.
    const u16 n = static_cast<u16>(i < parts.size() ? parts[i].size() : 0);
    out.push_back(static_cast<u8>(n));
    out.push_back(static_cast<u8>(n >> 8));
  }
  for (const std::vector<u8>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talv::FuzzReader reader(data, size);
  u16 lengths[kParts];
  for (u16& n : lengths) n = reader.Value<u16>();
  // Declared before the table, so it is destroyed after it.
  CGameDataTestEnvironment env;
  std::size_t at = 2 * kParts;
  for (u32 i = 0; i < kParts; ++i) {
    // An input shorter than the length block leaves start at size and nothing left, so every table
    // is empty and no pointer passes the end of the data.
    const std::size_t start = std::min(at, size);
    const std::size_t left = size - start;
    // The last table ignores its stored length and takes what is left. The others are cut to the
    // bytes that remain.
    const std::size_t n = i + 1 == kParts ? left : std::min<std::size_t>(lengths[i], left);
    // A length of 0 leaves the file out of the source, so tables that are missing altogether are
    // tried as well.
    if (n) env.source.Set(CTalkPersonTable::kFileIds[i], std::vector<u8>(data + start, data + start + n));
    at = start + n;
  }
  CFuzzStates states;
  CTalkPersonTable table;
  table.SetPersonStates(&states);
  table.SetNoPlace(false);
  const bool loaded = table.Load();
  // The queries below run even when Load failed, since a refused set must still answer them. The
  // sum gives every read a use, so the reads cannot be optimised away.
  u32 sink = loaded ? 1 : 0;
  for (u32 t = 0; t < kParts; ++t) {
    const u32 count = std::min<u32>(table.GetRecordCount(t), 64);
    // Runs to count itself, so a table with up to 64 records is also asked for the one just past
    // its end.
    for (u32 i = 0; i <= count; ++i)
      if (const u8* record = table.GetRecord(t, i)) sink += record[0];
  }
  const u32 persons = std::min<u32>(table.GetRecordCount(CTalkPersonTable::ePERSONS), 32);
  for (u32 i = 0; i < persons; ++i) {
    const auto* record = reinterpret_cast<const STalkPersonRecord*>(table.GetRecord(CTalkPersonTable::ePERSONS, i));
    // Each person is asked for under two ids, the record's own and that plus 3464: 7 and 3471 for
    // the seed below.
    for (u32 person : {u32{record->person}, record->person + 3464u}) {
      sink += static_cast<u32>(table.GetHeightOffset(person) > 0.0f);
      for (u32 k = 0; k < 5; ++k) {
        if (const STalkMotionEntry* motion = FindPersonMotion(table, person, k)) sink += motion->values[2];
        orgl::S_FLOAT_VECTOR4 position{}, direction{};
        if (table.GetPlacement(person, k, &position, &direction)) sink += static_cast<u32>(direction.x > 0.5f);
      }
    }
  }
  const u32 places = std::min<u32>(table.GetRecordCount(CTalkPersonTable::ePLACES), 32);
  for (u32 i = 0; i < places; ++i) {
    const auto* record = reinterpret_cast<const STalkPlaceRecord*>(table.GetRecord(CTalkPersonTable::ePLACES, i));
    // The search goes by id, so with a repeated placeId it may return another record than i. What
    // counts is that the result can be read.
    if (const STalkPlaceRecord* found = FindPlaceRecord(table, record->placeId)) sink += found->stageId;
  }
  table.Unload();
  return sink == 0xFFFFFFFFu ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  // The order must be that of the table numbers, since FuzzInput and the target match tables to
  // files by position.
  std::vector<std::vector<u8>> tables;
  tables.push_back(fx::WriteTalkTable({fx::TalkPersonRecord(7, {0, 1, 0, 0}, 3, {5.0f, 6.0f, 7.0f})}));
  tables.push_back(fx::WriteTalkTable({fx::ParamRecord(18)}));
  tables.push_back(fx::WriteTalkTable({fx::TalkMotionEntry(1, 2, 3), fx::TalkMotionEntry(4, 5, 6)}));
  tables.push_back(fx::WriteTalkTable({fx::TalkLayoutEntry(45, 10, 0, 10)}));
  tables.push_back(fx::WriteTalkTable({fx::ParamRecord(4)}));
  fx::ParamRecord place(28);
  place.Put<u16>(0, 3).Put<u16>(2, 40).Put<i16>(8, -1);
  tables.push_back(fx::WriteTalkTable({place}));
  tables.push_back(fx::WriteTalkTable({fx::ParamRecord(24)}));
  tables.push_back(fx::WriteTalkTable({fx::ParamRecord(16)}));
  std::vector<std::vector<u8>> cut = tables;
  // 20 bytes cannot hold the place table's one 28-byte record, so one seed starts out as a
  // truncated table.
  cut[5].resize(20);
  return {FuzzInput(tables), FuzzInput(cut)};
}
