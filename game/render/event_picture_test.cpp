// The event picture over a stand-in movie player and sound manager: stills
// and movies, the start wait, the movie's length and position, the sound
// cues, the fades, and what the primitive records on the 2-D layer.
#include "game/render/event_picture.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/texture.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

constexpr u32 kPictureMovie = 101;

// Records the calls the picture makes and lets a test set the player's state by hand. Nothing
// advances by itself: a test moves the position, ends the movie by clearing the active flag and
// fires the start callback through Begin.
class CFakePictureMedia final : public IEventPictureMedia {
 public:
  bool HasPlayer() override { return player; }
  bool IsMovie(u32 id) override { return id == kPictureMovie; }
  const orgl::SMovieCueList* GetCueTable(u32) override { return cues; }
  void SetStartCallback(orgl::MovieStartCallback c, void* a) override {
    callback = c;
    arg = a;
  }
  bool Play(u32 id, u32 flags, f32* seconds) override {
    // Logged before the refusal check, so a refused request is recorded too.
    plays.emplace_back(id, flags);
    if (!playable) return false;
    *seconds = length;
    // Busy from the request on, before Begin reports that playback started; the two steps can be
    // tested apart.
    active = true;
    return true;
  }
  bool IsMovieActive() override { return active; }
  orgl::CDX11Texture* GetMovieTexture() override { return texture; }
  u64 GetPosition() override { return position; }
  void StopMovie() override {
    ++stops;
    active = false;
  }
  u32 PlaySe(u32 id, u32* handle) override {
    sounds.push_back(id);
    *handle = ++lastHandle;
    // Handles count up from 1, so none is 0 and each fade can be matched to the sound it belongs
    // to.
    return 1;
  }
  void FadeOutSe(u32 handle, u32 frames) override { fades.emplace_back(handle, frames); }

  // The player begins showing the movie.
  void Begin() {
    // The check lets a test call Begin after the picture has withdrawn its callback.
    if (callback) callback(arg, nullptr);
  }

  bool player = true, playable = true, active = false;
  f32 length = 6.0f;
  u64 position = 0;  // microseconds
  const orgl::SMovieCueList* cues = nullptr;
  orgl::CDX11Texture* texture = nullptr;
  orgl::MovieStartCallback callback = nullptr;
  void* arg = nullptr;
  std::vector<std::pair<u32, u32>> plays, fades;
  std::vector<u32> sounds;
  u32 stops = 0, lastHandle = 0;
};

// Each test gets a fresh fake media and an empty sprite group; sheets and textures are made only
// by the tests that need them.
class EventPictureTest : public talv::testing::UiTest {
 protected:
  void ReleaseUiObjects() override {
    group.Unload();
    talv::testing::Drop(texture);
  }
  void MakeTexture() {
    texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
    ASSERT_NE(texture, nullptr);
  }
  // Picture 2 (sheet 8623: one 1536 x 1080 sprite on a 2048 x 2048 texture).
  void LoadPictureSheet() {
    // Setup adds the sheet base 8621 to the picture id, so id 2 looks for 8623.
    files.Set(8623, talv::fixtures::WriteSheetFile(1, true));
    S_UI_GROUP_FILE f;
    f.fileId = 8623;
    f.spriteCount = 1;
    f.compressed = 1;
    ASSERT_TRUE(group.Load(&f, 1, nullptr));
    ASSERT_TRUE(group.Poll());
  }
  // Runs the movie's start: Update plays it, the player begins.
  void StartMovie(CEventPicture& p) {
    // This Update requests the movie and returns before any cue handling. The cue at 0 can sound
    // only after Begin.
    ASSERT_EQ(p.Update(1 / 60.0f), 1u);
    ASSERT_EQ(p.IsStartPending(), 0u);
    media.Begin();
  }
  // The step passed to Update has no effect on a movie, whose elapsed time comes from the position
  // set here.
  u32 UpdateAt(CEventPicture& p, u64 microseconds) {
    media.position = microseconds;
    return p.Update(1 / 60.0f);
  }

  CFakePictureMedia media;
  CUiResourceGroup group;
  orgl::CDX11Texture* texture = nullptr;
};

TEST_F(EventPictureTest, StillRunsItsFramesAndEndsAtOnceWithoutThem) {
  CEventPicture p(&media, &group);
  EXPECT_EQ(p.GetPictureId(), 0xFFFFFFFFu);
  // Zero frames make a duration of 0, which the first Update already reaches.
  p.Setup(7, 1, 255, 0, 1);
  EXPECT_EQ(p.IsMovie(), 0u);
  EXPECT_EQ(p.Update(1 / 60.0f), 0u);

  // 60 frames are 1 s. The steps reach 0.5, 0.75 and 1.0, and reaching the duration exactly counts
  // as the end.
  p.Setup(7, 1, 255, 60, 1);
  EXPECT_EQ(p.Update(0.5f), 1u);
  EXPECT_EQ(p.Update(0.25f), 1u);
  EXPECT_EQ(p.Update(0.25f), 0u);
  EXPECT_TRUE(media.plays.empty());
  EXPECT_TRUE(media.sounds.empty());
}

TEST_F(EventPictureTest, MovieLengthUnlessTheSetUpDurationIsShorter) {
  const struct {
    u16 frames;
    f32 duration;
  } cases[] = {{0, 6.0f}, {120, 2.0f}, {360, 6.0f}, {600, 6.0f}};
  // A movie of 6 s against set-up durations of 0, 2, 6 and 10 s; only the 2 s one is shorter and
  // wins.
  for (const auto& c : cases) {
    CEventPicture p(&media, &group);
    // The movie of the previous round is still marked active, and the new picture would wait for
    // it instead of starting.
    media.active = false;
    p.Setup(kPictureMovie, 1, 255, c.frames, 3);
    EXPECT_EQ(p.IsMovie(), 1u);
    StartMovie(p);
    EXPECT_EQ(p.GetDuration(), c.duration) << c.frames;
    // The flags must reach the player as given to Setup.
    EXPECT_EQ(media.plays.back(), std::make_pair(kPictureMovie, 3u));
  }
}

TEST_F(EventPictureTest, MovieWaitsForTheBusyPlayerAndStartsAtTheFirstFreeUpdate) {
  CEventPicture p(&media, &group);
  p.Setup(kPictureMovie, 1, 255, 0, 1);
  media.active = true;  // still showing another movie
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.Update(1 / 60.0f), 1u);
  EXPECT_TRUE(media.plays.empty());
  EXPECT_EQ(p.IsStartPending(), 1u);
  // No callback is registered during the wait, so the start of the other movie cannot trigger this
  // picture's first cue.
  EXPECT_EQ(media.callback, nullptr);
  media.active = false;
  EXPECT_EQ(p.Update(1 / 60.0f), 1u);
  EXPECT_EQ(media.plays.size(), 1u);
  EXPECT_EQ(p.IsStartPending(), 0u);
  EXPECT_EQ(p.GetElapsed(), 0.0f);
  EXPECT_NE(media.callback, nullptr);
  // The argument has to be the picture itself, since PlayFirstCue casts it back.
  EXPECT_EQ(media.arg, &p);
}

TEST_F(EventPictureTest, MovieFollowsThePlayerPositionClampedToItsDuration) {
  CEventPicture p(&media, &group);
  p.Setup(kPictureMovie, 1, 255, 120, 1);
  StartMovie(p);
  EXPECT_EQ(UpdateAt(p, 1'234'999), 1u);
  EXPECT_FLOAT_EQ(p.GetElapsed(), 1.234f);  // whole milliseconds
  EXPECT_EQ(UpdateAt(p, 0), 1u);            // no position yet keeps the last
  EXPECT_FLOAT_EQ(p.GetElapsed(), 1.234f);
  // The 90 s position is clamped to the 2 s duration. The fake is still active at that point, so
  // the picture has to stop it.
  EXPECT_EQ(UpdateAt(p, 90'000'000), 0u);  // past the set-up duration: stopped
  EXPECT_EQ(p.GetElapsed(), 2.0f);
  EXPECT_EQ(media.stops, 1u);

  // A player that has finished ends the picture without a stop.
  CEventPicture q(&media, &group);
  q.Setup(kPictureMovie, 1, 255, 0, 1);
  StartMovie(q);
  // The movie ends by itself: elapsed jumps to the full 6 s and the stop count stays at 1 from the
  // first picture.
  media.active = false;
  EXPECT_EQ(q.Update(1 / 60.0f), 0u);
  EXPECT_EQ(q.GetElapsed(), 6.0f);
  EXPECT_EQ(media.stops, 1u);
}

TEST_F(EventPictureTest, CuesPlayAtTheirTimesAndTheNoneCueOnlyFadesTheLastSound) {
  // The three cases in one table: a cue at the start, a cue without a sound and an ordinary later
  // cue.
  const orgl::SMovieCue cues[] = {{0.0f, 7}, {1.0f, kNoCueSound}, {2.0f, 9}};
  const orgl::SMovieCueList list = {cues, 3};
  media.cues = &list;
  CEventPicture p(&media, &group);
  p.Setup(kPictureMovie, 1, 255, 0, 1);
  StartMovie(p);
  EXPECT_EQ(media.sounds, std::vector<u32>{7});
  EXPECT_EQ(p.GetNextCue(), 1u);
  const u32 first = p.GetSoundHandle();
  // At 0.5 s the cue at 1.0 s is not due, so the index stays at 1.
  EXPECT_EQ(UpdateAt(p, 500'000), 1u);
  EXPECT_EQ(p.GetNextCue(), 1u);
  // The cue without a sound fades sound 7 and leaves the handle at 0, but still moves the index
  // on.
  EXPECT_EQ(UpdateAt(p, 1'000'000), 1u);
  EXPECT_EQ(media.sounds.size(), 1u);
  ASSERT_EQ(media.fades.size(), 1u);
  EXPECT_EQ(media.fades[0], std::make_pair(first, kCueFadeFrames));
  EXPECT_EQ(p.GetSoundHandle(), 0u);
  // The position skips past 2.0 s; a cue is due at or after its time, so 9 still plays. With the
  // handle at 0 there is nothing to fade first.
  EXPECT_EQ(UpdateAt(p, 2'500'000), 1u);
  EXPECT_EQ(media.sounds, (std::vector<u32>{7, 9}));
  EXPECT_EQ(p.GetNextCue(), 3u);
  // Past the table: nothing more is read or played.
  EXPECT_EQ(UpdateAt(p, 3'000'000), 1u);
  EXPECT_EQ(media.sounds.size(), 2u);
  // The end fades the playing cue.
  const u32 last = p.GetSoundHandle();
  // 6 s is the movie's full length, so this Update ends the picture and fades sound 9.
  EXPECT_EQ(UpdateAt(p, 6'000'000), 0u);
  EXPECT_EQ(media.fades.back(), std::make_pair(last, kCueFadeFrames));
}

// Begin finds the first cue at 0.5 s, not at 0, and leaves the index at 0. Update takes cues only
// from index 1 on, so even 3 s plays neither of them.
TEST_F(EventPictureTest, AFirstCueAfterTheStartPlaysNoCueOnAFreshPicture) {
  const orgl::SMovieCue cues[] = {{0.5f, 7}, {1.0f, 8}};
  const orgl::SMovieCueList list = {cues, 2};
  media.cues = &list;
  CEventPicture p(&media, &group);
  p.Setup(kPictureMovie, 1, 255, 0, 1);
  StartMovie(p);
  EXPECT_EQ(p.GetNextCue(), 0u);
  for (u64 us : {600'000u, 1'200'000u, 3'000'000u}) EXPECT_EQ(UpdateAt(p, us), 1u);
  EXPECT_TRUE(media.sounds.empty());
}

TEST_F(EventPictureTest, FadeFactorRisesOverFadeInAndFallsOverFadeOut) {
  CEventPicture p(&media, &group);
  p.Setup(7, 1, 255, 120, 1);  // a 2 s still
  p.SetFades(0.5f, 0.5f);
  const struct {
    f32 step, factor;
  } steps[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.25f, 1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.25f, 0.5f}};
  for (const auto& s : steps) {
    ASSERT_EQ(p.Update(s.step), 1u);
    EXPECT_FLOAT_EQ(p.GetFadeFactor(), s.factor) << p.GetElapsed();
  }
  // No fade time: full strength at both ends (no division by zero).
  CEventPicture q(&media, &group);
  q.Setup(7, 1, 255, 120, 1);
  q.SetFades(0.0f, 0.0f);
  EXPECT_EQ(q.GetFadeFactor(), 1.0f);
  // Just 0.01 s remains, where a fade-out of any usual length would already show.
  ASSERT_EQ(q.Update(1.99f), 1u);
  EXPECT_EQ(q.GetFadeFactor(), 1.0f);
}

TEST_F(EventPictureTest, AlphaAndColourOfStillsAndMovies) {
  CEventPicture p(&media, &group);
  // Alpha lands in the top byte: 64 is 0x40 and 200 is 0xC8. Both 300 and 256 exceed 255 and
  // become 128, or 0x80. The lower bytes tell a still (FF) from a movie (80).
  const struct {
    u32 id;
    u16 alpha;
    u32 colour;
  } cases[] = {{7, 255, 0xFFFFFFFF},
               {7, 300, 0x80FFFFFF},
               {7, 64, 0x40FFFFFF},
               {kPictureMovie, 256, 0x80808080},
               {kPictureMovie, 200, 0xC8808080}};
  for (const auto& c : cases) {
    p.Setup(c.id, 1, c.alpha, 60, 1);
    EXPECT_EQ(p.GetPrim().colour, c.colour) << c.id << " " << c.alpha;
    EXPECT_EQ(p.GetPrim().drawWidth, 1920.0f);
    EXPECT_EQ(p.GetPrim().drawHeight, 1080.0f);
    EXPECT_EQ(p.GetPrim().layer, kEventPictureLayer);
  }
}

TEST_F(EventPictureTest, StillTakesTheSpriteOfItsPictureSheet) {
  LoadPictureSheet();
  CEventPicture p(&media, &group);
  p.Setup(2, 1, 255, 60, 1);
  const CEventPicturePrim& prim = p.GetPrim();
  const SUiSpriteRecord* sprite = group.GetSprite(8623, 0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(prim.texture, sprite->texture);
  EXPECT_EQ(prim.spriteWidth, 1536.0f);
  EXPECT_EQ(prim.spriteHeight, 1080.0f);
  EXPECT_EQ(prim.texRect[0], 0.0f);
  // 1536 / 2048, the right edge of the sprite within its texture.
  EXPECT_EQ(prim.texRect[2], 0.75f);
  EXPECT_EQ(prim.texRect[3], 1080.0f / 2048.0f);

  // Half of the 1 s still is the one moment when both default 0.5 s fades give full strength, so
  // the captured colour keeps its alpha of 255.
  ASSERT_EQ(p.Update(0.5f), 1u);  // faded in
  BeginCapture();
  p.Submit();
  EXPECT_EQ(Draw2DCountLayer(kEventPictureLayer), 1u);
  Draw2DFlushLayers(device);
  const std::vector<talv::testing::S_CAPTURED_QUAD> quads = talv::testing::AllQuads(EndCapture());
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].Left(), 0.0f);
  // The quad spans the whole 1920 although the sprite is 1536 wide, as Setup fixes the drawn size.
  EXPECT_EQ(quads[0].Right(), 1920.0f);
  EXPECT_EQ(quads[0].Bottom(), 1080.0f);
  // Corner 3 is the bottom right one, so it carries the right texture edge.
  EXPECT_EQ(quads[0].corner[3].u, 0.75f);
  EXPECT_EQ(quads[0].Colour(), 0xFFFFFFFFu);
}

TEST_F(EventPictureTest, MovieSubmitsOnlyWhileBusyAndWithAFrame) {
  MakeTexture();
  CEventPicture p(&media, &group);
  p.Setup(kPictureMovie, 1, 255, 0, 1);
  p.Submit();  // not started
  media.active = true;
  media.texture = texture;
  // Player busy and frame available, yet the pending start alone must keep the picture off the
  // layer.
  p.Submit();  // waiting for another movie: not its frames
  EXPECT_EQ(Draw2DCountLayer(kEventPictureLayer), 0u);
  media.active = false;
  media.texture = nullptr;
  StartMovie(p);
  // Started and active, so the missing frame is the only reason that nothing is queued.
  p.Submit();  // no frame yet
  EXPECT_EQ(Draw2DCountLayer(kEventPictureLayer), 0u);
  media.texture = texture;
  p.Submit();
  EXPECT_EQ(Draw2DCountLayer(kEventPictureLayer), 1u);
  EXPECT_EQ(p.GetPrim().texture, &texture->m_binding);
  BeginFrame2D();
  // Flushing empties the layer, so the count of 0 below shows that the last Submit added nothing.
  Draw2DFlushLayers(device);
  media.active = false;
  p.Submit();
  EXPECT_EQ(Draw2DCountLayer(kEventPictureLayer), 0u);
  EndFrame();
}

TEST_F(EventPictureTest, WithoutAPlayerAMovieEndsAtOnceAndReleasesItsCueSound) {
  const orgl::SMovieCue cues[] = {{0.0f, 7}};
  const orgl::SMovieCueList list = {cues, 1};
  media.cues = &list;
  CEventPicture p(&media, &group);
  p.Setup(kPictureMovie, 1, 255, 0, 1);
  StartMovie(p);
  ASSERT_NE(p.GetSoundHandle(), 0u);
  const u32 handle = p.GetSoundHandle();
  // The player disappears in the middle of the movie while a cue sound is held; the next Update
  // has to end the picture and fade that sound once.
  media.player = false;
  EXPECT_EQ(p.Update(1 / 60.0f), 0u);
  EXPECT_EQ(media.fades, (std::vector<std::pair<u32, u32>>{{handle, kCueFadeFrames}}));
  p.Submit();
  EXPECT_EQ(Draw2DCountLayer(kEventPictureLayer), 0u);

  // Set up with none at all, and a movie that cannot start: ended too.
  CEventPicture q(&media, &group);
  q.Setup(kPictureMovie, 1, 255, 0, 1);
  EXPECT_EQ(q.Update(1 / 60.0f), 0u);
  media.player = true;
  // The first movie never ended in the fake; left active, it would make the third picture wait and
  // answer 1.
  media.active = false;
  media.playable = false;
  CEventPicture r(&media, &group);
  r.Setup(kPictureMovie, 1, 255, 0, 1);
  EXPECT_EQ(r.Update(1 / 60.0f), 0u);
  // The callback is registered before the request, so a refused Play has to take it back.
  EXPECT_EQ(media.callback, nullptr);
}

TEST_F(EventPictureTest, StopFadesTheCueSoundAndTheStartCallbackGoesWithThePicture) {
  const orgl::SMovieCue cues[] = {{0.0f, 7}, {1.0f, 8}};
  const orgl::SMovieCueList list = {cues, 2};
  media.cues = &list;
  {
    CEventPicture p(&media, &group);
    p.Setup(kPictureMovie, 1, 255, 0, 1);
    StartMovie(p);
    const u32 handle = p.GetSoundHandle();
    p.Stop();
    EXPECT_EQ(media.fades.back(), std::make_pair(handle, kCueFadeFrames));
    EXPECT_EQ(p.GetCues(), nullptr);
    EXPECT_EQ(media.callback, nullptr);
    // 1.5 s is past the second cue, but Stop dropped the table. The answer is still 1, because
    // Stop does not end the movie or its clock.
    EXPECT_EQ(UpdateAt(p, 1'500'000), 1u);  // no table: no cue
    EXPECT_EQ(media.sounds.size(), 1u);
  }
  {
    // Frees the player left busy by the block above, so the new picture starts at its first
    // Update.
    media.active = false;
    CEventPicture p(&media, &group);
    p.Setup(kPictureMovie, 1, 255, 0, 1);
    // Begin is never called, so the picture is destroyed with its callback still registered and
    // only the destructor can clear it.
    ASSERT_EQ(p.Update(1 / 60.0f), 1u);
    EXPECT_NE(media.callback, nullptr);
  }
  EXPECT_EQ(media.callback, nullptr);  // a start after the picture is gone calls nothing
}

// ---- the primitive ---------------------------------------------------------

class EventPicturePrimTest : public EventPictureTest {};

// Each case breaks one condition of Execute and keeps the others valid. An unmoved mark shows that
// neither a bind nor a draw was recorded.
TEST_F(EventPicturePrimTest, NothingWithoutTextureOrWithNoAlphaFactorOrScale) {
  MakeTexture();
  BeginFrame2D();
  const struct {
    bool texture;
    f32 alphaFactor, scale;
  } cases[] = {{false, 1.0f, 1.0f}, {true, 0.0f, 1.0f}, {true, -1.0f, 1.0f}, {true, 1.0f, 0.0f}, {true, 1.0f, -2.0f}};
  for (const auto& c : cases) {
    CEventPicturePrim prim;
    prim.texture = c.texture ? &texture->m_binding : nullptr;
    prim.alphaFactor = c.alphaFactor;
    prim.scale = c.scale;
    prim.drawWidth = 100;
    prim.drawHeight = 100;
    const u32* from = Mark();
    prim.Execute(device);
    EXPECT_EQ(Mark(), from) << c.texture << " " << c.alphaFactor << " " << c.scale;
  }
  EndFrame();
}

// Two primitives share one texture: the log must hold one bind followed by two draws.
TEST_F(EventPicturePrimTest, QuadIsCentredScaledAndBindsOnlyANewTexture) {
  MakeTexture();
  BeginCapture();
  Draw2DResetState(device);
  CEventPicturePrim a, b;
  for (CEventPicturePrim* p : {&a, &b}) {
    p->texture = &texture->m_binding;
    p->drawWidth = 1920;
    p->drawHeight = 1080;
    p->colour = 0xC8102030;
  }
  a.scale = 0.5f;
  a.alphaFactor = 0.5f;
  // Only the width falls back to the sprite's; the height stays 1080, since the two are chosen
  // separately.
  b.drawWidth = -1.0f;  // the sprite's size
  b.spriteWidth = 200;
  const u32* from = Mark();
  a.Execute(device);
  b.Execute(device);
  const std::vector<std::string> log = LogSince(from);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("SetTextureSampler 4 0 ", 0), 0u);
  EXPECT_EQ(log[1].rfind("DrawQuad2D", 0), 0u);
  EXPECT_EQ(log[2].rfind("DrawQuad2D", 0), 0u);
  EXPECT_EQ(Draw2DBoundTexture(), &texture->m_binding);
  const std::vector<talv::testing::S_CAPTURED_QUAD> quads = talv::testing::AllQuads(EndCapture());
  ASSERT_EQ(quads.size(), 2u);
  // Half of 1920 x 1080 is 960 x 540, centred on (960, 540): 480 to 1440 across and 270 to 810
  // down.
  EXPECT_EQ(quads[0].Left(), 480.0f);
  EXPECT_EQ(quads[0].Top(), 270.0f);
  EXPECT_EQ(quads[0].Right(), 1440.0f);
  EXPECT_EQ(quads[0].Bottom(), 810.0f);
  // 0xC8 is 200, and half of it is 100, or 0x64; the colour bytes pass through unchanged.
  EXPECT_EQ(quads[0].Colour(), 0x64102030u);
  // The 200 wide sprite reaches 100 to each side of 960.
  EXPECT_EQ(quads[1].Left(), 860.0f);
  EXPECT_EQ(quads[1].Right(), 1060.0f);
  EXPECT_EQ(quads[1].Top(), 0.0f);
  EXPECT_EQ(quads[1].Colour(), 0xC8102030u);
}

}  // namespace
