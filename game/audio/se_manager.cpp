/*
 * Turns sound ids into library voices and keeps a record of each voice until it ends. A plain
 * start passes the voice limits and the repeat guard, is mapped to a loaded bank, then goes to the
 * library and into a free record; Update later fades, stops and reclaims those records. A slot
 * word is either empty, a loaded bank number, or a bank number plus kBankRequest while it waits to
 * be loaded, and the use count beside it decides when a release really unloads. Until Init has
 * made the library manager, starts are refused. Muting changes the voice and not the record, so
 * the record still has the level to restore.
 */
#include "game/audio/se_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/link_data.h"
#include "engine/core/stream.h"
#include "game/audio/se_bank_directory.h"
#include "game/audio/slod_player.h"
#include "game/audio/sound_world.h"
#include "game/data/resources/resource_services.h"
#include "sound/sound_containers.h"

using namespace se;

CSeManager* g_pSeManager = nullptr;
CSeRecentStarts g_SeRecentStarts;
f32 g_SeMasterLevel = 1.0f;

namespace {

// Bits 0-1 of a record's flags tell positioned from plain, bits 2-9 count the fade frames left and
// bits 10-17 hold the fade's full length.
constexpr u32 kFadeLeftShift = 2;
constexpr u32 kFadeLengthShift = 10;
constexpr u32 kFadeMask = 0xFF;
constexpr u32 kRecordFlagsMask = 0x3FFFF;  // bits 0-17
constexpr u32 kMenuIdLimit = 56;           // ids below it are menu sounds
// Added to the id of a plain start, so that plain id 10 is kept in the recent-start list as key
// 614 while a positioned start of id 10 uses key 10.
constexpr u32 kPlainKeyOffset = 604;
constexpr u32 kStopFadeMs = 2;
constexpr u32 kCategoryAmbience = 2;
constexpr u32 kLowPassCategories = 15;  // 1, 2, 4 and 8
constexpr u32 kMaxLowPassHz = 24000;
constexpr f32 kMasterVolumeScale = 0.8f;
constexpr u32 kRepeatTicks = 2;

u32 FadeLeft(u32 flags) { return (flags >> kFadeLeftShift) & kFadeMask; }
u32 FadeLength(u32 flags) { return (flags >> kFadeLengthShift) & kFadeMask; }
// Neither number is masked here, so a value above 255 would spill into the neighbouring bits; the
// callers cap frames at kMaxFadeFrames first. Example: flags 0x2 with 30 left of 30 gives 0x2 +
// 0x78 + 0x7800 = 0x787A.
u32 WithFade(u32 flags, u32 left, u32 length) {
  flags &= ~((kFadeMask << kFadeLeftShift) | (kFadeMask << kFadeLengthShift));
  return flags | (left << kFadeLeftShift) | (length << kFadeLengthShift);
}


}  // namespace

COrslDeviceCore* SoundLibraryDevice() {
  orgl::CSoundDevice* device = orgl::GetSoundDevice(0);
  return device ? device->GetLibraryDevice() : nullptr;
}

// ---- the recent-start list -------------------------------------------------------------------

void CSeRecentStarts::Clear() {
  // kNoId marks a free place. The member initialisers leave the keys at 0, which Offer does not
  // take as free, so the list stores nothing until Clear has run.
  std::fill(std::begin(m_keys), std::end(m_keys), kNoId);
  std::fill(std::begin(m_counters), std::end(m_counters), i8{0});
}

bool CSeRecentStarts::Offer(u32 key) {
  if (Holds(key)) return false;
  for (u32 i = 0; i < kKeys; ++i) {
    if (m_keys[i] != kNoId) continue;
    m_keys[i] = key;
    m_counters[i] = kRepeatTicks;
    break;
  }
  return true;
}

// A key stored with 2 ticks survives Step(1) and leaves on the next one. This list is aged here
// alone; CSeManager::Update ages the separate m_recentStart bytes.
void CSeRecentStarts::Step(u32 ticks) {
  for (u32 i = 0; i < kKeys; ++i) {
    if (m_counters[i] <= 0) continue;
    // The clamp at 0 matters when a long frame takes off more ticks than are left: the counter
    // must land on exactly 0 for the key to be freed.
    m_counters[i] = static_cast<i8>(std::max<i32>(m_counters[i] - static_cast<i32>(ticks), 0));
    if (m_counters[i] == 0) m_keys[i] = kNoId;
  }
}

bool CSeRecentStarts::Holds(u32 key) const { return std::find(std::begin(m_keys), std::end(m_keys), key) != std::end(m_keys); }

// ---- life --------------------------------------------------------------------------------------

CSeManager::CSeManager() {
  // The slots need an explicit empty mark because 0 is a real bank number and would read as
  // loaded.
  for (auto& kind : m_slotBank) std::fill(std::begin(kind), std::end(kind), kEmptySlot);
  for (auto& kind : m_slotUse) std::fill(std::begin(kind), std::end(kind), u16{0});
  for (S_SE_RECORD& r : m_records) ClearRecord(r);
  std::fill(std::begin(m_recentStart), std::end(m_recentStart), i8{0});
}

CSeManager::~CSeManager() { Term(); }

// Each step needs the one before it: the effect manager needs the device, and LoadBank needs both
// the effect manager and the directory. A failure part way keeps what was already made, and Term
// or the destructor gives it back. A second Init would overwrite these pointers, so Term has to
// come between.
bool CSeManager::Init(orgl::IMemoryAllocator* soundHeap, orgl::IMemoryAllocator* mainHeap, const char** failure) {
  auto fail = [&](const char* why) {
    if (failure) *failure = why;
    return false;
  };
  orgl::CSoundDevice* device = orgl::GetSoundDevice(0);
  if (!device) return fail("no engine sound device");
  m_soundHeap = soundHeap;
  m_mainHeap = mainHeap;
  m_effectManager = orgl::CreateSoundEffectManager(device, &kEffectConfig, soundHeap);
  if (!m_effectManager) return fail("the sound-effect manager could not be made");
  m_se = m_effectManager->GetLibraryManager();

  orgl::S_LINK_DATA_ENTRY entry{};
  if (!orgl::g_pLinkDataManager || !orgl::g_pLinkDataManager->GetEntry(kSeBankFileId, &entry))
    return fail("the sound bank directory (archive file 14968) is missing");
  // LoadBank hands this size to GetSeBankBlobs, which refuses a blob that does not lie inside the
  // file. An entry with an unpacked size is measured and read as a compressed one.
  m_bankFileSize = orgl::GetLinkDataLoadSize(entry, entry.unpackedSize != 0);
  m_bankDirectory = static_cast<u8*>(orgl::LoadLinkDataFileHeadAlloc(kSeBankFileId, soundHeap, kSeBankDirectorySize,
                                                                     entry.unpackedSize != 0));
  if (!m_bankDirectory) return fail("the sound bank directory (archive file 14968) could not be read");

  for (S_SE_RECORD& r : m_records) ClearRecord(r);
  std::fill(std::begin(m_recentStart), std::end(m_recentStart), i8{0});
  (void)LoadBank(0, 0, 0);  // the first bank's result does not stop the start
  (void)LoadRequestedBanks();
  m_paused = m_usePositionDirectly = m_noRepeatGuard = m_effectLowPass = 0;
  return true;
}

// The layout and the banks go first, while the effect manager that they are registered with still
// exists. The pointers are nulled afterwards, so the destructor can run Term again after an
// explicit call without freeing anything twice.
void CSeManager::Term() {
  if (m_layoutPlayer) UnloadStageLayout();
  if (m_effectManager) {
    for (u32 kind = 0; kind < kKinds; ++kind) {
      for (u32 slot = 0; slot < kSlotsPerKind; ++slot) {
        // The loaded test reads the slot word, so it has to come before the word is emptied on the
        // next line.
        if (IsLoadedBank(kind, slot)) Unregister(kind, slot);
        m_slotBank[kind][slot] = kEmptySlot;
        m_slotUse[kind][slot] = 0;
      }
    }
  }
  if (m_bankDirectory) m_soundHeap->Free(m_bankDirectory);
  m_bankDirectory = nullptr;
  if (m_effectManager) orgl::ReleaseResourceRef(m_effectManager);
  m_effectManager = nullptr;
  // This pointer was obtained from the effect manager, so it is dropped together with it and not
  // released separately.
  m_se = nullptr;
}

// ---- records -----------------------------------------------------------------------------------

u32 CSeManager::CountBusyRecords() const {
  return static_cast<u32>(std::count_if(std::begin(m_records), std::end(m_records), [](const S_SE_RECORD& r) {
    return r.handle != 0;
  }));
}

// Counts busy records without the positioned flag; the total is held under kPlainLimit (100) of
// the 228 records, which leaves room for positioned voices.
u32 CSeManager::CountPlainRecords() const {
  return static_cast<u32>(std::count_if(std::begin(m_records), std::end(m_records), [](const S_SE_RECORD& r) {
    return r.handle != 0 && !(r.flags & kSeRecordPositioned);
  }));
}

u32 CSeManager::CountRecordsOf(u32 id) const {
  return static_cast<u32>(std::count_if(std::begin(m_records), std::end(m_records), [id](const S_SE_RECORD& r) {
    return r.handle != 0 && r.id == id;
  }));
}

S_SE_RECORD* CSeManager::FreeRecord() {
  for (S_SE_RECORD& r : m_records) {
    if (!Busy(r)) return &r;
  }
  return nullptr;
}

// The handle of 0 is what frees the record. Clearing bits 0-17 removes the kind and any fade, and
// higher flag bits are kept.
void CSeManager::ClearRecord(S_SE_RECORD& r) {
  r.handle = 0;
  r.id = kNoId;
  r.volume = 0.0f;
  r.flags &= ~kRecordFlagsMask;
}

void CSeManager::ClearRecordsOf(u32 handle) {
  for (S_SE_RECORD& r : m_records) {
    if (r.handle == handle) ClearRecord(r);
  }
}

void CSeManager::Update(f32 factor) {
  for (S_SE_RECORD& r : m_records) {
    if (!Busy(r)) continue;
    // Fades advance by one per call, whatever the factor. A 30-frame fade sets 30/30 of the
    // record's volume on the first call and 1/30 on the thirtieth, which also stops the voice.
    const u32 left = FadeLeft(r.flags);
    if (left != 0) {
      const u32 length = std::max<u32>(FadeLength(r.flags), 1);
      (void)OrslSeSetVolume(m_se, r.handle, std::clamp(static_cast<f32>(left) * r.volume / static_cast<f32>(length), 0.0f, 1.0f));
      r.flags = WithFade(r.flags, left - 1, FadeLength(r.flags));
      if (left == 1) StopSe(r.handle);
      // A successful StopSe has cleared this record, so its handle must not be used below. If the
      // stop failed, the record is still busy and goes through the normal end-of-voice check.
      if (!Busy(r)) continue;
    }
    // A failed state query also counts as not playing, so a handle the library no longer knows
    // cannot hold a record forever.
    if (!IsPlaying(r.handle)) {
      (void)OrslSeReleaseHandle(m_se, r.handle);
      ClearRecord(r);
    }
  }
  // Whole ticks come off; the fraction is carried, so that a factor below
  // 1 still lets an id start again.
  const f32 total = m_recentCarry + std::max(factor, 0.0f);
  // With a factor of 0.5 the first call takes off nothing and carries 0.5; the second reaches 1.0
  // and takes off one tick, so a count of 2 lasts four calls.
  const f32 whole = std::floor(total);
  m_recentCarry = total - whole;
  // An i8 count cannot exceed 127, so a step of 127 already empties every entry, and the cap keeps
  // the conversion to an integer in range after a huge factor.
  const i32 step = static_cast<i32>(std::min(whole, 127.0f));
  for (i8& ticks : m_recentStart) ticks = static_cast<i8>(std::max<i32>(ticks - step, 0));
  if (m_layoutPlayer) {
    // One factor unit is a sixtieth of a second: 1.0 gives about 16.67, passed on as 16 whole
    // milliseconds. A negative factor counts as no time.
    const f32 ms = factor > 0.0f ? factor * 0.016666668f * 1000.0f : 0.0f;
    (void)m_layoutPlayer->Update(static_cast<u32>(std::min(ms, 1.0e9f)));
  }
}

// ---- ids ---------------------------------------------------------------------------------------

i32 CSeManager::FindCharacterSlot(u32 kind, u32 bank) const {
  for (u32 slot = 0; slot < kSlotsPerKind; ++slot) {
    // Matches a loaded bank as well as one still waiting, so a bank is not given a second slot
    // between its request and its load.
    if (m_slotBank[kind][slot] == bank || m_slotBank[kind][slot] == bank + kBankRequest) return static_cast<i32>(slot);
  }
  return -1;
}

// Success means only that a slot belongs to the id; its bank may still be waiting to load. On
// false the outputs may be partly written and must not be used.
bool CSeManager::MapSeId(u32 id, u32* kind, u32* slot, u32* sound) const {
  if (id > kMaxSeId) return false;
  if (id >= kFirstCharacterSeId) {
    const u32 bank = CharacterBankOfId(id);
    *kind = KindOfCharacterBank(bank);
    const i32 found = FindCharacterSlot(*kind, bank);
    if (found < 0) return false;
    *slot = static_cast<u32>(found);
    *sound = CharacterSoundOfId(id);
  } else {
    const S_FIXED_ROW& row = kFixedRows[FixedRowOfId(id)];
    *kind = row.kind;
    *slot = row.slot;
    *sound = id - row.firstId;
  }
  return *kind < kKinds && *slot < kSlotsPerKind;
}

bool CSeManager::Describe(u32 id, SSePlayCommon* common) const {
  u32 kind = 0, slot = 0, sound = 0;
  // MapSeId has to succeed first because the loaded test indexes the grid with its results. The
  // test itself refuses ids whose bank is requested but not yet read.
  if (!MapSeId(id, &kind, &slot, &sound) || !IsLoadedBank(kind, slot)) return false;
  *common = {};
  common->group = static_cast<u8>(kind);
  common->bank = static_cast<u8>(slot);
  common->sound = static_cast<u8>(sound);
  common->note = 60;
  common->volume = 1.0f;
  return true;
}

u32 CSeManager::Categorise(u32 id, SSePlayCommon* common, bool lowPass) const {
  const u32 category = SeCategoryOf(id);
  common->categoryMask = category;
  // A new voice takes the cutoff stored by SetEffectLowPass. Sounds without a category get 0, as
  // do callers that ask for no low pass.
  common->lowPassHz = lowPass && category != 0 ? m_effectLowPass : 0;
  return category;
}

void CSeManager::RecordStart(u32 handle, u32 id, f32 volume, u32 kindFlag, u32* outHandle) {
  S_SE_RECORD* r = FreeRecord();
  assert(r);  // the busy count was checked before the start
  if (r) {
    r->handle = handle;
    r->id = id;
    r->volume = volume;
    // Replaces the kind and fade bits together, so a reused record cannot pass an old fade on to
    // the new voice.
    r->flags = (r->flags & ~kRecordFlagsMask) | kindFlag;
  }
  // The range test comes before the indexing: character ids and kNoId have no byte in this array.
  if (id < kFirstCharacterSeId && !m_noRepeatGuard) m_recentStart[id] = kRepeatTicks;
  if (outHandle) *outHandle = handle;
}

// ---- plain starts ---------------------------------------------------------------------------------

u32 CSeManager::Play(u32 id, u32* outHandle) {
  // Tested before the guard so that a start refused for lack of room does not use up a key.
  // PlayDescriptor tests again because it can also be called directly.
  if (!m_se || CountBusyRecords() >= kRecordCount || CountPlainRecords() >= kPlainLimit) return 0;
  if (!m_noRepeatGuard && !g_SeRecentStarts.Offer(id + kPlainKeyOffset)) return 0;
  if (outHandle) *outHandle = 0;
  SSePlayParam descriptor{};
  if (!Describe(id, &descriptor.common)) return 0;
  return PlayDescriptor(descriptor, outHandle, id);
}

u32 CSeManager::PlayDescriptor(const SSePlayParam& given, u32* outHandle, u32 id) {
  if (!m_se || CountBusyRecords() >= kRecordCount || CountPlainRecords() >= kPlainLimit) return 0;
  // Works on a copy: the level, category and clamp below must not change the caller's descriptor.
  SSePlayParam descriptor = given;
  SSePlayCommon& c = descriptor.common;
  // The id has to be known before the ambience, environment and category rules, which all depend
  // on it.
  if (id == kNoId) id = IdFromFixedRows(c.group, c.bank, c.sound);
  if (IsScaledByAmbience(id)) c.volume *= g_SeMasterLevel;
  if (NeedsEnvironment2(id) && GameSoundWorld().GetEnvironmentSetting() != 2) return 0;
  Categorise(id, &c, true);
  c.volume = std::clamp(c.volume, 0.0f, 1.0f);
  u32 handle = 0;
  if (OrslSePlay(m_se, 0, &descriptor, &handle) != kOrslOk) return 0;
  // The record receives the level after scaling and clamping. A sound of level 1.0 started at an
  // ambience level of 0.5 is remembered as 0.5, and that is what fades and unmuting use.
  RecordStart(handle, id, c.volume, kSeRecordPlain, outHandle);
  return 1;
}

// ---- by handle -------------------------------------------------------------------------------------

u32 CSeManager::FadeOutSe(u32 handle, u32 frames) {
  if (handle == 0) return 0;
  frames = std::min(frames, kMaxFadeFrames);
  for (S_SE_RECORD& r : m_records) {
    if (r.handle != handle) continue;
    // Left and length start equal, so a fade begins at the record's volume, even when an earlier
    // fade was already running.
    if (frames != 0) r.flags = WithFade(r.flags, frames, frames);
    return 1;
  }
  return 0;
}

u32 CSeManager::FadeOutAll(u32 frames) {
  // Must come before the cap, which would turn 0xFFFFFFFF into 255 frames.
  if (frames == 0xFFFFFFFF) frames = 30;
  frames = std::min(frames, kMaxFadeFrames);
  for (S_SE_RECORD& r : m_records) {
    if (Busy(r) && frames != 0) r.flags = WithFade(r.flags, frames, frames);
  }
  return 1;
}

// The record is cleared only when the library both stopped the voice and released the handle.
// After a failure it stays busy, and Update can still reclaim it.
u32 CSeManager::StopSe(u32 handle) {
  if (!m_se || OrslSeStopVoice(m_se, handle, 0, kStopFadeMs) != kOrslOk) return 0;
  if (OrslSeReleaseHandle(m_se, handle) != kOrslOk) return 0;
  ClearRecordsOf(handle);
  return 1;
}

void CSeManager::StopAll() {
  if (!m_se) return;
  // Describe puts the kind in the descriptor's group, so stopping one group per kind covers the
  // whole grid, menu sounds included.
  for (u32 group = 0; group < kKinds; ++group) (void)OrslSeStopGroup(m_se, static_cast<u8>(group), 0, 0);
  for (S_SE_RECORD& r : m_records) {
    if (Busy(r)) (void)OrslSeReleaseHandle(m_se, r.handle);
    ClearRecord(r);
  }
}

void CSeManager::StopAllNow() {
  m_paused = 0;
  if (!m_se) return;
  for (S_SE_RECORD& r : m_records) {
    if (!Busy(r) || r.id < kMenuIdLimit) continue;
    const u32 handle = r.handle;
    // Unlike StopAll, a voice that could not be stopped or released keeps its record. Clearing by
    // handle also frees later records that share it, and the busy test then skips them.
    if (OrslSeStopVoice(m_se, handle, 0, kStopFadeMs) == kOrslOk && OrslSeReleaseHandle(m_se, handle) == kOrslOk)
      ClearRecordsOf(handle);
  }
}

void CSeManager::StopAllAndRelease() {
  if (!m_se) return;
  (void)OrslSeStopAll(m_se, kSeStopFade, kStopFadeMs);
  if (COrslDeviceCore* device = SoundLibraryDevice()) (void)OrslDeviceUpdate(device, kOrslUpdateEffects);
  (void)OrslSeReleaseAllHandles(m_se);
  for (S_SE_RECORD& r : m_records) ClearRecord(r);
}

bool CSeManager::IsPlaying(u32 handle) const {
  // Starts as ended, and a null handle or a failed query returns false as well.
  u32 state = kSeVoiceEnded;
  return m_se && handle != 0 && OrslSeGetVoiceState(m_se, handle, &state) == kOrslOk && state != kSeVoiceEnded;
}

// Leaves the record alone; Update clears it once IsPlaying reports false for the handle.
bool CSeManager::ReleaseHandle(u32 handle) { return m_se && OrslSeReleaseHandle(m_se, handle) == kOrslOk; }

u32 CSeManager::SetVolume(u32 handle, f32 volume, bool remember) {
  // Free records hold handle 0, so without this test a handle of 0 would match one of them.
  if (!m_se || handle == 0) return 0;
  S_SE_RECORD* record = nullptr;
  for (S_SE_RECORD& r : m_records) {
    if (r.handle == handle) {
      record = &r;
      break;
    }
  }
  if (!record) return 0;
  // Without `remember` only the voice changes, and the next fade or unmute goes back to the older
  // level.
  if (remember) record->volume = volume;
  return OrslSeSetVolume(m_se, handle, volume) == kOrslOk ? 1 : 0;
}

// Needs no record and stores nothing: with an ambience level of 0.5, a volume of 0.8 sets 0.4 on
// the voice. It reports 1 whatever the library answers.
u32 CSeManager::SetVolumeScaled(u32 handle, f32 volume) {
  if (m_se) (void)OrslSeSetVolume(m_se, handle, std::clamp(g_SeMasterLevel * volume, 0.0f, 1.0f));
  return 1;
}

bool CSeManager::SetPan(u32 handle, f32 pan) { return m_se && OrslSeSetPan(m_se, handle, pan) == kOrslOk; }
bool CSeManager::SetPitch(u32 handle, f32 octaves) { return m_se && OrslSeSetPitch(m_se, handle, octaves) == kOrslOk; }
bool CSeManager::SetPosition(u32 handle, f32 x, f32 y, f32 z) {
  return m_se && OrslSeSetPosition(m_se, handle, x, y, z) == kOrslOk;
}

// ---- levels and the reverb ----------------------------------------------------------------------------

void CSeManager::SetCategoryVolume2(f32 level) {
  // Changes the library's category volume only. g_SeMasterLevel is a separate value, which scales
  // ambience sounds as they start.
  if (m_se) (void)OrslSeSetCategoryVolume(m_se, kCategoryAmbience, level);
}

void CSeManager::SetEffectLowPass(u32 hz) {
  // Stored even without a library manager, because Categorise gives the value to voices started
  // later.
  m_effectLowPass = std::min(hz, kMaxLowPassHz);
  if (m_se) (void)OrslSeSetCategoryLowPass(m_se, kLowPassCategories, m_effectLowPass);
}

void CSeManager::SetEffectMasterVolume(f32 level, u32 fadeMs) {
  // A level of 1.0 becomes 0.8, and from 1.25 upwards the result stays at 1.0.
  if (m_se) (void)OrslSeSetMasterVolume(m_se, std::clamp(level * kMasterVolumeScale, 0.0f, 1.0f), fadeMs);
}

void CSeManager::SetReverbPreset(u32 preset, f32 wetLevel) {
  preset = std::min(preset, kReverbPresetCount - 1);
  m_reverbPreset = preset;
  if (COrslDeviceCore* device = SoundLibraryDevice()) (void)OrslDeviceSetReverb(device, &kReverbPresets[preset], wetLevel);
}

void CSeManager::SetReverbOff() {
  // m_reverbPreset is not touched, so GetReverbPreset still reports the last preset chosen.
  if (COrslDeviceCore* device = SoundLibraryDevice()) (void)OrslDeviceSetReverb(device, &kReverbOff, 0.0f);
}

// ---- banks ---------------------------------------------------------------------------------------------

bool CSeManager::Unregister(u32 kind, u32 slot) {
  // Leaves the slot word and the use count as they are; each caller sets them to suit.
  return m_effectManager && m_effectManager->UnregisterBank(static_cast<u8>(kind), static_cast<u8>(slot));
}

// Both containers are built before the slot is changed, so a failed read keeps the bank that was
// there. Only a failed registration leaves the slot empty, since the old bank has gone by then.
u32 CSeManager::LoadBank(u32 kind, u32 slot, u32 bank) {
  if (kind >= kKinds || slot >= kSlotsPerKind || bank >= kBankCount || !m_effectManager || !m_bankDirectory)
    return 0;
  // The bank already there gains a use: as many releases unload it.
  if (m_slotBank[kind][slot] == bank) {
    ++m_slotUse[kind][slot];
    return 1;
  }
  orgl::CSoundDevice* device = orgl::GetSoundDevice(0);
  S_SE_BANK_BLOB headerBlob{}, dataBlob{};
  if (!device || !GetSeBankBlobs(m_bankDirectory, m_bankFileSize, bank, &headerBlob, &dataBlob)) return 0;
  const bool compressed = orgl::IsLinkDataFileCompressed(kSeBankFileId);
  // Reads one blob into a temporary buffer and frees it once the container is built. The
  // build(nullptr) in the return type is never run; it only names the pointer type, which differs
  // between header and data.
  auto load = [&](const S_SE_BANK_BLOB& blob, auto build) -> decltype(build(nullptr)) {
    void* bytes = orgl::LoadLinkDataFilePartAlloc(kSeBankFileId, m_mainHeap, blob.offset, blob.size, compressed);
    if (!bytes) return nullptr;
    orgl::CByteArrayInputStream stream;
    (void)stream.Open(bytes, 0, blob.size);
    auto built = build(&stream);
    m_mainHeap->Free(bytes);
    return built;
  };
  orgl::CSoundBankHeaderData* header = load(headerBlob, [&](orgl::IInputStream* s) {
    return s ? orgl::LoadSoundBankHeader(device, s, nullptr) : nullptr;
  });
  if (!header) return 0;
  orgl::CSoundBankData* data = load(dataBlob, [&](orgl::IInputStream* s) {
    return s ? orgl::LoadSoundBankData(device, s, nullptr) : nullptr;
  });
  if (!data) {
    // The header was built but has no slot to hold it yet, so its one reference is given back
    // here.
    orgl::ReleaseResourceRef(header);
    return 0;
  }
  if (IsLoadedBank(kind, slot)) {
    (void)Unregister(kind, slot);
    if (m_slotUse[kind][slot] > 0) --m_slotUse[kind][slot];
  }
  const bool registered = m_effectManager->RegisterBank(static_cast<u8>(kind), static_cast<u8>(slot), header, data);
  orgl::ReleaseResourceRef(header);  // the place keeps its own references
  orgl::ReleaseResourceRef(data);
  if (!registered) {
    // Nothing is registered there any more: the slot says so.
    m_slotBank[kind][slot] = kEmptySlot;
    m_slotUse[kind][slot] = 0;
    return 0;
  }
  m_slotBank[kind][slot] = bank;
  // Adds to the count instead of setting it to 1, because RequestCharacterBank may have counted
  // further requests while the bank was waiting.
  ++m_slotUse[kind][slot];
  return 1;
}

u32 CSeManager::ReleaseBank(u32 kind, u32 slot) {
  if (kind >= kKinds || slot >= kSlotsPerKind) return 0;
  u32& word = m_slotBank[kind][slot];
  // A request has nothing registered, so cancelling it only empties the word.
  if (word >= kBankRequest && word < kBankRequest + kBankCount) {
    word = kEmptySlot;
    return 1;
  }
  if (word >= kBankCount) return 0;
  if (m_slotUse[kind][slot] > 0) --m_slotUse[kind][slot];
  // With a use count of 2, the first release returns 1 and keeps the bank; the second brings it to
  // 0 and unregisters it. If that fails, the word stays and a later call tries again.
  if (m_slotUse[kind][slot] > 0) return 1;
  if (!Unregister(kind, slot)) return 0;
  word = kEmptySlot;
  return 1;
}

u32 CSeManager::LoadFixedBank(u32 row) {
  if (row >= kFixedRowCount) return 0;
  // The row number is also the bank number; the table supplies only the place.
  return LoadBank(kFixedRows[row].kind, kFixedRows[row].slot, row);
}

u32 CSeManager::ReleaseFixedBank(u32 row) {
  if (row >= kFixedRowCount) return 0;
  return ReleaseBank(kFixedRows[row].kind, kFixedRows[row].slot);
}

u32 CSeManager::LoadCommonBanks() {
  u32 ok = LoadFixedBank(1);
  // The compound `&=` still calls LoadFixedBank after a failure, so one missing bank does not keep
  // the rest from loading. The result is 1 only if all of them loaded.
  for (u32 row = 4; row <= 15; ++row) ok &= LoadFixedBank(row);
  return ok;
}

u32 CSeManager::LoadStageBanks(u32 stage, u32 variant) {
  if (stage > 74) return 0;
  if (variant > 3) variant = 0;
  // Stages 0-59 have one bank each, 170-229, and ignore the variant. Stages 60-74 have four each:
  // stage 60 uses 230-233 and stage 74 uses 286-289. The other two slots use banks 20-94 and
  // 95-169, so the ranges do not overlap.
  const u32 third = stage < 60 ? stage + 170 : 4 * stage - 10 + variant;
  u32 ok = LoadBank(3, 0, stage + 20);
  ok &= LoadBank(3, 1, stage + 95);
  ok &= LoadBank(3, 2, third);
  return ok;
}

u32 CSeManager::RequestCharacterBank(u32 bank) {
  if (bank < kFirstCharacterBank || bank >= kBankCount) return 0;
  const u32 kind = KindOfCharacterBank(bank);
  const i32 found = FindCharacterSlot(kind, bank);
  if (found >= 0) {
    // A repeated request adds a use, except for kind 7. Two requests before loading, from a count
    // of 0, give 1 here and 2 after LoadBank, so two releases are needed.
    if (kind != 7) ++m_slotUse[kind][found];
    return 1;
  }
  for (u32 slot = 0; slot < kSlotsPerKind; ++slot) {
    if (m_slotBank[kind][slot] != kEmptySlot) continue;
    m_slotBank[kind][slot] = bank + kBankRequest;
    return 1;
  }
  return 0;
}

u32 CSeManager::LoadRequestedBanks() {
  for (u32 kind = 5; kind <= 7; ++kind) {
    u32* slots = m_slotBank[kind];
    auto isRequest = [](u32 word) { return word >= kBankRequest && word < kBankRequest + kBankCount; };
    // Requests in bank order; loaded banks stay where they are.
    for (u32 i = 0; i < kSlotsPerKind; ++i) {
      if (!isRequest(slots[i])) continue;
      // A selection sort over the waiting slots only. Request 310, loaded 300, request 295 becomes
      // request 295, loaded 300, request 310.
      u32 lowest = i;
      for (u32 j = i + 1; j < kSlotsPerKind; ++j) {
        if (isRequest(slots[j]) && slots[j] < slots[lowest]) lowest = j;
      }
      std::swap(slots[i], slots[lowest]);
      // The use count has to travel with its request, or extra uses would be credited to another
      // bank.
      std::swap(m_slotUse[kind][i], m_slotUse[kind][lowest]);
    }
    for (u32 slot = 0; slot < kSlotsPerKind; ++slot) {
      // The first failure ends the walk; requests after it keep their words and wait for the next
      // call.
      if (isRequest(slots[slot]) && !LoadBank(kind, slot, slots[slot] - kBankRequest)) return 0;
    }
  }
  return 1;
}

u32 CSeManager::RequestAndLoadCharacterBank(u32 bank) {
  if (!RequestCharacterBank(bank)) return 0;
  // Loads everything that is waiting, so a 0 can come from another bank's failure.
  return LoadRequestedBanks();
}

u32 CSeManager::ReleaseCharacterBank(u32 bank) {
  if (bank >= kBankCount) return 0;
  const u32 kind = KindOfCharacterBank(bank);
  const i32 slot = FindCharacterSlot(kind, bank);
  return slot < 0 ? 0 : ReleaseBank(kind, static_cast<u32>(slot));
}

// Kinds 5-7 are emptied whatever their use counts, so a bank shared by several characters goes at
// once. Kind 3 respects the counts and keeps a bank that still has a use.
void CSeManager::ReleaseBattleBanks() {
  for (u32 kind = 5; kind <= 7; ++kind) {
    for (u32 slot = 0; slot < kSlotsPerKind; ++slot) {
      u32& word = m_slotBank[kind][slot];
      if (word >= kFirstCharacterBank && word < kBankCount) (void)Unregister(kind, slot);
      if (word != kEmptySlot) word = kEmptySlot;
      m_slotUse[kind][slot] = 0;
    }
  }
  for (u32 slot = 0; slot < kSlotsPerKind; ++slot) {
    u32& word = m_slotBank[3][slot];
    if (word >= kBankRequest && word < kBankRequest + kBankCount) {
      word = kEmptySlot;
    } else if (word < kBankCount) {
      if (m_slotUse[3][slot] > 0) --m_slotUse[3][slot];
      if (m_slotUse[3][slot] < 1) {
        (void)Unregister(3, slot);
        word = kEmptySlot;
      }
    }
  }
}

// ---- pause and mute -----------------------------------------------------------------------------------------

template <typename Filter>
void CSeManager::SetRecordVolumes(Filter filter, bool mute) {
  // Muting does not write r.volume, which is why a later call with mute false can bring the level
  // back.
  if (!m_se) return;
  for (u32 i = 0; i < kRecordCount; ++i) {
    const S_SE_RECORD& r = m_records[i];
    if (!Busy(r) || !filter(r.id)) continue;
    bool seen = false;  // each handle once
    // An earlier record counts as seen only if the filter accepts it too; otherwise a handle first
    // found under an excluded id would be skipped altogether.
    for (u32 j = 0; j < i && !seen; ++j) seen = m_records[j].handle == r.handle && filter(m_records[j].id);
    if (!seen) (void)OrslSeSetVolume(m_se, r.handle, mute ? 0.0f : std::clamp(r.volume, 0.0f, 1.0f));
  }
}

namespace {

// Holds no state and looks the manager up on every call, so this one object stays valid while
// managers come and go.
class CSeBankLoads final : public ISoundBankLoads {
 public:
  // A refused bank (outside 290-448, its kind's slots full, its file
  // unreadable) leaves the bank's sounds silent; the queue has no answer.
  void AddBank(u32 bank) override {
    if (g_pSeManager) (void)g_pSeManager->RequestAndLoadCharacterBank(bank);
  }
  void RemoveBank(u32 bank) override {
    if (g_pSeManager) (void)g_pSeManager->ReleaseCharacterBank(bank);
  }
};
CSeBankLoads g_seBankLoads;

}  // namespace

ISoundBankLoads* GetSeBankLoads() { return &g_seBankLoads; }

namespace {
// Menu sounds below 56 keep their level during a pause unless IsListedSeId names them.
bool PausedById(u32 id) { return id >= kMenuIdLimit || IsListedSeId(id); }
// Narrower than PausedById: ids 56-82 and those above 541 are muted by PauseAll but stay audible
// behind a menu.
bool MenuRange(u32 id) { return id >= 83 && id <= 541; }
}  // namespace

// The selected voices are muted, not paused, so they run on silently and may end meanwhile. The
// ambience category and the layout are held separately.
void CSeManager::PauseAll() {
  m_paused = 1;
  SetRecordVolumes(PausedById, true);
  if (m_se) (void)OrslSePauseCategory(m_se, kCategoryAmbience);
  PauseLayout();
}

void CSeManager::ResumeAll(bool keepMuted) {
  m_paused = 0;
  // With keepMuted only the flag is cleared; the volumes, the ambience category and the layout
  // stay held until a later resume call.
  if (keepMuted) return;
  SetRecordVolumes(PausedById, false);
  if (m_se) (void)OrslSeResumeCategory(m_se, kCategoryAmbience);
  ResumeLayout();
}

void CSeManager::PauseForMenu() {
  SetRecordVolumes(MenuRange, true);
  if (m_se) (void)OrslSePauseCategory(m_se, kCategoryAmbience);
  PauseLayout();
}

// Mutes the same ids as PauseForMenu but lets the ambience category and the layout go on;
// UnmuteFromMenu is its counterpart.
void CSeManager::MuteForMenu() { SetRecordVolumes(MenuRange, true); }

void CSeManager::PauseAmbience() {
  if (m_se) (void)OrslSePauseCategory(m_se, kCategoryAmbience);
  PauseLayout();
}

void CSeManager::ResumeFromMenu() {
  SetRecordVolumes(MenuRange, false);
  if (m_se) (void)OrslSeResumeCategory(m_se, kCategoryAmbience);
  ResumeLayout();
}

void CSeManager::UnmuteFromMenu() { SetRecordVolumes(MenuRange, false); }

void CSeManager::ResumeAmbience() {
  if (m_se) (void)OrslSeResumeCategory(m_se, kCategoryAmbience);
  ResumeLayout();
}

void CSeManager::PauseBattleSounds() {
  if (m_se) (void)OrslSePauseCategory(m_se, kCategoryAmbience);
  // A flag and not a count: one ResumeBattleSounds clears it however many times it was set. The
  // layout is not touched here.
  m_battleSoundsHeld = 1;
}

void CSeManager::ResumeBattleSounds() {
  if (m_se) (void)OrslSeResumeCategory(m_se, kCategoryAmbience);
  m_battleSoundsHeld = 0;
}

// The layout pauses by stopping at once and resumes at full level.
void CSeManager::PauseLayout() {
  if (m_layoutPlayer) (void)m_layoutPlayer->FadeOut(0);
}
void CSeManager::ResumeLayout() {
  if (m_layoutPlayer) (void)m_layoutPlayer->FadeIn(0);
}
