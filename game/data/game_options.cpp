/*
 * Fills, limits and applies the options block. Reset builds the defaults from smaller resets that
 * can also be called alone, and takes the keys from the host in g_CampaignServices. Changes to a
 * block reach that host only through ApplyOptions, which does nothing without one. The
 * options-changed byte lives outside the block, so all CGameOptions objects share it and resetting
 * a local copy clears it too.
 */
#include "game/data/game_options.h"

#include <algorithm>
#include <cstring>

CGameOptions g_GameOptions = {};

namespace {

// Each entry is a single bit and none repeats, so a mask has at most one position in a default
// row: 0x40 is found at 4.
constexpr u32 kDefaultButtons[CGameOptions::kButtonCount] = {
    0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x10, 0x20, 0x200000, 0x800000, 0x1000000, 0x400000, 0x100, 0x200, 0x400, 0x800,
};
// Reverses positions 0 to 3, swaps 14 and 15 and leaves the rest alone, so applying the table
// twice gives back the starting position.
constexpr u32 kFixedButtonPositions[CGameOptions::kButtonCount] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14};
constexpr u32 kMaxVolume = 15;

u8 s_optionsChanged = 0;

}  // namespace

void CGameOptions::Reset() {
  for (u32 p = 0; p < kPlayerCount; ++p) ResetPlayerOptions(p);
  ResetDisplayBytes();
  m_bytes159[0] = m_bytes159[1] = 0;
  m_bytes161[0] = 0;
  m_byte163 = 1;
  ResetVolumes();
  CaptureKeys();
  s_optionsChanged = 0;
}

void CGameOptions::ResetPlayerOptions(u32 player) {
  ResetControlBytes(player);
  ResetButtonRow(player);
}

void CGameOptions::ResetControlBytes(u32 player) {
  if (player >= kPlayerCount) return;
  m_player144[player] = 0;
  m_player146[player] = 0;
  m_padSetting[player] = 1;
  m_player150[player] = 7;
  m_player152[player] = 1;
}

void CGameOptions::ResetButtonRow(u32 player) {
  if (player < kPlayerCount) std::memcpy(m_buttons[player], kDefaultButtons, sizeof(kDefaultButtons));
}

void CGameOptions::ResetVolumes() {
  for (u32& volume : m_volumes) volume = kMaxVolume;
}

void CGameOptions::ResetDisplayBytes() {
  m_byte154 = 1;
  m_bytes156[0] = m_bytes156[1] = m_bytes156[2] = 1;
  m_bytes161[0] = 0;
  m_bytes161[1] = 1;
}

void CGameOptions::SanitizeLoaded() {
  // The volumes are unsigned, so only the upper end needs a limit: 200 becomes 15 and 0 stays 0.
  for (u32& volume : m_volumes) volume = std::min(volume, kMaxVolume);
}

void CGameOptions::CaptureKeys() {
  u8 keys[kMappedKeyCount];
  // The codes reach m_keys only when GetKeyCodes reports success, so a failed call leaves the old
  // keys whole.
  if (g_CampaignServices.options && g_CampaignServices.options->GetKeyCodes(keys)) std::memcpy(m_keys, keys, sizeof(keys));
}

u32 CGameOptions::GetButtonAssignment(u32 player, u32 n) const {
  return player < kPlayerCount && n < kButtonCount ? m_buttons[player][n] : 0;
}

u32 CGameOptions::FindInRow16(u32 player, u32 mask) const {
  if (player >= kPlayerCount) return kMaskAbsent;
  for (u32 n = 0; n < kButtonCount; ++n) {
    // The whole value is compared, not single bits, and the lowest position wins if two entries
    // are equal.
    if (m_buttons[player][n] == mask) return n;
  }
  return kMaskAbsent;
}

u8 GetOptionsChangedByte() { return s_optionsChanged; }

void SetOptionsChangedByte(u8 value) { s_optionsChanged = value; }

u32 GetFixedTableValue(u32 n) { return n < CGameOptions::kButtonCount ? kFixedButtonPositions[n] : 0; }

void ApplyOptions(const CGameOptions& options) {
  IOptionsHost* host = g_CampaignServices.options;
  if (!host) return;
  for (u32 p = 0; p < CGameOptions::kPlayerCount; ++p) host->SetPadSetting(p, options.m_padSetting[p]);
  u32 volumes[CGameOptions::kVolumeCount];
  std::memcpy(volumes, options.m_volumes, sizeof(volumes));
  host->ApplyVolumes(volumes);
  host->RefreshControlMapping();
  u8 keys[kMappedKeyCount];
  std::memcpy(keys, options.m_keys, sizeof(keys));
  host->SetKeyCodes(keys);
}

const char* GetPadButtonLabel(u32 button) {
  static constexpr const char* kGlyphs[CGameOptions::kButtonCount] = {
      "\xEE\x80\x83", "\xEE\x80\x82", "\xEE\x80\x81", "\xEE\x80\x80", "\xEE\x80\x84", "\xEE\x80\x85",
      "\xEE\x80\x86", "\xEE\x80\x87", "\xEE\x80\x88", "\xEE\x80\x89", "\xEE\x80\x8A", "\xEE\x80\x8B",
      "\xEE\x80\x99", "\xEE\x80\x9A", "\xEE\x80\x8F", "\xEE\x80\x8E"};
  if (button < CGameOptions::kButtonCount) return kGlyphs[button];
  return button == CGameOptions::kMaskAbsent ? "None" : "dummy";
}

void ResetKeyCodes(CGameOptions& options) {
  // This changes the block alone; the codes go back to the host with the next ApplyOptions.
  if (g_CampaignServices.options) g_CampaignServices.options->GetDefaultKeyCodes(options.m_keys);
}
