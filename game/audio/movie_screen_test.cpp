// The movie screens on encoded clips under the numbered names: the screen's
// life (open, run, end), the skip rules of the numbered movies, the start
// lock of movie 43, the online skip notice, the full-screen draw, and the
// event movie player's worker and table.
#include "game/audio/movie_screen.h"

#include <map>

#include "game/audio/movie_player.h"
#include "game/audio/movie_testing.h"

namespace {

using orgl::CNumberedMovieScreen;

// Answers for the game from plain fields that a test sets and reads. The gallery index is the
// movie number plus 100, so movie 7 owns flag 107; movies play silent, as there is no sound
// device.
class FakeMovieServices : public orgl::IMovieServices {
 public:
  orgl::CDX11GraphicsDevice* device = nullptr;
  u32 pressed = 0, decide = 4;
  std::map<u32, bool> flags;
  bool online = false, sessionOk = true;
  u32 connect = 0;
  std::vector<std::pair<u32, u32>> notices;

  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override { return device; }
  orgl::CSoundDevice* GetSoundDevice() override { return nullptr; }
  u32 GetResolutionWidth() override { return 1280; }
  u32 GetRenderHeight() override { return 720; }
  u32 GetPressedButtons() override { return pressed; }
  u32 GetDecideButtonMask() override { return decide; }
  u32 FindGalleryEvent(u32 movie) override { return 100 + movie; }
  bool IsGalleryFlagSet(u32 index) override { return flags[index]; }
  void SetGalleryFlag(u32 index) override { flags[index] = true; }
  bool IsOnlinePartnerActive() override { return online; }
  bool IsNetSessionOk() override { return sessionOk; }
  u32 GetConnectState() override { return connect; }
  void SetConnectState(u32 state) override { connect = state; }
  bool SendSessionNotice(u32 kind, u32 value) override {
    notices.emplace_back(kind, value);
    return true;
  }
};

class MovieScreenTest : public talv::testing::MovieTest {
 protected:
  void SetUp() override {
    // The base set-up makes the device, so it is taken only afterwards. The current directory
    // moves to the clip folder because the screens open their files relative to it.
    MovieTest::SetUp();
    services.device = device;
    orgl::SetMovieServices(&services);
    plat::SetCurrentDirectoryA(plat::HostPathToWindows(folder.path()).c_str());
  }
  void ReleaseListObjects() override {
    // The screens go while the services they use are still set; then the pointer is cleared, as
    // the fixture owns the object behind it.
    orgl::DestroyNumberedMovieScreen();
    orgl::DestroyMoviePlayer();
    orgl::SetMovieServices(nullptr);
    plat::SetCurrentDirectoryA("C:\\");
  }
  void NumberedClip(u32 n) { Clip("RES/" + std::string(orgl::GetNumberedMovieName(n)) + ".bin"); }
  CNumberedMovieScreen* Screen() {
    EXPECT_EQ(orgl::CreateNumberedMovieScreen(Heap()), 1u);
    return orgl::GetNumberedMovieScreen();
  }
  // Updates until the movie runs (its first frame seen).
  static bool RunUntilRunning(orgl::CMovieScreen* s, f32 step = 1) {
    // The step goes to Update unchanged: 0 leaves the skip lock of movie 43 as it was.
    return talv::testing::WaitUntil([&] {
      s->Update(step);
      return s->GetStatus() == orgl::kVideoStatusRunning;
    });
  }

  FakeMovieServices services;
};

TEST_F(MovieScreenTest, NumberedMoviePlaysToItsEnd) {
  NumberedClip(7);
  CNumberedMovieScreen* s = Screen();
  // 46 is the first number past the table and is refused before a player is made.
  EXPECT_FALSE(s->PlayNumbered(46));
  EXPECT_EQ(s->GetPlayer(), nullptr);
  EXPECT_FALSE(s->IsMovieActive());

  int started = 0;
  s->SetOnStart([](void* a, void*) { ++*static_cast<int*>(a); }, &started, nullptr);
  ASSERT_TRUE(s->PlayNumbered(7));
  EXPECT_TRUE(s->IsMovieActive());
  EXPECT_FALSE(s->OpenMovie("./RES/MOVIE07.bin", true));  // a start is pending
  EXPECT_EQ(s->Update(1), 0u);  // status 6: runs it
  EXPECT_TRUE(s->IsMovieActive());
  ASSERT_TRUE(RunUntilRunning(s));
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(s->IsMovieActive());
  EXPECT_EQ(s->Update(1), 0u);
  EXPECT_EQ(started, 1);  // once

  // The clip has eight frames at 10 a second, 0.8 s in all. The test drives the clock by hand, so
  // this step is what carries the movie past its end.
  plat::test::AdvanceClock(1'000'000);
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    s->Update(1);
    return s->GetStatus() == orgl::kVideoStatusStopped;
  }));
  EXPECT_FALSE(s->IsMovieActive());
  EXPECT_TRUE(services.flags[107]);
}

TEST_F(MovieScreenTest, SkipRulesOfTheNumberedMovies) {
  for (u32 n : {0u, 5u, 43u}) NumberedClip(n);
  CNumberedMovieScreen* s = Screen();
  // Movie 5 is skippable once seen or with a partner online, and by 0x800 alone; 0 and 43 are
  // skippable at once, and the decide button 4 joins their mask as 0x804.
  struct Case {
    u32 number;
    bool seenBefore, online;
    bool skippable;
    u32 buttons;
  } cases[] = {
      {5, false, false, false, 0x800}, {5, true, false, true, 0x800}, {5, false, true, true, 0x800},
      {0, false, false, true, 0x804},  {43, false, false, true, 0x804},
  };
  for (const Case& c : cases) {
    services.flags.clear();
    services.flags[100 + c.number] = c.seenBefore;
    services.online = c.online;
    ASSERT_TRUE(s->PlayNumbered(c.number)) << c.number;
    EXPECT_EQ(s->IsSkippable(), c.skippable) << c.number;
    EXPECT_EQ(s->GetSkipButtons(), c.buttons) << c.number;
    EXPECT_TRUE(services.flags[100 + c.number]);
    // Release clears the pending start; without it OpenMovie would refuse the next case.
    s->Release();
  }

  // First showing: a press does nothing; the second showing skips.
  services.online = false;
  services.flags.clear();
  // The first round sets flag 105 itself by playing the movie, which is what makes the second
  // round skippable.
  for (bool second : {false, true}) {
    ASSERT_TRUE(s->PlayNumbered(5));
    ASSERT_TRUE(RunUntilRunning(s));
    services.pressed = 0x800;
    EXPECT_EQ(s->Update(1), second ? 1u : 0u) << second;
    // Cleared so the press cannot skip the next round while that one still waits for the movie to
    // run.
    services.pressed = 0;
    s->Release();
  }
}

TEST_F(MovieScreenTest, Movie43IgnoresTheSkipFor90StepUnits) {
  NumberedClip(43);
  CNumberedMovieScreen* s = Screen();
  ASSERT_TRUE(s->PlayNumbered(43));
  ASSERT_TRUE(RunUntilRunning(s, 0));  // updates that take no time
  services.pressed = 4;                // decide
  u32 over = 0;
  f32 spent = 0;
  // Updates one to nine take the lock from 90 to 0 and still refuse the skip; the tenth finds it
  // at 0 and ends the movie, with 10 * 10 = 100 spent. The limit of 200 ends the loop if no skip
  // comes.
  while (!over && spent < 200) {
    over = s->Update(10);
    spent += 10;
  }
  EXPECT_EQ(over, 1u);
  EXPECT_EQ(spent, 100.0f);  // the update after 90 units have passed
}

TEST_F(MovieScreenTest, OnlineSkipSendsTheNoticeOnce) {
  NumberedClip(0);
  services.online = true;
  CNumberedMovieScreen* s = Screen();
  ASSERT_TRUE(s->PlayNumbered(0));
  // With a partner online the first running update would skip if the session answered true, so it
  // is made to answer false before the wait.
  services.sessionOk = false;
  ASSERT_TRUE(RunUntilRunning(s));
  services.pressed = 0x800;
  EXPECT_EQ(s->Update(1), 0u);  // the session is not ready for it
  EXPECT_EQ(services.connect, 1u);
  // The button is still down, but the connect state is now 1, so no second notice goes out.
  EXPECT_EQ(s->Update(1), 0u);
  ASSERT_EQ(services.notices.size(), 1u);
  EXPECT_EQ(services.notices[0], std::make_pair(5u, 0u));
  services.sessionOk = true;
  EXPECT_EQ(s->Update(1), 1u);
}

TEST_F(MovieScreenTest, DrawFullScreenRecordsTheFrameOverTheScreen) {
  NumberedClip(3);
  CNumberedMovieScreen* s = Screen();
  ASSERT_TRUE(s->PlayNumbered(3));
  const u32* from = device->GetWritePointer();
  // The write pointer shows whether anything was recorded: with no update yet the status is not
  // running, so the pointer must stay put.
  s->DrawFullScreen(device);  // no frame yet: nothing
  EXPECT_EQ(device->GetWritePointer(), from);
  ASSERT_TRUE(RunUntilRunning(s));
  // Running comes before the decoder's first frame on a busy machine.
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    s->Update(1);
    return s->GetFrameTexture() != nullptr;
  }));
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  ASSERT_TRUE(device->Begin2D());
  from = device->GetWritePointer();
  s->DrawFullScreen(device);
  const std::vector<std::string> log = LogSince(from);
  std::vector<std::string> names;
  for (const std::string& line : log) names.push_back(line.substr(0, line.find(' ')));
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "Set2DPixelShader 1 null");
  EXPECT_EQ(log.back(), "Set2DPixelShader 3 null");
  bool bound = false, drawn = false;
  // rfind with position 0 matches at the start of the line alone. 4294967295 is 0xFFFFFFFF, and
  // 1280 by 720 is the size the fake services report.
  for (const std::string& line : log) {
    bound |= line.rfind("SetTextureSampler 4 0 ", 0) == 0;
    drawn |= line.rfind("DrawRect2D 0 0 1280 720 0 0 1 1 4294967295 0", 0) == 0;
  }
  EXPECT_TRUE(bound);
  EXPECT_TRUE(drawn) << ::testing::PrintToString(log);
  device->End2D();
  device->EndFrame(0);
  device->Present();
}

TEST_F(MovieScreenTest, EventMoviesFromTheTable) {
  // 5 lies in the gap between the table's ids 4 and 100.
  EXPECT_FALSE(orgl::CMoviePlayer::HasMovie(5));
  EXPECT_TRUE(orgl::CMoviePlayer::HasMovie(102));
  for (u32 id : {0u, 1u}) {
    const orgl::SMovieCueList* cues = orgl::CMoviePlayer::GetCueList(id);
    ASSERT_NE(cues, nullptr);
    ASSERT_EQ(cues->count, 1u);
    EXPECT_EQ(cues->cues[0].seconds, 0.0f);
    EXPECT_EQ(cues->cues[0].seId, 1u);
  }
  EXPECT_EQ(orgl::CMoviePlayer::GetCueList(2), nullptr);

  ASSERT_EQ(orgl::CreateMoviePlayer(Heap()), 1u);
  orgl::CMoviePlayer* p = orgl::GetMoviePlayer();
  f32 seconds = 0;
  EXPECT_FALSE(p->RequestMovie(5, &seconds, true));
  ASSERT_TRUE(p->RequestMovie(102, &seconds, true));
  EXPECT_EQ(seconds, 5.133f);
  // The state is kOpenRequested, which counts as active before any update has run.
  EXPECT_TRUE(p->IsMovieActive());

  // The file is missing: the request ends once the worker has finished.
  EXPECT_EQ(p->Update(1), 0u);  // wakes the worker
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return p->GetThreadState() == orgl::CMoviePlayer::kIdle; }));
  // The worker only notes the failure; this update clears the waiting flag that kept the movie
  // active.
  p->Update(1);
  EXPECT_FALSE(p->IsMovieActive());
  EXPECT_NE(p->GetStatus(), orgl::kVideoStatusRunning);

  // An ".mp4" under the game folder plays.
  plat::video::test::TestMovie movie;
  movie.container = "mp4";
  movie.colours = {0xFFFFFFFF, 0xFF000000};
  movie.toneHz = 500;
  Clip("MOVIE/IM/IM_tmov00.mp4", movie);
  ASSERT_TRUE(p->RequestMovie(0, &seconds, true));
  EXPECT_EQ(seconds, 6.0f);
  // One loop covers the whole path: an update wakes the worker, a later one runs the opened movie,
  // and a later one still sees it running.
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    p->Update(1);
    return p->GetStatus() == orgl::kVideoStatusRunning;
  }));
  EXPECT_NE(p->GetFrameTexture(), nullptr);
  plat::test::AdvanceClock(1'000'000);
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    p->Update(1);
    return !p->IsMovieActive();
  }));
}

}  // namespace
