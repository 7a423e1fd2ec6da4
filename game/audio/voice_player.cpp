/*
 * Plays one voice line at a time from a single buffer. Request looks the line up and marks it as
 * loading, LoadJob fills the buffer as a background job, and Update takes in the finished load and
 * starts the line once a start has been asked for. The flags and the voice id carry the state
 * between the job and the caller, with an id of -1 meaning no line. A start may be asked for while
 * the load still runs, but only after Request, which clears the flags.
 */
#include "game/audio/voice_player.h"

#include <algorithm>
#include <cstring>

#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/core/stream.h"

CVoicePlayer* g_pVoicePlayer = nullptr;

namespace {

// Channel 0 as a bit mask; the library's status call takes the plain index 0 instead.
constexpr u32 kChannelMask = 1;
constexpr u32 kFlagsCentre = 0x2;  // a mono line plays from the centre speaker
constexpr u32 kFlagsMeter = 0x4;   // its level is measured
constexpr u32 kRouteQuiet = 1;     // the main mix
constexpr u32 kRouteDucking = 2;   // the main mix, ducking the groups while the line sounds
constexpr u32 kVoiceMaxFadeMs = 30000;

// Lines that play without the reverb send among ids 3,995-7,004.
constexpr i32 kDrySends[] = {4138, 5062, 5101, 5240, 5754, 6220, 6294, 6346};

void PutWord(u8* at, u32 value) { std::memcpy(at, &value, sizeof(value)); }

}  // namespace

CVoicePlayer::~CVoicePlayer() { Term(); }

// Id 0 and event lines send fully, as do ids 3,995-7,004 except the listed ones. So 4137 gives 1,
// 4138 gives 0, and 3994 gives 0 for lying outside the range.
f32 CVoicePlayer::SendLevelOf(i32 id) {
  if (id == 0 || IsEventVoiceId(id)) return 1.0f;
  if (id < 3995 || id > 7004) return 0.0f;
  return std::find(std::begin(kDrySends), std::end(kDrySends), id) == std::end(kDrySends) ? 1.0f : 0.0f;
}

// On failure the parts made so far stay in their fields, and Term releases them.
bool CVoicePlayer::Init(orgl::IMemoryAllocator* soundHeap, const char** failure) {
  auto fail = [&](const char* why) {
    if (failure) *failure = why;
    return false;
  };
  orgl::CSoundDevice* device = orgl::GetSoundDevice(0);
  if (!device) return fail("no engine sound device");
  m_heap = soundHeap;
  m_streamSet = orgl::CreateSoundInMemoryStreamPlayer(device, 1, soundHeap);
  if (!m_streamSet) return fail("the voice stream set could not be made");
  // Only the fixed-size index at the front of the archive is kept in memory; the lines themselves
  // are read one by one in LoadJob.
  m_voiceIndex = static_cast<u8*>(orgl::LoadFileByPathHead(kVoiceArchivePath, soundHeap, kVoiceIndexSize, false));
  if (!m_voiceIndex) return fail("the voice archive /Data/Sound/Voice/VOICE.BIN is missing or short");
  // The table points into m_voiceIndex rather than owning a copy, so Term has to clear it when it
  // frees the index.
  m_voiceTable.Set(m_voiceIndex + kVoiceTableHeadSize, ReadVoiceTableCount(m_voiceIndex, kVoiceLineCount));
  // A head with one stream, built once. StartLine reads it as if it came from a file and pairs it
  // with whichever line the buffer holds.
  std::memcpy(m_memoryHead, "_L1G0000", 8);
  PutWord(m_memoryHead + 8, sizeof(m_memoryHead));
  PutWord(m_memoryHead + 12, sizeof(m_memoryHead));
  PutWord(m_memoryHead + 16, 0);
  PutWord(m_memoryHead + 20, 1);
  PutWord(m_memoryHead + 24, 0);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  m_buffer = static_cast<u8*>(soundHeap->AllocAligned(kVoiceBufferSize, 16, &info));
  if (!m_buffer) return fail("no memory for the voice buffer");
  m_voiceId = -1;
  m_flags = 0;
  m_requestLevel = 1.0f;
  m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  m_nearDistance = 500.0f;
  m_farDistance = 10000.0f;
  m_voiceLevel = kLevelScale;
  return true;
}

// Clears each pointer after releasing it, so a second call, such as the destructor's after an
// explicit one, finds nothing left to free.
void CVoicePlayer::Term() {
  // A load job holds a raw pointer to this player and writes into m_buffer, so it has to be
  // finished and cancelled before anything below is freed.
  if (m_loadBusy && g_pBackReadMgr) {
    (void)g_pBackReadMgr->Flush();
    g_pBackReadMgr->CancelJob(&CVoicePlayer::LoadJob);
  }
  m_loadBusy = 0;
  ReleaseEventVoices();
  // The player first: it lets go of the line's file.
  if (m_streamSet) orgl::ReleaseResourceRef(m_streamSet);
  m_streamSet = nullptr;
  if (m_lineSet) orgl::ReleaseResourceRef(m_lineSet);
  m_lineSet = nullptr;
  if (m_voiceIndex) m_heap->Free(m_voiceIndex);
  m_voiceIndex = nullptr;
  m_voiceTable.Set(nullptr, 0);
  if (m_buffer) m_heap->Free(m_buffer);
  m_buffer = nullptr;
  m_voiceId = -1;
  m_flags = 0;
}

COrslStrSet* CVoicePlayer::GetLibrarySet() const { return m_streamSet ? m_streamSet->GetLibrarySet() : nullptr; }

// For event id 123045 the event is 23 and the entry 45, found only while event 23's table is
// loaded. With none loaded the number is -1, which as a u32 matches no event. Callers check
// IsVoiceId first, so an ordinary id is not negative here.
bool CVoicePlayer::FindLine(i32 id, S_VOICE_LINE* out) const {
  if (!IsEventVoiceId(id)) return m_voiceTable.GetLine(static_cast<u32>(id), out);
  return EventOfVoiceId(id) == static_cast<u32>(m_eventNumber) &&
         m_eventTable.GetLine(EventEntryOfVoiceId(id), out);
}

// One reference is the player's own. Any more mean that the library still holds the stream file
// lying over m_buffer.
bool CVoicePlayer::BufferFree() const { return !m_lineSet || orgl::ReadResourceRefCount(m_lineSet) <= 1; }

// Returns 1 once the request is taken, even if its read cannot be queued yet, and 0 when refused.
// A load in progress refuses a new request, while a line that is playing is cut off for it.
u32 CVoicePlayer::Request(u32 channel, i32 id) {
  if (channel != 0 || !IsVoiceId(id) || m_loadBusy || !m_buffer) return 0;
  if (IsEventVoiceId(id) && EventOfVoiceId(id) != static_cast<u32>(m_eventNumber)) return 0;
  S_VOICE_LINE line{};
  // A line larger than the buffer (or empty) is refused.
  if (!FindLine(id, &line) || line.size == 0 || line.size > kVoiceBufferSize) return 0;
  if (m_flags.load() & kVoicePlaying) Stop(0, 0, true);
  m_voiceId = -1;
  m_flags = 0;
  m_loadBusy = 1;
  m_cancelLoad = 0;
  // The size, the id and the loading flag are all set before the job can be queued, because
  // LoadJob checks each of them.
  m_dataSize = line.size;
  m_voiceId = id;
  m_flags = kVoiceLoading;
  // The buffer is written only once the library has let go of the last line.
  m_loadQueued = false;
  // If the buffer is still held or no job can be added, FinishLoad tries again on later updates.
  if (BufferFree()) (void)QueueLoad();
  return 1;
}

bool CVoicePlayer::QueueLoad() {
  if (!g_pBackReadMgr) return false;
  // Callers have checked BufferFree, so this gives up the last reference before the job overwrites
  // the bytes beneath the old file.
  if (m_lineSet) orgl::ReleaseResourceRef(m_lineSet);
  m_lineSet = nullptr;
  // The job is identified by its function, and a new one is added only when that slot is free.
  const u32 before = g_pBackReadMgr->GetJobState(&CVoicePlayer::LoadJob);
  if (before != eBACK_READ_FREE) return false;
  m_loadQueued = g_pBackReadMgr->AddJob(&CVoicePlayer::LoadJob, nullptr, kLoadPriority, reinterpret_cast<u64>(this));
  return m_loadQueued;
}

void CVoicePlayer::LoadJob(u64 self) {
  auto* p = reinterpret_cast<CVoicePlayer*>(self);
  const i32 id = p->m_voiceId.load();
  if (!IsVoiceId(id) || !(p->m_flags.load() & kVoiceLoading)) return;
  S_VOICE_LINE line{};
  // The lookup is repeated here. Requiring the size Request compared with the buffer keeps the
  // read within m_buffer even if the table has changed since.
  bool ok = p->FindLine(id, &line) && line.size == p->m_dataSize;
  if (ok && !IsEventVoiceId(id)) {
    ok = orgl::LoadFileByPathPart(kVoiceArchivePath, p->m_buffer, line.position, line.size, false) != nullptr;
  } else if (ok) {
    ok = orgl::g_pDlcArchiveList && orgl::g_pDlcArchiveList->LoadFile(orgl::kDlcKindVoice, EventOfVoiceId(id),
                                                                       p->m_buffer, kVoiceBufferSize, line.position,
                                                                       line.size) != nullptr;
  }
  if (!ok) {
    p->m_flags.fetch_and(~kVoiceLoading);
    // An invalid id is how FinishLoad learns that the read failed.
    p->m_voiceId = -1;
  }
}

// Ends a load in one of three ways, failed, cancelled or loaded, and returns early while the job
// is pending or has yet to be queued. m_loadBusy stays set until then, which keeps Request closed.
void CVoicePlayer::FinishLoad() {
  if (!m_loadQueued) {
    if (!m_cancelLoad.load() && IsVoiceId(m_voiceId.load())) {
      // Still waiting for the buffer or for a job slot.
      if (BufferFree()) (void)QueueLoad();
      return;
    }
    // Dropped before its read began.
  } else {
    const u32 state = g_pBackReadMgr ? g_pBackReadMgr->GetJobState(&CVoicePlayer::LoadJob) : eBACK_READ_FREE;
    if (state == eBACK_READ_QUEUED || state == eBACK_READ_RUNNING) return;
    // A finished job keeps its slot until cancelled, and QueueLoad needs the slot free.
    if (state == eBACK_READ_DONE) g_pBackReadMgr->CancelJob(&CVoicePlayer::LoadJob);
  }
  if (!IsVoiceId(m_voiceId.load())) {
    m_flags.fetch_and(~kVoiceLoading);  // the read failed
  } else if (m_cancelLoad.load()) {
    m_flags.fetch_and(~kVoiceLoading);
    m_voiceId = -1;
  } else {
    // The other flags are kept, so a start, position or quiet request made during the load still
    // counts.
    m_flags = (m_flags.load() & ~kVoiceLoading) | kVoiceLoaded;
  }
  m_loadBusy = 0;
  m_loadQueued = false;
  m_cancelLoad = 0;
}

void CVoicePlayer::Update() {
  if (m_loadBusy) FinishLoad();
  const i32 id = m_voiceId.load();
  if (!IsVoiceId(id)) return;
  const u32 flags = m_flags.load();
  // Nothing starts until the line is in the buffer and someone has asked for it to play, whichever
  // came first.
  if ((flags & (kVoiceLoaded | kVoiceStartWanted)) != (kVoiceLoaded | kVoiceStartWanted)) return;
  if (!(flags & kVoicePlaying)) {
    StartLine();
    return;
  }
  SOrslStrSetStatus status{};
  f32 level = 0.0f;
  // Bit 0 of the status means the channel is still sounding. When it is clear, or the status call
  // fails, the line counts as ended and the id goes back to -1.
  if (OrslStrSetGetStatus(GetLibrarySet(), 0, &status, &level) == kOrslOk && (status.status & 1)) return;
  m_flags.fetch_and(~kVoicePlaying);
  m_voiceId = -1;
}

void CVoicePlayer::StartLine() {
  const i32 id = m_voiceId.load();
  const u32 flags = m_flags.load();
  if (m_lineSet) orgl::ReleaseResourceRef(m_lineSet);
  orgl::CByteArrayInputStream head;
  (void)head.Open(m_memoryHead, 0, sizeof(m_memoryHead));
  // The stream file covers the loaded line alone.
  m_lineSet = orgl::LoadSoundStreamset(orgl::GetSoundDevice(0), &head, m_buffer, m_dataSize, m_heap);
  u32 offset = 0;
  COrslStrSet* set = GetLibrarySet();
  // No library call has been made at this point, so dropping the id is enough to give the line up.
  if (!m_lineSet || !set || !m_lineSet->GetStreamOffset(0, &offset)) {
    m_voiceId = -1;  // the line cannot play: dropped
    return;
  }
  SOrslStrSetPlayCommon common{};
  common.flags = kFlagsMeter | ((flags & kVoiceSixOutputs) ? kFlagsCentre : 0);
  // The general voice level times this line's own, held to 0..1: a product of 1.5 plays at 1.0.
  common.volume = std::clamp(m_voiceLevel * m_requestLevel, 0.0f, 1.0f);
  common.pitch = 0.0f;
  common.startPosition = m_constantWord;
  // The play parameter is the fade-in time in milliseconds, capped at 30,000.
  common.fadeInMs = std::min(m_playParam, kVoiceMaxFadeMs);
  common.sendLevel = SendLevelOf(id);
  common.lowPassHz = 0;
  common.route = (flags & kVoiceQuiet) ? kRouteQuiet : kRouteDucking;
  i32 result;
  if (flags & kVoicePositioned) {
    SOrslStrSetPlay3dBlock block{};
    block.common = common;
    std::memcpy(block.position, &m_position, sizeof(block.position));
    std::memcpy(block.velocity, &m_velocity, sizeof(block.velocity));
    block.minDistance = m_nearDistance;
    block.maxDistance = m_farDistance;
    result = OrslStrSetPlay3d(set, kChannelMask, m_lineSet->GetFile(), offset, &block, nullptr);
  } else {
    SOrslStrSetPlayBlock block{};
    block.common = common;
    block.pan = std::clamp(m_playParam2, -1.0f, 1.0f);
    result = OrslStrSetPlay(set, kChannelMask, m_lineSet->GetFile(), offset, &block, nullptr);
  }
  if (result != kOrslOk) {
    m_voiceId = -1;
    return;
  }
  // Set only once the library has accepted the line; from here on Update polls for its end.
  m_flags.fetch_or(kVoicePlaying);
}

void CVoicePlayer::SetPlayParams(u32 channel, f32 level, f32 playParam2, u32 playParam) {
  if (channel == 0) SetStart(level, playParam2, playParam, true);
}

// Drops a 3D position left by an earlier call but keeps the quiet flag, so SetQuiet may come
// first.
void CVoicePlayer::SetStart(f32 level, f32 playParam2, u32 playParam, bool sixOutputs) {
  const u32 kept = m_flags.load() & ~(kVoicePositioned | kVoiceSixOutputs);
  m_flags = kept | kVoiceStartWanted | (sixOutputs ? kVoiceSixOutputs : 0);
  m_requestLevel = level;
  m_playParam2 = playParam2;
  m_playParam = playParam;
}

void CVoicePlayer::SetPlayParams3d(f32 level, u32 playParam, const orgl::S_FLOAT_VECTOR4& position,
                                   const orgl::S_FLOAT_VECTOR4* velocity) {
  m_requestLevel = level;
  m_playParam = playParam;
  m_flags.fetch_or(kVoiceStartWanted | kVoicePositioned);
  m_position = position;
  // Without a velocity the source counts as standing still, so no earlier value carries over.
  m_velocity = velocity ? *velocity : orgl::S_FLOAT_VECTOR4{};
}

// During a load there is nothing to silence, so only the load is cancelled. Without `flush` the
// line stays in its loading state until a later Update sees the cancel mark; with it the job is
// waited for and settled here.
void CVoicePlayer::Stop(u32 channel, u32 fadeMs, bool flush) {
  if (channel != 0) return;
  if (m_flags.load() & kVoiceLoading) {
    m_cancelLoad = 1;
    if (flush && m_loadBusy) {
      if (g_pBackReadMgr) (void)g_pBackReadMgr->Flush();
      FinishLoad();
    }
    return;
  }
  // The library may still be fading the line out of m_buffer after the id is cleared below.
  // BufferFree holds back the next read until it has let go.
  if (COrslStrSet* set = GetLibrarySet()) (void)OrslStrSetStop(set, kChannelMask, std::min(fadeMs, kVoiceMaxFadeMs), 0);
  m_flags.fetch_and(~kVoicePlaying);
  m_voiceId = -1;
}

// Asks the library instead of looking at kVoicePlaying, which Stop clears before a fade has run
// its course.
bool CVoicePlayer::IsChannelSounding() const {
  COrslStrSet* set = GetLibrarySet();
  SOrslStrSetStatus status{};
  f32 level = 0.0f;
  return set && OrslStrSetGetStatus(set, 0, &status, &level) == kOrslOk && (status.status & 1);
}

// A line already playing is adjusted at once; one not yet started picks the level up in StartLine,
// through the same product and clamp.
void CVoicePlayer::SetLevel(f32 level) {
  m_voiceLevel = level * kLevelScale;
  if ((m_flags.load() & kVoicePlaying) && GetLibrarySet())
    (void)OrslStrSetVolume(GetLibrarySet(), kChannelMask, std::clamp(m_voiceLevel * m_requestLevel, 0.0f, 1.0f), 0);
}

// The route is chosen in StartLine, so this has to come before the line starts. The flag lasts
// until the next Request.
void CVoicePlayer::SetQuiet(u32 channel) {
  if (channel == 0) m_flags.fetch_or(kVoiceQuiet);
}

void CVoicePlayer::Pause() {
  if (COrslStrSet* set = GetLibrarySet()) (void)OrslStrSetPause(set, kChannelMask, 1, 0);
}

void CVoicePlayer::Resume() {
  if (COrslStrSet* set = GetLibrarySet()) (void)OrslStrSetPause(set, kChannelMask, 0, 0);
}

bool CVoicePlayer::LoadEventVoices(u32 event) {
  if (m_loadBusy) {
    // The load job reads the table: let it end first.
    if (g_pBackReadMgr) (void)g_pBackReadMgr->Flush();
    FinishLoad();
    // The load could not be settled, so the old table stays in place, since the job may still look
    // lines up in it.
    if (m_loadBusy) return false;
  }
  // Released before the new archive is looked for, so any failure from here on leaves no event
  // loaded.
  ReleaseEventVoices();
  orgl::CDlcArchiveList* list = orgl::g_pDlcArchiveList;
  if (!list || !list->HasArchive(orgl::kDlcKindVoice, event)) return false;
  // Two reads: the 16-byte head gives the count, then exactly that many entries are read from
  // behind it. A count of 2 means 16 bytes from offset 16.
  m_eventHead = static_cast<u8*>(list->LoadItem(orgl::kDlcKindVoice, event, m_heap, 0, kVoiceTableHeadSize));
  const u32 count = ReadVoiceTableCount(m_eventHead, kMaxEventVoiceEntries);
  if (m_eventHead && count > 0) {
    m_eventEntries = static_cast<u8*>(
        list->LoadItem(orgl::kDlcKindVoice, event, m_heap, kVoiceTableHeadSize, u64{count} * kVoiceEntrySize));
  }
  // A head with a count of 0 is accepted and gives an empty table; a missing head, or missing
  // entries for a positive count, is a failure.
  if (!m_eventHead || (count > 0 && !m_eventEntries)) {
    ReleaseEventVoices();
    return false;
  }
  m_eventTable.Set(m_eventEntries, count);
  m_eventNumber = static_cast<i32>(event);
  return true;
}

void CVoicePlayer::ReleaseEventVoices() {
  if (m_eventHead) m_heap->Free(m_eventHead);
  if (m_eventEntries) m_heap->Free(m_eventEntries);
  m_eventHead = m_eventEntries = nullptr;
  m_eventTable.Set(nullptr, 0);
  // No event id matches -1, so FindLine and Request refuse them all until another table is loaded.
  m_eventNumber = -1;
}

// ---- the game-wide calls ------------------------------------------------------------------------

void PlayVoice(i32 id, bool sixOutputs, f32 level, f32 playParam2, u32 playParam) {
  CVoicePlayer* p = g_pVoicePlayer;
  // The start is set only after Request has succeeded, because Request clears the flags and would
  // wipe it. A busy player ignores the call.
  if (!p || !p->IsIdle() || !p->Request(0, id)) return;
  p->SetStart(level, playParam2, playParam, sixOutputs);
}

// Returns -1 with no player or a busy one. 0 says that the player was idle, not that Request took
// the line.
i32 PlayVoice3d(i32 id, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4* velocity, f32 level,
                u32 playParam) {
  CVoicePlayer* p = g_pVoicePlayer;
  if (!p || !p->IsIdle()) return -1;
  if (p->Request(0, id)) p->SetPlayParams3d(level, playParam, position, velocity);
  return 0;
}

void StartRequestedVoice(u32 playParam) {
  if (g_pVoicePlayer) g_pVoicePlayer->SetPlayParams(0, 1.0f, 0.0f, playParam);
}

void StartRequestedVoiceQuiet() {
  if (!g_pVoicePlayer) return;
  // Marked quiet first, so the line cannot start on the ducking route; SetStart leaves the mark in
  // place.
  g_pVoicePlayer->SetQuiet(0);
  g_pVoicePlayer->SetPlayParams(0, 1.0f, 0.0f, 0);
}

void PauseVoice() {
  if (g_pVoicePlayer) g_pVoicePlayer->Pause();
}

void ResumeVoice() {
  if (g_pVoicePlayer) g_pVoicePlayer->Resume();
}

bool IsVoiceLoaded() { return g_pVoicePlayer && g_pVoicePlayer->IsLoaded(); }

bool IsVoiceBusy() { return g_pVoicePlayer && g_pVoicePlayer->IsBusy(); }
