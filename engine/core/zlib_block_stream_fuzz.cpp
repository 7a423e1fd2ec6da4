// Block-compressed streams from arbitrary bytes: the first byte picks the
// maximum block output and a plan of reads and skips, the rest is the data.
// The fast inflater must deliver exactly what the zlib reference does, and a
// mix of reads and skips must land on the same bytes.
#include <cstdlib>
#include <vector>

#include "engine/core/test_system.h"
#include "engine/core/zlib_block_stream.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kBlock = 32768;
constexpr u64 kMaxOutput = u64{8} << 20;  // enough for any input the fuzzer makes

struct Harness {
  orgl::test::CTestSystem system;  // destroyed last: the streams' threads belong to it
  CZlibBlockInputStream fast;
  CZlibBlockInputStream reference;
  Harness() {
    if (!fast.Create(kBlock, 3, nullptr, nullptr) || !reference.Create(kBlock, 3, nullptr, nullptr)) std::abort();
    reference.SetInflater(eZLIB_INFLATER_ZLIB);
  }
};

Harness& Get() {
  static Harness harness;
  return harness;
}

u32 MaxOutputFor(u8 control) { return (control & 1) ? kBlock : 1 + (control >> 1) * 257; }

void Check(bool condition) {
  if (!condition) std::abort();
}

// Everything the stream delivers; *failed tells whether a block failed.
std::vector<u8> ReadAll(CZlibBlockInputStream& stream, const u8* data, size_t size, u32 maxOutput, bool* opened,
                        bool* failed) {
  orgl::CByteArrayInputStream source;
  source.Open(data, 0, size);
  std::vector<u8> out;
  *failed = false;
  *opened = stream.Open(&source, maxOutput);
  if (!*opened) return out;
  u8 chunk[4096];
  for (u64 n; out.size() < kMaxOutput && (n = stream.Read(chunk, 0, sizeof chunk)) > 0;) {
    out.insert(out.end(), chunk, chunk + n);
  }
  *failed = stream.HasFailed();
  stream.Close();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Harness& h = Get();
  const u8 control = data[0];
  const u32 maxOutput = MaxOutputFor(control);
  ++data;
  --size;

  bool openedReference = false, openedFast = false, referenceFailed = false, fastFailed = false;
  const std::vector<u8> expected = ReadAll(h.reference, data, size, maxOutput, &openedReference, &referenceFailed);
  const std::vector<u8> plain = ReadAll(h.fast, data, size, maxOutput, &openedFast, &fastFailed);
  Check(openedFast == openedReference);
  Check(plain == expected);
  Check(fastFailed == referenceFailed || expected.size() >= kMaxOutput);
  if (!openedFast || expected.size() >= kMaxOutput) return 0;

  // Reads and skips of sizes drawn from the control byte.
  orgl::CByteArrayInputStream source;
  source.Open(data, 0, size);
  Check(h.fast.Open(&source, maxOutput));
  u32 x = control * 2654435761u + 1;
  u64 at = 0;
  std::vector<u8> buffer(4 * kBlock);
  for (int op = 0; op < 64; ++op) {
    x = x * 1664525u + 1013904223u;
    const u64 count = (x >> 8) % (((x >> 4) & 1) ? 4 * u64{maxOutput} + 3 : 700);
    const u64 left = expected.size() - std::min<u64>(at, expected.size());
    if ((x >> 5) & 1) {
      const u64 n = h.fast.Skip(count);
      // Skipping cannot see damage in blocks it passes without inflating.
      if (!referenceFailed) Check(n == std::min(count, left));
      at += n;
    } else {
      const u64 n = h.fast.Read(buffer.data(), 0, std::min<u64>(count, buffer.size()));
      if (!referenceFailed) Check(n == std::min<u64>(std::min<u64>(count, buffer.size()), left));
      for (u64 i = 0; i < n && at + i < expected.size(); ++i) Check(buffer[i] == expected[at + i]);
      at += n;
    }
    if (at >= expected.size() && !referenceFailed) break;
  }
  h.fast.Close();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  auto add = [&seeds](u8 control, const std::vector<u8>& content, int level) {
    talv::fixtures::ZlibBlockOptions options;
    options.withTotal = false;
    options.blockSize = MaxOutputFor(control);
    options.level = level;
    std::vector<u8> seed{control};
    const auto encoded = talv::fixtures::EncodeZlibBlocks(content, options);
    seed.insert(seed.end(), encoded.begin(), encoded.end());
    seeds.push_back(std::move(seed));
  };
  add(8, talv::fixtures::SampleContent(5 * 1029 + 300, 1), 6);   // several small blocks and a short one
  add(3, talv::fixtures::SampleContent(2 * kBlock + 10, 2), 9);  // full-size blocks
  add(20, talv::fixtures::SampleContent(3 * 2571, 3), 0);       // stored blocks, the last one full
  add(1, std::vector<u8>(kBlock, 0), 6);                         // one block
  seeds.push_back({5, 0, 0, 0, 0});                              // no blocks at all
  return seeds;
}
