/*
 * Holds the one table of services, every entry null at start.
 */
#include "game/session/frame_services.h"

S_FRAME_SERVICES g_FrameServices = {};
