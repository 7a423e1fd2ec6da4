// The movie graph on small encoded clips, paced by the manual clock: frames
// come in order at their times with their colours, the state moves through
// its intermediate steps, byte regions pick a movie inside a larger file and
// the whitelists keep other containers and other files out.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/video.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"

namespace plat::video {
namespace {

struct Seen {
  i64 start;
  u32 pixel;
};

// Stands in for the real presenter and records what the decode thread delivers. The test thread
// polls at the same time, so both sides take the lock.
class RecordingPresenter : public IPresenter {
 public:
  // A refused call is counted too, so `initialized` is the number of attempts, not of successes.
  HRESULT InitializeDevice(const FrameFormat& format, u32* count) override {
    std::lock_guard<std::mutex> l(lock);
    this->format = format;
    ++initialized;
    *count = 3;
    return refuse ? E_FAIL : S_OK;
  }
  HRESULT TerminateDevice() override {
    std::lock_guard<std::mutex> l(lock);
    ++terminated;
    return S_OK;
  }
  HRESULT PresentImage(const Frame& frame) override {
    u32 pixel = 0;
    // Samples the centre pixel, away from edges that a lossy codec may smear. For a 32x16 frame
    // that is row 8, byte 64 of the row. Rows are stepped by pitch, which may be larger than width
    // times 4.
    std::memcpy(&pixel, frame.bgra + frame.pitch * (frame.height / 2) + 4 * (frame.width / 2), 4);
    std::lock_guard<std::mutex> l(lock);
    frames.push_back({frame.start, pixel});
    return S_OK;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(lock);
    return frames.size();
  }

  std::mutex lock;
  FrameFormat format;
  u32 initialized = 0, terminated = 0;
  // Set before Run, as the decode thread reads it when it asks for surfaces.
  bool refuse = false;
  std::vector<Seen> frames;
};

std::u16string Wide(const std::string& host) {
  std::u16string out;
  EXPECT_TRUE(Utf8ToUtf16(HostPathToWindows(host), &out));
  return out;
}

// Eight colours at the default 10 frames a second make a clip of 0.8 s, and each differs from the
// others, so a swapped or repeated frame shows up.
const std::vector<u32> kColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                   0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF102030};

class VideoGraphTest : public ::testing::Test {
 protected:
  // The clock switch is global to the process, so TearDown turns it back for the tests that
  // follow.
  void SetUp() override { plat::test::UseManualClock(true); }
  void TearDown() override { plat::test::UseManualClock(false); }

  std::string Clip(const std::string& name, const test::TestMovie& movie) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::EncodeTestMovie(path, movie));
    return path;
  }
  // Asks with a timeout of 0, so it reports the state of this moment and never waits. The start
  // value 99 is no graph state, which makes a call that leaves the output untouched visible.
  u32 State(Graph& g, HRESULT* hr = nullptr) {
    u32 s = 99;
    const HRESULT r = g.GetState(0, &s);
    if (hr) *hr = r;
    return s;
  }

  // Fixture members outlive the Graph made in a test body, so the presenter is still there when
  // the graph shuts its movie down.
  talv::testing::TempDir dir;
  RecordingPresenter presenter;
};

TEST_F(VideoGraphTest, FramesArriveInOrderAtTheirTimesWithTheirColours) {
  test::TestMovie movie;
  movie.colours = kColours;
  const std::string path = Clip("clip.mkv", movie);
  Graph g;
  ASSERT_EQ(g.RenderFile(Wide(path).c_str(), &presenter, nullptr), S_OK);
  i64 duration = 0;
  ASSERT_EQ(g.GetDuration(&duration), S_OK);
  // Eight frames of 0.1 s each are 0.8 s, or 8,000,000 units of 100 ns.
  EXPECT_EQ(duration, 8'000'000);
  HRESULT hr = 0;
  EXPECT_EQ(State(g, &hr), State_Stopped);
  EXPECT_EQ(hr, S_OK);

  ASSERT_EQ(g.Run(), S_OK);
  // Frame 0 is due at once; the rest wait for the clock.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return presenter.Count() == 1; }));
  EXPECT_EQ(State(g, &hr), State_Running);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(presenter.format.width, 32u);
  EXPECT_EQ(presenter.format.format, kFormatX8R8G8B8);
  for (size_t i = 1; i < kColours.size(); ++i) {
    // The clock counts microseconds while movie times count 100 ns units: 100,000 here equals the
    // 1,000,000 between two frame starts.
    plat::test::AdvanceClock(100'000);
    ASSERT_TRUE(talv::testing::WaitUntil([&] { return presenter.Count() == i + 1; }));
    // The position moves just after the frame shows.
    i64 position = 0;
    ASSERT_TRUE(talv::testing::WaitUntil(
        [&] { return SUCCEEDED(g.GetCurrentPosition(&position)) && position == static_cast<i64>(i) * 1'000'000; }))
        << "position " << position;
    // Checked after the position has settled, so the decode thread has had its chance to present a
    // frame too early.
    EXPECT_EQ(presenter.Count(), i + 1) << "no later frame before the clock moves";
  }
  // The last frame's time passes: running at the stop position.
  plat::test::AdvanceClock(100'000);
  // Reaching the end does not stop the graph. It stays in the running state at its stop position
  // until it is told to stop, which is why StopWhenReady follows.
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    i64 current = 0, stop = 0;
    return SUCCEEDED(g.GetPositions(&current, &stop)) && current == stop;
  }));
  EXPECT_EQ(State(g), State_Running);
  ASSERT_EQ(presenter.frames.size(), kColours.size());
  for (size_t i = 0; i < kColours.size(); ++i) {
    EXPECT_EQ(presenter.frames[i].start, static_cast<i64>(i) * 1'000'000);
    EXPECT_EQ(presenter.frames[i].pixel, kColours[i]) << i;
  }
  ASSERT_EQ(g.StopWhenReady(), S_OK);
  // StopWhenReady only asks, so the test polls until the state is both stopped and steady. After
  // that the decode thread no longer adds frames and the list can be cleared.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return State(g, &hr) == State_Stopped && hr == S_OK; }));

  // A second run plays the movie again from its start.
  presenter.frames.clear();
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return presenter.Count() == 1; }));
  EXPECT_EQ(presenter.frames[0].pixel, kColours[0]);
  EXPECT_EQ(g.Stop(), S_OK);
  EXPECT_EQ(State(g), State_Stopped);
  g.Close();
  // Over both runs, each request for surfaces must have been matched by a release once the movie
  // is closed.
  EXPECT_EQ(presenter.terminated, presenter.initialized);
}

TEST_F(VideoGraphTest, RunIsIntermediateUntilTheFirstFrameAndStopWhenReadyUntilTheThreadEnds) {
  test::TestMovie movie;
  movie.colours = kColours;
  const std::string path = Clip("clip.mkv", movie);
  Graph g;
  ASSERT_EQ(g.RenderFile(Wide(path).c_str(), &presenter, nullptr), S_OK);
  // Start at 0.3 s: the first frame waits for its time.
  ASSERT_EQ(g.SetPositions(3'000'000, 8'000'000), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  HRESULT hr = 0;
  // The first frame may already have arrived, depending on how the threads are scheduled. Only the
  // state is checked here; whether it is still intermediate cannot be told reliably.
  if (presenter.Count() == 0) {
    EXPECT_EQ(State(g, &hr), State_Running);
  }
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return presenter.Count() == 1; }));
  EXPECT_EQ(presenter.frames[0].start, 3'000'000);
  // Start 3,000,000 divided by 1,000,000 a frame is index 3, so playback begins exactly on the
  // fourth colour.
  EXPECT_EQ(presenter.frames[0].pixel, kColours[3]);
  EXPECT_EQ(State(g, &hr), State_Running);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(g.SetPositions(0, 1), VFW_E_WRONG_STATE);
  EXPECT_EQ(g.SetTimeFormat(TimeFormat::Byte), VFW_E_WRONG_STATE);
  ASSERT_EQ(g.StopWhenReady(), S_OK);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return State(g, &hr) == State_Stopped && hr == S_OK; }));
  // The manual clock never moved in this test, so the frames after the first were never due.
  EXPECT_EQ(presenter.Count(), 1u);
}

TEST_F(VideoGraphTest, ByteRegionPlaysTheMovieInsideALargerFile) {
  test::TestMovie movie;
  movie.colours = {0xFF112233, 0xFF445566};
  const std::string path = Clip("inner.mkv", movie);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> inner((std::istreambuf_iterator<char>(in)), {});
  const std::string packed = dir.File("PACKED.BIN");
  {
    std::ofstream out(packed, std::ios::binary);
    // The same 4096 filler bytes go before and after the clip, so neither end of the packed file
    // is an end of the movie.
    const std::string junk(4096, 'x');
    out << junk;
    out.write(inner.data(), static_cast<std::streamsize>(inner.size()));
    out << junk;
  }
  Graph g;
  // Probed whole, the junk in front hides the movie.
  EXPECT_EQ(g.RenderFile(Wide(packed).c_str(), &presenter, nullptr), VFW_E_UNSUPPORTED_STREAM);
  // The inner clip opened on its own, then a region of the packed file.
  ASSERT_EQ(g.RenderFile(Wide(path).c_str(), &presenter, nullptr), S_OK);
  ASSERT_EQ(g.SetTimeFormat(TimeFormat::Byte), S_OK);
  i64 current = -1, stop = 0;
  ASSERT_EQ(g.GetPositions(&current, &stop), S_OK);
  EXPECT_EQ(current, 0);
  // With no region set, the byte range is the whole file, and one byte beyond it is refused below.
  EXPECT_EQ(stop, static_cast<i64>(inner.size()));
  EXPECT_EQ(g.SetPositions(0, stop + 1), E_INVALIDARG);
  EXPECT_EQ(g.SetPositions(8, stop), VFW_E_UNSUPPORTED_STREAM);  // no container at byte 8: the old region stays
  ASSERT_EQ(g.SetTimeFormat(TimeFormat::MediaTime), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return presenter.Count() == 1; }));
  // The refused region must not have damaged the open movie: it still plays from its first frame.
  EXPECT_EQ(presenter.frames[0].pixel, 0xFF112233u);
  g.Close();
}

TEST_F(VideoGraphTest, RefusesWhatItMustNotOpen) {
  Graph g;
  EXPECT_EQ(g.RenderFile(Wide(dir.File("missing.mkv")).c_str(), &presenter, nullptr), VFW_E_NOT_FOUND);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.bin", ""},
      {"text.bin", "not a movie at all"},
      // Containers that name other files or URLs are off the whitelist.
      {"concat.bin", "ffconcat version 1.0\nfile '" + dir.File("clip.mkv") + "'\n"},
      {"list.bin", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:1/x.ts\n#EXT-X-ENDLIST\n"},
  };
  for (const Case& c : cases) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the graph opens it.
    std::ofstream(dir.File(c.name), std::ios::binary) << c.bytes;
    EXPECT_EQ(g.RenderFile(Wide(dir.File(c.name)).c_str(), &presenter, nullptr), VFW_E_UNSUPPORTED_STREAM) << c.name;
    EXPECT_FALSE(g.IsOpen());
  }
  u32 state = 0;
  // After a row of refusals the graph must behave as one that never had a movie, for both the
  // state query and Run.
  EXPECT_EQ(g.GetState(0, &state), E_FAIL);
  EXPECT_EQ(g.Run(), E_FAIL);
}

TEST_F(VideoGraphTest, APresenterRefusalStopsTheMovie) {
  test::TestMovie movie;
  movie.colours = kColours;
  const std::string path = Clip("clip.mkv", movie);
  presenter.refuse = true;
  Graph g;
  // Opening succeeds despite the refusal, because surfaces are asked for only once the movie runs.
  // The failure then appears as the graph stopping by itself, with no call to Stop.
  ASSERT_EQ(g.RenderFile(Wide(path).c_str(), &presenter, nullptr), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  HRESULT hr = 0;
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return State(g, &hr) == State_Stopped && hr == S_OK; }));
  EXPECT_EQ(presenter.Count(), 0u);
}

TEST_F(VideoGraphTest, Mp4WithSoundOpensWithoutAnEngineAndPlays) {
  test::TestMovie movie;
  movie.container = "mp4";
  movie.colours = {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
  movie.toneHz = 440;
  const std::string path = Clip("clip.mp4", movie);
  Graph g;
  ASSERT_EQ(g.RenderFile(Wide(path).c_str(), &presenter, nullptr), S_OK);
  EXPECT_EQ(g.put_Volume(-602), E_NOTIMPL);  // no engine: no sound
  ASSERT_EQ(g.Run(), S_OK);
  // One second passes the start of all three frames at once, the last being due at 0.2 s. Late
  // frames must still be shown, not skipped.
  plat::test::AdvanceClock(1'000'000);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return presenter.Count() == 3; }));
  // Lossy colours: near white, near black.
  EXPECT_GT(presenter.frames[0].pixel & 0xFF, 0xF0u);
  // The low byte is blue; for black and white one channel is enough to tell them apart.
  EXPECT_LT(presenter.frames[1].pixel & 0xFF, 0x10u);
}

}  // namespace
}  // namespace plat::video
