#pragma once
// The start-up steps the composition root puts into g_StartupHooks
// (DefaultStartupHooks), with the reasons their failures give the user, and
// the game loop's hooks over the flow-state manager.
#include "platform/types.h"

class CFlowStateManager;
namespace orgl {
class IMemoryAllocator;
struct S_SOUND_DEVICE_DESC;
}  // namespace orgl

namespace adapters {

bool StartPlatformLibrary();
// The archive manager over the current folder; a failure names the archive
// and what was wrong with it.
bool StartArchiveManager();
bool StartProgressData();
// The engine sound device of slot 0 with game sound's listener offset.
bool CreateEngineSoundDevice(orgl::IMemoryAllocator* soundHeap, const orgl::S_SOUND_DEVICE_DESC* desc);
void ReleaseEngineSoundDevice();
bool StartUiSystem();
void StopUiSystem();
bool StartBoneSetPool();
void StopBoneSetPool();
bool StartGameSound();
bool StartOverlayListener();
bool StartBackReadManager();
void FlushBackReads();
bool StartAchievementManager();
bool StartPads();
bool StartInputMapper();
bool StartFlowStates();
void StopFlowStates();

// The game loop's hooks.
u32 RunGameLoop(CFlowStateManager* game);
void RequestQuit(CFlowStateManager* game);
bool NeedsAsyncLoad(CFlowStateManager* game);
void SetFrameMode(CFlowStateManager* game, u32 vsyncOn, u32 frameMode);
void MarkGameStarted(CFlowStateManager* game);

}  // namespace adapters
