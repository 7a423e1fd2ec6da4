// The video player on encoded clips: states, frames as textures with their
// colours and positions, the stop at the end, volume in hundredths of a
// decibel on the movie's own sound, the presenter's surfaces and the video
// device shared between players.
#include "game/audio/video_player.h"

#include <cmath>

#include "game/audio/movie_testing.h"
#include "sound/device_testing.h"
#include "sound/engine_sound.h"

namespace {

using orgl::CDX11VideoPlayer;
using talv::testing::kMovieColours;

// Players and the stream set live in the fixture, so a test that an ASSERT ends early still leaves
// them where the release hook finds them.
class VideoPlayerTest : public talv::testing::MovieTest {
 protected:
  // Players go before the set, because an open player holds a reference to it.
  void ReleaseListObjects() override {
    for (CDX11VideoPlayer*& p : players) talv::testing::Drop(p);
    talv::testing::Drop(set);
  }
  CDX11VideoPlayer* Make(orgl::CSoundDevice* sound = nullptr) {
    // The result is stored before anyone checks it, so a null from Create would sit in the list
    // too; tests assert on the returned pointer where it matters.
    players.push_back(CDX11VideoPlayer::Create(device, sound, Heap()));
    return players.back();
  }

  std::vector<CDX11VideoPlayer*> players;
  orgl::CVideoStreamset* set = nullptr;
};

TEST_F(VideoPlayerTest, PlaysFramesInOrderAndStopsAtTheEnd) {
  set = Set(Clip("RES/clip.bin"));
  ASSERT_NE(set, nullptr);
  CDX11VideoPlayer* player = Make();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetStatus(), orgl::kVideoStatusNone);
  EXPECT_FALSE(player->Run(0, orgl::kVideoRunToEnd));
  ASSERT_TRUE(player->Open(set, 0, 0));
  // One reference is the test's and one is taken by Open. Close gives the player's back, which the
  // count of 1 at the end shows.
  EXPECT_EQ(set->GetRefCount(), 2u);
  EXPECT_FALSE(player->Open(set, 0, 0));  // one movie at a time
  EXPECT_EQ(player->GetStatus(), orgl::kVideoStatusStopped);
  // No frame exists until Run has been called.
  EXPECT_EQ(player->GetFrameTexture(), nullptr);

  ASSERT_TRUE(player->Run(0, orgl::kVideoRunToEnd));
  // Run may return before playback is under way, so both the starting and the running state count
  // as success here.
  const u32 first = player->GetStatus();
  EXPECT_TRUE(first == orgl::kVideoStatusStarting || first == orgl::kVideoStatusRunning) << first;
  EXPECT_FALSE(player->Run(0, orgl::kVideoRunToEnd));

  for (size_t i = 0; i < kMovieColours.size(); ++i) {
    // The test moves the clock by hand, one frame at a time: frame 0 needs no step, and frame 2 is
    // due after two steps, at position 200,000.
    if (i > 0) plat::test::AdvanceClock(100'000);
    orgl::CDX11Texture* texture = nullptr;
    // Starts at a value no frame has, so a GetState that wrote nothing could not pass for frame 0
    // at position 0.
    u64 position = ~u64{0};
    // Frames arrive some time after the clock moves, hence the polling. The position is compared
    // as well, since a texture alone could still be the previous frame's.
    ASSERT_TRUE(talv::testing::WaitUntil([&] {
      texture = player->GetFrameTexture();
      player->GetState(&position);
      return texture && position == i * 100'000;
    })) << i << " at " << position;
    EXPECT_EQ(CentrePixel(texture), kMovieColours[i]) << i;
  }
  EXPECT_EQ(player->GetPresenter()->GetTextureFormat(), orgl::kVideoTextureOpaque);
  // After the last frame's time the movie has ended: stopped.
  plat::test::AdvanceClock(100'000);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return player->GetState(nullptr) == orgl::kVideoStatusStopped; }));
  EXPECT_TRUE(player->WaitSteady());
  EXPECT_TRUE(player->Close());
  EXPECT_EQ(player->GetStatus(), orgl::kVideoStatusNone);
  EXPECT_EQ(set->GetRefCount(), 1u);
}

TEST_F(VideoPlayerTest, StopMidwayReachesStoppedAndAMissingFileDoesNotOpen) {
  set = Set(Clip("clip.mkv"));
  CDX11VideoPlayer* player = Make();
  ASSERT_TRUE(player->Open(set, 0, 0));
  EXPECT_FALSE(player->Stop());  // not playing
  EXPECT_FALSE(player->Open(set, 1, 0));
  ASSERT_TRUE(player->Run(0, orgl::kVideoRunToEnd));
  // Waiting for a first frame makes sure that Stop meets a movie that is really playing.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return player->GetFrameTexture() != nullptr; }));
  EXPECT_TRUE(player->Stop());
  // The status is read only after this wait, so the check does not depend on Stop having finished
  // by the time it returns.
  EXPECT_TRUE(player->WaitSteady());
  EXPECT_EQ(player->GetStatus(), orgl::kVideoStatusStopped);
  EXPECT_TRUE(player->Close());

  // A local set, because the member still holds the first one for the fixture to release. This one
  // has to be dropped by hand at the end of the test.
  orgl::CVideoStreamset* missing = Set(folder.File("none.mkv"));
  EXPECT_FALSE(player->Open(missing, 0, 0));
  EXPECT_EQ(player->GetStatus(), orgl::kVideoStatusNone);
  talv::testing::Drop(missing);
}

TEST_F(VideoPlayerTest, VolumeInHundredthsOfADecibel) {
  // The scale is 2000 * log10(level) with a floor of -10000: 0.5 gives -602.06, kept as -602, and
  // 0.000005 would give about -10602 and so lands on the floor. The loop clamps levels to 0..1
  // first, which turns 2.0 into 1.0 and -1.0 into 0.0.
  struct Case {
    f32 level;
    i32 hundredths;
  } cases[] = {{0.0f, -10000}, {0.5f, -602}, {1.0f, 0}, {2.0f, 0}, {0.000005f, -10000}, {-1.0f, -10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(orgl::VideoVolumeToHundredthsDb(std::clamp(c.level, 0.0f, 1.0f)), c.hundredths) << c.level;
  }
}

TEST_F(VideoPlayerTest, MovieSoundPlaysOnTheSoundDeviceAndHalvesAtHalfVolume) {
  orsl_testing::GatedDevice gated;
  ASSERT_NE(gated.engine, nullptr);
  orgl::S_SOUND_DEVICE_DESC desc{};
  desc.libraryDevice = reinterpret_cast<u64>(gated.device);
  orgl::CSoundDevice* sound = orgl::CreateSoundDeviceResource(3, &desc, Heap());
  ASSERT_NE(sound, nullptr);
  plat::video::test::TestMovie movie;
  movie.colours = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  movie.toneHz = 1000;
  movie.toneLevel = 0.5f;
  movie.audioRate = 48000;
  set = Set(Clip("tone.mkv", movie));

  // The sound's level (RMS of the captured mix) at a volume.
  auto levelAt = [&](f32 volume, i32* hundredths) {
    // Each level gets a new player on the same set, and the volume is set before Open, so the
    // graph must pick up a volume chosen before it existed.
    CDX11VideoPlayer* player = Make(sound);
    EXPECT_TRUE(player->SetVolume(volume));
    EXPECT_TRUE(player->Open(set, 0, 0));
    EXPECT_TRUE(player->GetGraphVolume(hundredths));
    EXPECT_TRUE(player->Run(0, orgl::kVideoRunToEnd));
    // Let the video run to its end: all of the sound is queued by then.
    plat::test::AdvanceClock(1'000'000);
    EXPECT_TRUE(talv::testing::WaitUntil([&] { return player->GetState(nullptr) == orgl::kVideoStatusStopped; }));
    const std::vector<f32> mix = gated.Run(30);
    f64 sum = 0;
    for (f32 s : mix) sum += f64{s} * s;
    EXPECT_TRUE(player->Close());
    // The lower bound of 1 keeps an empty capture from dividing by zero; it then yields 0, which
    // the loudness check rejects.
    return std::sqrt(sum / std::max<size_t>(mix.size(), 1));
  };
  // Both start at a value neither call should report, so an output left unwritten fails the
  // checks.
  i32 full = 1, half = 1;
  const f64 loud = levelAt(1.0f, &full);
  const f64 quiet = levelAt(0.5f, &half);
  EXPECT_EQ(full, 0);
  EXPECT_EQ(half, -602);
  // This only proves that the tone was heard at all. The ratio below it is the real check: -602
  // hundredths of a decibel is a factor of 0.5.
  EXPECT_GT(loud, 0.1);
  EXPECT_NEAR(quiet / loud, 0.5, 0.02);
  // These players were made on the sound device, so they go while it and `gated` still exist.
  // Clearing the list leaves the fixture nothing to drop.
  for (CDX11VideoPlayer*& p : players) talv::testing::Drop(p);
  players.clear();
  orgl::ReleaseResourceRef(sound);
}

TEST_F(VideoPlayerTest, PresenterSurfacesAndTheSharedVideoDevice) {
  CDX11VideoPlayer* first = Make();
  CDX11VideoPlayer* second = Make();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetPresenter()->GetVideoDevice(), second->GetPresenter()->GetVideoDevice());

  orgl::CDX11ORGLVMRAllocator* p = first->GetPresenter();
  // Asking for 40 surfaces is cut to 16, and the two formats outside the accepted pair fail. The
  // count is looked at only after success.
  struct Case {
    u32 format, asked;
    plat::HRESULT result;
    u32 count, textureFormat;
  } cases[] = {
      {plat::video::kFormatA8R8G8B8, 3, plat::S_OK, 3, orgl::kVideoTextureAlpha},
      {plat::video::kFormatX8R8G8B8, 40, plat::S_OK, 16, orgl::kVideoTextureOpaque},
      {23, 3, plat::E_FAIL, 0, 0},
      {20, 3, plat::E_FAIL, 0, 0},
  };
  for (const Case& c : cases) {
    // In and out: the number asked for goes in, the number granted comes back.
    u32 count = c.asked;
    EXPECT_EQ(p->InitializeDevice({16, 8, c.format}, &count), c.result) << c.format;
    if (c.result == plat::S_OK) {
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(p->GetSurfaceCount(), c.count);
      EXPECT_EQ(p->GetTextureFormat(), c.textureFormat);
    }
  }
  EXPECT_EQ(p->InitializeDevice({16, 8, plat::video::kFormatX8R8G8B8}, nullptr), plat::E_POINTER);
  // Frames of another size are refused; the current one is copied once.
  u32 count = 2;
  ASSERT_EQ(p->InitializeDevice({4, 2, plat::video::kFormatX8R8G8B8}, &count), plat::S_OK);
  EXPECT_EQ(p->GetCurrentFrame(nullptr, nullptr), nullptr);
  std::vector<u32> pixels(8, 0xFF204060);
  // The buffer holds 4 x 2 pixels, 32 bytes, while this image claims 8 x 2 at 32 bytes a row, so
  // it has to be refused on its size before its pixels are read.
  EXPECT_EQ(p->PresentImage({reinterpret_cast<const u8*>(pixels.data()), 8, 2, 32, 0, 1}), plat::E_FAIL);
  EXPECT_EQ(p->PresentImage({reinterpret_cast<const u8*>(pixels.data()), 4, 2, 16, 10, 20}), plat::S_OK);
  i64 start = 0, end = 0;
  orgl::CDX11Texture* texture = p->GetCurrentFrame(&start, &end);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 20);
  EXPECT_EQ(CentrePixel(texture), 0xFF204060u);
  EXPECT_EQ(p->TerminateDevice(), plat::S_OK);
  // Ending the device also drops the frame that was current a moment ago.
  EXPECT_EQ(p->GetCurrentFrame(nullptr, nullptr), nullptr);
}

}  // namespace
