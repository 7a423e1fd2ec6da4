// Arbitrary bytes as a text bank's file (the first byte picks the bank): the
// commit either fails or binds texts that all start and end inside the
// committed bytes, and the unload leaves every text empty.
#include <cstring>
#include <string>

#include "game/data/fake_file_source.h"
#include "game/data/text_bank.h"
#include "tools/testing/fuzz.h"

namespace {

bool TextsAreSound(const CTextBank& bank, bool committed) {
  const char* begin = reinterpret_cast<const char*>(bank.GetBuffer());
  const char* end = begin ? begin + bank.GetCommittedSize() : nullptr;
  for (u32 list = 0; list < bank.GetListCount(); ++list) {
    for (u32 entry = 0; entry < bank.GetEntryCount(list); ++entry) {
      const char* text = bank.GetText(list, entry);
      if (text == kEmptyText) continue;
      if (!committed || text < begin || text >= end) return false;
      if (!std::memchr(text, 0, static_cast<std::size_t>(end - text))) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CGameDataTestEnvironment env;
  CTextBank* bank = GetTextBank(data[0] % kTextBankCount);
  env.source.Set(bank->GetFileId(), std::vector<u8>(data + 1, data + size));
  if (!bank->Load()) return 0;
  const bool committed = bank->Commit(nullptr);
  if (committed != bank->IsBound() || !TextsAreSound(*bank, committed)) __builtin_trap();
  bank->Unload();
  for (u32 list = 0; list < bank->GetListCount(); ++list) {
    for (u32 entry = 0; entry < bank->GetEntryCount(list); ++entry) {
      if (bank->GetText(list, entry) != kEmptyText) __builtin_trap();
    }
  }
  return 0;
}

// Every input sets up and unloads the whole game data with its text banks.
int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u32 n = 0; n < kTextBankCount; ++n) {
    std::vector<u8> seed{static_cast<u8>(n)};
    const std::vector<u8> file = BuildTextBankFile(*GetTextBank(n), [](u32 list, u32 entry) {
      return entry % 7 == 0 ? std::to_string(list) + ":" + std::to_string(entry) : std::string();
    });
    seed.insert(seed.end(), file.begin(), file.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
