#pragma once
// CGameFlags: the campaign's play-time counter and its numbered flags, one
// of the save block's sections, saved as its memory image.
#include <atomic>
#include <cstddef>

#include "game/data/bit_array.h"

// Flag numbers this subsystem gives a meaning.
enum EGameFlag : u32 {
  eFLAG_WAR_VALUE = 258,        // + v (v below 49): a war carrying value v was won
  eFLAG_GALLERY = 307,          // + n (n below 246): gallery entry n is open
  eFLAG_GALLERY_NEW = 553,      // + n: gallery entry n is new
  eFLAG_CATEGORY1 = 5419,       // + n (n below 56): item n of category 1 obtained
  eFLAG_CATEGORY2 = 5619,       // + n (n below 50): item n of category 2 obtained
  eFLAG_MATERIAL = 5783,        // + n (n below 130): material n obtained
  eFLAG_SLOT_KIND = 6543,       // + k: a slot record of kind k was added
  eFLAG_WEAPON_SEEN = 6958,     // + w: set at a new game for every weapon id
  eFLAG_WEAPON = 7321,          // + w: weapon id w obtained
  eFLAG_TIP_UNLOCKED = 8145,    // + r (r below 500)
  eFLAG_TIP_READ = 10145,       // + r
  eFLAG_POST_GAME = 14151,      // opens goal 4 of each row; shown in slot headers
  eFLAG_SLOT_HEADER_2 = 14152,  // shown in slot headers
  eFLAG_POINTS_ADDED = 14159,
};

#pragma pack(push, 1)

class CGameFlags {
 public:
  static constexpr u32 kFlagCount = 15200;
  static constexpr u32 kMaxPlayTime = 215999999;  // 999:59:59 and 59 ticks
  static constexpr u32 kTicksPerSecond = 60;

  // Adds the frame step (1 at 60 frames a second, 2 at 30), stopping at the cap.
  void AddPlayTime(u32 step);
  // Sets (on non-zero) or clears flag n; numbers past the flag area are ignored.
  void SetFlag(u32 n, u32 on);
  void SetFlagFrom307(u32 n, u32 on) { SetFlag(eFLAG_GALLERY + n, on); }
  // False for numbers past the flag area.
  bool IsSet(u32 n) const { return n < kFlagCount && TestBit(m_bits, n); }
  // New-game defaults; reads the person file's collection list.
  void Reset();

  u32 m_playTime;
  u8 m_bits[kFlagCount / 8];
};

#pragma pack(pop)

static_assert(sizeof(CGameFlags) == 1904);
static_assert(offsetof(CGameFlags, m_bits) == 4);

extern CGameFlags g_GameFlags;
// The play-time switch: while it is non-zero the flow-state manager adds each
// frame's step to the play time. Flow states turn it on and off, the title
// in its Load on the loader thread while the main thread reads it.
extern std::atomic<u32> g_PlayTimeSwitch;

inline bool IsGameFlagSet(u32 n) { return g_GameFlags.IsSet(n); }
inline void SetGameFlag(u32 n, u32 on = 1) { g_GameFlags.SetFlag(n, on); }
