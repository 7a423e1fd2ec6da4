// Talk tables and place layout files are data: any person table, motion
// pool, layout entries and two layout files must bind or be refused, load or
// fail, and spawn and place without reading outside their bytes.
#include <algorithm>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/scene/talk_tables.h"
#include "tools/fixtures/talk_tables.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kParts = 5;  // persons, motion pool, layout entries, two layout files
// The two layout files get the numbers 3 and 4, counted from CTalkLayoutFiles::kFileBase.
constexpr u32 kFirstLayout = 3;

// Stands in for the cast and folds the arguments it receives into sink, so that values taken from
// the fuzzed tables are really read and cannot be optimized away.
class CFuzzCast final : public ITalkCast {
 public:
  void AddCharacter(u32 person) override { sink += person; }
  void AddProp(u32 person, u32 variant, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing,
               const CTalkPersonTable* persons) override {
    // position.x differs from itself only when it is NaN, which raw file bytes can produce.
    sink += person + variant + static_cast<u32>(position.x != position.x) + static_cast<u32>(facing.z > 2.0f);
    if (persons) sink += static_cast<u32>(persons->GetHeightOffset(person) > 0.0f);
  }
  void RemoveAllProps() override { ++sink; }
  u32 sink = 0;
};

class CFuzzStates final : public ITalkPersonStates {
 public:
  // Gives states 0 to 3 from the person's low two bits, so the same input takes the same path on
  // every run.
  u32 GetPersonState(u32 person) override { return person & 3; }
};

// A u16 length for each part, then the parts back to back (the last takes the rest).
std::vector<u8> FuzzInput(const std::vector<std::vector<u8>>& parts) {
  std::vector<u8> out;
  for (u32 i = 0; i < kParts; ++i) {
    // Parts not supplied get length 0. The length is cut to 16 bits, so a seed part other than the
    // last must stay below 65536 bytes to be split back as it was.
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
  std::vector<u8> parts[kParts];
  // The parts start after the five u16 lengths, at byte 10.
  std::size_t at = 2 * kParts;
  for (u32 i = 0; i < kParts; ++i) {
    // An input shorter than the lengths would put the start past its end; clamping it leaves every
    // part empty.
    const std::size_t start = std::min(at, size);
    const std::size_t left = size - start;
    // A length is cut to the bytes left. In a 30-byte input with lengths 8 and 100, part 0 takes
    // bytes 10 to 17, part 1 takes the remaining 12, and the later parts are empty.
    const std::size_t n = i + 1 == kParts ? left : std::min<std::size_t>(lengths[i], left);
    // Each part in a block of its own size: the sanitizer sees any read past it.
    parts[i].assign(data + start, data + start + n);
    at = start + n;
  }

  // Declared before the table that is given its address, so it outlives the table.
  CFuzzStates states;
  CTalkPersonTable table;
  table.SetPersonStates(&states);
  table.SetNoPlace(false);
  (void)table.BindTable(CTalkPersonTable::ePERSONS, parts[0].data(), parts[0].size());
  (void)table.BindTable(CTalkPersonTable::eMOTION_POOL, parts[1].data(), parts[1].size());
  (void)table.BindTable(CTalkPersonTable::eLAYOUT_ENTRIES, parts[2].data(), parts[2].size());

  CGameDataTestEnvironment env;
  // An empty part leaves its file unset, so that Load also meets a file the source does not have.
  if (!parts[3].empty()) env.source.Set(CTalkLayoutFiles::kFileBase + kFirstLayout, parts[3]);
  if (!parts[4].empty()) env.source.Set(CTalkLayoutFiles::kFileBase + kFirstLayout + 1, parts[4]);
  CTestHeap heap;
  CFuzzCast cast;
  CTalkLayoutFiles files;
  const u32 ids[2] = {kFirstLayout, kFirstLayout + 1};
  // Spawning follows only a successful Load, while RemoveProps and Release below run either way
  // and must cope with a load that failed.
  if (files.Load(&heap, &cast, &table, ids)) {
    files.SpawnAll(kFirstLayout);
    files.SpawnAll(kFirstLayout + 1);
  }
  files.RemoveProps();

  u32 sink = cast.sink;
  // The cap of 64 records bounds the time spent on an input with a long person table.
  for (u32 i = 0; i < table.GetRecordCount(CTalkPersonTable::ePERSONS) && i < 64; ++i) {
    const auto* record =
        reinterpret_cast<const STalkPersonRecord*>(table.GetRecord(CTalkPersonTable::ePERSONS, i));
    // Each record is looked up under its own number and under that number plus 3464, so person 33
    // is asked for as 33 and 3497. The braces widen the first value, since both items of the list
    // must have the same type.
    for (u32 person : {u32{record->person}, record->person + 3464u}) {
      for (u32 k = 0; k < 5; ++k) {
        if (const STalkMotionEntry* motion = FindPersonMotion(table, person, k)) sink += motion->values[2];
        // Zeroed on every pass, so no placement carries over from the person before.
        orgl::S_FLOAT_VECTOR4 position{}, direction{};
        if (table.GetPlacement(person, k, &position, &direction)) sink += static_cast<u32>(direction.x > 0.5f);
      }
    }
  }
  files.Release();
  return sink == 0xFFFFFFFFu ? 1 : 0;
}

// The first seed fills all five parts. The second leaves out the last layout file, and the third
// has an empty motion pool and the two layouts swapped, so the fuzzer starts with missing parts as
// well as whole ones.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  const std::vector<u8> persons = fx::WriteTalkTable(
      {fx::TalkPersonRecord(7, {0, 1, 2, 0}, 3, {5.0f, 6.0f, 7.0f}), fx::TalkPersonRecord(33, {1, 0, 1, 0})});
  const std::vector<u8> pool = fx::WriteTalkTable({fx::TalkMotionEntry(1, 2, 3), fx::TalkMotionEntry(4, 5, 6)});
  const std::vector<u8> layout = fx::WriteTalkTable({fx::TalkLayoutEntry(45, 10, 0, 10), fx::TalkLayoutEntry(-90, 0, 0, 0)});
  const std::vector<u8> first =
      fx::WriteTalkTable({fx::TalkLayoutRecord(0, 7, 100, 0, 100, 90), fx::TalkLayoutRecord(1, 33, 0, 0, 0, 0)});
  const std::vector<u8> second = fx::WriteTalkTable({fx::TalkLayoutRecord(0, 3496, -50, 10, 20, 400)});
  return {FuzzInput({persons, pool, layout, first, second}), FuzzInput({persons, pool, layout, first, {}}),
          FuzzInput({persons, {}, layout, second, first})};
}
