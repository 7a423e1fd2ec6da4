/*
 * Merges keyboard keys into the pad records in g_PadInput, so that code reading a pad sees keys as
 * buttons and stick pushes. Update polls the keyboard first, then maps it for each player whose
 * mode is not off, through one of three key tables that share the row order of kKeyMapRows. The
 * tables are a private copy of the defaults, which Init makes and LoadKeyTable partly overwrites.
 * CreateInputMapper must succeed before g_pInputMapper can be used, and DestroyInputMapper undoes
 * it.
 */
#include "app/input_mapper.h"

#include <cstring>

using namespace plat;  // the DIK_* key names

// The row index ties a pad bit to the key at the same place in every key table, so reordering rows
// means reordering the tables too. Rows with flag 1 push a stick: 0-3 the left one, 12-15 the
// right one. Their bits appear again with flag 0 as plain buttons.
const SKeyMapRow kKeyMapRows[kKeyTableRows] = {
    {kButtonLeft, 1},     {kButtonRight, 1},  {kButtonUp, 1},     {kButtonDown, 1},
    {kButtonSquare, 0},   {kButtonCircle, 0}, {kButtonTriangle, 0}, {kButtonCross, 0},
    {kButtonL1, 0},       {kButtonL2, 0},     {kButtonR1, 0},     {kButtonR2, 0},
    {kButtonSquare, 1},   {kButtonCircle, 1}, {kButtonTriangle, 1}, {kButtonCross, 1},
    {kButtonStart, 0},    {kButtonSelect, 0}, {kButtonLeft, 0},   {kButtonRight, 0},
    {kButtonUp, 0},       {kButtonDown, 0},   {kButtonL3, 0},     {kButtonR3, 0},
};

// Up to slot 88 the slot number equals the key code, for example slot 28 is DIK_RETURN (0x1C).
// From slot 89 on the two differ, so a slot must be looked up here.
const u8 kKeySlotCodes[kKeySlots] = {
    0,           DIK_ESCAPE,   DIK_1,       DIK_2,           DIK_3,        DIK_4,          DIK_5,
    DIK_6,       DIK_7,        DIK_8,       DIK_9,           DIK_0,        DIK_MINUS,      DIK_EQUALS,
    DIK_BACK,    DIK_TAB,      DIK_Q,       DIK_W,           DIK_E,        DIK_R,          DIK_T,
    DIK_Y,       DIK_U,        DIK_I,       DIK_O,           DIK_P,        DIK_LBRACKET,   DIK_RBRACKET,
    DIK_RETURN,  DIK_LCONTROL, DIK_A,       DIK_S,           DIK_D,        DIK_F,          DIK_G,
    DIK_H,       DIK_J,        DIK_K,       DIK_L,           DIK_SEMICOLON, DIK_APOSTROPHE, DIK_GRAVE,
    DIK_LSHIFT,  DIK_BACKSLASH, DIK_Z,      DIK_X,           DIK_C,        DIK_V,          DIK_B,
    DIK_N,       DIK_M,        DIK_COMMA,   DIK_PERIOD,      DIK_SLASH,    DIK_RSHIFT,     DIK_MULTIPLY,
    DIK_LMENU,   DIK_SPACE,    DIK_CAPITAL, DIK_F1,          DIK_F2,       DIK_F3,         DIK_F4,
    DIK_F5,      DIK_F6,       DIK_F7,      DIK_F8,          DIK_F9,       DIK_F10,        DIK_NUMLOCK,
    DIK_SCROLL,  DIK_NUMPAD7,  DIK_NUMPAD8, DIK_NUMPAD9,     DIK_SUBTRACT, DIK_NUMPAD4,    DIK_NUMPAD5,
    DIK_NUMPAD6, DIK_ADD,      DIK_NUMPAD1, DIK_NUMPAD2,     DIK_NUMPAD3,  DIK_NUMPAD0,    DIK_DECIMAL,
    0x54,        0x55,         DIK_OEM_102, DIK_F11,         DIK_F12,
    // 89-119: the other codes the keyboard reports
    DIK_F13, DIK_F14, DIK_F15, DIK_YEN, DIK_ABNT_C2, DIK_NUMPADEQUALS, DIK_PREVTRACK, DIK_STOP, DIK_NEXTTRACK,
    DIK_NUMPADENTER, DIK_RCONTROL, DIK_MUTE, DIK_CALCULATOR, DIK_PLAYPAUSE, DIK_MEDIASTOP, DIK_VOLUMEDOWN,
    DIK_VOLUMEUP, DIK_WEBHOME, DIK_NUMPADCOMMA, DIK_DIVIDE, DIK_RMENU, DIK_HOME, DIK_UP, DIK_PRIOR, DIK_LEFT,
    DIK_RIGHT, DIK_END, DIK_DOWN, DIK_NEXT, DIK_INSERT, DIK_DELETE,
    // 120-135: codes the keyboard ignores, never down
    DIK_KANA, DIK_ABNT_C1, DIK_CONVERT, DIK_NOCONVERT, DIK_KANJI, DIK_SYSRQ, DIK_PAUSE, DIK_LWIN, DIK_RWIN,
    DIK_APPS, DIK_POWER, DIK_SLEEP, DIK_WAKE, DIK_WEBSEARCH, DIK_WEBFAVORITES, DIK_WEBREFRESH,
};

// A 0 names no key, as in the last two rows of table 2.
const u32 kDefaultKeyTables[3][kKeyTableRows] = {
    {DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_LSHIFT, DIK_RETURN, DIK_TAB, DIK_ESCAPE, DIK_PRIOR, DIK_HOME,
     DIK_NEXT, DIK_END, DIK_A, DIK_D, DIK_W, DIK_S, DIK_SPACE, DIK_DELETE, DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN,
     DIK_MINUS, DIK_INSERT},
    {DIK_A, DIK_D, DIK_W, DIK_S, DIK_J, DIK_L, DIK_I, DIK_M, DIK_LSHIFT, DIK_SLASH, DIK_O, DIK_PERIOD, DIK_F, DIK_H,
     DIK_T, DIK_G, DIK_F1, DIK_COMMA, DIK_1, DIK_3, DIK_2, DIK_Q, DIK_U, DIK_R},
    {DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_NUMPAD4, DIK_NUMPAD6, DIK_NUMPAD8, DIK_NUMPAD2, DIK_RSHIFT,
     DIK_SUBTRACT, DIK_NUMPAD9, DIK_MULTIPLY, DIK_DELETE, DIK_NEXT, DIK_HOME, DIK_END, DIK_F9, DIK_INSERT,
     DIK_NUMPAD0, DIK_NUMPADENTER, DIK_NUMPAD3, DIK_DECIMAL, 0, 0},
};

// The four direction buttons, Circle and Cross, looked up in table 0. In shared mode they keep
// working whatever keys LoadKeyTable puts in table 1.
const u32 kSharedExtraRows[6] = {18, 19, 20, 21, 5, 7};

CInputMapper* g_pInputMapper = nullptr;

namespace {

constexpr u32 kConfirmRow = 7;  // bit 0x4 in table 0
constexpr u32 kCancelRow = 5;   // bit 0x8 in table 0

// Every stick value of a record, dead-zoned and raw.
void ClearSticks(PadInput* r) {
  std::memset(r->stick, 0, sizeof(r->stick));
  std::memset(r->stickInt, 0, sizeof(r->stickInt));
  std::memset(r->rawStick, 0, sizeof(r->rawStick));
  std::memset(r->rawStickInt, 0, sizeof(r->rawStickInt));
}

// Keys push a stick fully: negative and positive bit per axis, else the pad's value stays.
void PushStick(PadInput* r, u32 keys, u32 xSlot, u32 ySlot, u32 negX, u32 posX, u32 posY, u32 negY) {
  auto axis = [&](u32 slot, u32 neg, u32 pos) {
    // The negative side wins when both keys are down: Left with Right gives -1.
    const i32 v = (keys & neg) ? -1 : (keys & pos) ? 1 : 0;
    if (!v) return;
    r->stick[slot] = r->rawStick[slot] = static_cast<f32>(v);
    r->stickInt[slot] = r->rawStickInt[slot] = v;
  };
  axis(xSlot, negX, posX);
  // The parameter list has posY before negY, so callers pass up first and up yields +1.
  axis(ySlot, negY, posY);
}

}  // namespace

// On failure, whatever was already built stays in place for Term to release.
bool CInputMapper::Init(plat::IDirectInput8* directInput, plat::HWND window) {
  m_keyboard = orgl::NewObject<CKeyboard>(m_allocator, orgl::kAllocTagGame);
  if (!m_keyboard || !m_keyboard->Init(directInput, window)) return false;
  m_keyTables = static_cast<u32*>(m_allocator->Alloc(sizeof(kDefaultKeyTables), &orgl::kAllocInfoGame));
  if (!m_keyTables) return false;
  // One flat block: row r of table t sits at t * kKeyTableRows + r, so table 1, row 5 is entry 29.
  std::memcpy(m_keyTables, kDefaultKeyTables, sizeof(kDefaultKeyTables));
  if (DecideButtonMask == kButtonCross) {
    // Enter confirms and Escape cancels.
    std::swap(m_keyTables[kCancelRow], m_keyTables[kConfirmRow]);
  }
  m_modes[0] = kMappingShared;
  m_modes[1] = kMappingOff;
  return true;
}

// Each pointer is tested and then nulled, so a second call does nothing.
void CInputMapper::Term() {
  if (m_keyboard) {
    m_keyboard->Term();
    orgl::DeleteObject(m_allocator, m_keyboard);
    m_keyboard = nullptr;
  }
  if (m_keyTables) m_allocator->Free(m_keyTables);
  m_keyTables = nullptr;
}

void CInputMapper::Update(f32 frameMode) {
  m_keyboard->Update(frameMode);
  for (u32 player = 0; player < 2; ++player) {
    if (m_modes[player] == kMappingShared) {
      MapKeyboardToPad(player, GetKeyTable(1), true);
    } else if (m_modes[player] == kMappingOwnTable) {
      // Separate tables let two players use one keyboard at once.
      MapKeyboardToPad(player, GetKeyTable(player == 0 ? 1 : 2), false);
    }
  }
}

// The shared flag applies to both players: (1, 1, 0) gives each their own table, while (1, 0, 1)
// restores the state Init sets.
void CInputMapper::SetPlayerMapping(u32 player1, u32 player2, u32 shared) {
  const u32 on = shared ? kMappingShared : kMappingOwnTable;
  m_modes[0] = player1 ? on : kMappingOff;
  m_modes[1] = player2 ? on : kMappingOff;
}

void CInputMapper::ClearKeyboard() {
  if (m_keyboard) m_keyboard->Clear();
}

void CInputMapper::LoadKeyTable(const u8 keys[kKeyTableRows]) {
  // Replaces table 1 only, entries 24 to 47. The values are key codes as in the defaults, not slot
  // numbers.
  for (u32 row = 0; row < kKeyTableRows; ++row) m_keyTables[kKeyTableRows + row] = keys[row];
}

void CInputMapper::MapKeyboardToPad(u32 player, const u32* table, bool shared) {
  PadInput* r = &g_PadInput[player];
  // Without a connected pad the record starts from zero. With one, keys are added to what it
  // already holds, and nothing here removes old bits.
  if (!r->device || !r->device->IsConnected()) {
    r->held = r->pressed = r->repeat = r->pressedButtons = 0;
    ClearSticks(r);
    r->stickHeld = r->stickPressed = r->stickRepeat = 0;
  }
  const CKeyboard& kb = *m_keyboard;
  u32 leftStick = 0, rightStick = 0;
  for (u32 row = 0; row < kKeyTableRows; ++row) {
    const u32 bit = kKeyMapRows[row].bit;
    const bool stickRow = kKeyMapRows[row].stick != 0;
    const u32 key = table[row];
    // In shared mode a left-stick key also presses its direction button: A in table 1 gives
    // kButtonLeft and stick X -1. With own tables it moves only the stick. Right-stick rows never
    // press their button.
    const bool counts = !stickRow || (shared && (bit & kButtonDpad));
    const bool down = kb.IsDown(key), pressed = kb.IsPressed(key), repeat = kb.IsRepeat(key);
    if (counts) {
      if (down) r->held |= bit;
      if (pressed) {
        r->pressed |= bit;
        r->pressedButtons |= bit;
      }
      if (repeat) r->repeat |= bit;
    }
    if (stickRow && (down || pressed || repeat)) {
      if (bit & kButtonDpad) leftStick |= bit;
      else rightStick |= bit;
    }
  }
  if (shared) {
    for (u32 row : kSharedExtraRows) {
      const u32 bit = kKeyMapRows[row].bit;
      // No table offset, so this reads table 0, including any swap made by Init.
      const u32 key = m_keyTables[row];
      if (kb.IsDown(key)) r->held |= bit;
      if (kb.IsPressed(key)) {
        r->pressed |= bit;
        r->pressedButtons |= bit;
      }
      if (kb.IsRepeat(key)) r->repeat |= bit;
    }
  }
  if (leftStick) {
    PushStick(r, leftStick, kStickLeftX, kStickLeftY, kButtonLeft, kButtonRight, kButtonUp, kButtonDown);
  }
  // An empty mask changes nothing, so the pad's own right stick survives when no key is used.
  PushStick(r, rightStick, kStickRightX, kStickRightY, kButtonSquare, kButtonCircle, kButtonTriangle, kButtonCross);
}

bool CreateInputMapper(orgl::IMemoryAllocator* allocator, plat::IDirectInput8* directInput, plat::HWND window) {
  // A second call succeeds and ignores its arguments.
  if (g_pInputMapper) return true;
  CInputMapper* mapper = orgl::NewObject<CInputMapper>(allocator, orgl::kAllocTagGame, allocator);
  if (!mapper) return false;
  if (!mapper->Init(directInput, window)) {
    mapper->Term();
    orgl::DeleteObject(allocator, mapper);
    return false;
  }
  // Published only after Init succeeds, so no caller sees a half-built mapper.
  g_pInputMapper = mapper;
  return true;
}

void DestroyInputMapper() {
  if (!g_pInputMapper) return;
  // Fetched first because the mapper holds the pointer and is about to be deleted.
  orgl::IMemoryAllocator* allocator = g_pInputMapper->GetAllocator();
  g_pInputMapper->Term();
  orgl::DeleteObject(allocator, g_pInputMapper);
  g_pInputMapper = nullptr;
}

// Reads the constant defaults, so neither loaded keys nor the Enter and Escape swap show up here.
// Out-of-range arguments return 0, the same value as a row without a key.
u8 GetDefaultKey(u32 table, u32 row) {
  if (table >= 3 || row >= kKeyTableRows) return 0;
  return static_cast<u8>(kDefaultKeyTables[table][row]);
}

// The pad records are cleared even when no mapper exists.
void ClearInputForDeactivation() {
  if (g_pInputMapper) g_pInputMapper->ClearKeyboard();
  for (PadInput& record : g_PadInput) ClearPadWords(&record);
}
