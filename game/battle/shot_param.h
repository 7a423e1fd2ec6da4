#pragma once
// The shot records of the battle parameter tables as the character
// components read them, and the seam through which they launch shots. The
// projectile launch code fills the seam; until a world installs one, no
// shot is launched.
#include <cstddef>

#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;

// One 208-byte record of the shot tables.
struct ShotParam {
  u32 word0 = 0;
  u32 presentationFlagsB = 0;  // bits 10-16: attack property mask of status 9
  u16 value = 0;               // the status parameter
  u8 bytes10[86] = {};
  u32 launchFlagsC = 0;  // bit 26: ended by shot kind 35
  u8 bytes100[82] = {};
  u16 launchSoundCode = 65535;  // group << 8 | index; 65535 none
  u8 bytes184[8] = {};
  u16 timeFrames = 0;    // status duration; the barrage shot id of statuses 5 and 7
  u16 statusKind = 65535;  // 1-57; 65535 none
  u8 bytes196[12] = {};
};
static_assert(sizeof(ShotParam) == 208);
static_assert(offsetof(ShotParam, value) == 8);
static_assert(offsetof(ShotParam, launchFlagsC) == 96);
static_assert(offsetof(ShotParam, launchSoundCode) == 182);
static_assert(offsetof(ShotParam, timeFrames) == 192);
static_assert(offsetof(ShotParam, statusKind) == 194);
constexpr u32 kShotLaunchCReturning = 1u << 26;

// One 256-byte timed shot record: 15 emission entries of 16 bytes.
struct ShotTimeline {
  static constexpr u32 kEntryCount = 15;
  u8 bytes[256] = {};
  u16 ShotId(u32 entry) const {
    const u32 at = 16 * entry + 14;
    return static_cast<u16>(bytes[at] | (bytes[at + 1] << 8));
  }
  void SetShotId(u32 entry, u16 id) {
    const u32 at = 16 * entry + 14;
    bytes[at] = static_cast<u8>(id);
    bytes[at + 1] = static_cast<u8>(id >> 8);
  }
};
static_assert(sizeof(ShotTimeline) == 256);

// Shot lookups and launches the character components use. Launches write
// at most `capacity` new projectiles to `out` and return how many.
class IBattleShotServices {
 public:
  virtual ~IBattleShotServices() = default;
  virtual const ShotParam* GetShotParam(u16 id) = 0;
  virtual const ShotTimeline* GetShotTimeline(u16 id) = 0;
  virtual u32 SpawnProjectiles(CCharacter* character, const ShotParam* shot, const orgl::S_FLOAT_VECTOR4& source,
                               const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_MATRIX44& frame, u32 tag,
                               f32 lifetime, CProjectile** out, u32 capacity) = 0;
  virtual u32 SpawnAimedProjectiles(CCharacter* character, const ShotParam* shot, const orgl::S_FLOAT_MATRIX44* bone,
                                    u32 tag, f32 lifetime, u32 flags, CProjectile** out, u32 capacity) = 0;
};
extern IBattleShotServices* g_pBattleShots;
