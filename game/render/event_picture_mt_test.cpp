// The event picture on the game's media: the event movie player with its
// worker thread playing an encoded clip (the start wait, the start callback
// with the first cue, the end), and a movie without a player.
#include <string>

#include "game/audio/movie_player.h"
#include "game/audio/movie_testing.h"
#include "game/render/event_picture.h"

namespace {

class CPictureMovieServices final : public orgl::IMovieServices {
 public:
  orgl::CDX11GraphicsDevice* device = nullptr;
  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override { return device; }
  orgl::CSoundDevice* GetSoundDevice() override { return nullptr; }
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetPressedButtons() override { return 0; }
  u32 GetDecideButtonMask() override { return 0; }
  u32 FindGalleryEvent(u32) override { return 0; }
  bool IsGalleryFlagSet(u32) override { return false; }
  void SetGalleryFlag(u32) override {}
  bool IsOnlinePartnerActive() override { return false; }
  bool IsNetSessionOk() override { return true; }
  u32 GetConnectState() override { return 0; }
  void SetConnectState(u32) override {}
  bool SendSessionNotice(u32, u32) override { return true; }
};

class EventPictureMovieTest : public talv::testing::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    services.device = device;
    orgl::SetMovieServices(&services);
    plat::SetCurrentDirectoryA(plat::HostPathToWindows(folder.path()).c_str());
  }
  void ReleaseListObjects() override {
    orgl::DestroyMoviePlayer();
    orgl::SetMovieServices(nullptr);
    plat::SetCurrentDirectoryA("C:\\");
  }

  CPictureMovieServices services;
};

TEST_F(EventPictureMovieTest, MovieWaitsForThePlayerStartsWithItsFirstCueAndEndsWithIt) {
  plat::video::test::TestMovie movie;
  movie.container = "mp4";
  movie.colours = {0xFFFFFFFF, 0xFF000000};
  Clip("MOVIE/IM/IM_tmov00.mp4", movie);
  ASSERT_EQ(orgl::CreateMoviePlayer(Heap()), 1u);
  orgl::CMoviePlayer* player = orgl::GetMoviePlayer();

  // The player is busy with a movie whose file is missing.
  f32 seconds = 0;
  ASSERT_TRUE(player->RequestMovie(102, &seconds, true));
  {
    CEventPicture picture(GetGameEventPictureMedia(), nullptr);
    picture.Setup(0, 1, 255, 0, 1);
    ASSERT_EQ(picture.IsMovie(), 1u);
    EXPECT_EQ(picture.Update(1 / 60.0f), 1u);
    EXPECT_EQ(picture.IsStartPending(), 1u);
    ASSERT_TRUE(talv::testing::WaitUntil([&] {
      player->Update(1);
      return picture.Update(1 / 60.0f) == 1 && !picture.IsStartPending();
    }));
    EXPECT_EQ(picture.GetDuration(), 6.0f);
    EXPECT_NE(picture.GetCues(), nullptr);

    // Playback begins: the player calls the picture, whose first cue is at 0.
    ASSERT_TRUE(talv::testing::WaitUntil([&] {
      player->Update(1);
      EXPECT_EQ(picture.Update(1 / 60.0f), 1u);
      return picture.GetNextCue() == 1;
    }));
    EXPECT_NE(GetGameEventPictureMedia()->GetMovieTexture(), nullptr);

    plat::test::AdvanceClock(1'000'000);
    ASSERT_TRUE(talv::testing::WaitUntil([&] {
      player->Update(1);
      return picture.Update(1 / 60.0f) == 0;
    }));
    EXPECT_EQ(picture.GetElapsed(), picture.GetDuration());
  }
  // The picture took its start callback with it.
  ASSERT_TRUE(player->RequestMovie(0, &seconds, true));
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    player->Update(1);
    return player->GetStatus() == orgl::kVideoStatusRunning;
  }));
  player->StopMovie();
}

TEST_F(EventPictureMovieTest, WithoutAPlayerATableMovieEndsAtOnceAndOtherIdsAreStills) {
  ASSERT_EQ(orgl::GetMoviePlayer(), nullptr);
  CEventPicture picture(GetGameEventPictureMedia(), nullptr);
  picture.Setup(100, 1, 255, 600, 1);
  EXPECT_EQ(picture.IsMovie(), 1u);
  EXPECT_EQ(picture.Update(1 / 60.0f), 0u);
  picture.Setup(5, 1, 255, 60, 1);
  EXPECT_EQ(picture.IsMovie(), 0u);
  EXPECT_EQ(picture.Update(0.5f), 1u);
}

}  // namespace
