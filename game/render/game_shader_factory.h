#pragma once
// The battle renderer's shader factories: its shader table names, for each
// entry, a shader-set file, a class id and a kind; kind 0 goes to
// CreateShaderById, kind 1 (shadow casters) to CreateShadowShaderById. Each
// row's creator reads the file from the stream and builds the class
// through CreateShader<T>, decorated when the file's entry names
// accessories.
#include "platform/types.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
class CShader;
class CShadowMapper;
class IInputStream;
class IMemoryAllocator;
}  // namespace orgl

// Class ids of kind 0 run 0 to kGameShaderMaxId.
inline constexpr u32 kGameShaderMaxId = 38;

// The new shader with one reference for the caller, or null: an id above
// 38 or without a class (2, 6, 7, 8, 11, 24) reads nothing; a stream that
// holds no "_S2G" shader-set file, or a failed creation, gives null with
// nothing left allocated. Null allocators are the system object's (the
// file allocator falls back to the object allocator). `owner` is not read.
[[nodiscard]] orgl::CShader* CreateShaderById(void* owner, u32 id, orgl::CDX11SynergisticGraphicsContext* device,
                                              orgl::IInputStream* stream, orgl::IMemoryAllocator* objectAllocator,
                                              orgl::IMemoryAllocator* fileAllocator);

// Ids 7 (the shadow-map shader) and 8 (the tree shadow-map shader) only;
// the shader is made with the mapper's constant table as its extra table
// and holds a reference to the mapper. Null for any other id, or without a
// mapper, before the stream is read.
[[nodiscard]] orgl::CShader* CreateShadowShaderById(void* owner, u32 id, orgl::CDX11SynergisticGraphicsContext* device,
                                                    orgl::IInputStream* stream, orgl::CShadowMapper* mapper,
                                                    orgl::IMemoryAllocator* objectAllocator,
                                                    orgl::IMemoryAllocator* fileAllocator);
