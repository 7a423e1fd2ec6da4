/*
 * Defines the role table, value-initialised so that each role starts null.
 */
#include "game/session/shell_services.h"

S_SHELL_SERVICES g_ShellServices{};
