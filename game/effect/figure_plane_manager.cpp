/*
 * Keeps a fixed table of figures, each with a count of its uses, behind a single global manager
 * made on the game data main heap. A plane is free exactly when its count is zero; its old figure
 * value stays behind, so lookups test the count before comparing figures.
 */
#include "game/effect/figure_plane_manager.h"

#include <new>

#include "engine/core/memory.h"
#include "game/data/game_data_files.h"

namespace {

CFigurePlaneManager* g_pFigurePlaneManager = nullptr;
orgl::IMemoryAllocator* g_figurePlaneHeap = nullptr;

}  // namespace

bool CFigurePlaneManager::Create() {
  if (g_pFigurePlaneManager) return true;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  void* memory = heap ? heap->AllocAligned(sizeof(CFigurePlaneManager), alignof(CFigurePlaneManager),
                                           &orgl::kAllocInfoGame)
                      : nullptr;
  if (!memory) return false;
  g_pFigurePlaneManager = new (memory) CFigurePlaneManager();
  // Remembered so that Destroy frees into the heap the memory came from.
  g_figurePlaneHeap = heap;
  return true;
}

void CFigurePlaneManager::Destroy() {
  CFigurePlaneManager* manager = g_pFigurePlaneManager;
  if (!manager) return;
  // Cleared before the destructor runs, so Get no longer returns an object that is being taken
  // down.
  g_pFigurePlaneManager = nullptr;
  manager->~CFigurePlaneManager();
  g_figurePlaneHeap->Free(manager);
  g_figurePlaneHeap = nullptr;
}

CFigurePlaneManager* CFigurePlaneManager::Get() { return g_pFigurePlaneManager; }

CFigurePlaneManager::Plane* CFigurePlaneManager::Find(const Figure& figure) {
  for (Plane& plane : m_planes) {
    if (plane.uses && plane.figure == figure) return &plane;
  }
  return nullptr;
}

bool CFigurePlaneManager::Request(const Figure& figure) {
  // The whole table is searched for the figure before a free plane is taken. If slot 0 is free and
  // slot 1 holds the figure, taking the first free slot would give it two planes with split
  // counts.
  if (Plane* held = Find(figure)) {
    ++held->uses;
    return true;
  }
  for (Plane& plane : m_planes) {
    if (plane.uses) continue;
    plane.figure = figure;
    plane.uses = 1;
    return true;
  }
  return false;
}

void CFigurePlaneManager::Release(const Figure& figure) {
  // Find returns only planes with at least one use, so the count cannot wrap below zero.
  if (Plane* held = Find(figure)) --held->uses;
}

void CFigurePlaneManager::ReleaseUse() {
  for (Plane& plane : m_planes) plane.uses = 0;
}

u32 CFigurePlaneManager::GetQueryWord() const {
  for (const Plane& plane : m_planes) {
    if (plane.uses) return 1;
  }
  return 0;
}

u32 CFigurePlaneManager::GetUses(const Figure& figure) const {
  for (const Plane& plane : m_planes) {
    if (plane.uses && plane.figure == figure) return plane.uses;
  }
  return 0;
}
