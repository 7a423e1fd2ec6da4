#pragma once
// The roads' own reads of the saves folder: a request of `kind` for `slot`,
// the file's bytes going into `transfer`, from the program's file heap.
#include <vector>

#include "game/data/save_file_format.h"
#include "game/data/save_files.h"
#include "game/session/shell_data.h"

inline S_SAVE_REQUEST RoadSaveRequest(u32 kind, std::vector<u8>* transfer, u32 slot = 0) {
  transfer->assign(kSaveFileSize, 0);
  S_SAVE_REQUEST request{};
  request.kind = kind;
  request.slot = slot;
  request.transfer = transfer->data();
  request.allocator = &g_FileHeap;
  return request;
}
