// The checks of received character records against the local extra content.
#include "game/online/net_record_checks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"

namespace {

// Puts a fake list of installed extra content behind the global service for each test. The list
// starts empty, so everything counts as absent until a test adds it.
class NetRecordChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_CampaignServices.addOns;
    g_CampaignServices.addOns = &m_addOns;
  }
  // The global points into this fixture, so it must be put back before the fixture is destroyed.
  void TearDown() override { g_CampaignServices.addOns = m_saved; }

  // Byte 113 is the base from which the replacements of bytes 67 and 68 are computed.
  static CCharaLookRecord Custom(u8 b66, u8 b67, u8 b68, u8 b113) {
    CCharaLookRecord record{};
    record.bytes[66] = b66;
    record.bytes[67] = b67;
    record.bytes[68] = b68;
    record.bytes[113] = b113;
    return record;
  }
  static CCharaGrowth Growth(u32 id, i8 item, u8 selectedSlot) {
    CCharaGrowth growth;
    // Clears the whole record first, so that fields no test names are zero and not leftover stack
    // contents.
    std::memset(&growth, 0, sizeof(growth));
    growth.m_charaId = id;
    growth.m_byte59 = static_cast<u8>(item);
    growth.m_selectedSlot = selectedSlot;
    return growth;
  }

  CFakeAddOns m_addOns;
  IAddOnContent* m_saved = nullptr;
};

TEST_F(NetRecordChecksTest, CustomBytesComeIntoRange) {
  struct Case {
    u8 b66, b67, b68, b113;
    u8 want66, want67, want68;
  };
  // 219 is the last value kept and 220 the first replaced. In the last row 255 - 3 gives 252, and
  // 255 + 57 = 312 wraps to 56.
  const Case cases[] = {
      {93, 0, 0, 0, 0, 0, 0},          // byte 66 above 92
      {92, 219, 219, 0, 92, 219, 219},  // in range: kept
      {255, 230, 220, 60, 0, 62, 122},  // base 59-61: +2 / +62
      {0, 230, 220, 10, 0, 10, 70},     // base up to 58: b / b + 60
      {0, 230, 220, 62, 0, 59, 119},    // base 62 and above: b - 3 / b + 57
      {0, 255, 255, 58, 0, 58, 118},
      {0, 220, 220, 255, 0, 252, 56},   // wraps modulo 256
  };
  for (const Case& c : cases) {
    CCharaLookRecord record = Custom(c.b66, c.b67, c.b68, c.b113);
    SanitizeCustomRecord(record);
    EXPECT_EQ(record.bytes[66], c.want66) << int(c.b66) << " " << int(c.b113);
    EXPECT_EQ(record.bytes[67], c.want67) << int(c.b67) << " " << int(c.b113);
    EXPECT_EQ(record.bytes[68], c.want68) << int(c.b68) << " " << int(c.b113);
  }
}

TEST_F(NetRecordChecksTest, WithEveryArchiveOnlyTheCustomBytesChange) {
  // 700 indexes cover ids 0-69 with ten items each; the ten skill indexes below stand for kinds
  // 16-25.
  for (u32 i = 0; i < 700; ++i) m_addOns.present.push_back({kNetAddOnItemKind, i});
  for (u32 i = 0; i < 10; ++i) m_addOns.present.push_back({kNetAddOnSkillKind, i});
  CCharaLookRecord record{};
  // Neighbouring bytes differ in this pattern, so a stray write or a shifted copy would show in
  // the comparison.
  for (u32 i = 0; i < kLookRecordSize; ++i) record.bytes[i] = static_cast<u8>(7 * i + 3);
  record.bytes[66] = 200;
  record.bytes[67] = 240;
  record.bytes[68] = 250;
  // Set after the pattern so that the base is known: 20 gives 20 for byte 67 and 20 + 60 = 80 for
  // byte 68.
  record.bytes[113] = 20;
  CCharaLookRecord before = record;
  SanitizeCustomRecord(record);
  for (u32 i = 0; i < kLookRecordSize; ++i) {
    if (i < 66 || i > 68) {
      EXPECT_EQ(record.bytes[i], before.bytes[i]) << i;
    }
  }
  EXPECT_EQ(record.bytes[66], 0);
  EXPECT_EQ(record.bytes[67], 20);
  EXPECT_EQ(record.bytes[68], 80);

  // The selected slot holds 20 plus the kind, here kind 18, which is looked up as index 2 and
  // found.
  CCharaGrowth growth = Growth(12, 4, 20 + 18);
  CCharaGrowth growthBefore = growth;
  SanitizeGrowthRecord(growth);
  CEquipItem weapon{};
  weapon.weaponId = 40;
  SanitizeWeaponRecord(growth, record, weapon);
  EXPECT_EQ(std::memcmp(&growth, &growthBefore, sizeof(growth)), 0);
  EXPECT_EQ(weapon.weaponId, 40);
}

TEST_F(NetRecordChecksTest, GrowthItemIndexNeedsItsArchive) {
  // Only index 123 is installed. Item 4 asks for 124 and character 0 with item 0 asks for 0, so
  // both become -1.
  m_addOns.present.push_back({kNetAddOnItemKind, 12 * 10 + 3});
  struct Case {
    u32 id;
    i8 item;
    i8 want;
  };
  const Case cases[] = {
      {12, 3, 3},    // installed
      {12, 4, -1},   // not installed
      {12, -1, -1},  // none: unchanged
      {69, 5, 5},    // the custom character keeps its index
      {0, 0, -1},
  };
  for (const Case& c : cases) {
    CCharaGrowth growth = Growth(c.id, c.item, 255);
    SanitizeGrowthRecord(growth);
    EXPECT_EQ(static_cast<i8>(growth.m_byte59), c.want) << c.id << " " << int(c.item);
  }
}

TEST_F(NetRecordChecksTest, AbsentAddOnSkillKindBecomesKindZero) {
  m_addOns.present.push_back({kNetAddOnSkillKind, 2});  // kind 18
  struct Case {
    u8 slot;
    u8 want;
  };
  // Kind 17 asks for index 1 and kind 25 for index 9, both absent, so the slot falls back to 20,
  // kind 0. Kind 15 lies below the add-on range and is not looked up.
  const Case cases[] = {
      {20 + 17, 20},       // kind 17 not installed
      {20 + 18, 20 + 18},  // installed
      {20 + 15, 20 + 15},  // not add-on content
      {20 + 25, 20},
      {255, 255},  // none
  };
  // Character 3 is an ordinary one, so the weapon check does not read this look record.
  const CCharaLookRecord custom{};
  for (const Case& c : cases) {
    CCharaGrowth growth = Growth(3, -1, c.slot);
    CEquipItem weapon{};
    weapon.weaponId = 6;
    SanitizeWeaponRecord(growth, custom, weapon);
    EXPECT_EQ(growth.m_selectedSlot, c.want) << int(c.slot);
    EXPECT_EQ(weapon.weaponId, 6) << "an ordinary weapon is kept";
  }
}

}  // namespace
