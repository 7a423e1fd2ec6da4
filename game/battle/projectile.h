#pragma once
// The attack objects of the battle: one pool of projectiles, of which every
// character keeps four for its whole life (kinds 0-3) and takes more for its
// shots (kind 4). A projectile hangs in its volume owner's list; the owner
// is the character its hits count for.
#include <optional>
#include <span>

#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/attack_volume.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/chara_sound.h"
#include "game/battle/node_pool.h"
#include "game/effect/effect_controller.h"
#include "platform/types.h"

class CCharacter;
class CPropModel;
struct AttackData;

// Projectile flag bits.
constexpr u32 kProjectileInUse = 1u << 0;  // live
constexpr u32 kProjectileEnding = (1u << 1) | (1u << 2);
constexpr u32 kProjectilePlayerOwner = 1u << 4;  // the owner is a player character
constexpr u32 kProjectileOwnerAttackBit = 1u << 6;  // copy of the owner's attack flag bit 1
constexpr u32 kProjectileTether = 1u << 8;  // a tether shot
constexpr u32 kProjectileHasHit = 1u << 10;
constexpr u32 kProjectileLaunched = 1u << 13;  // launched this frame: the first move is skipped
constexpr u32 kProjectileLaunchedInForcedEnd = 1u << 14;  // survives the owner's forced end once
constexpr u32 kProjectileDeflected = 1u << 18;
constexpr u32 kProjectileCarriesTag = 1u << 19;
constexpr u32 kProjectileGroundContact = 1u << 5;
constexpr u32 kProjectileHeld = 1u << 21;  // held: stepped back instead of handled; cleared when it starts to end
constexpr u32 kProjectileLateEnd = 1u << 22;
constexpr u32 kProjectileSpecialTether = 1u << 3;  // a tether caught from a special action
constexpr u32 kProjectileTetherMark = 1u << 23;   // a tether of a marked owner: its hits count as ranged

// Shot flag bits (offset 96 of the shot record).
namespace shot_bits {
constexpr u32 kKeepOnCharacterHit = 0;
constexpr u32 kKeepOnGroundHit = 1;
constexpr u32 kStill = 5;
constexpr u32 kNoWindow7 = 7;
constexpr u32 kFollowUpOnHitOnly = 8;
constexpr u32 kFollowGround = 9;
constexpr u32 kFadeEffect = 10;
constexpr u32 kBallistic = 14;
constexpr u32 kPassEffect = 21;
constexpr u32 kLifeGain = 24;
constexpr u32 kNoWindow32 = 32;
constexpr u32 kEndsOnForcedEnd = 32;  // the same bit: the owner's forced end ends it
constexpr u32 kSlowMotion = 45;
constexpr u32 kReleaseLinked = 48;
constexpr u32 kKeepInSlot = 53;
constexpr u32 kAfterimage = 54;
constexpr u32 kGuardLinger = 55;
constexpr u32 kResetOwnerCloth = 30;
constexpr u32 kShakeFirst = 40;  // 40-43: the launch shake, strongest first
constexpr u32 kShakeLast = 43;
constexpr u32 kSpecialCamera = 47;
constexpr u32 kReleaseHookFirst = 49;  // 49-51: the owner's release hook at expiry
constexpr u32 kOwnOrdinalOnly = 12;  // hits only characters of the owner's ordinal
constexpr u32 kSparesPlayers = 16;   // player characters take no hit
constexpr u32 kNoElements = 20;      // its hits carry no element
constexpr u32 kPreStepA = 34;        // the pre-step moves by step A, else step B
constexpr u32 kLateEndStops = 57;    // a late end stops it where it is
constexpr u32 kPickup = 60;          // never a hit: the world's special contact takes it
}  // namespace shot_bits


// One shot record copied out of its bytes; nothing when they are too few.
[[nodiscard]] std::optional<ShotParam> ReadShotParam(std::span<const u8> bytes);

// A hit window: the header of the owner's attack window record or a copy
// of a shot's (seconds of the clock that drives it).
using ProjectileHitWindow = SAttackWindowHeader;

// The same bits as the hits read them.
constexpr u32 kProjectileAlwaysLinked = kProjectileOwnerAttackBit;  // a linked shot that needs no strength test
constexpr u32 kProjectileHitDone = kProjectileHasHit;
constexpr u32 kProjectileLinkedShot = 1u << 17;
constexpr u32 kProjectileOwnLevel = kProjectileCarriesTag;  // the hit takes the projectile's own level

// The counter-prompt word a new attack instance of `owner` starts with:
// 1 for a named character (rank class below 2) that is not a player.
[[nodiscard]] u32 CounterPromptWord(const CCharacter& owner);

class CProjectile {
 public:
  static constexpr u32 kHitListSize = 32;

  // Clears the owner link, flags, targets and lifetime, unbinds a hit list
  // that points back here and marks it ready.
  void ResetForReuse();
  // Stores the effective owner (a linked character's owner while that one
  // is out of play) and mirrors its flags.
  void SetOwner(CCharacter* owner);
  // 1 - the distance from the projectile to player `player`'s camera /
  // 4000 (negative beyond it); 0 when the player has no camera.
  [[nodiscard]] f32 PlayerDistanceFactor(u32 player) const;
  void InheritOwnerValues();
  void MirrorOwnerFlag(const CCharacter* owner);
  // Advances along the velocity, skipping the frame it was launched in.
  void Move(f32 t);
  // Turned back by `newVolumeOwner`, which now owns it.
  void Deflect(CCharacter* newVolumeOwner);
  // Shows the first loaded model of a prop row on `follow`.
  void AttachPropModel(u32 row, const orgl::S_FLOAT_MATRIX44* follow);
  void ReleasePropModel();
  bool IsHitActive() const;
  bool IsOwnerPlayerKind() const;
  // Whether an ending projectile may end now; a lingering one waits.
  bool CanEnd(f32 t);
  bool CanHitStageObject() const;
  void Rewind();
  void EndOnHit(u32 groundFlag);
  // Stable by the targets' class.
  void SortHitList();
  // Lets go of a bound external hit list.
  void DropExternalHitList();
  // One frame of the attack volume: follows its joint or flies, grows,
  // lingers or ends; fills the search rectangle. 1 when it is in its
  // active window this frame.
  u32 StepVolume(SAttackVolumeSearch* search, f32 stepA, f32 stepB);

  // Sets a fired projectile off from `position` along `dir` for `launcher`;
  // a negative lifetime takes the record's. Applies what the record asks of
  // the launcher.
  void Launch(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& dir, u32 joint,
              const ShotParam* record, CCharacter* launcher, f32 life);
  // Lets go of everything, launches the follow-up shot and returns to the
  // pool; the projectile is unlinked from `volumeOwnerNow`'s list.
  void Expire(CCharacter* volumeOwnerNow, u32 hitFlag);
  void StartLaunchShake(const ShotParam& record, CCharacter* launcher);
  // The special shot's cameras and, in the gauge-2 mode, the stock's
  // summoned figure (shot bit 47).
  void StartSpecialShotCamera(CCharacter* launcher);
  // Plays effect `id` of the shot on the projectile's own attachment (which
  // follows its transform).
  void StartShotEffect(u16 id, const CCharacter* launcher);
  // Stops the effect it carries (faded when its shot asks); the handle
  // becomes invalid.
  void StopEffect();
  void SpreadAttackTag(const ShotParam& record, CCharacter* launcher);

  orgl::S_FLOAT_VECTOR4 GetPosition() const {
    return {transform.m[3][0], transform.m[3][1], transform.m[3][2], transform.m[3][3]};
  }
  void SetPosition(const orgl::S_FLOAT_VECTOR4& p) {
    transform.m[3][0] = p.x;
    transform.m[3][1] = p.y;
    transform.m[3][2] = p.z;
    transform.m[3][3] = p.w;
  }

  orgl::S_FLOAT_MATRIX44 transform = orgl::kIdentityMatrix;  // row 3: position
  orgl::S_FLOAT_VECTOR4 volumeShape[2] = {};  // [0]: previous centre of a sphere
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 launchPosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 endPosition{0.0f, 0.0f, 0.0f, 1.0f};
  u32 flags = 0;  // projectile flags
  CProjectile* listPrev = nullptr;  // in the owning character's list
  CProjectile* listNext = nullptr;
  CCharacter* volumeOwner = nullptr;  // the character in whose list it hangs
  u16 hitCount = 0;
  u16 volumeKind = 0;  // 0-3 a character's own, 4 fired
  u32 volumeJoint = 0;
  const ShotParam* shot = nullptr;
  const ProjectileHitWindow* hitWindow = nullptr;
  f32 volumeAge = 0.0f;  // seconds since launch
  CCharacter* owner = nullptr;  // the effective owner
  // A stage shot's stage object (a part's shot: the object it came from)
  // and its word (20 for the shooters' shots); null and 0 otherwise.
  const void* stageSource = nullptr;
  u16 stageShotWord = 0;
  u8 volumeGroup = 0;
  u16 tagWord = 0;
  EffectHandle effect = kInvalidEffectHandle;
  CMatrixAttachment attachment;  // what its effect follows
  f32 volumeRadius = 0.0f;
  f32 volumeLength = 0.0f;
  u32 volumeShapeId = 0;
  u32 attackSerial = 0;
  f32 lifetime = 0.0f;
  f32 lingerTime = 0.0f;
  f32 ownerValue = 0.0f;
  f32 powerScale = 1.0f;
  CProjectile** hitListBackRef = nullptr;  // a bound external hit list's pointer back here
  CCharacter* lingerTarget = nullptr;
  CPropModel* propModel = nullptr;
  CCharacter* target = nullptr;
  CCharacter* hitList[kHitListSize] = {};
  EffectHandle extraEffects[2] = {kInvalidEffectHandle, kInvalidEffectHandle};
  u8 ready = 1;
  u8 state = 255;
  CCharaSound sound;  // its emitter slots
  u8 soundPlayed = 0;  // bit 0: the flight sound started

  // What a hit it makes reads of it.
  const AttackData* hitTiming = nullptr;  // none: it cannot hit
  orgl::S_FLOAT_VECTOR4 previousPosition{0.0f, 0.0f, 0.0f, 1.0f};
  f32 contact[8] = {};  // contact point and normal
  u32 shotValue = 0;    // copied from the shot record
  u16 ownLevel = 0;
  CCharacter* lastVictim = nullptr;  // the last character its hits reached
  // Non-zero while the instance may open the counter prompt on the player
  // it touches (a named non-player's attack); the prompt clears it.
  u32 counterPrompt = 0;

  // The attack volume step's state.
  u32 volumeShapeType = kVolumeShapeNone;
  u8 volumeShapeFlags = 0;
  u8 frameBlock[12] = {};  // cleared every step
  u64 hitListLink = 0;
  SAttackVolumeBox volumeBox;
  SAttackWindowHeader shotWindow{};  // the shot's window header while hitWindow names it
  CCharacter** externalHitList = nullptr;  // kExternalHitListSize entries when bound

  CProjectile* poolNext = nullptr;
  CProjectile* poolPrev = nullptr;
};

class CProjectileManager {
 public:
  static constexpr u32 kBattleProjectileCount = 1825;

  [[nodiscard]] bool Init(u32 count);
  // Every live projectile goes back; then the pool is freed.
  void Term();
  // A reset projectile from the free list, live and at the end of the
  // active list; null when none is free.
  CProjectile* Take();
  // Back to the free list. With `keepOwn`, a character's kind 0 and 1
  // objects stay with it.
  void Release(CProjectile* projectile, bool keepOwn = false);

  u32 GetActiveCount() const { return m_pool.ActiveCount(); }
  u32 GetCapacity() const { return m_pool.Capacity(); }
  CProjectile* GetFreeHead() const { return m_pool.FreeHead(); }
  CProjectile* GetActiveHead() const { return m_pool.ActiveHead(); }

 private:
  TNodePool<CProjectile, &CProjectile::poolNext, &CProjectile::poolPrev> m_pool;
};
extern CProjectileManager* g_pProjectileManager;

// A volley from a shot record: every projectile is taken from the pool,
// appended to the owner's list and launched, spread by the record's
// pattern. The last one made, or null.
CProjectile* SpawnProjectiles(CCharacter* owner, const ShotParam* record, orgl::S_FLOAT_VECTOR4 position,
                              const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_MATRIX44& frame, u32 tag,
                              f32 lifetime);
// A volley launched from `frame` (normally a bone): the record's offset
// and angles place and turn it, and with the aim bits it turns up to 15
// degrees toward the owner's target (or straight at the owner's aim point).
CProjectile* SpawnAimedProjectiles(CCharacter* owner, const ShotParam* record, const orgl::S_FLOAT_MATRIX44* frame,
                                   u32 tag, f32 unused, i32 aimAtOwnPoint);
// The follow-up lookup the composition root puts in the world's services
// (g_BattleWorldServices.tables): the loaded tables' shot records.
const ShotParam* LookUpTableShot(u16 id);

// The model ids a prop row offers, first loaded one used; the scale.
struct PropModelRow {
  i32 ids[5];
  f32 scale;
};
const PropModelRow* GetPropModelRow(u32 row);
