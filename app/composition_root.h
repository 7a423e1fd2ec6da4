#pragma once
// The composition root: the one place that connects implementations to the
// seams through which subsystems reach each other. Those seams are the
// start-up hooks (g_StartupHooks), the frame services (g_FrameServices), the
// campaign services (g_CampaignServices), the save services
// (g_SaveServices), the post-effect services (g_PostEffectServices) and the
// game data's file source. Nothing else fills a
// seam; app/README.md lists every slot left empty and what will fill it.
//
// A slot is filled once, for the whole run, with an adapter that forwards
// to its provider while the provider exists and does nothing (or answers
// what the interface documents for "absent") while it does not. So a slot
// is null only when this build has no provider for it.

// Fills every seam. The program calls it once before WinMain.
void ConnectServices();
// Empties every seam ConnectServices filled, once WinMain has returned.
void DisconnectServices();
