#pragma once
// The composition root: the one place that connects implementations to the
// seams through which subsystems reach each other: the start-up hooks
// (g_StartupHooks), the frame, campaign, save, post-effect, resource and UI
// services, the battle's, AI's and HUD's service structs, and every other
// slot or setter a subsystem exposes for what lies outside it. Nothing else
// fills a seam (a provider never registers itself); the registry of stand-ins
// (app/stand_ins.md) lists every slot left empty or never set and what will
// fill it. The root's adapters live in app/adapters/ (engine and platform)
// and game/session/adapters/ (game logic).
//
// A slot is filled once, for the whole run, with an adapter that forwards
// to its provider while the provider exists and does nothing (or answers
// what the interface documents for "absent") while it does not. So a slot
// is null only when this build has no provider for it.
#include "game/session/shell_services.h"

// Fills every seam. The program calls it once before WinMain.
void ConnectServices();
// Empties every seam ConnectServices filled, once WinMain has returned.
void DisconnectServices();
// What ConnectServices puts in g_ShellServices (the achievement manager,
// the input mapper, the settings, the window's exit flag and the effect
// adapter), for a test that runs the session's adapters without the whole
// root.
S_SHELL_SERVICES ShellServices();

namespace plat {
class LoopbackEndpoint;
}

// The online layer's service: the loopback room over `endpoint` (the
// program's launch option, or a test), or null for the absent service, as
// the program has it without the option. The endpoint must outlive the
// selection; taken back by DisconnectServices. False when the service's
// heap cannot be had (the absent service stays).
[[nodiscard]] bool SelectOnlineLoopback(plat::LoopbackEndpoint* endpoint);
