#pragma once
// What the mini-games call in other subsystems: one function pointer a
// call, filled by the composition root (a null entry answers the stated
// default). Tests install their own.
#include "platform/types.h"

struct SMiniGameServices {
  // The pad bit that decides; null or 0 means 4 (cancel is then 8; with 8
  // deciding, cancel is 4).
  u32 (*decideButtonMask)();
};

extern SMiniGameServices g_MiniGameServices;
