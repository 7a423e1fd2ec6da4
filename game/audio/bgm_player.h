#pragma once
// The music player: every track is a section of one of three interactive
// music packs reached through "BGMLink.g1l"; the section id is the key track
// x 10 + variant, so a change of track inside one pack is a seamless section
// switch of the stream player. It remembers the tracks heard in this battle
// (familiar ones start at a random point), keeps one request waiting while
// the previous music fades out, and gives event scenes whole music packs on
// the main player or on two plain channels. Main thread only.
#include "engine/core/memory.h"
#include "game/audio/at_stream_player.h"

constexpr u32 kBgmTrackCount = 129;
constexpr u32 kBgmNoTrack = 129;

// A music request: the stream player's play block without its fade-out,
// then the track words.
struct S_BGM_REQUEST {
  SOrslStreamPlayBlock block;
  u32 track;
  u32 variant;
  u32 randomAllowed;
  u32 restart;  // no seamless switch
};

class CBgmPlayer {
 public:
  // Tracks by class: 1 and 2 battle tracks (pack 0), 3 (pack 1), 0 (pack 2).
  static u32 TrackClass(u32 track);
  static u32 PackOfClass(u32 cls);
  static u32 MakeTrackKey(u32 track, u32 variant) { return track * 10 + variant; }

  CBgmPlayer() = default;
  virtual ~CBgmPlayer() = default;
  CBgmPlayer(const CBgmPlayer&) = delete;
  CBgmPlayer& operator=(const CBgmPlayer&) = delete;

  // False without the engine sound device or memory; a missing link file
  // leaves the music silent and is no failure. `fileHeap` holds the event
  // scenes' packs and plain players (null: the sound heap).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* soundHeap, orgl::IMemoryAllocator* fileHeap);
  void Term();
  void Update();

  void Play(const S_BGM_REQUEST& request);
  // Channel 0 the main player, 1 and 2 the plain ones.
  void Stop(u32 fadeMs, u32 channel);
  // Track x 10 + variant of the playing section, -1 when silent.
  i32 GetPlayingTrack();
  // Track x 10 + variant the game asked for last (kept while the music is
  // silent or the request waits), -1 after a stop of the main player.
  i32 GetRequestedTrack() const { return m_requested; }
  bool IsPlaying();
  bool IsChannelPlaying(u32 channel);
  void SetVolume(f32 level, u32 fadeMs);
  // The user's music volume: every channel at level x 0.5.
  void SetBaseVolume(f32 level, u32 fadeMs);
  void SetLowPass(u32 hz) { m_lowPassHz = hz; }
  u32 GetLowPass() const { return m_lowPassHz; }
  // A request waits for the previous music to fade out.
  bool HasWaitingRequest() const { return m_pending.track != kBgmNoTrack; }
  // The waiting request's track, kBgmNoTrack when none waits.
  u32 GetPendingTrack() const { return m_pending.track; }
  bool SelectTrack(u32 track);
  void PlaySelectedTrack(bool allowRandom);
  // The track SelectTrack chose, -1 none.
  i32 GetSelectedTrack() const { return m_selectedTrack; }
  // The playing track goes on with `variant` (below 10: the key is track x
  // 10 + variant); false while nothing plays.
  bool SetVariant(u32 variant);
  void ForgetBattleTracks();
  bool HasTrackVariant(u32 track) const;
  // The game data's music table: 8 bytes a track, byte 5 above 1 allows
  // variants. Null: no track has variants.
  void SetMusicTable(const u8* table, u32 size) {
    m_musicTable = table;
    m_musicTableSize = table ? size : 0;
  }

  // Event scenes.
  bool CreateAuxPlayers();
  void ReleaseAuxPlayers();
  bool LoadMusicPack(u32 n);
  void ReleaseMusicPack();
  void PlayPackEntry(u32 entry, u32 channel, bool loop);
  // The plain player of channel 1 or 2; null when it was not made.
  orgl::CSoundStreamPlayer* GetAuxPlayer(u32 channel) const {
    return channel >= 1 && channel <= 2 ? m_auxPlayers[channel - 1] : nullptr;
  }

  // A track from an extra-content archive (kind 5): loaded whole as a stream
  // set, then played with a random start.
  bool PrepareExtraTrack(u32 track);
  bool PlayReservedTrack();
  // The extra track PrepareExtraTrack holds, -1 none.
  i32 GetReservedTrack() const { return m_extraTrack; }

  f32 GetLevel() const { return m_level; }
  bool IsHeard(u32 track) const { return track < kBgmTrackCount && (m_heard[track / 8] >> (track % 8) & 1); }
  CAtStreamPlayer* GetStreamPlayer() const { return m_streamPlayer; }
  orgl::CSoundStreamset* GetLinkSet() const { return m_linkSet; }
  bool HasLinkSet() const { return m_linkSet != nullptr; }

 private:
  void Start(const S_BGM_REQUEST& request, u32 pack);
  void PlayNow(const S_BGM_REQUEST& request, u32 pack);
  void ReleaseExtra();

  orgl::IMemoryAllocator* m_soundHeap = nullptr;
  orgl::IMemoryAllocator* m_fileHeap = nullptr;
  orgl::CSoundDevice* m_device = nullptr;
  CAtStreamPlayer* m_streamPlayer = nullptr;
  orgl::CSoundStreamPlayer* m_auxPlayers[2] = {};
  orgl::CSoundStreamset* m_linkSet = nullptr;
  orgl::CSoundStreamset* m_packSet = nullptr;
  orgl::CSoundStreamset* m_extraSet = nullptr;
  u8* m_linkHead = nullptr;
  u8* m_packHead = nullptr;
  u8* m_extraHead = nullptr;
  void* m_extraData = nullptr;  // the extra track's bytes the set reads
  S_BGM_REQUEST m_pending{{}, kBgmNoTrack, 0, 0, 0};
  u32 m_lowPassHz = 0;
  i32 m_extraTrack = -1;
  i32 m_extraTrackPlaying = -1;
  i32 m_selectedTrack = -1;
  i32 m_requested = -1;
  f32 m_level = 1.0f;
  u32 m_variant = 0;
  i32 m_packKind = -1;
  u8 m_heard[(kBgmTrackCount + 7) / 8] = {};
  const u8* m_musicTable = nullptr;
  u32 m_musicTableSize = 0;
};

extern CBgmPlayer* g_pBgmPlayer;
// The track the last event scene's stream music took from the reserved or
// selected track.
extern u32 LastSceneBgmTrack;

void PlayBgm(u32 track, u32 variant, bool fromStart);
// PlayBgm's request: the player's level, looping, a random start for a
// heard track unless `fromStart`.
S_BGM_REQUEST MakeBgmRequest(u32 track, u32 variant, bool fromStart);
// frames x 1000 / 60 ms.
void StopBgm(u32 frames);
bool IsBgmPlaying();
// Stops a library stream player with {0, fadeMs, mode}.
void StopLibraryStream(COrslStreamPlayer* player, u32 fadeMs, u32 mode);
