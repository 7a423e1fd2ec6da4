#pragma once
// CWarRecordData: the state of every war and the cursors of the 13 chapter
// lists; one of the save block's sections, saved as its memory image.
#include <cstddef>

#include "platform/types.h"

#pragma pack(push, 1)

struct S_CHAPTER_LIST_CURSOR {
  u32 word0;
  u8 state;       // 0 closed, 1 opened, 3 set by the chapter steps; readers test 2 or more
  u8 currentWar;  // 255: none
  // The war's pending introduction event, which the battle-entry sequence
  // plays; kNoIntroductionEvent (after reset): none.
  u8 introductionEvent;
  u8 byte7;
};
static_assert(sizeof(S_CHAPTER_LIST_CURSOR) == 8);
constexpr u8 kNoIntroductionEvent = 49;

enum EWarState : u8 { eWAR_LOCKED = 0, eWAR_AVAILABLE = 1, eWAR_WON = 4 };
enum EWarSubSlot : u8 { eSUB_SLOT_NONE = 0, eSUB_SLOT_JOINED = 1, eSUB_SLOT_SETTLED = 3 };

struct S_WAR_PROGRESS {
  u8 subSlots[4];  // EWarSubSlot (2 is set by the battle results)
  u32 counter;
  u8 state;  // EWarState; 2 and 3 are set by the battle results
  u8 bytes9[2];  // 12 after reset
  u8 byte11;     // 4 after reset
  u8 charas[4];  // 70 after reset; bytes 0 and 1 from the war's record
  u8 byte16;     // 5 after reset; 0 counts for the war-result achievements
  u8 byte17;
};
static_assert(sizeof(S_WAR_PROGRESS) == 18);
static_assert(offsetof(S_WAR_PROGRESS, state) == 8 && offsetof(S_WAR_PROGRESS, byte16) == 16);

class CWarRecordData {
 public:
  static constexpr u32 kListCount = 13;
  static constexpr u32 kWarCount = 62;
  static constexpr u32 kMaxWarCounter = 6000;

  // New-game state, with the sub-slots of wars whose join records need nothing settled.
  void Reset();
  // Range checks of a loaded copy: cursors' current wars outside the wars
  // become none. Never refuses.
  void SanitizeLoaded();

  // Null for wars of 62 or more.
  S_WAR_PROGRESS* GetWar(u32 war) { return war < kWarCount ? &m_wars[war] : nullptr; }
  const S_WAR_PROGRESS* GetWar(u32 war) const { return war < kWarCount ? &m_wars[war] : nullptr; }
  // 0 (locked) for wars of 62 or more.
  u8 GetWarState(u32 war) const { return war < kWarCount ? m_wars[war].state : 0; }

  S_CHAPTER_LIST_CURSOR m_cursors[kListCount];
  S_WAR_PROGRESS m_wars[kWarCount];
  i32 m_lastOpenedList;  // 13 or more (-1 after reset): none
  i32 m_sceneListIndex;  // written by the scene flow, read and cleared by the field menu
  u32 m_warCounter;
};

#pragma pack(pop)

static_assert(sizeof(CWarRecordData) == 1232);
static_assert(offsetof(CWarRecordData, m_wars) == 104 && offsetof(CWarRecordData, m_lastOpenedList) == 1220);
static_assert(offsetof(CWarRecordData, m_warCounter) == 1228);

extern CWarRecordData g_WarRecordData;

inline void ResetWarRecords() { g_WarRecordData.Reset(); }

// Sub-slots in state 0 whose join record lets them join: through its
// prerequisite key (joined already) or its progress entry (in the required
// state). They become 3 with `settle`, else 1. True when any changed.
bool JoinWarPersons(u32 settle);
// State 4; game flag 258 + v for the war's value below 49; its gallery
// entries open; every sub-slot in state 0 settles.
void WinWar(u32 war);
// Sub-slots in state 2 with a join record become 3.
void SettleWarPersons(u32 war);
void ClearWarCounter(u32 war);
// The scenario's result byte is below 2 and its war is won.
bool IsWarResultHigh(u32 scenario);
// List c's state 0 -> 1, and c becomes the last opened list.
void OpenChapterList(u32 list);
// Adds to the war counter, up to 6,000.
void AddWarCounter(u32 n);
u32 GetModeValue(u32 n);  // 7 for 0, 10 for 1
inline u32 MakeIndex10(u32 a, u32 b) { return a * 10 + b; }
