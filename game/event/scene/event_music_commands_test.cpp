#include <gtest/gtest.h>

#include <vector>

#include "game/event/scene/event_sound_table.h"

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
  RunEventChannelMusic(&context, &host, 3);
  EXPECT_TRUE(host.waited.empty());
  EXPECT_EQ(context.musicChannel, 1u);
  host.ready = true;
  for (int i = 0; i < 3; ++i) RunEventChannelMusic(&context, &host, 3);
  context.Reset();  // a new run starts on channel 1 again
  RunEventChannelMusic(&context, &host, 4);
  EXPECT_EQ(host.waited, (std::vector<u32>{1, 2, 1, 1}));
  EXPECT_EQ(context.musicChannel, 2u);
}

TEST(EventMusicCommandsTest, SavedMusicRequestResolvesTrackAndVariant) {
  CEventScriptContext context;
  context.musicRequest = {1, 16, 255, 0, 0, 0};
  context.savedMusic = 123;
  ApplyEventMusicRequest(&context, 1);  // the movie state: the saved music stays
  EXPECT_EQ(context.musicRequest.track, 255);
  ApplyEventMusicRequest(&context, 0);
  EXPECT_EQ(context.musicRequest.track, 12);
  EXPECT_EQ(context.musicRequest.pending, 1u);  // the request stays recorded

  // Nothing saved: the playing track is saved instead (none without a player).
  CEventScriptContext fresh;
  fresh.musicRequest = {1, 16, 255, 0, 0, 0};
  ApplyEventMusicRequest(&fresh, 0);
  EXPECT_EQ(fresh.savedMusic, -1);
  EXPECT_EQ(fresh.musicRequest.track, 255);
}
