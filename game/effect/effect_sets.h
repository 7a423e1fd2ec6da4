#pragma once
// Which effect data are in memory: the manager's list of the sets it has
// registered with bank 0 (the common set for the whole run, the battle and
// character sets around every battle, the extra sets of event scenes), the
// characters the players asked for with their texture and mesh slots, and
// the archive numbers behind them.
#include "engine/core/memory.h"
#include "game/effect/node_pool.h"
#include "platform/types.h"

class CEffectManager;

inline constexpr u32 kEffectSetListCapacity = 128;
inline constexpr u32 kCommonEffectListFile = 10127;
inline constexpr u32 kExtraEffectTextureFile = 10126;
inline constexpr u32 kBattleEffectListFiles[4] = {10315, 10316, 10317, 10318};
inline constexpr u32 kCharacterEffectTextureBase = 10319;
inline constexpr u32 kCharacterEffectMeshBase = 10533;
inline constexpr u32 kEffectCharacterBits = 113;
inline constexpr u32 kEffectCharacterBytes = 15;
inline constexpr u8 kNoCharacterEffect = 255;

enum EffectSetKind : u32 {
  kEffectSetCommon = 0,
  kEffectSetCharacter = 1,
  kEffectSetBattle = 2,
  kEffectSetExtra = 3,
  kEffectSetFree = 5,
};

struct EffectSetListEntry {
  u32 serial = 0;  // 0xFFFFFFFF when the registration failed
  u32 kind = kEffectSetFree;
  EffectSetListEntry* next = nullptr;
  EffectSetListEntry* prev = nullptr;
};

struct EffectCharacterNumbers {
  u8 textureA = kNoCharacterEffect;
  u8 textureB = kNoCharacterEffect;
  u8 mesh = kNoCharacterEffect;
};

// The character requests of the coming battle.
struct EffectCharacterRequests {
  u8 requested[kEffectCharacterBytes] = {};
  u8 option1[kEffectCharacterBytes] = {};
  u8 option2[kEffectCharacterBytes] = {};
  EffectCharacterNumbers slots[2];

  static bool Test(const u8* bits, u32 c) { return c < kEffectCharacterBytes * 8 && (bits[c >> 3] >> (c & 7)) & 1; }
  static void Set(u8* bits, u32 c) { bits[c >> 3] |= u8(1u << (c & 7)); }
  bool Any() const;
  void ClearCharacters();
};

class CEffectSetList {
 public:
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) { return m_pool.Init(allocator, kEffectSetListCapacity); }
  void Release() { m_pool.Release(); }
  bool IsReady() const { return m_pool.GetCapacity() != 0; }
  // An entry of the kind with the given serial; false when the list is full.
  bool Add(u32 kind, u32 serial);
  void Remove(EffectSetListEntry* entry) { m_pool.Return(entry); }
  EffectSetListEntry* First() const { return m_pool.First(); }
  u32 Count(u32 kind) const;
  u32 GetUsedCount() const { return m_pool.GetUsedCount(); }

 private:
  NodePool<EffectSetListEntry> m_pool;
};

// Derived numbers of character c (255: none).
u8 CharacterEffectTextureA(u32 c);
u8 CharacterEffectTextureB(u32 c);
u8 CharacterEffectMesh(u32 c);
// Character c's list file, or kNoEffectFile.
u32 CharacterEffectListFile(u32 c);
// A stage's effect list file, or kNoEffectFile (no stage set).
u32 StageEffectSetFile(u32 stage, u32 variant);

// Records a character request: bit c, its options, and for player slot 0
// or 1 its texture and mesh numbers (255 texture numbers are derived).
void SetPlayerCharacterEffects(CEffectManager* m, u32 character, bool withOption1, u32 playerSlot,
                               bool withoutOption2, u8 textureA, u8 textureB);

// Battle loader: the stage and fixed battle sets, then the characters'.
[[nodiscard]] bool LoadBattleEffects(CEffectManager* m);
[[nodiscard]] bool LoadCharacterEffects(CEffectManager* m);
// Between frames: waits for the worker, frees every instance, unloads the
// battle and character sets and slots and re-creates the display lists.
void UnloadBattleEffects(CEffectManager* m);

// Event scenes: their own bank (3) and extra sets in bank 0.
[[nodiscard]] bool LoadEventSceneEffects(CEffectManager* m, u32 id);
void UnloadEventSceneEffects(CEffectManager* m);
// False without the loader, for no file, or when the set list is full.
[[nodiscard]] bool RegisterExtraEffectSet(CEffectManager* m, u32 fileId);
// False when texture slot 1 is taken (extra sets loaded already) or its file fails.
[[nodiscard]] bool LoadExtraEffectSets(CEffectManager* m);
void UnloadExtraEffectSets(CEffectManager* m);

// Unless the worker is inside an update: until no display list's current
// frame is being filled.
void WaitForDisplayLists(CEffectManager* m);
