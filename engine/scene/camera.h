#pragma once
// The camera: eye, target and up with the projection parameters; view,
// projection and view-projection kept up to date lazily through two dirty
// flags. Engine and game code copy its plain part (S_CAMERA) into scenes
// and shadow mappers.
#include "engine/scene/model_attachment.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

// out = m × Rx(a) × Ry(b); all four rows transformed, column 3 copied.
S_FLOAT_MATRIX44* Mat44RotateXY(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 a, f32 b);

class CCamera : public IModelAttachment, public S_CAMERA {
 public:
  // Clears the flags; nothing else is set.
  CCamera() { flags = 0; }
  // Copies the plain part; both dirty flags set.
  explicit CCamera(const S_CAMERA& camera);

  void Setup(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, const S_FLOAT_VECTOR4& up, f32 roll,
             f32 fieldOfView, f32 nearZ, f32 farZ, f32 aspect);
  // Setup with zoom 1 and every matrix computed at once.
  void SetupAndUpdate(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, const S_FLOAT_VECTOR4& up, f32 roll,
                      f32 fieldOfView, f32 nearZ, f32 farZ, f32 aspect, f32 spare);
  void SetLookAt(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, const S_FLOAT_VECTOR4& up, f32 roll);
  void SetEye(const S_FLOAT_VECTOR4& v) { this->eye = v, viewDirty = 1; }
  void SetTarget(const S_FLOAT_VECTOR4& v) { this->target = v, viewDirty = 1; }
  void SetUp(const S_FLOAT_VECTOR4& v) { this->up = v, viewDirty = 1; }
  void SetRoll(f32 v) { this->roll = v, viewDirty = 1; }
  void SetClipRange(f32 n, f32 f) { nearZ = n, farZ = f, projectionDirty = 1; }
  void SetFieldOfView(f32 v) { fieldOfView = v, projectionDirty = 1; }
  void SetAspect(f32 v) { aspect = v, projectionDirty = 1; }
  void SetOrthographic(bool on) { flags = on ? flags | kCameraOrthographic : flags & ~kCameraOrthographic, projectionDirty = 1; }
  void SetOrthoZoom(f32 v) { orthoZoom = v, projectionDirty = 1; }

  // Recomputes what is dirty or forced; the view-projection when either was.
  void Update(bool forceView, bool forceProjection);
  // Moves eye and target along the view's first and second columns.
  void Pan(f32 dx, f32 dy);
  // Moves forward along the viewing direction; the target is dragged along
  // rather than passed.
  void Dolly(f32 distance);
  // Turns the eye about the target: in the camera's frame, or with
  // separateAxes the second turn about the world's vertical.
  void Orbit(f32 angleX, f32 angleY, bool separateAxes);

  static const S_FLOAT_VECTOR4* GetDefaultUpVector();
  static u32 GetProjectionConvention();

  // IModelAttachment: the camera's world matrix (the index is ignored).
  S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const override;
  S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const override;
  S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out,
                                           const S_FLOAT_MATRIX44* in) const override;
  S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const override;
  const S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return nullptr; }

 private:
  void UpdateView();
  void UpdateProjection();
};

}  // namespace orgl
