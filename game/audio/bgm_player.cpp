/*
 * Plays the background music by streaming sections of a linked music file, and keeps one pending
 * request for when a running stream must fade out first. Play adjusts a request and passes it to
 * Start, which switches section in the running stream, starts at once through PlayNow, or stops
 * the stream and leaves the request for Update. Update therefore has to be called regularly. Event
 * scenes use two auxiliary players, which need CreateAuxPlayers and LoadMusicPack before
 * PlayPackEntry. Extra-content tracks are loaded by PrepareExtraTrack and then started by
 * PlayReservedTrack.
 */
#include "game/audio/bgm_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/core/maths.h"
#include "engine/core/stream.h"
#include "game/audio/se_manager.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "platform/time.h"

using namespace orgl;

// While this is null, PlayBgm and StopBgm do nothing, IsBgmPlaying returns false and
// MakeBgmRequest falls back to level 1.0.
CBgmPlayer* g_pBgmPlayer = nullptr;
u32 LastSceneBgmTrack = 0;

namespace {

constexpr u32 kPackBufferBytes = 0x30800;
constexpr u32 kStreamBufferBytes = 0x80000;
constexpr u32 kPlayerPriority = 6;
constexpr u8 kMusicRoute = 3;
constexpr u32 kLinkHeadBytes = 36;  // three entries
constexpr u32 kPackHeadBytes = 88;  // at most 16 entries
constexpr u32 kPackMaxEntries = 16;
// A pack head is 24 fixed bytes plus 4 per entry. That gives 36 for three entries, 88 for sixteen
// and 28 for one, matching the sizes around it.
constexpr u32 kPackHeadFixed = 24;
constexpr u32 kExtraHeadBytes = 28;
constexpr u32 kSwitchFadeMs = 500;
constexpr u32 kExtraStopFadeMs = 200;
constexpr u32 kRandomFadeInMs = 2000;
constexpr u32 kTermWaits = 10000;
constexpr u32 kPackNameCount = 29;
constexpr u32 kPlayFlags = kOrslPlayVolume | kOrslPlayPitch;

struct S_RANGE {
  u8 first, last, cls;
};
// Tracks not listed are class 0.
constexpr S_RANGE kClassRanges[] = {
    {0, 42, 1},    {76, 80, 1},   {90, 93, 1},   {109, 115, 1}, {121, 121, 1}, {43, 55, 2},   {81, 84, 2},
    {56, 64, 3},   {94, 99, 3},   {105, 108, 3}, {116, 120, 3}, {122, 123, 3}, {126, 127, 3},
};

void FormatPath(char* out, size_t capacity, u32 n) {
  if (n == 0) {
    std::snprintf(out, capacity, "%s/BGM/%s", "", "BGMLink.g1l");
  } else {
    char name[32];
    // Pack numbers start at 1 but file names at 0: n = 5 gives M04_PACK.g1l.
    std::snprintf(name, sizeof name, "M%02u_PACK.g1l", n - 1);
    std::snprintf(out, capacity, "%s/BGM/%s", "", name);
  }
}

// A stream set over the head in `head` (its first `size` bytes) reading the file by path.
CSoundStreamset* OpenSet(CSoundDevice* device, const u8* head, u32 size, const char* path, IMemoryAllocator* heap) {
  // The stream exists for this call only. The callers keep the head block allocated as long as the
  // set and free it after releasing the set.
  CByteArrayInputStream stream;
  if (!stream.Open(head, 0, size)) return nullptr;
  return LoadSoundStreamset(device, &stream, path, 0, heap);
}

void ReleaseSet(CSoundStreamset** set) {
  if (*set) ReleaseResourceRef(*set);
  *set = nullptr;
}

void FreeBlock(IMemoryAllocator* heap, void* block) {
  if (block && heap) heap->Free(block);
}

f32 RandomStartFraction() {
  const u32 x = StepSharedRandom();
  // The remainder is at most 65534 and the factor is 1 / 65536, so the result runs from 0 to just
  // under 1 and can't point at the very end of a track.
  return static_cast<f32>((x >> 16) % 65535) * 1.5258789e-5f;
}

}  // namespace

u32 CBgmPlayer::TrackClass(u32 track) {
  for (const S_RANGE& r : kClassRanges) {
    if (track >= r.first && track <= r.last) return r.cls;
  }
  return 0;
}

// Classes 1 and 2 share pack 0, so going from track 5 to track 50 can be a section change in the
// running stream. Class 3 uses pack 1 and class 0 uses pack 2.
u32 CBgmPlayer::PackOfClass(u32 cls) { return cls == 1 || cls == 2 ? 0 : cls == 3 ? 1 : 2; }

// ---- life --------------------------------------------------------------------------------

bool CBgmPlayer::Init(IMemoryAllocator* soundHeap, IMemoryAllocator* fileHeap) {
  m_device = GetSoundDevice(0);
  if (!m_device || !soundHeap) return false;
  m_soundHeap = soundHeap;
  m_fileHeap = fileHeap ? fileHeap : soundHeap;
  const S_AT_STREAM_PLAYER_PARAMS params{m_device, kPackBufferBytes, 2, kStreamBufferBytes, kStreamBufferBytes,
                                         {0, 0},   kPlayerPriority,  0};
  m_streamPlayer = CAtStreamPlayer::Create(params, soundHeap);
  if (!m_streamPlayer) return false;
  (void)m_streamPlayer->GetEngine()->SetOutputRoute(kMusicRoute);
  // Track 0 is a real track, so an empty request needs this marker instead of zero.
  m_pending.track = kBgmNoTrack;

  char path[64];
  FormatPath(path, sizeof path, 0);
  m_linkHead = static_cast<u8*>(LoadFileByPathHead(path, soundHeap, kLinkHeadBytes, false));
  // No link file: the music stays silent.
  if (m_linkHead) m_linkSet = OpenSet(m_device, m_linkHead, kLinkHeadBytes, path, soundHeap);
  m_lowPassHz = 0;
  m_level = 1.0f;
  m_packKind = -1;
  m_requested = -1;
  std::memset(m_heard, 0, sizeof m_heard);
  // A missing link file is not a failure: requests are still accepted, and PlayNow drops them.
  return true;
}

void CBgmPlayer::Term() {
  if (m_streamPlayer) {
    (void)m_streamPlayer->Stop(0, 0, 0);
    for (CSoundStreamPlayer* aux : m_auxPlayers) {
      if (aux) StopLibraryStream(aux->GetLibraryPlayer(), 0, 0);
    }
    COrslDeviceCore* device = m_device->GetLibraryDevice();
    // The loop updates the device itself while the stop takes effect, and the limit keeps shutdown
    // from hanging if the stream doesn't end.
    for (u32 i = 0; i < kTermWaits; ++i) {
      (void)OrslDeviceUpdate(device, 0);
      if (!(m_streamPlayer->GetState() & 1) && !m_streamPlayer->IsBusy()) break;
      plat::Sleep(1);
    }
  }
  // Players go before the sets they read from, and sets before their head blocks. Another order
  // would leave a player or a set pointing at released data.
  ReleaseAuxPlayers();
  if (m_streamPlayer) ReleaseResourceRef(m_streamPlayer);
  m_streamPlayer = nullptr;
  ReleaseSet(&m_linkSet);
  ReleaseMusicPack();
  ReleaseExtra();
  FreeBlock(m_soundHeap, m_linkHead);
  m_linkHead = nullptr;
  m_packKind = -1;
  m_requested = -1;
  m_pending.track = kBgmNoTrack;
}

void CBgmPlayer::Update() {
  if (!m_streamPlayer) return;
  (void)m_streamPlayer->SetLowPass(m_lowPassHz);
  if (m_pending.track != kBgmNoTrack && !(m_streamPlayer->GetState() & 1)) {
    // PlayNow takes its request by reference and clears m_pending.track first. Passing m_pending
    // itself would make it build the key from the empty marker, hence the copy.
    const S_BGM_REQUEST request = m_pending;
    PlayNow(request, PackOfClass(TrackClass(request.track)));
  }
}

// ---- requests ----------------------------------------------------------------------------

void CBgmPlayer::Play(const S_BGM_REQUEST& in) {
  // Past the table there is no class, heard bit or flag to keep.
  if (in.track >= kBgmTrackCount) return;
  // Recorded before the player check, so the wish is remembered even when nothing can play.
  m_requested = static_cast<i32>(MakeTrackKey(in.track, in.variant));
  if (!m_streamPlayer) return;
  S_BGM_REQUEST r = in;
  const u32 cls = TrackClass(r.track);
  // The heard bit is tested before it is set below, so a track's first play starts at its
  // beginning. Class 0 tracks don't get a random start.
  if (r.randomAllowed && IsHeard(r.track) && cls != 0) {
    const f32 fraction = RandomStartFraction();
    // The field receives the raw bits of the float, and the start-fraction flag marks them as a
    // fraction.
    std::memcpy(&r.block.startPosition, &fraction, sizeof fraction);
    r.block.fadeInMs = kRandomFadeInMs;
    r.block.flags |= kOrslPlayStartFraction;
  }
  // One bit per track: track 13 is bit 5 of byte 1.
  m_heard[r.track / 8] |= static_cast<u8>(1u << (r.track % 8));
  // The game flag outlives the heard bit, which ForgetBattleTracks can clear. SelectTrack accepts
  // only tracks whose flag is set.
  SetGameFlag(r.track);
  m_variant = r.variant;
  // m_variant above keeps the variant asked for, while the request falls back to 0 if the track
  // has no others.
  if (r.variant && !HasTrackVariant(r.track)) r.variant = 0;
  // Class 0 tracks are restarted and not switched by section, except track 69 in variants 1 and 3.
  // This has to follow the fallback above, since it looks at the variant that will really play.
  if (cls == 0 && !(r.track == 69 && (r.variant == 1 || r.variant == 3))) r.restart = 1;
  Start(r, PackOfClass(cls));
  // Set again because the variant may have dropped to 0 and because Stop, called from Start,
  // resets it to -1.
  m_requested = static_cast<i32>(MakeTrackKey(r.track, r.variant));
}

void CBgmPlayer::Start(const S_BGM_REQUEST& r, u32 pack) {
  const u32 key = MakeTrackKey(r.track, r.variant);
  if (m_streamPlayer->GetState() & 1) {
    const bool samePack = m_packKind == static_cast<i32>(pack);
    // The same section is already playing: it goes on untouched, even if the request asks for a
    // restart or another volume.
    if (samePack && m_streamPlayer->GetSection() == key) return;
    // The stream keeps running and changes section, with volume and pitch moving over the
    // request's fade time.
    if (samePack && !r.restart) {
      (void)m_streamPlayer->SetSection(key);
      (void)m_streamPlayer->SetVolume(r.block.volume, r.block.fadeInMs);
      (void)m_streamPlayer->SetPitch(r.block.pitch, r.block.fadeInMs);
      m_level = r.block.volume;
      m_packKind = static_cast<i32>(pack);
      m_pending.track = kBgmNoTrack;
      return;
    }
    // Stop clears the pending request, so the new one must be stored after it. Stop also sets
    // m_packKind to -1, so a request arriving during the fade comes through here again and
    // replaces the waiting one.
    Stop(kSwitchFadeMs, 0);
    m_pending = r;
    return;
  }
  PlayNow(r, pack);
}

void CBgmPlayer::PlayNow(const S_BGM_REQUEST& r, u32 pack) {
  m_pending.track = kBgmNoTrack;
  if (!m_linkSet) return;  // silent music
  (void)m_streamPlayer->PlayBlock(m_linkSet, pack, r.block, MakeTrackKey(r.track, r.variant));
  m_packKind = static_cast<i32>(pack);
  m_level = r.block.volume;
}

void CBgmPlayer::Stop(u32 fadeMs, u32 channel) {
  // Channel 0 is the main music stream; 1 and 2 are the auxiliary players at index channel - 1.
  if (channel == 0) {
    m_requested = -1;
    if (m_streamPlayer) (void)m_streamPlayer->Stop(fadeMs, 0, 0);
  } else if (channel <= 2 && m_auxPlayers[channel - 1]) {
    StopLibraryStream(m_auxPlayers[channel - 1]->GetLibraryPlayer(), fadeMs, 0);
  }
  m_pending.track = kBgmNoTrack;
  m_packKind = -1;
  m_extraTrackPlaying = -1;
}

i32 CBgmPlayer::GetPlayingTrack() {
  if (!m_streamPlayer || !(m_streamPlayer->GetState() & 1)) return -1;
  // Despite the method's name this is the section key, with the variant in its last decimal digit,
  // and not the bare track number.
  return static_cast<i32>(m_streamPlayer->GetSection());
}

bool CBgmPlayer::IsPlaying() { return m_streamPlayer && (m_streamPlayer->GetState() & 1); }

bool CBgmPlayer::IsChannelPlaying(u32 channel) {
  if (channel == 0) return IsPlaying();
  if (channel > 2 || !m_auxPlayers[channel - 1]) return false;
  return (OrslStreamGetState(m_auxPlayers[channel - 1]->GetLibraryPlayer()) & kOrslStrStarted) != 0;
}

void CBgmPlayer::SetVolume(f32 level, u32 fadeMs) {
  if (m_streamPlayer) (void)m_streamPlayer->SetVolume(level, fadeMs);
  // Stored even without a stream player. PlayReservedTrack starts its track at this level.
  m_level = level;
}

void CBgmPlayer::SetBaseVolume(f32 level, u32 fadeMs) {
  // Scales the channel by half, so level 1.0 becomes 0.5, and leaves m_level alone. The fade lasts
  // at least 1 ms.
  if (m_streamPlayer) (void)m_streamPlayer->SetChannelVolume(level * 0.5f, std::max(fadeMs, 1u));
}

bool CBgmPlayer::SelectTrack(u32 track) {
  if (track >= kBgmTrackCount || !IsGameFlagSet(track)) return false;
  StopBgm(0);
  m_selectedTrack = static_cast<i32>(track);
  return true;
}

void CBgmPlayer::PlaySelectedTrack(bool allowRandom) {
  // A negative selection turns into a very large unsigned number, which Play rejects as past the
  // table.
  PlayBgm(static_cast<u32>(m_selectedTrack), 0, !allowRandom);
}

bool CBgmPlayer::SetVariant(u32 variant) {
  // The variant is one decimal digit of the key: variant 1 on key 53 gives 53 - 3 + 1 = 51. A
  // value of 10 would run into the next track's keys.
  if (variant > 9 || !IsPlaying()) return false;
  const u32 key = m_streamPlayer->GetSection();
  (void)m_streamPlayer->SetSection(key - key % 10 + variant);
  m_variant = variant;
  return true;
}

void CBgmPlayer::ForgetBattleTracks() {
  for (u32 t = 0; t < kBgmTrackCount; ++t) {
    const u32 cls = TrackClass(t);
    // Classes 1 and 2 lose their heard bit, so their next play starts at the beginning again.
    // Class 3 tracks keep theirs.
    if (cls == 1 || cls == 2) m_heard[t / 8] &= static_cast<u8>(~(1u << (t % 8)));
  }
}

bool CBgmPlayer::HasTrackVariant(u32 track) const {
  // Each track has an 8-byte record, and byte 5 must be above 1. Track 5 needs a table of at least
  // 48 bytes and reads byte 45. The 64-bit product can't wrap, and without a table the answer is
  // false.
  return track < kBgmTrackCount && m_musicTable && u64{track} * 8 + 8 <= m_musicTableSize &&
         m_musicTable[track * 8 + 5] > 1;
}

// ---- event scenes ------------------------------------------------------------------------

bool CBgmPlayer::CreateAuxPlayers() {
  if (!m_device) return false;
  // The option is capped at 15 and scaled to 0 to 1, so 3 gives 0.2.
  const f32 volume = static_cast<f32>(std::min(g_GameOptions.m_volumes[3], 15u)) / 15.0f;
  for (CSoundStreamPlayer*& aux : m_auxPlayers) {
    if (aux) continue;
    aux = CreateSoundStreamPlayer(m_device, m_fileHeap);
    if (!aux) {
      // Both players or none: one failure also releases a player that existed before the call.
      ReleaseAuxPlayers();
      return false;
    }
    (void)OrslStreamSetVolume(aux->GetLibraryPlayer(), volume, 0);
  }
  return true;
}

void CBgmPlayer::ReleaseAuxPlayers() {
  for (CSoundStreamPlayer*& aux : m_auxPlayers) {
    if (aux) ReleaseResourceRef(aux);
    aux = nullptr;
  }
}

bool CBgmPlayer::LoadMusicPack(u32 n) {
  // The old pack goes first, so a failed load leaves no pack and PlayPackEntry then does nothing
  // on channels 1 and 2.
  ReleaseMusicPack();
  if (n >= kPackNameCount || !m_device) return false;
  char path[64];
  FormatPath(path, sizeof path, n);
  u8* head = static_cast<u8*>(LoadFileByPathHead(path, m_fileHeap, kPackHeadBytes, false));
  if (!head) return false;
  // The head is read into 88 bytes: at most 16 entries.
  const u32 count = LoadLe32(head + 20);
  if (count == 0 || count > kPackMaxEntries) {
    m_fileHeap->Free(head);
    return false;
  }
  // The size covers just the entries present: five give 24 + 20 = 44 bytes. The count check above
  // keeps it within the 88 bytes read.
  m_packSet = OpenSet(m_device, head, kPackHeadFixed + 4 * count, path, m_fileHeap);
  if (!m_packSet) {
    m_fileHeap->Free(head);
    return false;
  }
  // The member takes over the block only on success; the failure paths above free it themselves.
  m_packHead = head;
  return true;
}

void CBgmPlayer::ReleaseMusicPack() {
  ReleaseSet(&m_packSet);
  FreeBlock(m_fileHeap, m_packHead);
  m_packHead = nullptr;
}

void CBgmPlayer::PlayPackEntry(u32 entry, u32 channel, bool loop) {
  if (channel == 0) {
    // Channel 0 plays from the link file, while the auxiliary channels use the pack from
    // LoadMusicPack.
    if (m_streamPlayer && m_linkSet) (void)m_streamPlayer->PlayLoop(m_linkSet, entry, true, 0);
    return;
  }
  if (channel > 2 || !m_auxPlayers[channel - 1] || !m_packSet) return;
  u32 offset = 0;
  if (!m_packSet->GetStreamOffset(entry, &offset)) return;
  (void)OrslStreamPlaySimple(m_auxPlayers[channel - 1]->GetLibraryPlayer(), m_packSet->GetFile(), offset,
                             loop ? 1 : 0, 0, 0);
}

// ---- extra-content tracks ----------------------------------------------------------------

void CBgmPlayer::ReleaseExtra() {
  // The set is released before the head and data it was built on. Resetting m_extraTrack
  // afterwards makes PrepareExtraTrack load again instead of reporting the old track as ready.
  ReleaseSet(&m_extraSet);
  FreeBlock(m_soundHeap, m_extraHead);
  FreeBlock(m_soundHeap, m_extraData);
  m_extraHead = nullptr;
  m_extraData = nullptr;
  m_extraTrack = -1;
}

bool CBgmPlayer::PrepareExtraTrack(u32 track) {
  // Preparing the same track twice costs nothing and doesn't stop the music.
  if (m_extraTrack == static_cast<i32>(track) && m_extraSet) return true;
  CDlcArchiveList* list = g_pDlcArchiveList;
  if (!list || !list->HasArchive(kDlcKindMusic, track) || !m_device) return false;
  Stop(kExtraStopFadeMs, 0);
  ReleaseExtra();
  m_extraHead = static_cast<u8*>(list->LoadItem(kDlcKindMusic, track, m_soundHeap, 0, kExtraHeadBytes));
  if (!m_extraHead) return false;
  // The item is a one-entry "_L1G" pack; its bytes are kept for the set.
  const DlcArchiveItem* item = list->Find(kDlcKindMusic, track);
  m_extraData = item && item->size <= UINT32_MAX ? list->LoadItem(kDlcKindMusic, track, m_soundHeap, 0, 0) : nullptr;
  if (m_extraData) {
    CByteArrayInputStream stream;
    if (stream.Open(m_extraHead, 0, kExtraHeadBytes)) {
      m_extraSet = LoadSoundStreamset(m_device, &stream, m_extraData, static_cast<u32>(item->size), m_soundHeap);
    }
  }
  // One exit for every failure since the head was loaded: missing or oversized data, a stream that
  // won't open, or a set that won't load.
  if (!m_extraSet) {
    ReleaseExtra();
    return false;
  }
  m_extraTrack = static_cast<i32>(track);
  return true;
}

bool CBgmPlayer::PlayReservedTrack() {
  if (!m_extraSet || !m_streamPlayer) return false;
  SOrslStreamPlayBlock block{};
  // Unlike Play, this starts at a random point every time, whether or not the track was heard
  // before.
  block.flags = kPlayFlags | kOrslPlayStartFraction;
  block.route = kMusicRoute;
  const f32 fraction = RandomStartFraction();
  std::memcpy(&block.startPosition, &fraction, sizeof fraction);
  block.fadeInMs = kRandomFadeInMs;
  block.volume = m_level;
  block.loopCount = -1;
  (void)m_streamPlayer->PlayBlock(m_extraSet, 0, block, 0);
  (void)m_streamPlayer->SetVolume(m_level, 0);
  m_extraTrackPlaying = m_extraTrack;
  // With no pack recorded, the next Play can't take the section-switch path and stops this track
  // first. Clearing the pending request keeps Update from starting an older one later.
  m_packKind = -1;
  m_pending.track = kBgmNoTrack;
  return true;
}

// ---- game-wide calls ---------------------------------------------------------------------

void PlayBgm(u32 track, u32 variant, bool fromStart) {
  if (g_pBgmPlayer) g_pBgmPlayer->Play(MakeBgmRequest(track, variant, fromStart));
}

S_BGM_REQUEST MakeBgmRequest(u32 track, u32 variant, bool fromStart) {
  S_BGM_REQUEST r{};
  r.block.flags = kPlayFlags;
  r.block.route = kMusicRoute;
  r.block.volume = g_pBgmPlayer ? g_pBgmPlayer->GetLevel() : 1.0f;
  r.block.loopCount = -1;
  r.track = track;
  r.variant = variant;
  // fromStart sets two fields in opposite ways: it rules out a random start and asks for a restart
  // even within the same pack.
  r.randomAllowed = fromStart ? 0 : 1;
  r.restart = fromStart ? 1 : 0;
  return r;
}

void StopBgm(u32 frames) {
  // Converts frames at 60 per second to milliseconds: 30 frames give 500. The product is 64-bit
  // because frames * 1000 would overflow 32 bits from 4,294,968 frames on.
  if (g_pBgmPlayer) g_pBgmPlayer->Stop(static_cast<u32>(u64{frames} * 1000 / 60), 0);
}

bool IsBgmPlaying() { return g_pBgmPlayer && g_pBgmPlayer->IsPlaying(); }

void StopLibraryStream(COrslStreamPlayer* player, u32 fadeMs, u32 mode) {
  const SOrslStreamStopBlock stop{0, fadeMs, mode};
  (void)OrslStreamStop(player, &stop);
}
