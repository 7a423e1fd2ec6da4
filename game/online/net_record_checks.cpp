/*
 * Brings received look, growth and weapon records to values this installation can use, changing
 * them in place. Item and skill indexes are looked up with HasAddOn, and what is absent falls back
 * to none or to kind 0. The weapon check also reads the look record, which names the weapon owner
 * when the character is the custom person.
 */
#include "game/online/net_record_checks.h"

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"

namespace {

constexpr u32 kCustomByteA = 66;  // 0-92
constexpr u8 kCustomByteAMax = 92;
constexpr u32 kCustomByteB = 67;
constexpr u32 kCustomByteC = 68;
constexpr u8 kCustomReplaced = 220;  // this value and above are replaced
constexpr u32 kOrdinaryCharaCount = 69;
constexpr u32 kFirstAddOnSkill = 16;
constexpr u32 kLastAddOnSkill = 25;

}  // namespace

void SanitizeCustomRecord(CCharaLookRecord& custom) {
  // The look check resets the parts itself when one is missing; its answer
  // only tells that it did.
  (void)ValidateLookRecord(custom);
  u8* bytes = custom.bytes;
  if (bytes[kCustomByteA] > kCustomByteAMax) bytes[kCustomByteA] = 0;
  // Byte arithmetic wraps modulo 256.
  const u8 base = bytes[CCharaLookRecord::kWeaponOwner];
  if (bytes[kCustomByteB] >= kCustomReplaced) {
    bytes[kCustomByteB] = static_cast<u8>(base <= 58 ? base : base <= 61 ? base + 2 : base - 3);
  }
  if (bytes[kCustomByteC] >= kCustomReplaced) {
    // In each range this is the byte B formula plus 60: owner 62 gives 59 and 119.
    bytes[kCustomByteC] = static_cast<u8>(base <= 58 ? base + 60 : base <= 61 ? base + 62 : base + 57);
  }
}

void SanitizeGrowthRecord(CCharaGrowth& character) {
  // Read as signed, so 0xFF is -1, no item, and is left alone below.
  const i32 item = static_cast<i8>(character.m_byte59);
  if (character.m_charaId >= kOrdinaryCharaCount || item < 0) return;
  if (!HasAddOn(kNetAddOnItemKind, character.m_charaId * 10 + static_cast<u32>(item))) character.m_byte59 = 0xFF;
}

void SanitizeWeaponRecord(CCharaGrowth& character, const CCharaLookRecord& custom, CEquipItem& weapon) {
  if (IsAbsentAddOnWeapon(weapon.weaponId)) {
    const u32 owner = character.m_charaId == kNetCustomPersonId ? custom.bytes[CCharaLookRecord::kWeaponOwner]
                                                                : character.m_charaId;
    weapon.weaponId = static_cast<u16>(GetWeaponSlotIndex(owner, 0));
  }
  const u32 kind = character.GetSkillKind(false);
  // The range test must come first: for a kind below 16 the unsigned subtraction would wrap. Kind
  // 18 asks for index 2.
  if (kind >= kFirstAddOnSkill && kind <= kLastAddOnSkill && !HasAddOn(kNetAddOnSkillKind, kind - kFirstAddOnSkill)) {
    character.SetSelectedKind(0);
  }
}
