/*
 * Checks how the event scripts' music commands reach a music player, directly and by way of a
 * recorded request. Commands 170, 180 and 700 go through RunMusic against a fake player that logs
 * its calls, while the channel music is run against a small host that logs the channels waited
 * for. The context carries the state between commands: the next channel, the saved music and the
 * pending request.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/fake_music_player.h"

namespace {

class MusicHost : public IEventMusicHost {
 public:
  bool IsMusicReady() override { return ready; }
  void WaitForMusic(u32 channel) override { waited.push_back(channel); }
  bool ready = true;
  std::vector<u32> waited;
};

}  // namespace

TEST(EventMusicCommandsTest, ChannelMusicAlternatesAndHoldsTheClock) {
  CEventScriptContext context;
  MusicHost host;
  host.ready = false;
  // While the music is not ready the call neither waits nor moves on to the other channel.
  RunEventChannelMusic(&context, &host, 3);
  EXPECT_TRUE(host.waited.empty());
  EXPECT_EQ(context.musicChannel, 1u);
  host.ready = true;
  for (int i = 0; i < 3; ++i) RunEventChannelMusic(&context, &host, 3);
  // Three ready calls wait on 1, 2 and 1 and would leave 2 as the next channel. The reset puts it
  // back to 1, which is why the last wait in the list below is 1.
  context.Reset();  // a new run starts on channel 1 again
  RunEventChannelMusic(&context, &host, 4);
  EXPECT_EQ(host.waited, (std::vector<u32>{1, 2, 1, 1}));
  EXPECT_EQ(context.musicChannel, 2u);
}

TEST(EventMusicCommandsTest, SavedMusicRequestResolvesTrackAndVariant) {
  CEventScriptContext context;
  // Kind 16 is what command 170 records, and track 255 stands for the saved music.
  context.musicRequest = {1, 16, 255, 0, 0, 0};
  context.savedMusic = 123;
  ApplyEventMusicRequest(&context, GetGameMusicPlayer(), 1);  // the movie state: the saved music stays
  EXPECT_EQ(context.musicRequest.track, 255);
  ApplyEventMusicRequest(&context, GetGameMusicPlayer(), 0);
  // Saved key 123 splits into track 12 and variant 3; the playing test below sees both parts.
  EXPECT_EQ(context.musicRequest.track, 12);
  EXPECT_EQ(context.musicRequest.pending, 1u);  // the request stays recorded

  // Nothing saved: the playing track is saved instead (none without a player).
  CEventScriptContext fresh;
  fresh.musicRequest = {1, 16, 255, 0, 0, 0};
  ApplyEventMusicRequest(&fresh, GetGameMusicPlayer(), 0);
  EXPECT_EQ(fresh.savedMusic, -1);
  EXPECT_EQ(fresh.musicRequest.track, 255);
}

namespace {

using talv::testing::FakeMusicPlayer;

bool RunMusic(CEventScriptContext* context, FakeMusicPlayer* player, u32 requestWord, u16 code, std::vector<u32> cells,
         EventScriptPass pass = EventScriptPass::kCheck) {
  EventScriptCall call;
  call.code = code;
  call.argCount = static_cast<u32>(cells.size());
  // The call only points at the cells, which live as long as this function's by-value parameter,
  // so they outlast the command.
  call.args = cells.data();
  return RunEventMusicCommand(context, player, requestWord, pass, call);
}

}  // namespace

TEST(EventMusicCommandsTest, PlayResolvesSavedMusicAndTheMovieOnlyFlag) {
  FakeMusicPlayer player;
  CEventScriptContext context;
  EXPECT_FALSE(RunMusic(&context, &player, 0, 170, {}));  // the track cell is required
  ASSERT_TRUE(RunMusic(&context, &player, 0, 170, {12}));
  EXPECT_EQ(player.played.back(), (FakeMusicPlayer::Played{12, 0, false, 0, true}));

  // The first saved-music command remembers what plays, the next resumes it.
  player.played.clear();
  player.playing = 123;  // as though the event began while key 123 played
  // Nothing is saved yet, so this first 255 stores key 123 in the context and starts no music. The
  // second one finds it there and plays track 12 with variant 3.
  ASSERT_TRUE(RunMusic(&context, &player, 0, 170, {255}));
  EXPECT_EQ(context.savedMusic, 123);
  EXPECT_TRUE(player.played.empty());
  ASSERT_TRUE(RunMusic(&context, &player, 0, 170, {255}));
  EXPECT_EQ(player.played.back(), (FakeMusicPlayer::Played{12, 3, false, 0, true}));
  player.played.clear();
  ASSERT_TRUE(RunMusic(&context, &player, 1, 170, {255}));  // the movie state keeps its music
  EXPECT_TRUE(player.played.empty());

  // Movie only: played only with the request word.
  ASSERT_TRUE(RunMusic(&context, &player, 0, 170, {12, 2, 1, 1}));
  EXPECT_TRUE(player.played.empty());
  // The bits above the low 16 do not count towards the track: 12 | 0x70000 still plays 12.
  ASSERT_TRUE(RunMusic(&context, &player, 1, 170, {12 | 0x70000, 2, 1, 1}));
  EXPECT_EQ(player.played.back(), (FakeMusicPlayer::Played{12, 2, true, 0, false}));

  ASSERT_TRUE(RunMusic(&context, &player, 0, 180, {700}));
  EXPECT_EQ(player.stops, (std::vector<u32>{700}));
  EXPECT_FALSE(RunMusic(&context, &player, 0, 180, {}));
}

TEST(EventMusicCommandsTest, StreamMusicTakesTheReservedOrSelectedTrackElseRequestsAFadeIn) {
  struct Case {
    i32 reserved, selected;
    u16 track;
    int reservedPlays, selectedPlays, requests;
    i32 lastScene;
  };
  // Track 40 is a battle track (class 1); track 300 lies past the class table.
  const Case cases[] = {
      {0, -1, 40, 1, 0, 0, 40}, {-1, -1, 40, 0, 0, 1, -1}, {-1, 7, 40, 0, 1, 0, 40},
      {5, -1, 12, 0, 0, 1, -1}, {5, -1, 300, 0, 0, 1, -1},
  };
  // In the reserved and selected fields -1 means none, so a reserved 0 is a real entry and gets
  // played. A reserved 5 does not help tracks 12 and 300, which end as plain requests. The last
  // scene track is set only where a reserved or selected play took place.
  for (const Case& c : cases) {
    FakeMusicPlayer player;
    player.reserved = c.reserved;
    player.selected = c.selected;
    CEventScriptContext context;
    // The same player is used for the full command that follows, so the exact counts below also
    // prove that this refused call played nothing.
    EXPECT_FALSE(RunMusic(&context, &player, 0, 700, {c.track}));  // the fade cell is required
    ASSERT_TRUE(RunMusic(&context, &player, 0, 700, {c.track, 1500}));
    EXPECT_EQ(player.reservedPlays, c.reservedPlays) << c.track;
    EXPECT_EQ(player.selectedPlays, c.selectedPlays) << c.track;
    ASSERT_EQ(static_cast<int>(player.played.size()), c.requests) << c.track;
    if (c.requests) {
   EXPECT_EQ(player.played[0], (FakeMusicPlayer::Played{c.track, 0, true, 1500, true}));
    }
    EXPECT_EQ(player.lastScene, c.lastScene);
  }
}

TEST(EventMusicCommandsTest, SkipCheckRecordsTheLastMusicCommandAndTheRequestPlaysIt) {
  FakeMusicPlayer player;
  CEventScriptContext context;
  const auto record = [&](u16 code, std::vector<u32> cells) {
    return RunMusic(&context, &player, 0, code, std::move(cells), EventScriptPass::kSkipCheck);
  };
  ASSERT_TRUE(record(170, {12, 2, 0, 1}));
  EXPECT_TRUE(player.played.empty());  // recorded, not played
  EXPECT_EQ(context.musicRequest.kind, 16u);
  // The stop replaces the play recorded before it. Only the last music command survives the skip,
  // so applying the request gives one stop with value 900.
  ASSERT_TRUE(record(180, {900}));
  EXPECT_EQ(context.musicRequest.kind, 17u);
  EXPECT_EQ(context.musicRequest.value, 900u);
  ApplyEventMusicRequest(&context, &player, 0);
  EXPECT_EQ(player.stops, (std::vector<u32>{900}));

  ASSERT_TRUE(record(700, {33, 1200}));
  EXPECT_EQ(context.musicRequest.kind, 49u);
  ApplyEventMusicRequest(&context, &player, 0);
  // The fade of 1200 comes through the request, but the third field is false here, where the
  // command run directly gives true.
  EXPECT_EQ(player.played.back(), (FakeMusicPlayer::Played{33, 0, false, 1200, true}));
  // The cell count is checked in the skip check as well, so a command without its fade cell is
  // refused there too.
  EXPECT_FALSE(record(700, {33}));
}

