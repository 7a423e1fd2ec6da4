#pragma once
// Something other objects can follow: a bone of a model object, a camera.
// Attachment point i is a bone id (bit 31: a bone of the parent object's
// skeleton); a camera ignores it.
#include "engine/core/maths.h"

namespace orgl {

class IModelAttachment {
 public:
  virtual ~IModelAttachment() = default;
  // The point's world matrix into out; returns out.
  virtual S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const = 0;
  // The inverse of that matrix into out; returns out.
  virtual S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const = 0;
  // out = in × the point's matrix; returns out.
  virtual S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out,
                                                   const S_FLOAT_MATRIX44* in) const = 0;
  // The point's rest-pose (bind) matrix into out; returns out.
  virtual S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const = 0;
  // Where the point's matrix lives, or null.
  virtual const S_FLOAT_MATRIX44* GetMatrixPointer(u32 index) const = 0;
};

}  // namespace orgl
