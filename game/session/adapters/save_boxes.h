#pragma once
// The save manager's question and closing message (game/data's
// ISavePromptBox and ISaveMessageBox) as the UI's prompt and message boxes.
// The manager steps them; the UI hooks' draw queues them while they show, so
// they appear over whatever state posted the request.
#include "game/data/save_services.h"

namespace adapters {

ISavePromptBox* SavePromptBox();
ISaveMessageBox* SaveMessageBox();
// The layer the boxes are drawn on (the states' prompt layer).
constexpr u32 kSaveBoxLayer = 13;
enum : u32 { kSavePromptShown = 1, kSaveMessageShown = 2 };
// Which boxes RenderSaveBoxes queues: the question while the save manager
// waits for its answer, the message while it waits for its dismissal, each
// only while it shows.
[[nodiscard]] u32 SaveBoxesToDraw();
// Queues those boxes; called before the UI flushes its layers.
void RenderSaveBoxes();
// Both boxes back to idle (no text state left from an earlier run).
void StopSaveBoxes();

}  // namespace adapters
