// The archive manager's synchronous loads: a large compressed entry (bytes/s
// counted unpacked) beside plain single-threaded zlib over the same blocks;
// many small compressed entries (items/s); a large raw entry beside direct
// reads at offsets (pread) of the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/core/link_data.h"
#include "engine/core/test_system.h"
#include "platform/file.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/zlib_blocks.h"

namespace {

// 32 MiB, the unpacked size of both large entries and of every buffer they are read into. With the
// 32768-byte blocks that BM_PlainZlibOneCore allows for, that is 1024 full blocks.
constexpr size_t kLargeSize = size_t{32} << 20;
constexpr size_t kSmallSize = 8 << 10;
// The small ids run from 100 to 355 (100 + 255), which keeps them clear of 6261, 7397 and 7398.
// Raising the count must not let the run reach those ids.
constexpr u32 kSmallCount = 256;
constexpr u32 kLargeCompressedId = 7397;  // archive 1ST
constexpr u32 kLargeRawId = 7398;
constexpr u32 kFirstSmallId = 100;  // archive A
constexpr u32 kSmallRawId = 6261;   // archive B

// Owns the archives on disk and the manager that reads them. The destructor body runs before the
// members go, so the manager is destroyed while system, whose device heap it was given, still
// exists.
struct Fixture {
  std::filesystem::path dir;
  std::vector<u8> large = talv::fixtures::SampleContent(kLargeSize, 42);
  std::vector<u8> small = talv::fixtures::SampleContent(kSmallSize, 7);
  orgl::test::CTestSystem system{orgl::test::kHardDiskOnly, u64{256} << 20};
  std::string root;
  bool ok = false;

  Fixture() {
    // The random suffix keeps two runs on one machine from writing into, or deleting, the same
    // directory.
    dir = std::filesystem::temp_directory_path() / ("talv-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    talv::fixtures::LinkDataWriter writer;
    writer.Add(kLargeCompressedId, large, true);
    writer.Add(kLargeRawId, large);
    // All 256 entries hold the same 8 KiB, so each load unpacks equal content and only the id
    // changes.
    for (u32 i = 0; i < kSmallCount; ++i) writer.Add(kFirstSmallId + i, small, true);
    writer.Add(kSmallRawId, small);
    // Kept as a member because setup points into this string and BM_PreadLargeRaw builds its path
    // from it.
    root = plat::HostPathToWindows(dir.string());
    const orgl::S_LINK_DATA_SETUP setup{nullptr, root.c_str()};
    // The && means the manager is created only once the archives have been written.
    ok = writer.Write(dir.string()) && orgl::CreateLinkDataManager(system.Get()->GetDeviceHeap(), &setup);
  }
  ~Fixture() {
    orgl::DestroyLinkDataManager();
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(dir, ec);
  }
};

// Built at the first call and shared by the benchmarks here. Each calls it before its timed loop,
// so writing the archives is not measured.
Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

// state.range(0): 1 the compressed entry, inflated; 0 the raw one.
void BM_LoadLarge(benchmark::State& state) {
  Fixture& f = Get();
  const bool inflate = state.range(0) != 0;
  std::vector<u8> out(kLargeSize);
  for (auto _ : state) {
    if (!orgl::LoadLinkDataFileTo(inflate ? kLargeCompressedId : kLargeRawId, out.data(), nullptr, inflate)) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once after the loop, so checking 32 MiB stays out of the timing. It sees only what
  // the last load left in out.
  if (out != f.large) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * kLargeSize));
  state.SetLabel(inflate ? "compressed" : "raw");
}
// Wall-clock time is used because the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_LoadLarge)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainZlibOneCore(benchmark::State& state) {
  Fixture& f = Get();
  talv::fixtures::ZlibBlockOptions options;
  // Must agree with the false passed to ZlibBlockOffsets below, or the offsets would not match the
  // encoded layout.
  options.withTotal = false;
  const std::vector<u8> encoded = talv::fixtures::EncodeZlibBlocks(f.large, options);
  std::vector<u8> out(kLargeSize);
  for (auto _ : state) {
    u8* at = out.data();
    for (size_t offset : talv::fixtures::ZlibBlockOffsets(encoded, false)) {
      u32 length;
      // Each block starts with a 4-byte length. memcpy reads it without needing offset to be
      // aligned, and a length of zero ends the run.
      std::memcpy(&length, encoded.data() + offset, 4);
      if (!length) break;
      z_stream z{};
      inflateInit(&z);
      z.next_in = const_cast<u8*>(encoded.data() + offset + 4);
      z.avail_in = length;
      z.next_out = at;
      z.avail_out = 32768;
      // The block's whole input is supplied at once, so Z_FINISH asks for everything in a single
      // call.
      inflate(&z, Z_FINISH);
      // Advancing by what was really produced, not by 32768, keeps the output contiguous when a
      // block is shorter.
      at += z.total_out;
      inflateEnd(&z);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_PlainZlibOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSmallCompressed(benchmark::State& state) {
  Get();
  std::vector<u8> out(kSmallSize);
  u32 next = 0;
  for (auto _ : state) {
    if (!orgl::LoadLinkDataFileTo(kFirstSmallId + next, out.data(), nullptr, true)) state.SkipWithError("load failed");
    // Walks the 256 ids in turn and wraps, so after id 355 the next load is id 100 again.
    next = (next + 1) % kSmallCount;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()));
}
BENCHMARK(BM_LoadSmallCompressed)->UseRealTime();

// The round trip through the reader and the file system's device thread alone.
void BM_LoadSmallRaw(benchmark::State& state) {
  // Called only for its effect: the manager must exist before the first load.
  Get();
  std::vector<u8> out(kSmallSize);
  for (auto _ : state) {
    if (!orgl::LoadLinkDataFileTo(kSmallRawId, out.data(), nullptr, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()));
}
BENCHMARK(BM_LoadSmallRaw)->UseRealTime();

void BM_PreadLargeRaw(benchmark::State& state) {
  Fixture& f = Get();
  orgl::S_LINK_DATA_ENTRY entry;
  orgl::g_pLinkDataManager->GetEntry(kLargeRawId, &entry);
  const std::u16string path = [&] {
    // The archive name is fixed here and has to be the one that holds kLargeRawId.
    const std::string p = f.root + "\\Data\\LINKDATA_ENG_1ST.BIN";
    return std::u16string(p.begin(), p.end());
  }();
  plat::HANDLE file = plat::CreateFileW(path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
  std::vector<u8> out(kLargeSize);
  for (auto _ : state) {
    plat::DWORD n = 0;
    // startBlock counts units of 2048 bytes, so an entry at block 3 would be read from byte 6144.
    plat::ReadFileAt(file, out.data(), static_cast<plat::DWORD>(kLargeSize), &n, entry.startBlock * 2048);
    benchmark::DoNotOptimize(out.data());
  }
  plat::CloseHandle(file);
  if (out != f.large) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_PreadLargeRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
