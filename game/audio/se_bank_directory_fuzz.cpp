// Sound bank files from outside bytes: the directory head of the first
// 7,200 bytes, each bank's two blobs (which must lie inside the file), and
// the "_HBW"/"_DBW" containers built from them as the manager builds them.
#include <set>
#include <utility>
#include <vector>

#include "engine/core/stream.h"
#include "game/audio/se_bank_directory.h"
#include "sound/sound_containers.h"
#include "tools/fixtures/game_sound.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

template <typename Load>
void Build(const u8* file, const S_SE_BANK_BLOB& blob, Load load) {
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(file + blob.offset, 0, blob.size)) return;
  if (orgl::CResource* block = load(&stream)) orgl::ReleaseResourceRef(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSeBankDirectorySize) return 0;  // the manager reads the head whole or not at all
  std::vector<u8> file(data, data + size);
  orgl::IMemoryAllocator* heap = &talv::FuzzHeap();
  std::set<std::pair<u64, u64>> built;  // banks often share their blobs: each is built once
  for (u32 bank = 0; bank <= 449; ++bank) {
    S_SE_BANK_BLOB header{}, blob{};
    if (!GetSeBankBlobs(file.data(), file.size(), bank, &header, &blob)) continue;
    if (bank >= 449 || header.offset + header.size > size || blob.offset + blob.size > size) __builtin_trap();
    if (!built.insert({header.offset, blob.offset}).second) continue;
    Build(file.data(), header, [&](orgl::IInputStream* s) { return orgl::LoadSoundBankHeader(nullptr, s, heap); });
    Build(file.data(), blob, [&](orgl::IInputStream* s) { return orgl::LoadSoundBankData(nullptr, s, heap); });
  }
  if (heap->GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  talv::fixtures::SeBankFile small;
  small.shared = talv::fixtures::LoopingBank(2, 1000, 8);
  small.own[3] = talv::fixtures::LoopingBank(1, 2000, 4);
  small.overrides[5] = {0xFFFFFFFFu, 16, 0, 16};
  talv::fixtures::SeBankFile wide = small;
  wide.unit = 2048;
  return {talv::fixtures::MakeSeBankFile(small), talv::fixtures::MakeSeBankFile(wide)};
}
