/*
 * Turns controller states into per-player words of held, pressed and repeating buttons, plus stick
 * values. InitPads must run first; after that UpdatePads does one frame for each record: clear the
 * words, find or open the device, poll it, then process sticks and afterwards buttons. That order
 * counts, because stick directions may be merged into the held word, which the button pass then
 * uses for its hold counters. The dead bands are state of the device, changed for the raw read and
 * put back within the same frame.
 */
#include "app/pad_input.h"

#include <cstring>

#include "app/pad_drivers.h"
#include "game/event/field/field_event_queue.h"
#include "platform/sync.h"

const SPadButtonRow kPadButtonTable[16] = {
    {kButtonSelect, 10}, {kButtonStart, 11}, {kButtonUp, 21},    {kButtonRight, 22},
    {kButtonDown, 23},   {kButtonLeft, 24},  {kButtonL2, 6},     {kButtonR2, 7},
    {kButtonL1, 4},      {kButtonR1, 5},     {kButtonTriangle, 1}, {kButtonCircle, 3},
    {kButtonCross, 2},   {kButtonSquare, 0}, {kButtonL3, 8},     {kButtonR3, 9},
};

namespace {

using orgl::CDX11StandardPad;

// The Y band sits one step higher because Y is reported as 1 - value: -37 and 39 become 38 and
// -38, the same reach as on X.
constexpr i32 kBandXLow = -38, kBandXHigh = 38, kBandYLow = -37, kBandYHigh = 39;
constexpr f32 kStickParameter = 0.3f;
constexpr f32 kStickScale = 0.0078125f;  // 1/128
constexpr f32 kDirectionThreshold = 0.5f;

// Kept from InitPads so that a controller can still be opened later, from RebindPad.
orgl::S_PAD_DESC g_padDesc{};

void SetGameDeadBands(CDX11StandardPad* pad) {
  pad->SetDeadBands(kBandXLow, kBandXHigh, kBandYLow, kBandYHigh, kStickParameter);
}

// Opens controllers one after another until one takes the player's index.
CDX11StandardPad* FindPadForPlayer(u32 player) {
  while (CDX11StandardPad* pad = CDX11StandardPad::Create(&g_padDesc)) {
    if (pad->GetIndex() == static_cast<i32>(player)) {
      // The driver goes by product, so it is set once the pad with the wanted index is found.
      pad->SetMapper(SelectPadDriver(pad->GetProductWord()));
      return pad;
    }
  }
  return nullptr;
}

// The device's pad for this player, opening one when there is none. True
// when the player can be read this frame.
bool RebindPad(PadInput* record) {
  CDX11StandardPad* pad = CDX11StandardPad::FindByIndex(static_cast<i32>(record->playerIndex));
  if (!pad) pad = FindPadForPlayer(record->playerIndex);
  if (pad != record->device) {
    record->device = pad;
    if (pad) {
      // The pointer is stored before returning, so the next call sees no change and lets the frame
      // be read.
      SetGameDeadBands(pad);
      return false;  // a new device is read from the next frame on
    }
  }
  if (!pad) {
    // UpdatePads skips the record from now on, so no further search for a controller is made for
    // this player. InitPads clears the mark.
    record->noDevice = 1;
    return false;
  }
  return true;
}

// A stick's integer value with the device's current bands: the axis, or 0 inside the band.
void StickIntegers(const CDX11StandardPad* pad, i32 out[4]) {
  const plat::DIJOYSTATE2& s = pad->GetState().state;
  auto outside = [](i32 v, i32 low, i32 high) { return low <= v && v <= high ? 0 : v; };
  out[kStickLeftX] = outside(s.lX, pad->GetXLow(), pad->GetXHigh());
  // Both band ends count as inside. Outside, 1 - lY makes up positive: 40 gives -39 and -38 gives
  // 39.
  out[kStickLeftY] = s.lY >= pad->GetYLow() && s.lY <= pad->GetYHigh() ? 0 : 1 - s.lY;
  out[kStickRightX] = outside(s.lZ, pad->GetXLow(), pad->GetXHigh());
  out[kStickRightY] = s.lRz >= pad->GetYLow() && s.lRz <= pad->GetYHigh() ? 0 : 1 - s.lRz;
}

void ReadSticks(CDX11StandardPad* pad, f32 floats[4], i32 ints[4]) {
  if (pad->IsConnected()) {
    StickIntegers(pad, ints);
  } else {
    std::memset(ints, 0, 4 * sizeof(i32));
  }
  GetLeftStick(pad, &floats[kStickLeftX], &floats[kStickLeftY]);
  GetRightStick(pad, &floats[kStickRightX], &floats[kStickRightY]);
}

void ProcessPadSticks(PadInput* record, u32 lastStickHeld) {
  CDX11StandardPad* pad = record->device;
  // Bands of one value each switch the dead zone off: X 0 and Y 1 are the very values that come
  // out as 0 anyway. The parameter is passed back unchanged.
  pad->SetDeadBands(0, 0, 1, 1, pad->GetStickParameter());
  ReadSticks(pad, record->rawStick, record->rawStickInt);
  // Has to follow the raw read, since StickIntegers takes the bands from the pad; later
  // GetLeftStick and GetRightStick calls depend on it too.
  SetGameDeadBands(pad);
  ReadSticks(pad, record->stick, record->stickInt);

  const f32 x = record->stick[kStickLeftX], y = record->stick[kStickLeftY];
  u32 held = 0;
  // The threshold is inclusive: 64/128 already counts as a direction. Two axes can give a
  // diagonal.
  if (y <= -kDirectionThreshold) held |= kButtonDown;
  if (y >= kDirectionThreshold) held |= kButtonUp;
  if (x <= -kDirectionThreshold) held |= kButtonLeft;
  if (x >= kDirectionThreshold) held |= kButtonRight;
  record->stickHeld = held;
  // The caller passes last frame's directions because ClearPadWords has already wiped them from
  // the record.
  record->stickPressed = held & ~lastStickHeld;
  record->stickRepeat = record->stickPressed;
  // A field event run reads the stick as the d-pad too (its boxes and pages).
  if (g_stickAsDpad || FieldEventInputFlag) {
    // Merged before ProcessPadButtons runs, so its button counters also time the repeats of stick
    // directions. pressedButtons is left out and stays limited to real buttons.
    record->held |= record->stickHeld;
    record->pressed |= record->stickPressed;
    record->repeat |= record->stickRepeat;
  }
}

// Counts a held bit's frames: repeat at 16, then every 4 (20 goes back to 16).
void CountHold(u8* counter, bool held, u32 bit, u32* repeat) {
  if (!held) {
    *counter = 0;
    return;
  }
  ++*counter;
  // The counter stays at 20 or below, so the byte cannot overflow. The repeat on the first frame
  // is not set here but comes with the press.
  if (*counter == 20) {
    *repeat |= bit;
    *counter = 16;
  } else if (*counter == 16) {
    *repeat |= bit;
  }
}

void ProcessPadButtons(PadInput* record) {
  const CDX11StandardPad* pad = record->device;
  const bool readable = pad && pad->IsConnected();
  for (u32 row = 0; row < 16; ++row) {
    const u32 bit = kPadButtonTable[row].bit;
    const u32 n = kPadButtonTable[row].button;
    if (readable && n < 128 && pad->GetState().state.rgbButtons[n]) {
      record->held |= bit;
      // A press is a button that is down now and was up in the pad's previous state; it also gives
      // the first repeat.
      if (!pad->GetPreviousState().state.rgbButtons[n]) {
        record->pressed |= bit;
        record->pressedButtons |= bit;
        record->repeat |= bit;
      }
    }
    // Runs for buttons that are up as well, since that is what resets their counters.
    CountHold(&record->buttonHoldCounters[row], (record->held & bit) != 0, bit, &record->repeat);
    CountHold(&record->stickHoldCounters[row], (record->stickHeld & bit) != 0, bit, &record->stickRepeat);
  }
}

void GetStick(const CDX11StandardPad* pad, bool right, f32* x, f32* y) {
  *x = *y = 0.0f;
  if (!pad || !pad->IsConnected()) return;
  i32 ints[4];
  StickIntegers(pad, ints);
  *x = static_cast<f32>(ints[right ? kStickRightX : kStickLeftX]) * kStickScale;
  *y = static_cast<f32>(ints[right ? kStickRightY : kStickLeftY]) * kStickScale;
}

}  // namespace

// Leaves the raw stick values, hold counters and vibration alone; the counters have to survive
// from frame to frame for the repeat to work.
void ClearPadWords(PadInput* r) {
  r->held = r->pressed = r->repeat = r->pressedButtons = 0;
  std::memset(r->stick, 0, sizeof(r->stick));
  std::memset(r->stickInt, 0, sizeof(r->stickInt));
  r->stickHeld = r->stickPressed = r->stickRepeat = 0;
}

bool InitPads(const orgl::S_PAD_DESC* desc) {
  // Device pointers are wiped without being released, so TermPads has to come before a second
  // call.
  std::memset(g_PadInput, 0, sizeof(g_PadInput));
  for (u32 player = 0; player < 2; ++player) g_PadInput[player].playerIndex = player;
  g_padDesc = desc ? *desc : orgl::S_PAD_DESC{};
  RegisterEnginePadMappers();
  // The returned pads are not stored here; RebindPad looks them up by index on the first update.
  for (u32 player = 0; player < 2; ++player) FindPadForPlayer(player);
  g_padsReady = 1;
  return true;
}

void UpdatePads() {
  if (!g_padsReady) return;
  for (PadInput& record : g_PadInput) {
    if (record.noDevice) continue;
    // Saved before the clear, as the press test needs last frame's directions.
    const u32 lastStickHeld = record.stickHeld;
    ClearPadWords(&record);
    if (!RebindPad(&record)) continue;
    if (!record.device->Update()) {
      ClearPadWords(&record);
      continue;
    }
    ProcessPadSticks(&record, lastStickHeld);
    ProcessPadButtons(&record);
    // Reached only after a successful poll, so the countdown stands still while the device fails.
    for (u32& frames : record.vibrationFrames) {
      if (frames > 0) --frames;
    }
  }
}

void TermPads() {
  for (PadInput& record : g_PadInput) {
    if (record.device) orgl::ReleaseResourceRef(record.device);
    record.device = nullptr;
  }
  g_padsReady = 0;
}

void SetPadVibration(PadInput* record, u32 motor, u32 frames, f32 strength) {
  // Motors are 0 and 1; another number or a null record is ignored.
  if (!record || motor > 1) return;
  record->vibrationFrames[motor] = frames;
  record->vibrationStrength[motor] = strength;
}

void GetLeftStick(const orgl::CDX11StandardPad* device, f32* x, f32* y) { GetStick(device, false, x, y); }
void GetRightStick(const orgl::CDX11StandardPad* device, f32* x, f32* y) { GetStick(device, true, x, y); }
