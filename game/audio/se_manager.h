#pragma once
// CSeManager: the game's one door to sound effects. It owns the engine
// effect manager, loads the 449 sound banks of archive file 14968 into a
// grid of 8 kinds x 16 slots, turns a game sound id (0-5373) into a bank and
// a sound, starts, fades, stops, pauses and mutes effect voices, keeps a
// record of every voice it started and guards against too many voices and
// against one sound starting twice in a row. Positioned starts, the listener
// records and the emitters are in se_positioned.cpp and emitters.h.
//
// Refusals are silent: an operation that cannot act reports 0 or false.
// Everything runs on the game's update thread; library calls take the
// library's own locks.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/audio/se_tables.h"
#include "sound/engine_sound.h"

class CSlodPlayer;

// A sound record: one voice the manager started.
struct S_SE_RECORD {
  u32 handle;  // 0: free
  u32 id;      // kNoId when cleared
  f32 volume;  // the level given at start or the last remembered one
  u32 flags;   // kSeRecord*, fade frames left (bits 2-9), fade length (bits 10-17)
};
constexpr u32 kSeRecordPositioned = 0x1;
constexpr u32 kSeRecordPlain = 0x2;

// The recent-start list: keys (an id + 604 for a plain start, the id for a
// positioned one) that may not start again for two ticks.
class CSeRecentStarts {
 public:
  static constexpr u32 kKeys = 30;
  void Clear();
  // False when the key is in the list; otherwise it is stored when a key is
  // free (with no free key the start is allowed and nothing is stored).
  bool Offer(u32 key);
  // Every counter goes down by the ticks of a frame; a key at 0 leaves.
  void Step(u32 ticks);
  bool Holds(u32 key) const;

 private:
  u32 m_keys[kKeys] = {};
  i8 m_counters[kKeys] = {};
};
extern CSeRecentStarts g_SeRecentStarts;
// The ambience level: it scales ids 456-541 (but 498) and is category 2's volume.
extern f32 g_SeMasterLevel;

class CSeManager {
 public:
  static constexpr u32 kRecordCount = 228;
  static constexpr u32 kPlainLimit = 100;
  static constexpr u32 kSameIdLimit = 10;  // busy records of one id that stop a positioned start
  static constexpr u32 kRecentBytes = 604;
  static constexpr u32 kMaxFadeFrames = 255;
  static constexpr SSeConfig kEffectConfig = {0, se::kKinds, se::kSlotsPerKind, 128, kPlainLimit, 128};

  // Every slot empty, every record free; nothing made.
  CSeManager();
  virtual ~CSeManager();
  CSeManager(const CSeManager&) = delete;
  CSeManager& operator=(const CSeManager&) = delete;

  // The engine effect manager on the engine sound device (slot 0), the bank
  // directory read into `soundHeap`, bank 0 in (0, 0); bank blobs are read
  // through `mainHeap`. False without a sound device, an effect manager or
  // the directory (the reason in *failure).
  bool Init(orgl::IMemoryAllocator* soundHeap, orgl::IMemoryAllocator* mainHeap, const char** failure);
  // Every loaded slot unregistered, the directory freed, the effect manager released.
  void Term();
  // Fades, the records of ended voices, the recent-start bytes.
  void Update(f32 factor);

  // ---- ids ------------------------------------------------------------------------------
  // Kind, slot and sound of an id; false when refused (an id past 5373, a
  // character bank in none of its kind's slots).
  bool MapSeId(u32 id, u32* kind, u32* slot, u32* sound) const;

  // ---- plain starts: 1 started, 0 refused ------------------------------------------------
  u32 Play(u32 id, u32* outHandle);
  // An id of 65535 is worked out from the descriptor's kind, slot and sound.
  u32 PlayDescriptor(const SSePlayParam& descriptor, u32* outHandle, u32 id);

  // ---- positioned starts (se_positioned.cpp) --------------------------------------------
  // With listener choice; 1 started or dropped by the start guard, 0
  // refused or out of range.
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle);
  // Without listener choice.
  u32 PlayWithPosition(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle, bool noLowPass);
  // For the sound layout player: the flags go to the library as they are.
  u32 PlayDescriptor3d(u32 flags, SSePlayParam3d* descriptor, u32* outHandle, u32 id);
  // True when the position and the listener are both in, or both out of,
  // an area of the stage layout that has a one-shot group (always true
  // without a layout).
  bool AreaMatchesListener(const orgl::S_FLOAT_VECTOR4& position, u32 listener) const;

  // ---- the stage's sound layout (se_positioned.cpp) ---------------------------------------
  // Archive file 14893 + stage: 0 without a layout, 1 otherwise (also when
  // its player cannot be made: nothing then plays). Bank i maps to kind 3,
  // slot i; every emitter fades in over 1,000 ms once the layout starts.
  u32 LoadStageLayout(u32 stage);
  void StartStageLayout(u32 fadeMs);
  // The reverb goes to its off row.
  void StopStageLayout(u32 fadeMs);
  void UnloadStageLayout();
  // Once a frame in battle: the listener's area and its random one-shots.
  void UpdateAreaOneShots();
  CSlodPlayer* GetLayoutPlayer() const { return m_layoutPlayer; }
  // The duck word: 1 while a field activity dims the sound around its fades;
  // the field events set it and clear it once no screen fade runs.
  u32 GetDuckWord() const { return m_duckWord; }
  void SetDuckWord(u32 value) { m_duckWord = value; }
  u32 IsLayoutRunning() const { return m_layoutRunning; }

  struct S_AREA_ONE_SHOT {
    u32 framesLeft;
    u32 id;
    u32 distance;    // hundreds of world units
    u32 directions;  // bit 0, 1, 2: x, y, z negated
  };
  static constexpr u32 kLayoutListeners = 2;
  i32 GetListenerArea(u32 listener) const { return m_listenerArea[listener]; }
  const S_AREA_ONE_SHOT& GetAreaOneShot(u32 listener, u32 i) const { return m_areaOneShots[listener][i]; }

  // ---- by handle -------------------------------------------------------------------------
  // Frames above 255 count as 255; 0 sets no fade. 1 when a record holds the handle.
  u32 FadeOutSe(u32 handle, u32 frames);
  // 0xFFFFFFFF means 30 frames. Always 1.
  u32 FadeOutAll(u32 frames);
  u32 StopSe(u32 handle);
  void StopAll();
  // Effects below id 56 (the menu sounds) play on.
  void StopAllNow();
  // Battle end: every voice stopped, one device update, every handle released.
  void StopAllAndRelease();
  bool IsPlaying(u32 handle) const;
  bool ReleaseHandle(u32 handle);
  u32 SetVolume(u32 handle, f32 volume, bool remember);
  u32 SetVolumeScaled(u32 handle, f32 volume);
  bool SetPan(u32 handle, f32 pan);
  bool SetPitch(u32 handle, f32 octaves);
  bool SetPosition(u32 handle, f32 x, f32 y, f32 z);

  // ---- levels and the reverb ---------------------------------------------------------------
  void SetCategoryVolume2(f32 level);
  // Clamped to 0-24000 Hz; categories 1, 2, 4 and 8.
  void SetEffectLowPass(u32 hz);
  // The library's master volume: level x 0.8.
  void SetEffectMasterVolume(f32 level, u32 fadeMs);
  void SetReverbPreset(u32 preset, f32 wetLevel);
  void SetReverbOff();

  // ---- banks: 1 done, 0 refused or failed ---------------------------------------------------
  u32 LoadBank(u32 kind, u32 slot, u32 bank);
  u32 ReleaseBank(u32 kind, u32 slot);
  u32 LoadFixedBank(u32 row);
  u32 ReleaseFixedBank(u32 row);
  // Rows 1 and 4-15.
  u32 LoadCommonBanks();
  // Kind 3's three slots for stage 0-74, variant 0-3.
  u32 LoadStageBanks(u32 stage, u32 variant);
  u32 RequestCharacterBank(u32 bank);
  // Kinds 5-7: the requests loaded in bank order, so the archive is read forward.
  u32 LoadRequestedBanks();
  u32 RequestAndLoadCharacterBank(u32 bank);
  u32 ReleaseCharacterBank(u32 bank);
  // Battle end: kinds 5-7 emptied, a kind-3 bank loses one use.
  void ReleaseBattleBanks();

  // ---- pause and mute ------------------------------------------------------------------------
  void PauseAll();
  void ResumeAll(bool keepMuted);
  void PauseForMenu();
  void MuteForMenu();
  void PauseAmbience();
  void ResumeFromMenu();
  void UnmuteFromMenu();
  void ResumeAmbience();
  // While an event plays (an event scene, a battle cutscene): the battle's
  // sound category (2) held and let go.
  void PauseBattleSounds();
  void ResumeBattleSounds();
  bool AreBattleSoundsHeld() const { return m_battleSoundsHeld != 0; }

  // ---- state -----------------------------------------------------------------------------------
  u32 GetSlotBank(u32 kind, u32 slot) const { return m_slotBank[kind][slot]; }
  u16 GetSlotUse(u32 kind, u32 slot) const { return m_slotUse[kind][slot]; }
  const S_SE_RECORD& GetRecord(u32 i) const { return m_records[i]; }
  u32 CountBusyRecords() const;
  u32 GetReverbPreset() const { return m_reverbPreset; }
  u32 GetEffectLowPass() const { return m_effectLowPass; }
  COrslSeManager* GetLibraryManager() const { return m_se; }
  orgl::CSoundEffectManager* GetEffectManager() const { return m_effectManager; }

  u32 m_paused = 0;
  u32 m_usePositionDirectly = 0;
  u32 m_noRepeatGuard = 0;

 private:
  bool Busy(const S_SE_RECORD& r) const { return r.handle != 0; }
  u32 CountPlainRecords() const;
  u32 CountRecordsOf(u32 id) const;
  S_SE_RECORD* FreeRecord();
  void ClearRecord(S_SE_RECORD& r);
  void ClearRecordsOf(u32 handle);
  bool IsLoadedBank(u32 kind, u32 slot) const { return m_slotBank[kind][slot] < se::kBankCount; }
  // Fills the fields every start shares; false when the id cannot start.
  bool Describe(u32 id, SSePlayCommon* common) const;
  u32 Categorise(u32 id, SSePlayCommon* common, bool lowPass) const;
  void RecordStart(u32 handle, u32 id, f32 volume, u32 kindFlag, u32* outHandle);
  // The start guard of positioned sounds: false refuses (the caller reports 1).
  bool CanStart(u32 id) const;
  bool StartPositioned(u32 id, u32 flags, SSePlayParam3d* descriptor, u32* outHandle, bool applyRepeatGuard);
  bool Unregister(u32 kind, u32 slot);
  void PauseLayout();
  void ResumeLayout();
  i32 FindCharacterSlot(u32 kind, u32 bank) const;
  // Volume 0 (mute) or the record's volume (restore) for the records the
  // filter selects, each handle once.
  template <typename Filter>
  void SetRecordVolumes(Filter filter, bool mute);

  orgl::CSoundEffectManager* m_effectManager = nullptr;
  COrslSeManager* m_se = nullptr;
  orgl::IMemoryAllocator* m_soundHeap = nullptr;
  orgl::IMemoryAllocator* m_mainHeap = nullptr;
  u8* m_bankDirectory = nullptr;
  u64 m_bankFileSize = 0;
  u32 m_slotBank[se::kKinds][se::kSlotsPerKind];
  u16 m_slotUse[se::kKinds][se::kSlotsPerKind];
  S_SE_RECORD m_records[kRecordCount];
  i8 m_recentStart[kRecentBytes];
  f32 m_recentCarry = 0.0f;  // the fraction of a tick not yet taken off
  u32 m_reverbPreset = 0;
  u32 m_effectLowPass = 0;
  CSlodPlayer* m_layoutPlayer = nullptr;
  i32 m_listenerArea[kLayoutListeners] = {-1, -1};
  u32 m_listenerGrouped[kLayoutListeners] = {};  // the area has a one-shot group
  S_AREA_ONE_SHOT m_areaOneShots[kLayoutListeners][2] = {};
  u32 m_duckWord = 0;
  u32 m_layoutRunning = 0;
  u32 m_battleSoundsHeld = 0;
};

// The library device of the engine sound device in slot 0, or null.
COrslDeviceCore* SoundLibraryDevice();

// The one manager (null outside InitSoundSystem .. TermSoundSystem).
extern CSeManager* g_pSeManager;

class ISoundBankLoads;
// The resource load queue's bank commands on the one manager: AddBank
// requests a character bank (290-448) and loads what is requested, or
// counts a loaded one again; RemoveBank gives back one use of a bank. The
// commands do nothing while there is no manager.
ISoundBankLoads* GetSeBankLoads();
