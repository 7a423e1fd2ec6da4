/*
 * Turns eye, target, up and projection settings into view, projection and combined matrices for
 * row vectors, with the translation in the fourth row. Setters and moves change the plain fields
 * and raise a dirty flag; Update rebuilds what is flagged, then the product. Pan, Dolly and Orbit
 * call Update first because they read their axes from the matrices, and they leave the view dirty
 * again. The attachment getters are const and cannot refresh, so they reflect the last Update.
 */
#include "engine/scene/camera.h"

#include <cmath>

#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {
const S_FLOAT_VECTOR4 kDefaultUp = {0, 1, 0, 0};
// Depth to [0, 1] (bit 1).
constexpr u32 kProjectionConvention = 2;
const S_FLOAT_MATRIX44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

S_FLOAT_VECTOR4 Column(const S_FLOAT_MATRIX44& m, u32 c) { return {m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}; }
}  // namespace

S_FLOAT_MATRIX44* Mat44RotateXY(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 a, f32 b) {
  const f32 ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // Rx(a)·Ry(b): rows (cb, 0, −sb), (sa sb, ca, sa cb), (ca sb, −sa, ca cb).
  const f32 r[3][3] = {{cb, 0.0f, -sb}, {sa * sb, ca, sa * cb}, {ca * sb, -sa, ca * cb}};
  // Built in a local so that out may be the same matrix as m.
  S_FLOAT_MATRIX44 result;
  for (u32 i = 0; i < 4; ++i) {
    const f32 x = m->m[i][0], y = m->m[i][1], z = m->m[i][2];
    for (u32 j = 0; j < 3; ++j) result.m[i][j] = x * r[0][j] + y * r[1][j] + z * r[2][j];
    result.m[i][3] = m->m[i][3];
  }
  *out = result;
  return out;
}

// The copied matrices may be stale, so both flags make the first Update rebuild them.
CCamera::CCamera(const S_CAMERA& camera) : S_CAMERA(camera) {
  viewDirty = 1;
  projectionDirty = 1;
}

void CCamera::Setup(const S_FLOAT_VECTOR4& e, const S_FLOAT_VECTOR4& t, const S_FLOAT_VECTOR4& u, f32 r, f32 fov,
                    f32 n, f32 f, f32 a) {
  eye = e;
  target = t;
  up = u;
  roll = r;
  fieldOfView = fov;
  nearZ = n;
  farZ = f;
  aspect = a;
  viewDirty = projectionDirty = 1;
}

void CCamera::SetupAndUpdate(const S_FLOAT_VECTOR4& e, const S_FLOAT_VECTOR4& t, const S_FLOAT_VECTOR4& u, f32 r,
                             f32 fov, f32 n, f32 f, f32 a, f32 s) {
  Setup(e, t, u, r, fov, n, f, a);
  spare = s;
  // Must precede Update, which reads the zoom for an orthographic projection.
  orthoZoom = 1.0f;
  Update(true, true);
}

void CCamera::SetLookAt(const S_FLOAT_VECTOR4& e, const S_FLOAT_VECTOR4& t, const S_FLOAT_VECTOR4& u, f32 r) {
  eye = e;
  target = t;
  up = u;
  roll = r;
  viewDirty = 1;
}

void CCamera::UpdateView() {
  S_FLOAT_VECTOR4 direction;
  // Eye minus target points backwards, so what the camera looks at has negative view z.
  Vec4Sub(&direction, &eye, &target);
  MatrixViewFromDirection(&cameraMatrix, &eye, &direction, &up);
  // Roll enters view alone; cameraMatrix stays unrolled, and Orbit takes its axes from there.
  if (roll == 0.0f)
    view = cameraMatrix;
  else
    Mat44RotateZ(&view, &cameraMatrix, -roll);
  viewDirty = 0;
}

void CCamera::UpdateProjection() {
  f32 n = nearZ, f = farZ;
  if (flags & kCameraReversedDepth) std::swap(n, f);
  if (!(flags & kCameraOrthographic)) {
    BuildPerspective(&projection, fieldOfView, aspect, n, f, kProjectionConvention, 1.0f);
  } else {
    S_FLOAT_VECTOR4 d;
    Vec4Sub(&d, &target, &eye);
    // The height a perspective camera sees at the target's distance: 10 units and an angle of 0.9
    // give 2 · 10 · tan(0.45) ≈ 9.66. Eye and target must differ, or the scales below divide by
    // zero.
    const f32 height = Vec3Length(&d) * std::tan(fieldOfView * 0.5f) * 2.0f;
    const f32 width = height * aspect;
    projection = {};
    projection.m[0][0] = 2.0f / width;
    projection.m[1][1] = 2.0f / height;
    // With view z negative ahead, z = −n gives (−n + n) / (n − f) = 0 and z = −f gives 1;
    // exchanged planes swap the two ends.
    projection.m[2][2] = 1.0f / (n - f);
    projection.m[3][2] = n / (n - f);
    // The zoom sits in w: zoom 2 stores 0.5, and the divide by w then doubles x and y.
    projection.m[3][3] = orthoZoom == 1.0f ? 1.0f : 1.0f / orthoZoom;
  }
  projectionDirty = 0;
}

void CCamera::Update(bool forceView, bool forceProjection) {
  bool changed = false;
  if (viewDirty || forceView) {
    UpdateView();
    changed = true;
  }
  if (projectionDirty || forceProjection) {
    UpdateProjection();
    changed = true;
  }
  if (changed) Mat44Multiply(&viewProjection, &view, &projection);
}

void CCamera::Pan(f32 dx, f32 dy) {
  Update(false, false);
  // Columns of the view's rotation are the camera's axes in world space.
  const S_FLOAT_VECTOR4 a = Column(view, 0), b = Column(view, 1);
  const S_FLOAT_VECTOR4 delta = {dx * a.x + dy * b.x, dx * a.y + dy * b.y, dx * a.z + dy * b.z, 0.0f};
  for (S_FLOAT_VECTOR4* v : {&eye, &target}) *v = {v->x + delta.x, v->y + delta.y, v->z + delta.z, v->w};
  viewDirty = 1;
}

void CCamera::Dolly(f32 distance) {
  Update(false, false);
  const S_FLOAT_VECTOR4 c = Column(view, 2);
  // Column 2 points from the target back to the eye, hence the minus for moving forward.
  const S_FLOAT_VECTOR4 delta = {-distance * c.x, -distance * c.y, -distance * c.z, 0.0f};
  S_FLOAT_VECTOR4 d;
  // Squares are compared to spare a root. Distance 30 with the target 26 away gives 900 >= 676, so
  // both points move by 30 and their gap stays; equality counts too, or the eye would land on the
  // target.
  Vec4Sub(&d, &target, &eye);
  // The eye never passes the target: it is dragged along.
  if (distance > 0.0f && distance * distance >= Vec3Dot(&d, &d))
    target = {target.x + delta.x, target.y + delta.y, target.z + delta.z, target.w};
  eye = {eye.x + delta.x, eye.y + delta.y, eye.z + delta.z, eye.w};
  viewDirty = 1;
}

void CCamera::Orbit(f32 angleX, f32 angleY, bool separateAxes) {
  Update(false, false);
  // The frame: the camera matrix's axes with the target as origin.
  const S_FLOAT_VECTOR4 axes[3] = {Column(cameraMatrix, 0), Column(cameraMatrix, 1), Column(cameraMatrix, 2)};
  S_FLOAT_MATRIX44 frame = {{{axes[0].x, axes[0].y, axes[0].z, 0},
                             {axes[1].x, axes[1].y, axes[1].z, 0},
                             {axes[2].x, axes[2].y, axes[2].z, 0},
                             {target.x, target.y, target.z, 1}}};
  S_FLOAT_VECTOR4 d;
  Vec4Sub(&d, &eye, &target);
  // The axes are orthonormal, so dot products give the eye's coordinates in the frame; multiplying
  // by the frame later undoes this and adds the target.
  const S_FLOAT_VECTOR4 local = {Vec3Dot(&d, &axes[0]), Vec3Dot(&d, &axes[1]), Vec3Dot(&d, &axes[2]), 1.0f};
  S_FLOAT_MATRIX44 turn;
  if (!separateAxes) {
    Mat44RotateXY(&turn, &kIdentity, angleX, angleY);
  } else {
    // The second turn changes the frame's world orientation about y.
    Mat44RotateX(&turn, &kIdentity, angleX);
    S_FLOAT_MATRIX44 orientation = frame;
    // Without its translation the frame turns in place, and only the 3×3 part is copied back, so
    // the target stays the origin.
    orientation.m[3][0] = orientation.m[3][1] = orientation.m[3][2] = 0.0f;
    Mat44RotateY(&orientation, &orientation, angleY);
    for (u32 r = 0; r < 3; ++r)
      for (u32 c = 0; c < 3; ++c) frame.m[r][c] = orientation.m[r][c];
  }
  S_FLOAT_VECTOR4 turned, world;
  Vec4Transform(&turned, &turn, &local);
  Vec4Transform(&world, &frame, &turned);
  eye = {world.x, world.y, world.z, eye.w};
  viewDirty = 1;
}

const S_FLOAT_VECTOR4* CCamera::GetDefaultUpVector() { return &kDefaultUp; }
u32 CCamera::GetProjectionConvention() { return kProjectionConvention; }

// Inverts the view cheaply: the rotation is transposed and the eye becomes the translation row.
// This needs an orthonormal view that matches the eye, and eye.w of 1.
S_FLOAT_MATRIX44* CCamera::GetAttachMatrix(u32, S_FLOAT_MATRIX44* out) const {
  S_FLOAT_MATRIX44 world;
  for (u32 r = 0; r < 3; ++r) world.m[r][0] = view.m[0][r], world.m[r][1] = view.m[1][r], world.m[r][2] = view.m[2][r];
  for (u32 r = 0; r < 3; ++r) world.m[r][3] = 0.0f;
  world.m[3][0] = eye.x;
  world.m[3][1] = eye.y;
  world.m[3][2] = eye.z;
  world.m[3][3] = eye.w;
  *out = world;
  return out;
}

// Gives the view itself, the inverse of what GetAttachMatrix builds.
S_FLOAT_MATRIX44* CCamera::GetAttachMatrix2(u32, S_FLOAT_MATRIX44* out) const {
  *out = view;
  return out;
}

S_FLOAT_MATRIX44* CCamera::MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* in) const {
  S_FLOAT_MATRIX44 world;
  GetAttachMatrix(index, &world);
  return Mat44Multiply(out, in, &world);
}

S_FLOAT_MATRIX44* CCamera::GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const {
  return GetAttachMatrix2(index, out);
}

}  // namespace orgl
