#include "game/session/shell_data.h"

orgl::CSafeMemoryAllocator g_MainHeap;
orgl::CSafeMemoryAllocator g_FileHeap;

u32 g_FirstReady = 0;

PadInput g_PadInput[2];
u32 g_padsReady = 0;
u32 g_stickAsDpad = 1;
u32 DecideButtonMask = kButtonCross;
