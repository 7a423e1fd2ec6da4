/*
 * Lends each worker's scratch stack to a cloth set for the length of a job. The calls run in
 * order: acquire, bind the worker's context, simulate, bind null to put the set's own stack back,
 * release. The saved stack lives in the set's m_channelPrevious, so nothing is stored here.
 */
#include "engine/cloth/cloth_simulation.h"

#include <cassert>
#include <new>

namespace orgl {

CClothContext* CClothSimulation::ClothContextInit(IMemoryAllocator* allocator, u32 workSize) {
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCloth);
  void* memory = allocator->AllocAligned(sizeof(CClothContext), 16, &info);
  if (!memory) return nullptr;
  auto* context = new (memory) CClothContext(allocator);
  context->AddUser();  // the worker's own
  if (!context->SetAllocator(allocator, workSize)) {
    // Term also takes a context whose SetAllocator failed, so the block still returns to its
    // allocator.
    ClothContextTerm(context);
    return nullptr;
  }
  return context;
}

void CClothSimulation::ClothContextTerm(CClothContext* context) {
  if (!context) return;
  // Read the owner first: it is a member of the object destroyed below.
  IMemoryAllocator* owner = context->GetOwner();
  context->FreeMemory();
  context->~CClothContext();
  owner->Free(context);
}

void CClothSimulation::ClothAcquireSharedData(CClothObjectSet* cloth) {
  CClothObjectSet* set = cloth;
  assert(!set->m_channelPrevious && "one worker at a time per set");
  set->m_channelPrevious = set->GetScratchStack();
  set->m_channelPrevious->AddUser();
}

void CClothSimulation::ClothBindContext(CClothObjectSet* cloth, CClothContext* context) {
  CClothObjectSet* set = cloth;
  // A null context restores the stack saved by ClothAcquireSharedData, so it must come before the
  // release clears that pointer.
  set->m_scratch.Bind(context ? static_cast<ScratchStack*>(context) : set->m_channelPrevious);
}

void CClothSimulation::ClothSimulate(CClothObjectSet* cloth, u16 value, f32 step) {
  cloth->UpdateBuffered(value, step);
}

void CClothSimulation::ClothReleaseSharedData(CClothObjectSet* cloth) {
  CClothObjectSet* set = cloth;
  ScratchStack* previous = set->m_channelPrevious;
  set->m_channelPrevious = nullptr;
  previous->DropUser();
}

void CClothSimulation::RequestResetAll(CClothObjectSet* set) { set->RequestResetAll(); }

CClothSimulation* GetClothSimulation() {
  static CClothSimulation simulation;
  return &simulation;
}

}  // namespace orgl
