// Arbitrary bytes as a battle layout's officer, troop, link, action and
// extra troop files, its battle row and substitution block: the load refuses
// them or builds the layout, and after the unload both heaps hold what they
// held before.
#include <cstring>
#include <iterator>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/battle_layout.h"
#include "game/data/resources/resource_test_support.h"
#include "tools/fixtures/battle_layout.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

namespace fx = talv::fixtures;

// Layouts that take each path: extras and persons (2), persons only (64),
// forced sub-kinds (88), ids from 1000 without links (113), two troop files
// (120), ids from 1600 (127).
constexpr u32 kFuzzLayouts[] = {2, 64, 88, 113, 120, 127};
// The extra troop ids run from 10047: word k of the row asks for file 10047 + k, so only words 0
// to 3 find a file here and a larger one takes the missing-file path.
constexpr u32 kFuzzLinkFile = 20000, kFuzzActionFile = 20001, kFuzzExtraTroops = 10047;
// The order is the order of the parts in a fuzz input, so TalvFuzzSeeds must join its files in the
// same one.
enum : u32 { eOFFICERS, eTROOPS, eLINKS, eACTIONS, eEXTRA, eROW, eSUBSTITUTION, eFILES };

bool IsListedForFuzz(u32 id) { return id % 3 == 0; }

// Built once and kept for the whole run: the constructor stores pointers to its own members in the
// global services, so it must not move or die between inputs.
struct SLayoutFuzzWorld {
  CFakeFileSource source{&talv::FuzzFileHeap()};
  ::test::CFakeBattleLayoutWorld world;
  CFakeBattleHost battle;
  S_RESOURCE_FILE_TABLES tables = GetDefaultResourceFileTables();
  CBattleLayoutLoader loader;

  SLayoutFuzzWorld() {
    SetGameDataFileSource(&source, &talv::FuzzHeap());
    g_ResourceServices.battleWorld = &world;
    g_ResourceServices.isListedSeId = &IsListedForFuzz;
    g_CampaignServices.battle = &battle;
    for (u32 n : kFuzzLayouts) {
      // Layouts from kBattleLinkFileRows up have no link row, and the check keeps the index inside
      // the table.
      if (n < kBattleLinkFileRows) tables.battleLayouts.links[n] = kFuzzLinkFile;
      tables.battleLayouts.actions[n] = kFuzzActionFile;
    }
    SetResourceFileTables(&tables);
    loader.SetAllocator(&talv::FuzzHeap());
    for (u32 n = 0; n < 3; ++n) world.SetPerson(5000 + 20 * 251 + 40 * n, static_cast<u16>(n), 300);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SLayoutFuzzWorld w;
  std::vector<std::vector<u8>> files;
  // The three head bytes pick the layout, Load's fourth argument and the game mode; a shorter
  // input is dropped before any of them is read.
  if (size < 3 || !talv::SplitFuzzFiles(data + 3, size - 3, eFILES, &files)) return 0;
  const u32 n = kFuzzLayouts[data[0] % std::size(kFuzzLayouts)];
  w.battle.summary.gameMode = data[2] & 3;
  w.source.Set(GetBattleOfficerFileId(n), files[eOFFICERS]);
  // A layout can read a second troop file, so the same bytes are served under each id set here.
  for (u32 id : {GetBattleTroopFileId(n), 10090u, 10093u, GetBattleTroopFileId(n + 5)}) w.source.Set(id, files[eTROOPS]);
  w.source.Set(kFuzzLinkFile, files[eLINKS]);
  w.source.Set(kFuzzActionFile, files[eACTIONS]);
  for (u32 k = 0; k < 4; ++k) w.source.Set(kFuzzExtraTroops + k, files[eEXTRA]);
  // Pads with zeros or cuts, so the row has the same length whatever the input gave.
  files[eROW].resize(144);
  w.world.battleRows[n] = files[eROW];
  std::vector<u16>& words = w.world.substitutions[n];
  // An odd last byte is dropped: 7 bytes make 3 words.
  words.assign(files[eSUBSTITUTION].size() / 2, 0);
  if (!words.empty()) std::memcpy(words.data(), files[eSUBSTITUTION].data(), words.size() * 2);

  // Taken for each input, so blocks the static world holds itself do not count as leaks.
  const u32 mainBlocks = talv::FuzzHeap().CountUsedBlocks(), fileBlocks = talv::FuzzFileHeap().CountUsedBlocks();
  CBattleLayoutLoader::Entry entry{};
  // A refused load gets no Unload; it must have freed its own blocks by the check below.
  if (w.loader.Load(n, &entry, nullptr, data[1] & 1, 0)) w.loader.Unload(n, &entry);
  if (talv::FuzzHeap().CountUsedBlocks() != mainBlocks || talv::FuzzFileHeap().CountUsedBlocks() != fileBlocks ||
      entry.payload.valid != 0)
    __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<fx::BlRecord> officers;
  for (u16 i = 0; i < 4; ++i) officers.push_back(fx::BlOfficer(i % 2).Put<u16>(184, i).Put<f32>(24, 999.0f));
  const std::vector<u8> troops = fx::WriteTroopFile({fx::BlTroop(0, 0).Put<u16>(14, 2),
                                                     fx::BlTroop(1, 1, kTroopFollowsOfficer), fx::BlTroop(2, 7)});
  const std::vector<u8> links = fx::WriteLinkFile({fx::BlLink(0), fx::BlLink(1), fx::BlLink(0)});
  const std::vector<u8> actions = fx::WriteActionFile({{.key = 0, .group = 3, .target = 2, .start = 1},
                                                       {.key = 0, .group = 11, .end = 90},
                                                       {.key = 1, .flags = 26, .start = 30}});
  std::vector<u8> row(144, 0);
  row[16] = 1;
  // The first two words name extra files 0 and 1, and 0xFFFF names none.
  for (u32 k = 0; k < 4; ++k) fx::PutAt<u16>(&row, 104 + 2 * k, static_cast<u16>(k < 2 ? k : 0xFFFF));
  std::vector<u8> substitution;
  // Triples of id, new troop id and new link id, closed by 0xFFFF: troop 0 of an extra file
  // becomes 5.
  for (u16 word : {0, 5, 6, 1, 8, 9, 0xFFFF}) fx::PutAt<u16>(&substitution, substitution.size(), word);
  std::vector<std::vector<u8>> seeds;
  // The third head byte sets game mode 1, since mode 0 would skip the extra files.
  for (u8 layout = 0; layout < std::size(kFuzzLayouts); ++layout)
    seeds.push_back(talv::JoinFuzzFiles({layout, 0, 1},
                                        {fx::WriteOfficerFile(officers), troops, links, actions, troops, row, substitution}));
  return seeds;
}

int TalvFuzzRegressCost() { return 2; }
