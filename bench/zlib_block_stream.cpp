// Block inflation throughput (bytes/s counted unpacked) for one large entry:
// the block stream with 1 and 3 workers and either inflater, beside a plain
// single-threaded zlib inflate and libdeflate over the same blocks. Then raw
// waited reads through the file system (those of one chunk or less are read
// on the calling thread while the device thread is idle, larger ones by the
// device thread) beside direct reads at offsets (pread).
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/core/test_system.h"
#include "engine/core/zlib_block_stream.h"
#include "platform/file.h"
#include "tools/fixtures/zlib_blocks.h"

namespace {

// Runs each inflater over one shared 32 MiB entry, then reads a shared 64 MiB file by two routes.
// Entry encodes its sample data once and records where each block's payload lies, so the block
// stream takes the whole encoding while the plain loops walk the blocks themselves. BenchFile
// writes the file to a temporary folder mapped as drive B, which the system mounts as BENCH: and
// the direct reads open by drive path. These fixtures are function statics, built on first use
// before any timed loop starts.
constexpr u32 kBlock = 32768;
constexpr size_t kEntrySize = size_t{32} << 20;

struct Entry {
  std::vector<u8> data;
  std::vector<u8> encoded;  // without the leading total
  std::vector<std::pair<size_t, u32>> blocks;  // stream offset and length of each block

  Entry() : data(talv::fixtures::SampleContent(kEntrySize, 42)) {
    talv::fixtures::ZlibBlockOptions options;
    // Must agree with the false given to ZlibBlockOffsets below, or the offsets would not match
    // the encoding.
    options.withTotal = false;
    encoded = talv::fixtures::EncodeZlibBlocks(data, options);
    for (size_t at : talv::fixtures::ZlibBlockOffsets(encoded, false)) {
      u32 length;
      // Each block is a 4-byte length followed by its zlib bytes. A length of 1000 at offset 0 is
      // stored as {4, 1000}; a zero length has no payload and is left out. The copy avoids reading
      // a u32 at an unaligned address.
      std::memcpy(&length, encoded.data() + at, 4);
      if (length) blocks.emplace_back(at + 4, length);
    }
  }
};

const Entry& TheEntry() {
  static const Entry entry;
  return entry;
}

orgl::test::CTestSystem& System() {
  static orgl::test::CTestSystem system(orgl::test::kHardDiskOnly, u64{64} << 20);
  return system;
}

void BM_BlockStream(benchmark::State& state) {
  const Entry& entry = TheEntry();
  // Called only so that the system exists before the stream is created.
  System();
  CZlibBlockInputStream stream;
  // Creating the stream with its worker count stays outside the loop, so an iteration times
  // opening, reading and closing.
  if (!stream.Create(kBlock, static_cast<u32>(state.range(0)), nullptr, nullptr)) {
    state.SkipWithError("create failed");
    return;
  }
  stream.SetInflater(state.range(1) ? eZLIB_INFLATER_ZLIB : eZLIB_INFLATER_LIBDEFLATE);
  std::vector<u8> out(entry.data.size());
  for (auto _ : state) {
    orgl::CByteArrayInputStream source;
    source.Open(entry.encoded.data(), 0, entry.encoded.size());
    // Each pass opens a fresh source over the same bytes; anything less than the full entry ends
    // the run with an error.
    if (!stream.Open(&source, kBlock) || stream.Read(out.data(), 0, out.size()) != out.size()) {
      state.SkipWithError("short read");
      break;
    }
    stream.Close();
    benchmark::DoNotOptimize(out.data());
  }
  // Checks the output of the last pass, outside the timing.
  if (std::memcmp(out.data(), entry.data.data(), out.size()) != 0) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * out.size()));
  state.SetLabel(std::string(state.range(1) ? "zlib" : "libdeflate") + ", " + std::to_string(state.range(0)) +
                 " workers");
}
// The arguments are the worker count, then 0 for libdeflate or 1 for zlib. Wall time is used
// because the main thread's CPU time would leave out work done on the workers.
BENCHMARK(BM_BlockStream)
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlainZlib(benchmark::State& state) {
  const Entry& entry = TheEntry();
  std::vector<u8> out(entry.data.size());
  for (auto _ : state) {
    u8* at = out.data();
    for (const auto& [offset, length] : entry.blocks) {
      // Every block is a complete zlib stream, so each gets its own state. Zeroing it selects
      // zlib's default allocators, which inflateInit reads.
      z_stream z{};
      inflateInit(&z);
      z.next_in = const_cast<u8*>(entry.encoded.data() + offset);
      z.avail_in = length;
      z.next_out = at;
      z.avail_out = kBlock;
      // All the input and a full block of output space are supplied, so a single finishing call
      // can complete the block.
      inflate(&z, Z_FINISH);
      at += z.total_out;
      inflateEnd(&z);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * out.size()));
}
BENCHMARK(BM_PlainZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLibdeflate(benchmark::State& state) {
  const Entry& entry = TheEntry();
  std::vector<u8> out(entry.data.size());
  // One decompressor serves all blocks, as libdeflate carries no stream state between calls.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    u8* at = out.data();
    for (const auto& [offset, length] : entry.blocks) {
      size_t n = 0;
      // Passing &n allows a block to unpack to fewer than kBlock bytes; with null, libdeflate
      // would demand an exact fill.
      libdeflate_zlib_decompress(d, entry.encoded.data() + offset, length, at, kBlock, &n);
      at += n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * out.size()));
}
BENCHMARK(BM_PlainLibdeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- raw reads ------------------------------------------------------------------

constexpr size_t kFileSize = size_t{64} << 20;

struct BenchFile {
  std::filesystem::path dir;
  BenchFile() {
    // The random suffix keeps runs at the same time from sharing a folder.
    dir = std::filesystem::temp_directory_path() / ("talv-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const auto bytes = talv::fixtures::SampleContent(kFileSize, 5);
    // The temporary stream is flushed and closed at the end of this statement, before the drive is
    // mapped and mounted.
    std::ofstream(dir / "big.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    plat::test::MapDrive('B', dir.string(), plat::DRIVE_FIXED);
    if (System().Get()->FsMount("B:\\", "BENCH:") != orgl::eFS_OK) std::abort();
  }
  ~BenchFile() {
    // The error_code overload reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const BenchFile& TheFile() {
  static const BenchFile file;
  return file;
}

// state.range(0): bytes per request.
void BM_DeviceThreadRead(benchmark::State& state) {
  TheFile();
  orgl::CDX11System* system = System().Get();
  u64 h = 0;
  if (system->FsOpen("BENCH:/big.bin", orgl::eFS_OPEN_READ, 2, &h, 0, false) != orgl::eFS_OK) {
    return state.SkipWithError("not opened");
  }
  const u64 request = static_cast<u64>(state.range(0));
  std::vector<u8> out(request);
  u64 offset = 0;
  for (auto _ : state) {
    u64 n = 0;
    system->FsReadAt(h, offset, out.data(), request, &n, false);
    // Every request size used divides the file size, so no read crosses the end. At 64 KiB the
    // offset returns to 0 after 1,024 reads; at the full size it stays 0.
    offset = (offset + request) % kFileSize;
    benchmark::DoNotOptimize(out.data());
  }
  system->FsClose(&h, false);
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * request));
}
BENCHMARK(BM_DeviceThreadRead)->Arg(4 << 10)->Arg(64 << 10)->Arg(kFileSize)->UseRealTime();

void BM_Pread(benchmark::State& state) {
  TheFile();
  // Opens the same file by its mapped drive path, going around the BENCH: mount.
  plat::HANDLE f = plat::CreateFileW(u"B:\\big.bin", plat::GENERIC_READ, plat::FILE_SHARE_READ,
                                     plat::OPEN_EXISTING, 0);
  const u64 request = static_cast<u64>(state.range(0));
  std::vector<u8> out(request);
  u64 offset = 0;
  for (auto _ : state) {
    plat::DWORD n = 0;
    // The offset travels with each call, so no seek is needed. The largest request, 64 MiB, fits a
    // DWORD.
    plat::ReadFileAt(f, out.data(), static_cast<plat::DWORD>(request), &n, offset);
    offset = (offset + request) % kFileSize;
    benchmark::DoNotOptimize(out.data());
  }
  plat::CloseHandle(f);
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * request));
}
BENCHMARK(BM_Pread)->Arg(4 << 10)->Arg(64 << 10)->Arg(kFileSize)->UseRealTime();

}  // namespace
