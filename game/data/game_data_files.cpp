/*
 * Holds the one file source and main heap that game data loads through, and implements the block
 * ownership of CDataFile. Both loads free the old block first, then pass the new one to Take,
 * which records the heap that Free must return it to.
 */
#include "game/data/game_data_files.h"

namespace {
IGameDataFileSource* s_pSource = nullptr;
orgl::IMemoryAllocator* s_pMainHeap = nullptr;
}  // namespace

void SetGameDataFileSource(IGameDataFileSource* source, orgl::IMemoryAllocator* mainHeap) {
  s_pSource = source;
  s_pMainHeap = mainHeap;
}

orgl::IMemoryAllocator* GetGameDataMainHeap() { return s_pMainHeap; }
IGameDataFileSource* GetGameDataFileSource() { return s_pSource; }

bool CDataFile::LoadToMainHeap(u32 id) {
  Free();
  if (!s_pSource || !s_pMainHeap) return false;
  u32 size = 0;
  void* block = s_pSource->LoadLinkDataFile(id, s_pMainHeap, &size, false);
  return Take(block, size, s_pMainHeap);
}

bool CDataFile::LoadToFileHeap(u32 id) {
  Free();
  if (!s_pSource) return false;
  u32 size = 0;
  void* block = s_pSource->LoadLinkDataFileTo(id, nullptr, &size, false);
  // With no buffer passed, the source allocates from its own file heap, so that heap is recorded.
  return Take(block, size, s_pSource->GetFileHeap());
}

bool CDataFile::Take(void* block, u32 size, orgl::IMemoryAllocator* heap) {
  if (!block) return false;
  m_data = static_cast<u8*>(block);
  m_size = size;
  m_heap = heap;
  if (size != 0) return true;
  Free();  // an empty entry counts as missing
  return false;
}

void CDataFile::Free() {
  if (m_data && m_heap) m_heap->Free(m_data);
  m_data = nullptr;
  m_size = 0;
  m_heap = nullptr;
}
