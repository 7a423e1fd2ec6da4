#pragma once
// Model objects that carry a cloth set built from their model data; the set
// lives until the data is released, replaced, or the object destroyed.
// Destroy (or release the data of) a model whose set the cloth channel may be
// stepping only after the model-object channel's Sync.
#include "engine/cloth/cloth_object_set.h"
#include "engine/core/system.h"
#include "engine/scene/face_data.h"
#include "engine/scene/model_object.h"

namespace orgl {

template <class T>
class CClothModelObjectTemplate : public T {
 public:
  CClothModelObjectTemplate() = default;
  ~CClothModelObjectTemplate() override { DestroyClothSet(); }

  void ReleaseModelData() override {
    DestroyClothSet();
    T::ReleaseModelData();
  }

  // Replaces the set with one built from the current model data; false when
  // the model has no cloth (or memory ran out). A null allocator is the
  // engine system's device heap.
  bool CreateClothSet(IMemoryAllocator* allocator, u32 extraColliders, u8 doubleBuffered, u8 computeVariantMasks) {
    if (!allocator) allocator = g_pSystem->GetDeviceHeap();
    DestroyClothSet();
    m_clothSet = CClothObjectSet::Create(this, this, allocator, extraColliders, doubleBuffered, computeVariantMasks);
    return m_clothSet != nullptr;
  }

  // New data rebuilds the set from it. The same data keeps the texture
  // context and auxiliary object changes, and rebuilds the set that the
  // data's release took down.
  void SetModelDataWithCloth(IMemoryAllocator* allocator, CModelData* data, CResource* textureContext,
                             CResource* auxiliary, CResource* instanceStreams, u32 extraColliders, u8 doubleBuffered,
                             u8 computeVariantMasks) {
    if (data != this->modelData) {
      DestroyClothSet();
      T::SetModelData(data, textureContext, auxiliary, instanceStreams);
    } else {
      if (data) AddResourceRef(data);  // the release below must not take the data down
      T::SetModelData(data, textureContext, auxiliary, nullptr);
      if (data) ReleaseResourceRef(data);
    }
    CreateClothSet(allocator, extraColliders, doubleBuffered, computeVariantMasks);
  }

  CClothObjectSet* GetClothSet() const { return m_clothSet; }

 private:
  void DestroyClothSet() {
    CClothObjectSet::Destroy(m_clothSet);
    m_clothSet = nullptr;
  }

  CClothObjectSet* m_clothSet = nullptr;
};

class CClothModelObject : public CClothModelObjectTemplate<CModelObject> {};
class CClothExpressiveModelObject : public CClothModelObjectTemplate<CExpressiveModelObject> {};

}  // namespace orgl
