#pragma once
// A lagging, springy joint: the point carries on with its velocity, is
// pulled back toward where the animation puts the joint, stays inside a
// small box around it, and is written back into the joint's matrix. The
// character visual keeps two, runs them after the pose step and once more
// for each sub-step the frame asks for.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "platform/types.h"

class CSwingPoint : public orgl::CResource {
 public:
  CSwingPoint() = default;
  ~CSwingPoint() override = default;
  // Runs the destructor and frees the object through the allocator stored
  // in it.
  void Destroy() override;

  // Starts at the matrix's translation. The character point takes its
  // settings here; `flag` lets it swing behind the joint.
  virtual u32 Reset(const orgl::S_FLOAT_MATRIX44& matrix, u32 flag);
  // One step; the matrix's translation becomes the point.
  virtual void Update(orgl::S_FLOAT_MATRIX44* matrix);
  virtual void SetOffset(f32 /*x*/, f32 /*y*/, f32 /*z*/, f32 /*w*/) {}

  orgl::S_FLOAT_VECTOR4 boxMin{0.0f, 0.0f, 0.0f, 0.0f};  // in the joint's space
  orgl::S_FLOAT_VECTOR4 boxMax{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 previous{0.0f, 0.0f, 0.0f, 0.0f};  // world space
  orgl::S_FLOAT_VECTOR4 current{0.0f, 0.0f, 0.0f, 0.0f};
  f32 drop = 0.0f;       // taken off the vertical velocity each step
  f32 damping = 0.0f;    // share of the velocity lost each step
  f32 stiffness = 0.0f;  // share of the gap to the joint closed each step
  orgl::IMemoryAllocator* allocator = nullptr;
  u32 initialised = 0;
  orgl::S_FLOAT_VECTOR4 offset{0.0f, 0.0f, 0.0f, 0.0f};  // the character point's
};

class CCharaSwingPoint final : public CSwingPoint {
 public:
  // Damping 0.35, stiffness 0.1, the box -2..2 (0..2 in local x without
  // the flag), 0..2, -2..2 around the joint.
  u32 Reset(const orgl::S_FLOAT_MATRIX44& matrix, u32 flag) override { return Init(matrix, flag); }
  u32 Init(const orgl::S_FLOAT_MATRIX44& matrix, u32 flag);
  // Moves the matrix's translation by the offset turned with it first.
  void Update(orgl::S_FLOAT_MATRIX44* matrix) override;
  void SetOffset(f32 x, f32 y, f32 z, f32 w) override { offset = {x, y, z, w}; }
};

// The visual's two points, made from `heap` (tag 45) with a count of 1 each;
// when either cannot be made both are released and false returned.
[[nodiscard]] bool CreateCharaSwingPoints(orgl::IMemoryAllocator* heap, CSwingPoint* out[2]);
// Drops one reference; at zero the point frees itself. The pointer is cleared.
void ReleaseSwingPoint(CSwingPoint** point);
// A frame of one point on its joint's matrix: started when it never was
// (`flag` as for Init), then one step and one more per sub-step.
void StepSwingPoint(CSwingPoint* point, orgl::S_FLOAT_MATRIX44* jointMatrix, u32 flag, u32 subSteps);
