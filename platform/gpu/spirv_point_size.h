#pragma once
// Points are one pixel wide under Direct3D 11 and carry no size of their
// own, but Vulkan rasterises a point at the size the last stage before the
// rasteriser writes. The executor therefore makes every translated vertex
// shader write a point size of 1, and a domain shader in point mode or a
// geometry shader emitting points too (where the device lets those stages
// write it).
#include <vector>

#include "platform/types.h"

namespace plat::gpu {

enum class PointSizeEdit : u8 {
  Added,        // the module now writes 1.0 to a PointSize output
  NotNeeded,    // its stage rasterises no points, or it already writes one
  NotAllowed,   // a geometry or domain shader on a device that lets neither write it
  Malformed,    // not a module this edit can read; left as it was
};

// Edits `spirv` (one entry point) in place; it is unchanged unless Added.
[[nodiscard]] PointSizeEdit WritePointSizeOne(std::vector<u32>* spirv, bool geometryStagesMayWrite);

}  // namespace plat::gpu
