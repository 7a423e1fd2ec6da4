#pragma once
// CGameOptions: button and key assignments, volumes and display choices; one
// of the save block's sections, saved as its memory image.
#include <cstddef>

#include "game/data/campaign_services.h"

#pragma pack(push, 1)

class CGameOptions {
 public:
  static constexpr u32 kPlayerCount = 2;
  static constexpr u32 kButtonCount = 16;
  static constexpr u32 kVolumeCount = 4;
  static constexpr u32 kMaskAbsent = 32;

  // New-game defaults for both players, the display bytes, volumes 15 and the
  // input mapper's current keys; clears the options-changed byte.
  void Reset();
  // The control bytes and the button row.
  void ResetPlayerOptions(u32 player);
  // Bytes 144, 146, 148, 150 and 152 of the player only.
  void ResetControlBytes(u32 player);
  void ResetButtonRow(u32 player);
  void ResetVolumes();
  // Bytes 154, 156-158 and 161-162 only.
  void ResetDisplayBytes();
  void SetByte163() { m_byte163 = 1; }
  // Range checks of a loaded copy: volumes above 15 are lowered to it.
  void SanitizeLoaded();
  // The 24 key codes from the input mapper; unchanged without one.
  void CaptureKeys();

  // 0 outside the rows.
  u32 GetButtonAssignment(u32 player, u32 n) const;
  // Position 0-15 of the mask in the player's row, 32 when absent.
  u32 FindInRow16(u32 player, u32 mask) const;

  u32 m_buttons[kPlayerCount][kButtonCount];
  u32 m_volumes[kVolumeCount];  // 0-15
  u8 m_player144[kPlayerCount];
  u8 m_player146[kPlayerCount];
  u8 m_padSetting[kPlayerCount];  // copied to each player's pad record
  u8 m_player150[kPlayerCount];
  u8 m_player152[kPlayerCount];
  u8 m_byte154;
  u8 m_byte155;  // not set by the defaults
  u8 m_bytes156[3];
  u8 m_bytes159[2];
  u8 m_bytes161[2];
  u8 m_byte163;
  u8 m_keys[kMappedKeyCount];
};

#pragma pack(pop)

static_assert(sizeof(CGameOptions) == 188);
static_assert(offsetof(CGameOptions, m_volumes) == 128 && offsetof(CGameOptions, m_padSetting) == 148);
static_assert(offsetof(CGameOptions, m_byte154) == 154 && offsetof(CGameOptions, m_byte163) == 163);
static_assert(offsetof(CGameOptions, m_keys) == 164);

extern CGameOptions g_GameOptions;

// The battle camera's options of a player slot (bytes 144, 146, 150 and 152
// of that slot); slots other than 0 and 1 read slot 0.
struct SCameraOptions {
  u8 verticalAxis;    // 0: the stick's vertical axis is negated
  u8 horizontalAxis;  // 0: the horizontal axis is negated
  u8 speed;           // 0-7
  u8 autoPitch;       // non-zero: on
};
inline SCameraOptions GetCameraOptions(u32 slot) {
  const u32 s = slot < CGameOptions::kPlayerCount ? slot : 0;
  return {g_GameOptions.m_player144[s], g_GameOptions.m_player146[s], g_GameOptions.m_player150[s],
          g_GameOptions.m_player152[s]};
}

inline void ResetOptions() { g_GameOptions.Reset(); }

// The option screens' resets of one block.
// Bytes 154, 156-158, 161 and 162 (the game options page's switches).
inline void ResetGameOptionDefaults(CGameOptions& options) { options.ResetDisplayBytes(); }
inline void ResetGameOptionByte163(CGameOptions& options) { options.SetByte163(); }
// Bytes 144 + p = 0, 146 + p = 0, 148 + p = 1, 150 + p = 7, 152 + p = 1;
// nothing for a player other than 0 and 1.
inline void ResetControlDefaults(CGameOptions& options, u32 player) { options.ResetControlBytes(player); }
// The player's 16 default game-button bits.
inline void ResetPadTable(CGameOptions& options, u32 player) { options.ResetButtonRow(player); }
// The 24 key codes to the input mapper's default keys; unchanged without
// one.
void ResetKeyCodes(CGameOptions& options);
// Entry i of the player's pad table; 0 outside the tables.
inline u32 GetPadTableEntry(const CGameOptions& options, u32 player, u32 i) {
  return options.GetButtonAssignment(player, i);
}

// The label of physical pad button `button`: its icon glyph (UTF-8 of a
// private-use code point) for buttons 0-15, "None" for 32 (no button),
// "dummy" for anything else.
const char* GetPadButtonLabel(u32 button);

// Set by the options screens when something changed; cleared by the reset.
u8 GetOptionsChangedByte();
void SetOptionsChangedByte(u8 value);
// Entry n (0-15) of the fixed button-position table; 0 outside.
u32 GetFixedTableValue(u32 n);
// Player 1 is FindKeyIndex's pad 0.
inline u32 FindKeyIndex(u32 pad, u32 mask) { return g_GameOptions.FindInRow16(pad, mask); }
// Pad settings to the pads, volumes to the game sound, the control mapping
// of a running battle, the key codes back to the input mapper.
void ApplyOptions(const CGameOptions& options);
// The options section as it stands: after a load, at boot and at a new campaign.
inline void ApplyDisplayOptions() { ApplyOptions(g_GameOptions); }
