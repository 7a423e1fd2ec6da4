#pragma once
// The archive manager, the background reads and the extra-content list
// (engine/core) as the main loop, the game data and the campaign reach them.
#include "game/session/frame_services.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"

namespace adapters {

IArchiveBatchHooks* ArchiveBatches();
IGameDataFileSource* ArchiveFiles();
IBackReadHooks* BackReads();
IAddOnContent* AddOnContent();
// A whole archive file, inflated when stored compressed (start-up's reads).
void* LoadArchiveFile(u32 id, orgl::IMemoryAllocator* allocator, u64* size);

}  // namespace adapters
