// Movie playback: decode and convert to BGRA, in frames a second on one core
// (the target is 60), for 1280x720 and 1920x1080; and the game thread's copy
// of the current frame into its texture against a plain memcpy of the frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/headless_device.h"
#include "game/audio/video_player.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/video.h"
#include "tools/testing/temp_dir.h"

namespace {

// Encodes a short clip and plays it through a graph whose presenter only counts frames, which
// leaves texture work out of the decoding figure. A manual clock takes away the waiting between
// frames. The other two benchmarks do without the decoder: one hands a frame held in memory to the
// game's presenter and fetches it back as the current frame, the other copies as many bytes
// between two vectors for comparison.
constexpr u32 kFrames = 30;

class CountingPresenter : public plat::video::IPresenter {
 public:
  plat::HRESULT InitializeDevice(const plat::video::FrameFormat&, u32*) override { return plat::S_OK; }
  plat::HRESULT TerminateDevice() override { return plat::S_OK; }
  plat::HRESULT PresentImage(const plat::video::Frame&) override {
    ++frames;
    return plat::S_OK;
  }
  // Atomic because the benchmark thread polls it while the graph is presenting.
  std::atomic<u32> frames{0};
};

// A clip of kFrames frames with a moving gradient, so the decoder has work.
std::string WriteClip(const talv::testing::TempDir& dir, u32 width, u32 height) {
  plat::video::test::TestMovie movie;
  movie.container = "mp4";
  movie.width = width;
  movie.height = height;
  movie.fps = 30;
  // Each frame has its own colour, and no channel overflows: the last, i = 29, is 0xFFE8AE74. Red
  // would wrap from i = 32.
  for (u32 i = 0; i < kFrames; ++i) movie.colours.push_back(0xFF000000u | (i * 0x080604u));
  const std::string path = dir.File("clip.mp4");
  if (!plat::video::test::EncodeTestMovie(path, movie)) std::abort();
  return path;
}

void BM_DecodeAndConvert(benchmark::State& state) {
  const u32 width = static_cast<u32>(state.range(0)), height = static_cast<u32>(state.range(1));
  talv::testing::TempDir dir;
  std::u16string path;
  // RenderFile takes a UTF-16 path in Windows form, so the host path is converted twice.
  if (!plat::Utf8ToUtf16(plat::HostPathToWindows(WriteClip(dir, width, height)), &path)) std::abort();
  // Switched before the graph exists, so that playback never follows real time.
  plat::test::UseManualClock(true);
  u64 frames = 0;
  for (auto _ : state) {
    // Declared before the graph, so it is destroyed after it. Opening and closing the graph count
    // towards the measured time.
    CountingPresenter presenter;
    plat::video::Graph graph;
    if (plat::FAILED(graph.RenderFile(path.c_str(), &presenter, nullptr)) || plat::FAILED(graph.Run())) std::abort();
    plat::test::AdvanceClock(10'000'000);  // every frame is due at once: the decoder's own pace
    while (presenter.frames < kFrames) std::this_thread::yield();
    graph.Close();
    frames += kFrames;
  }
  // The clock setting outlasts this function, so it is put back for whatever runs next.
  plat::test::UseManualClock(false);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
// Wall time, because this thread mostly waits while frames are decoded.
BENCHMARK(BM_DecodeAndConvert)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameTextureCopy(benchmark::State& state) {
  const u32 width = static_cast<u32>(state.range(0)), height = static_cast<u32>(state.range(1));
  talv::bench::HeadlessDevice gfx(64u << 20);
  plat::video::Device* videoDevice = plat::video::Device::Create();
  orgl::CDX11ORGLVMRAllocator* presenter =
      orgl::CDX11ORGLVMRAllocator::Create(gfx.system->GetAllocator(), gfx.device, videoDevice);
  videoDevice->Release();
  u32 count = 3;
  if (plat::FAILED(presenter->InitializeDevice({width, height, plat::video::kFormatX8R8G8B8}, &count))) std::abort();
  std::vector<u32> pixels(size_t{width} * height, 0xFF336699u);
  // Rows are tightly packed: the stride is the width times 4 bytes.
  const plat::video::Frame frame{reinterpret_cast<const u8*>(pixels.data()), width, height, width * 4, 0, 1};
  for (auto _ : state) {
    // Both halves are timed: the presenter taking in the frame, and the fetch of the current one.
    presenter->PresentImage(frame);
    benchmark::DoNotOptimize(presenter->GetCurrentFrame(nullptr, nullptr));
  }
  // Widened before multiplying: at 1920x1080 a frame is 8,294,400 bytes, and 518 of them no longer
  // fit in 32 bits.
  state.SetBytesProcessed(static_cast<i64>(state.iterations()) * width * height * 4);
  presenter->Release();
}
BENCHMARK(BM_FrameTextureCopy)->Args({1280, 720})->Args({1920, 1080});

void BM_FrameMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4;
  // Both vectors are filled here, so their pages have been touched before the timing starts.
  std::vector<u8> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * bytes));
}
BENCHMARK(BM_FrameMemcpy)->Args({1280, 720})->Args({1920, 1080});

}  // namespace
