/*
 * Copies pad 0 and asks for the decide mask afresh on each call, keeping nothing between calls.
 */
#include "game/minigame/mini_game_input.h"

#include "game/minigame/minigame_services.h"
#include "game/ui/ui_services.h"

SMiniGamePad MiniGamePad() {
  const S_UI_PAD pad = UiGetPad(0);
  SMiniGamePad out;
  out.pressed = pad.pressed;
  out.repeat = pad.repeat;
  out.stickX = pad.stick[0];
  out.stickY = pad.stick[1];
  return out;
}

u32 MiniGameDecideBit() {
  const u32 mask = g_MiniGameServices.input ? g_MiniGameServices.input->DecideButtonMask() : 0;
  // A null role and a zero mask both become 4.
  return mask ? mask : 4;
}

u32 MiniGameCancelBit() { return MiniGameDecideBit() == 8 ? 4 : 8; }
