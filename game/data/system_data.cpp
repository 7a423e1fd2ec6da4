/*
 * Keeps the system data in one global block that is copied in and out whole, and fills a slot's
 * summary header from the live campaign. WriteSaveSlotHeader is where the other modules meet: it
 * reads the progress record, the suspend data, the scene queue and the game flags, so these have
 * to be current before it is called. Slot numbers past the last are ignored by the functions that
 * change a header.
 */
#include "game/data/system_data.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "platform/time.h"

CSystemData g_SystemData = {};

namespace {

// Play time runs at 60 ticks a second: 60 * 60 = 3,600 a minute, 60 * 3,600 = 216,000 an hour.
constexpr u32 kTicksPerHour = 216000;
constexpr u32 kTicksPerMinute = 3600;
constexpr u32 kMaxHeaderHours = 999;

}  // namespace

void ResetSystemData(CSystemData& data) { std::memset(&data, 0, sizeof(data)); }

u32 StoreSystemDataBlock(u8* buffer, u64 size) {
  if (!buffer || size < kSystemDataSize) return 0;
  std::memcpy(buffer, &g_SystemData, kSystemDataSize);
  return 1;
}

u32 LoadSystemDataBlock(const u8* buffer, u64 size) {
  if (!buffer || size < kSystemDataSize) return 0;
  std::memcpy(&g_SystemData, buffer, kSystemDataSize);
  return 1;
}

void ClearSaveSlotHeader(CSystemData& data, u32 n) {
  if (n < kSaveSlotCount) data.headers[n] = {};
}

void ReadSaveSlotHeader(CSystemData& data, u32 n, const u8* source) {
  if (n < kSaveSlotCount && source) std::memcpy(&data.headers[n], source, sizeof(CSaveSlotHeader));
}

u32 IsSaveSlotUsed(const CSystemData& data, i32 n) {
  // Returns the stored word as it is, which can be other than 1 in a header copied in from a
  // buffer; the scan below gives only 0 or 1.
  if (n >= 0 && n < static_cast<i32>(kSaveSlotCount)) return data.headers[n].inUse;
  for (const CSaveSlotHeader& header : data.headers) {
    if (header.inUse) return 1;
  }
  return 0;
}

void WriteSaveSlotHeader(CSystemData& data, u32 n) {
  if (n >= kSaveSlotCount) return;
  CSaveSlotHeader& header = data.headers[n];
  header.chapterByte0 = g_ProgressData.GetChapterByte(0);
  header.chapterByte1 = g_ProgressData.GetChapterByte(1);
  header.chapterByte3 = g_ProgressData.GetChapterByte(3);
  header.chapter = static_cast<u8>(g_ProgressData.m_chapter);
  // The order decides: a suspended battle wins whatever the phase is, and only phase 0 without one
  // counts as a sequence.
  if (g_BattleSuspendData.IsValid()) {
    header.situation = eSITUATION_SUSPENDED;
    header.situationValue = static_cast<i32>(g_BattleSuspendData.m_scenario);
    header.firstChara = g_BattleSuspendData.m_firstChara;
    header.secondChara = g_BattleSuspendData.m_secondChara;
  } else if (g_ProgressData.m_phase != 0) {
    header.situation = eSITUATION_OTHER;
    header.situationValue = -1;
    header.firstChara = kCharaNone;
    header.secondChara = kCharaNone;
  } else {
    ISceneRequestQueue* queue = g_CampaignServices.sceneQueue;
    header.situation = eSITUATION_SEQUENCE;
    header.situationValue = queue ? queue->GetCurrentSequenceRecord() : -1;
    header.firstChara = GetSceneQueueChara();
    header.secondChara = kCharaNone;
  }
  const u32 ticks = g_GameFlags.m_playTime;
  const u32 hours = ticks / kTicksPerHour;
  header.hours = std::min(hours, kMaxHeaderHours);
  // Uses the uncapped hours. At 1,000 h 2 min (216,007,200 ticks) the header shows 999 h 2 min;
  // with the capped value the minutes would come out as 62.
  header.minutes = (ticks - hours * kTicksPerHour) / kTicksPerMinute;
  header.seconds = (ticks - hours * kTicksPerHour - header.minutes * kTicksPerMinute) / CGameFlags::kTicksPerSecond;
  plat::SYSTEMTIME now = {};
  plat::GetLocalTime(&now);
  header.year = now.wYear;
  header.month = now.wMonth;
  header.day = now.wDay;
  header.hour = now.wHour;
  header.minute = now.wMinute;
  header.word60 = 0;
  header.inUse = 1;
  header.flagPostGame = IsGameFlagSet(eFLAG_POST_GAME) ? 1 : 0;
  header.flag14152 = IsGameFlagSet(eFLAG_SLOT_HEADER_2) ? 1 : 0;
}

u8 GetSystemFlagByte() { return g_SystemData.flagBlock[0]; }

void SetSystemFlagBits(u8 bits, bool on) {
  // Bits outside the mask keep their state: clearing 0x20 in 0x21 leaves 0x01.
  g_SystemData.flagBlock[0] = static_cast<u8>(on ? g_SystemData.flagBlock[0] | bits : g_SystemData.flagBlock[0] & ~bits);
}
