// Archive headers and entry tables from arbitrary bytes, read as archive B
// (134 entries, a 4096-byte header): every entry's whole, part and head
// loads, raw and inflating, are planned and their bytes taken from the input
// as the reader would, then a compressed entry's prefix is checked.
#include <cstring>
#include <vector>

#include "engine/core/link_data_format.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/fuzz.h"

namespace {

using orgl::S_LINK_DATA_ENTRY;
using orgl::S_LINK_DATA_READ;

constexpr u32 kArchive = 1;

void TryLoad(const u8* data, size_t size, const S_LINK_DATA_ENTRY& entry, u64 offset, u64 count, bool inflate) {
  S_LINK_DATA_READ plan;
  if (!orgl::PlanLinkDataRead(entry, size, offset, count, inflate, &plan)) return;
  const u64 read = inflate ? plan.storedSize : plan.size;
  if (plan.fileOffset > size || read > size - plan.fileOffset) __builtin_trap();  // a plan outside the file
  std::vector<u8> bytes(data + plan.fileOffset, data + plan.fileOffset + read);
  if (inflate) orgl::CheckCompressedPrefix(bytes.data(), bytes.size(), plan.unpackedTotal, plan.skip, plan.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orgl::S_LINK_DATA_ARCHIVE_INFO& info = orgl::kLinkDataArchives[kArchive];
  // The header is read whole or not at all.
  if (size < info.headerLength || !orgl::CheckLinkDataHeader(data, info.headerLength)) return 0;
  for (u32 local = 0; local <= info.entryCount; ++local) {
    S_LINK_DATA_ENTRY entry;
    if (!orgl::ReadLinkDataEntry(data, info.headerLength, info.entryCount, local, &entry)) continue;
    for (bool inflate : {false, true}) {
      const u64 whole = orgl::GetLinkDataLoadSize(entry, inflate);
      TryLoad(data, size, entry, 0, whole, inflate);
      TryLoad(data, size, entry, whole / 3, whole - whole / 3, inflate);
      TryLoad(data, size, entry, 0, whole / 2 + 1, inflate);
    }
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  talv::fixtures::LinkDataWriter writer;
  const u32 first = talv::fixtures::kLinkDataLayouts[kArchive].firstId;
  writer.Add(first, talv::fixtures::SampleContent(5000, 1), true);
  writer.Add(first + 1, talv::fixtures::SampleContent(300, 2));
  writer.Add(first + 133, talv::fixtures::SampleContent(70000, 3), true);
  return {writer.Build(kArchive)};
}
