// A glossary tab change: CGlossaryList::FillCategory with 500 known terms
// of one category (the sorted insertion, names folded as compared), against
// std::stable_sort of the same names by the same folded order. A tab change
// must stay below 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/system/glossary_list.h"
#include "tools/fixtures/glossary_tables.h"

namespace {

constexpr u32 kTerms = 500;

// Names of 6-24 bytes from a fixed generator, some with folded 0xC5 letters
// and capitals, many sharing their first letters.
std::string MakeName(u32 n) {
  u32 x = n * 2654435761u + 12345u;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::string name;
  const u32 length = 6 + next() % 19;
  while (name.size() < length) {
    const u32 r = next() % 40;
    if (r == 0) {
      name += "\xC5\x8C";
    } else if (r == 1) {
      name += "\xC5\x90";
    } else {
      const char c = static_cast<char>('a' + next() % 6);
      name += r < 6 ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return name;
}

struct GlossaryBench {
  CGameDataTestEnvironment env;
  CGlossaryList* list = nullptr;
  std::vector<std::string> names;

  GlossaryBench() {
    std::vector<talv::fixtures::GlossaryTerm> terms;
    for (u32 t = 0; t < kTerms; ++t) {
      terms.push_back({static_cast<u16>(t), 2});
      names.push_back(MakeName(t));
    }
    env.source.Set(17545, talv::fixtures::WriteGlossaryTermTable(terms, {}));
    env.source.Set(g_RecordTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_RecordTextBank, [&](u32 l, u32 e) {
                     return l == 1 && e < kTerms ? names[e] : std::string();
                   }));
    if (!g_TipTable.Load() || !g_RecordTextBank.Load() || !g_RecordTextBank.Commit(&env.mainHeap)) std::abort();
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    for (u32 t = 0; t < kTerms; ++t) SetGameFlag(glossary::kKnownFlag + t);
    list = CreateGlossaryList(&env.mainHeap);
    if (!list) std::abort();
  }
  ~GlossaryBench() {
    CMenuObject::Destroy(&env.mainHeap, list);
    g_TipTable.Unload();
    g_RecordTextBank.Unload();
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  GlossaryBench(const GlossaryBench&) = delete;
  GlossaryBench& operator=(const GlossaryBench&) = delete;
};

void BM_GlossaryFillCategory(benchmark::State& state) {
  GlossaryBench bench;
  for (auto _ : state) {
    bench.list->FillCategory(2);
    benchmark::DoNotOptimize(bench.list->terms[0]);
  }
  if (bench.list->count != kTerms) state.SkipWithError("not every term listed");
  state.SetItemsProcessed(state.iterations() * kTerms);
}
BENCHMARK(BM_GlossaryFillCategory)->Unit(benchmark::kMicrosecond);

void BM_GlossaryStableSortFolded(benchmark::State& state) {
  GlossaryBench bench;
  std::vector<u32> order(kTerms);
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), 0u);
    // The insertion puts a new term before an equal one: later terms first among equals.
    std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(), [](u32 a, u32 b) {
      return glossary::CompareFolded(glossary::GetTermName(a), glossary::GetTermName(b)) < 0;
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * kTerms);
}
BENCHMARK(BM_GlossaryStableSortFolded)->Unit(benchmark::kMicrosecond);

}  // namespace
