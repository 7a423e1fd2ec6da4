// Archive headers and entry tables from arbitrary bytes, read as archive B
// (134 entries, a 4096-byte header): every entry's whole, part and head
// loads, raw and inflating, are planned and their bytes taken from the input
// as the reader would; a compressed entry's prefix is checked and the planned
// part inflated as the decompressor does, each part matching the same bytes
// of the whole entry. Every refusal and failed inflation names a reason
// that fits the entry, and its report stays inside its buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/link_data.h"
#include "engine/core/link_data_format.h"
#include "engine/core/test_system.h"
#include "engine/core/zlib_block_stream.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/fuzz.h"

namespace {

using orgl::S_LINK_DATA_ENTRY;
using orgl::S_LINK_DATA_READ;

constexpr u32 kArchive = 1;
// Loads past this are only planned: the game's buffer would be the caller's.
constexpr u64 kMaxInflated = u64{1} << 20;

struct Harness {
  orgl::test::CTestSystem system;  // destroyed last: the inflater's threads belong to it
  CZlibBlockInputStream inflater;
  Harness() {
    if (!inflater.Create(orgl::kLinkDataInflateBlockSize, orgl::kLinkDataInflateWorkers, nullptr, nullptr)) std::abort();
  }
};

Harness& Get() {
  static Harness harness;
  return harness;
}

// A refusal's reason fits the entry, and its report is a bounded text.
void CheckRefusal(const S_LINK_DATA_ENTRY& entry, size_t size, u64 offset, u64 count, bool inflate,
                  orgl::S_LINK_DATA_DAMAGE why, u32 id) {
  const u64 start = entry.startBlock <= ~u64{0} / orgl::kLinkDataBlockSize ? entry.startBlock * orgl::kLinkDataBlockSize
                                                                          : ~u64{0};
  const bool inside = start <= size && entry.storedSize <= size - start;
  switch (why.what) {
    case orgl::eLINK_DAMAGE_NONE:
      if (count != 0 && !(inflate && entry.unpackedSize == 0)) __builtin_trap();
      break;
    case orgl::eLINK_DAMAGE_PAST_END:
      if (inside) __builtin_trap();
      break;
    case orgl::eLINK_DAMAGE_TOO_SMALL:
      // The part's end lies past the entry's bytes.
      if (!inside || why.size != orgl::GetLinkDataLoadSize(entry, inflate) || why.limit <= why.size ||
          why.limit < offset)
        __builtin_trap();
      break;
    case orgl::eLINK_DAMAGE_ENDS_EARLY:
      if (!inflate || entry.storedSize >= orgl::kLinkDataMinCompressedSize) __builtin_trap();
      break;
    default: __builtin_trap();  // planning finds nothing else
  }
  why.id = id;
  char text[96];  // shorter than some reports: they are cut, never overrun
  orgl::FormatLinkDataDamage(why, text, sizeof text);
  if (std::memchr(text, 0, sizeof text) == nullptr) __builtin_trap();
}

// The bytes one load delivers; false when it is refused or fails.
bool TryLoad(const u8* data, size_t size, const S_LINK_DATA_ENTRY& entry, u64 offset, u64 count, bool inflate,
             std::vector<u8>* out, u32 id) {
  S_LINK_DATA_READ plan;
  orgl::S_LINK_DATA_DAMAGE why;
  if (!orgl::PlanLinkDataRead(entry, size, offset, count, inflate, &plan, &why)) {
    CheckRefusal(entry, size, offset, count, inflate, why, id);
    return false;
  }
  const u64 read = inflate ? plan.storedSize : plan.size;
  if (plan.fileOffset > size || read > size - plan.fileOffset) __builtin_trap();  // a plan outside the file
  const u8* stored = data + plan.fileOffset;
  if (!inflate) {
    out->assign(stored, stored + read);
    return true;
  }
  if (!orgl::CheckCompressedPrefix(stored, read, plan.unpackedTotal, plan.skip, plan.size)) return false;
  if (plan.size > kMaxInflated) return false;
  out->assign(plan.size, 0);
  orgl::E_LINK_DATA_DAMAGE inflateWhy = orgl::eLINK_DAMAGE_NONE;
  const bool inflated =
      orgl::InflateLinkDataEntry(&Get().inflater, stored, read, plan.skip, plan.size, out->data(), &inflateWhy);
  // A failed inflation says which: a bad block or data that end first.
  if (inflated != (inflateWhy == orgl::eLINK_DAMAGE_NONE) ||
      (!inflated && inflateWhy != orgl::eLINK_DAMAGE_BAD_BLOCK && inflateWhy != orgl::eLINK_DAMAGE_ENDS_EARLY))
    __builtin_trap();
  return inflated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orgl::S_LINK_DATA_ARCHIVE_INFO& info = orgl::kLinkDataArchives[kArchive];
  // The header is read whole or not at all.
  if (size < info.headerLength || !orgl::CheckLinkDataHeader(data, info.headerLength)) return 0;
  std::vector<u8> whole, part;
  for (u32 local = 0; local <= info.entryCount; ++local) {
    S_LINK_DATA_ENTRY entry;
    if (!orgl::ReadLinkDataEntry(data, info.headerLength, info.entryCount, local, &entry)) continue;
    for (bool inflate : {false, true}) {
      const u64 length = orgl::GetLinkDataLoadSize(entry, inflate);
      const u32 id = info.firstId + local;
      const bool haveWhole = TryLoad(data, size, entry, 0, length, inflate, &whole, id);
      // A part that loads is the same bytes as in the whole entry.
      const struct {
        u64 offset, count;
      } parts[] = {{length / 3, length - length / 3}, {0, length / 2 + 1}};
      for (const auto& p : parts) {
        if (!TryLoad(data, size, entry, p.offset, p.count, inflate, &part, id) || !haveWhole) continue;
        if (p.offset + part.size() > whole.size() ||
            std::memcmp(part.data(), whole.data() + p.offset, part.size()) != 0)
          __builtin_trap();
      }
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
