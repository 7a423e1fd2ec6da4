/*
 * Stands in for the music player: play and stop requests are appended to lists, and one number,
 * `playing`, holds the current track and variant for the query methods. Tests set `reserved` and
 * `selected` themselves.
 */
#pragma once
// A music player for tests of the event scene's music commands.
#include <vector>

#include "game/event/scene/event_sound_table.h"

namespace talv::testing {

// Records what the music commands ask of the player.
class FakeMusicPlayer : public IEventMusicPlayer {
 public:
  struct Played {
    u32 track, variant;
    bool fromStart;
    u32 fadeInMs;  // 0: PlayBgm
    bool randomAllowed;
    bool operator==(const Played&) const = default;
  };
  void Play(u32 track, u32 variant, bool fromStart) override {
    // Written in the form of a request without fade: random choice is allowed exactly when the
    // track need not start over.
    played.push_back({track, variant, fromStart, 0, !fromStart});
    playing = static_cast<i32>(track * 10 + variant);
  }
  void PlayRequest(u32 track, u32 variant, bool randomAllowed, bool restart, u32 fadeInMs) override {
    played.push_back({track, variant, restart, fadeInMs, randomAllowed});
    playing = static_cast<i32>(track * 10 + variant);
  }
  // `playing` stays as it was, so IsPlaying still answers true after a stop.
  void Stop(u32 fadeMs) override { stops.push_back(fadeMs); }
  i32 GetPlayingTrack() override { return playing; }
  bool IsPlaying() override { return playing >= 0; }
  bool SetVariant(u32 variant) override {
    if (playing < 0) return false;
    // Swaps the last decimal digit: 123 (track 12, variant 3) with variant 5 becomes 125. Variants
    // must stay within 0-9.
    playing = playing - playing % 10 + static_cast<i32>(variant);
    return true;
  }
  u32 TrackClass(u32 track) override { return track == 40 ? 1 : 0; }
  i32 GetReservedTrack() override { return reserved; }
  i32 GetSelectedTrack() override { return selected; }
  void PlayReservedTrack() override { ++reservedPlays; }
  void PlaySelectedTrack() override { ++selectedPlays; }
  void SetLastSceneTrack(u32 track) override { lastScene = static_cast<i32>(track); }

  std::vector<Played> played;
  std::vector<u32> stops;
  i32 playing = -1;
  i32 reserved = -1;
  i32 selected = -1;
  int reservedPlays = 0;
  int selectedPlays = 0;
  i32 lastScene = -1;
};

}  // namespace talv::testing
