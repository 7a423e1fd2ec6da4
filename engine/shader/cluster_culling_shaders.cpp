/*
 * Drives two-pass compute culling that sorts boxes or lights into screen tiles times depth slices.
 * A shared base class computes the frustum planes, list size and inverse projection, while two
 * subclasses supply the buffers to bind. An S_CLUSTER_CULL_LAYOUT tells the base where each
 * subclass keeps its parameters and technique words. Setters write to parameter slots or to the
 * requested technique record; the commit calls then read the current record to fill in what the
 * pass needs. Buffers bound for a pass are noted in bit masks, and ResetPass has to run before the
 * next pass so that they are unbound.
 */
#include "engine/shader/cluster_culling_shaders.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/core/byte_order.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

constexpr u8 kCs = 1u << eSPS_COMPUTE;
// 128 + 8, the Direct3D bind flags for unordered access and shader resources.
constexpr u32 kBindResourceAndUnordered = 136;
constexpr u32 kFormatFloat4 = 0, kFormatU32 = 24, kFormatU16 = 32;
// Compared with the product of two half sides, not with a length: half sides of 0.003 give
// 0.000009, which already counts as flat.
constexpr f32 kBoxGuard = 1.1920929e-5f;

// Entries must stand in the order of the eCB_* numbers, because those numbers are used as slot
// indices. The last field is the array length: 6 planes, and 65 slice boundaries for kMaxSlices =
// 64.
const S_SHADER_PARAM_DESC kBoxCullParams[] = {
    {"nBox", kCs, eSPT_INT, 0},         {"vFrustum", kCs, eSPT_FLOAT4, 6}, {"vScrnSize", kCs, eSPT_FLOAT2, 0},
    {"nClrBuf", kCs, eSPT_INT, 0},      {"mP2V", kCs, eSPT_MATRIX, 0},     {"fClstZ", kCs, eSPT_FLOAT, 65},
    {"fGpuBoxMaxZ", kCs, eSPT_FLOAT, 0},
};
// This catches a missing or extra entry, but not two entries that have changed places.
static_assert(std::size(kBoxCullParams) == CClusterBoxCullingShader::eCB_COUNT);
const S_SHADER_PARAM_LIST kBoxCullList = {nullptr, 0, CClusterBoxCullingShader::eCB_COUNT, kBoxCullParams};

// Two light counts come first here instead of one box count, so the shared parameters sit one slot
// later than in the box table. That is why the base class goes through the layout and not through
// fixed numbers.
const S_SHADER_PARAM_DESC kLightCullParams[] = {
    {"nPntLightNum", kCs, eSPT_INT, 0}, {"nSptLightNum", kCs, eSPT_INT, 0}, {"vFrustum", kCs, eSPT_FLOAT4, 6},
    {"vScrnSize", kCs, eSPT_FLOAT2, 0}, {"nClrBuf", kCs, eSPT_INT, 0},      {"mP2V", kCs, eSPT_MATRIX, 0},
    {"fClstZ", kCs, eSPT_FLOAT, 65},
};
static_assert(std::size(kLightCullParams) == CClusterLightCullingShader::eCL_COUNT);
// m_resources has kMaxResources places and is indexed by the eRES_* numbers, so neither culler may
// have more of them.
static_assert(CClusterBoxCullingShader::eRES_COUNT <= CClusterCullingShader::kMaxResources);
static_assert(CClusterLightCullingShader::eRES_COUNT <= CClusterCullingShader::kMaxResources);
const S_SHADER_PARAM_LIST kLightCullList = {nullptr, 0, CClusterLightCullingShader::eCL_COUNT, kLightCullParams};

// After the five slots come the technique words for tile size (0), slice count (1) and bounds (3).
// Word 3 is also the one BindPassResources tests, so the planes are computed in the same case in
// which pass 0 gets its buffers.
constexpr S_CLUSTER_CULL_LAYOUT kBoxLayout = {
    CClusterBoxCullingShader::eCB_FRUSTUM, CClusterBoxCullingShader::eCB_SCREEN, CClusterBoxCullingShader::eCB_LIST_SIZE,
    CClusterBoxCullingShader::eCB_P2V,     CClusterBoxCullingShader::eCB_SLICES, 0, 1, 3, false,
    CClusterBoxCullingShader::eRES_COUNT};
// The light culler keeps the same three words at 1, 2 and 5, because its word 0 is the mask of
// light inputs.
constexpr S_CLUSTER_CULL_LAYOUT kLightLayout = {CClusterLightCullingShader::eCL_FRUSTUM,
                                                CClusterLightCullingShader::eCL_SCREEN,
                                                CClusterLightCullingShader::eCL_LIST_SIZE,
                                                CClusterLightCullingShader::eCL_P2V,
                                                CClusterLightCullingShader::eCL_SLICES,
                                                1,
                                                2,
                                                5,
                                                true,
                                                CClusterLightCullingShader::eRES_COUNT};

// Rounds up without forming a + b - 1, which could wrap: 1080 / 64 is 16 with 56 left over, so 17.
// b must not be 0; callers test the tile size first.
u32 CeilDiv(u32 a, u32 b) { return a / b + (a % b != 0); }

// Points are row vectors here, so one clip coordinate is the dot product of the point with one
// matrix column.
S_FLOAT_VECTOR4 Column(const S_FLOAT_MATRIX44& m, u32 c) { return {m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}; }

// Scales w along with the normal, so the plane equation gives a true distance. A zero normal
// yields an all-zero plane, which counts every point as inside, instead of a division by 0.
S_FLOAT_VECTOR4 NormalisedPlane(f32 x, f32 y, f32 z, f32 w) {
  const f32 length = std::sqrt(x * x + y * y + z * z);
  const f32 k = length > 0.0f ? 1.0f / length : 0.0f;
  return {x * k, y * k, z * k, w * k};
}

}  // namespace

// ---- the shared culler ----------------------------------------------------------------------------------

CClusterCullingShader::~CClusterCullingShader() {
  // Holding null in place of a buffer gives up the reference held so far.
  HoldResource(&m_counter, static_cast<CDX11Buffer*>(nullptr));
  for (CDX11Buffer*& r : m_resources) HoldResource(&r, static_cast<CDX11Buffer*>(nullptr));
}

void CClusterCullingShader::SetResource(u32 which, CDX11Buffer* buffer) {
  if (which < m_layout.resourceCount) HoldResource(&m_resources[which], buffer);
}

// Ties three parameter slots to member arrays, so later code changes the members and then marks
// the slots dirty. Returns false when there is no parameter table or the counter buffer cannot be
// made; the subclasses stop there too.
bool CClusterCullingShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  t->AttachStorage(m_layout.frustumSlot, m_planes, sizeof m_planes);
  t->AttachStorage(m_layout.sliceSlot, m_sliceDepths, sizeof m_sliceDepths);
  t->AttachStorage(m_layout.inverseProjectionSlot, &m_inverseProjection, sizeof m_inverseProjection);
  CDX11Buffer* counter = CreateClusterCounterBuffer(GetGraphicsDevice());
  if (!counter) return false;
  HoldResource(&m_counter, counter);
  // HoldResource took its own reference, so the one from creation is dropped and the member is
  // left with exactly one.
  ReleaseResourceRef(counter);
  return true;
}

bool CClusterCullingShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // 44 bytes are words 0 to 10. Word 10 has to be included because the light culler writes its
  // orthographic switch there.
  return TechniquePrefixEqual(this, candidate, request, 44);
}

u32 CClusterCullingShader::Word(u32 i) const {
  // A record must reach the end of the word: word 9 needs 40 bytes. Short records read as 0, which
  // the callers treat as switched off.
  return m_technique && GetTechniqueSize() >= 4 * (i + 1) ? LoadLe32(m_technique + 4 * i) : 0;
}

void CClusterCullingShader::SetSliceDepths(const f32* depths, u32 count) {
  count = std::min(count, kMaxSlices);
  // n slices have n + 1 boundaries, so the caller's array must hold count + 1 values. At the limit
  // of 64 slices this fills all 65 places.
  std::memcpy(m_sliceDepths, depths, (count + 1) * sizeof(f32));
  CShaderParameterTable* t = m_ownTable;
  // The copy went straight into the attached storage, which the table cannot notice, so the
  // changed range is reported by hand.
  if (t && t->Slot(m_layout.sliceSlot).valueState == eSVS_STORAGE) t->WidenDirtyRange(m_layout.sliceSlot, 0, count + 1);
  // This goes to the requested record, while Word() reads the current one. The new count therefore
  // has no effect on Word() until the request has been taken up.
  SetRequestedTechniqueWord(this, m_layout.sliceCountWord, count);
}

void CClusterCullingShader::SetScreenSize(u32 width, u32 height) {
  const u32 size[2] = {width, height};
  // The sizes are stored as integer words; CommitClusterConstants and GetDispatchSize read them
  // back the same way.
  m_ownTable->SetInlineWords(m_layout.screenSlot, size, 2);
}

void CClusterCullingShader::SetTechniqueWord(u32 byteOffset, u32 value) {
  const u32 size = GetTechniqueSize();
  // The offset is compared with the size first, so the subtraction cannot wrap. With a 44-byte
  // record, offset 40 is accepted and 41 is ignored.
  if (!m_requested || byteOffset > size || size - byteOffset < 4) return;
  // An unchanged value returns early and does not ask for a new technique choice.
  if (LoadLe32(m_requested + byteOffset) == value) return;
  for (u32 b = 0; b < 4; ++b) m_requested[byteOffset + b] = u8(value >> (8 * b));
  m_flags |= kFlagTechniquePending;
}

// Builds its own projection instead of using the camera's, because farZ may be nearer than the
// camera's far plane. The planes come from the columns of view times projection and are in world
// space.
void CClusterCullingShader::ComputeFrustumPlanes(const S_CAMERA& camera, f32 farZ) {
  const f32 n = camera.nearZ, f = farZ;
  const f32 t = std::tan(camera.fieldOfView * 0.5f), a = camera.aspect;
  S_FLOAT_MATRIX44 m = {};
  if (m_layout.orthographic && (camera.flags & kCameraOrthographic)) {
    const f32 dx = camera.eye.x - camera.target.x, dy = camera.eye.y - camera.target.y,
              dz = camera.eye.z - camera.target.z;
    // The height that a perspective view with this field of view would have at the target's
    // distance, so both kinds of camera frame the target alike.
    const f32 h = 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz) * t;
    m.m[0][0] = 2.0f / (h * a);
    m.m[1][1] = 2.0f / h;
    m.m[2][2] = 1.0f / (n - f);
    m.m[3][2] = n / (n - f);
    m.m[3][3] = camera.orthoZoom != 1.0f ? 1.0f / camera.orthoZoom : 1.0f;
  } else {
    // The camera looks along -z and depth runs from 0 to 1. With n = 1 and f = 3, z = -1 gives 1.5
    // - 1.5 = 0, and z = -3 gives 4.5 - 1.5 = 3, divided by w = 3 to make 1.
    m.m[0][0] = 1.0f / (t * a);
    m.m[1][1] = 1.0f / t;
    m.m[2][2] = f / (n - f);
    m.m[2][3] = -1.0f;
    m.m[3][2] = n * f / (n - f);
  }
  S_FLOAT_MATRIX44 vp;
  Mat44Multiply(&vp, &camera.view, &m);
  const S_FLOAT_VECTOR4 c0 = Column(vp, 0), c1 = Column(vp, 1), c2 = Column(vp, 2), c3 = Column(vp, 3);
  // A point is inside when -w <= x <= w, -w <= y <= w and 0 <= z <= w. Each condition is turned
  // into "0 or less": x >= -w becomes -(x + w) <= 0, hence the sum of columns 0 and 3, negated.
  m_planes[0] = NormalisedPlane(-(c0.x + c3.x), -(c0.y + c3.y), -(c0.z + c3.z), -(c0.w + c3.w));
  m_planes[1] = NormalisedPlane(c0.x - c3.x, c0.y - c3.y, c0.z - c3.z, c0.w - c3.w);
  m_planes[2] = NormalisedPlane(-(c1.x + c3.x), -(c1.y + c3.y), -(c1.z + c3.z), -(c1.w + c3.w));
  m_planes[3] = NormalisedPlane(c1.x - c3.x, c1.y - c3.y, c1.z - c3.z, c1.w - c3.w);
  m_planes[4] = NormalisedPlane(-c2.x, -c2.y, -c2.z, -c2.w);
  m_planes[5] = NormalisedPlane(c2.x - c3.x, c2.y - c3.y, c2.z - c3.z, c2.w - c3.w);
}

void CClusterCullingShader::CommitClusterConstants() {
  CShaderParameterTable* t = m_ownTable;
  const S_CAMERA* camera = ShaderCamera(this);
  const u32 tile = Word(m_layout.tileWord);
  // The clamp keeps the index into m_sliceDepths at 64 or below, its last element.
  const u32 slices = std::min(Word(m_layout.sliceCountWord), kMaxSlices);
  if (m_currentPass == 0) {
    if (camera && Word(m_layout.boundsWord)) {
      // m_sliceDepths[slices] is the far side of the last slice. Taking the smaller value means
      // the planes do not reach past the clusters: a far plane of 3000 with a last boundary of
      // 1000 uses 1000.
      ComputeFrustumPlanes(*camera, std::min(camera->farZ, m_sliceDepths[slices]));
      t->WidenDirtyRange(m_layout.frustumSlot, 0, 6);
    }
    if (tile && slices) {
      const u32* screen = t->Slot(m_layout.screenSlot).value.words;
      // Multiplied in 64 bits, then capped at the largest signed 32-bit number, as the parameter
      // is an int. 1920 x 1080 with 64-pixel tiles, 2 entries and 16 slices gives 17 * 30 * 2 * 16
      // = 16320.
      const u64 size = u64{CeilDiv(screen[1], tile)} * CeilDiv(screen[0], tile) * EntriesPerCluster() * slices;
      t->SetShaderConstantWord(m_layout.listSizeSlot, u32(std::min<u64>(size, 0x7FFFFFFF)));
    }
  } else if (m_currentPass == 1 && camera) {
    S_FLOAT_MATRIX44 inverse;
    MatrixInverse(&inverse, nullptr, &camera->projection);
    // m_inverseProjection is the storage attached to this slot, so an unchanged projection is not
    // set again.
    if (std::memcmp(&inverse, &m_inverseProjection, sizeof inverse) != 0)
      t->SetShaderConstantMatrix(m_layout.inverseProjectionSlot, &inverse.m[0][0]);
  }
}

void CClusterCullingShader::CommitStates(void* target) {
  // The constants have to be in the table before the base class commits it.
  CommitClusterConstants();
  CShader::CommitStates(target);
}

void CClusterCullingShader::CommitChanges() {
  BindPassResources();
  CommitClusterConstants();
  CShader::CommitChanges();
}

// Pass 1 runs one group per cluster: 1920 x 1080 with 64-pixel tiles and 16 slices gives (30, 17,
// 16). When the result is false the outputs are left unwritten, so the caller must not dispatch
// with them.
bool CClusterCullingShader::GetDispatchSize(u32* x, u32* y, u32* z) {
  if (m_currentPass == 0) {
    *x = *y = *z = 1;
    return true;
  }
  if (m_currentPass != 1) return true;
  const u32 tile = Word(m_layout.tileWord), slices = Word(m_layout.sliceCountWord);
  if (!tile || !slices) return false;
  const u32* screen = m_ownTable->Slot(m_layout.screenSlot).value.words;
  *x = CeilDiv(screen[0], tile);
  *y = CeilDiv(screen[1], tile);
  *z = slices;
  return true;
}

void CClusterCullingShader::BindResource(u32 slot, CDX11Buffer* buffer) {
  m_context->SetShaderResource(kStageCompute, slot, buffer);
  // ResetPass finds the slot again through this bit, so slots must be below 32 and passes should
  // bind through these two helpers.
  m_boundResources |= 1u << slot;
}

void CClusterCullingShader::BindUnordered(u32 slot, CDX11Buffer* buffer) {
  m_context->SetComputeUav(slot, buffer ? buffer->m_uav.get() : nullptr);
  m_boundUnordered |= 1u << slot;
}

void CClusterCullingShader::ResetPass() {
  CShader::ResetPass();
  // The buffer pass 0 writes is an input of pass 1. Direct3D does not allow one buffer to be bound
  // both ways at once, so leaving it bound here would cost pass 1 its input.
  for (u32 s = 0; s < 32; ++s)
    if (m_boundResources >> s & 1) m_context->SetShaderResource(kStageCompute, s, nullptr);
  for (u32 s = 0; s < 32; ++s)
    if (m_boundUnordered >> s & 1) m_context->SetComputeUav(s, nullptr);
  m_boundResources = m_boundUnordered = 0;
}

CDX11Buffer* CClusterCullingShader::CreateClusterBoxBuffer(CDX11GraphicsDevice* device, u32 count, u32 bindFlags) {
  // The count is widened before multiplying, so that a large one gives a large size and not a
  // small wrapped one. A box record is three float4, 48 bytes.
  return CreateSizedBuffer(device, u64{count} * kBoxRecordBytes, kFormatFloat4, bindFlags);
}

CDX11Buffer* CClusterCullingShader::CreateClusterCounterBuffer(CDX11GraphicsDevice* device) {
  const u32 zero = 0;
  // The counter starts at 0 through its initial data.
  return CreateSizedBuffer(device, 4, kFormatU32, kBindResourceAndUnordered, &zero);
}

CDX11Buffer* CClusterCullingShader::CreateClusterListBuffer(CDX11GraphicsDevice* device, u32 tilesX, u32 tilesY,
                                                            u32 slices, u32 extra, bool three) {
  // Two or three 16-bit entries per cluster plus `extra` for the whole grid. 30 x 17 tiles, 16
  // slices and three entries make 24480 entries before `extra`.
  const u64 entries = u64{tilesY} * ((three ? 3 : 2) * u64{tilesX}) * slices + extra;
  return CreateSizedBuffer(device, entries * 2, kFormatU16, kBindResourceAndUnordered);
}

CDX11Buffer* CClusterCullingShader::CreateClusterOffsetBuffer(CDX11GraphicsDevice* device, u32 count) {
  // Holds one offset more than `count`; widening first keeps the + 1 from wrapping at the largest
  // count.
  return CreateSizedBuffer(device, (u64{count} + 1) * 4, kFormatU32, kBindResourceAndUnordered);
}

CDX11Buffer* CClusterCullingShader::CreateClusterIndexBuffer(CDX11GraphicsDevice* device, u32 count, u32 bindFlags) {
  return CreateSizedBuffer(device, u64{count} * 2, kFormatU16, bindFlags);
}

// ---- box culler ------------------------------------------------------------------------------------------

CClusterBoxCullingShader::CClusterBoxCullingShader() : CClusterCullingShader(kBoxLayout) {
  m_flags |= kFlagClassOption;
}

const S_SHADER_PARAM_LIST* CClusterBoxCullingShader::OwnParameters() { return &kBoxCullList; }

bool CClusterBoxCullingShader::InitParameters() {
  if (!CClusterCullingShader::InitParameters()) return false;
  // With no boxes counted and the largest float as depth limit, the shader has defined values
  // before the caller sets any.
  m_ownTable->SetShaderConstantWord(eCB_BOX_COUNT, 0);
  m_ownTable->SetShaderConstantFloat(eCB_MAX_Z, std::numeric_limits<f32>::max());
  return true;
}

void CClusterBoxCullingShader::BindPassResources() {
  CDX11Buffer* const* r = m_resources;
  // Words 8 and 9 exist only in records long enough to hold them.
  const bool readsB = Word(4) != 0, readsC = Word(8) != 0, readsG = Word(9) != 0;
  if (m_currentPass == 0) {
    // Word 3 decides whether pass 0 writes D. Without it, pass 0 gets the counter and nothing
    // else.
    if (Word(3)) {
      BindResource(0, r[eRES_A]);
      if (readsB) BindResource(2, r[eRES_B]);
      if (readsG) BindResource(4, r[eRES_G]);
      BindUnordered(0, r[eRES_D]);
    }
    BindUnordered(1, m_counter);
  } else if (m_currentPass == 1) {
    // When D was built it takes the place of B and G, which pass 0 has already read; otherwise
    // pass 1 reads them itself.
    if (Word(3)) {
      BindResource(1, r[eRES_D]);
    } else {
      if (readsB) BindResource(2, r[eRES_B]);
      if (readsG) BindResource(4, r[eRES_G]);
    }
    if (readsC) BindResource(3, r[eRES_C]);
    BindResource(0, r[eRES_A]);
    BindUnordered(0, r[eRES_E]);
    BindUnordered(1, m_counter);
  }
}

// Row n of the record is box axis n times its half length, with the centre's nth coordinate in w.
// Size (2, 4, 6), no rotation and centre (10, 20, 30) give (1, 0, 0, 10), (0, 2, 0, 20) and (0, 0,
// 3, 30). The caller's array must reach index 3 * i + 2.
void CClusterBoxCullingShader::WriteBox(S_FLOAT_VECTOR4* records, u32 i, const S_FLOAT_VECTOR4& centre,
                                        const S_FLOAT_VECTOR4& size, const S_FLOAT_QUATERNION& rotation) {
  S_FLOAT_MATRIX44 r;
  QuatToMatrix(&r, &rotation);
  const f32 half[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
  const f32 c[3] = {centre.x, centre.y, centre.z};
  S_FLOAT_VECTOR4* out = records + 3 * u64{i};
  for (u32 row = 0; row < 3; ++row)
    out[row] = {r.m[row][0] * half[row], r.m[row][1] * half[row], r.m[row][2] * half[row], c[row]};
}

void CClusterBoxCullingShader::WriteBoxSphereFromMatrix(S_FLOAT_VECTOR4* records, u32 i,
                                                        const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& size,
                                                        const S_FLOAT_MATRIX44& r) {
  const f32 hx = size.x * 0.5f, hy = size.y * 0.5f, hz = size.z * 0.5f;
  // Degenerate boxes (a flat side) take 0 instead of dividing by it.
  const f32 area = hx * hy;
  // The third half axis is not stored. It is the cross product of the two stored ones times this
  // ratio, because their product has length hx * hy.
  const f32 depthRatio = std::fabs(area) > kBoxGuard ? hz / area : 0.0f;
  S_FLOAT_VECTOR4* out = records + 3 * u64{i};
  // The w is the radius of the sphere around the box: half sides 1, 2 and 2 give 3.
  out[0] = {centre.x, centre.y, centre.z, std::sqrt(hx * hx + hy * hy + hz * hz)};
  out[1] = {r.m[0][0] * hx, r.m[0][1] * hx, r.m[0][2] * hx, depthRatio};
  out[2] = {r.m[1][0] * hy, r.m[1][1] * hy, r.m[1][2] * hy, 0.0f};
}

void CClusterBoxCullingShader::WriteBoxSphere(S_FLOAT_VECTOR4* records, u32 i, const S_FLOAT_VECTOR4& centre,
                                              const S_FLOAT_VECTOR4& size, const S_FLOAT_QUATERNION& rotation) {
  S_FLOAT_MATRIX44 r;
  QuatToMatrix(&r, &rotation);
  WriteBoxSphereFromMatrix(records, i, centre, size, r);
}

// ---- light culler ----------------------------------------------------------------------------------------

CClusterLightCullingShader::CClusterLightCullingShader() : CClusterCullingShader(kLightLayout) {}

const S_SHADER_PARAM_LIST* CClusterLightCullingShader::OwnParameters() { return &kLightCullList; }

bool CClusterLightCullingShader::InitParameters() {
  if (!CClusterCullingShader::InitParameters()) return false;
  // Both counts start at 0, so no lights are processed until the caller sets them.
  m_ownTable->SetShaderConstantWord(eCL_POINT_COUNT, 0);
  m_ownTable->SetShaderConstantWord(eCL_SPOT_COUNT, 0);
  return true;
}

// Runs before the base class begins, because the orthographic switch goes into the requested
// record from which the technique is chosen. Returns false without an environment or camera. A
// record shorter than 44 bytes has no word 10, so it can serve perspective cameras but not
// orthographic ones.
bool CClusterLightCullingShader::PrepareCamera() {
  const S_SCENE_ENVIRONMENT* environment = m_stateManager->GetEnvironment();
  if (!environment || !environment->camera) return false;
  const bool orthographic = (environment->camera->flags & kCameraOrthographic) != 0;
  if (GetTechniqueSize() >= 4 * (kOrthographicWord + 1)) {
    SetRequestedTechniqueWord(this, kOrthographicWord, orthographic ? 1 : 0);
    return true;
  }
  return !orthographic;
}

bool CClusterLightCullingShader::BeginWithOptions(void* target, u32 options) {
  return PrepareCamera() && CClusterCullingShader::BeginWithOptions(target, options);
}

bool CClusterLightCullingShader::Begin() { return PrepareCamera() && CClusterCullingShader::Begin(); }

void CClusterLightCullingShader::BindPassResources() {
  CDX11Buffer* const* r = m_resources;
  // Bit 0 switches input A and bit 1 input B, so a mask of 3 binds both and 0 neither.
  const u32 mask = Word(0);
  if (m_currentPass == 0) {
    // Word 5 is the bounds word of this layout, so C is built in pass 0 exactly when pass 1 will
    // read it.
    if (Word(5)) {
      if (mask & 1) BindResource(0, r[eRES_A]);
      if (mask & 2) BindResource(1, r[eRES_B]);
      BindUnordered(0, r[eRES_C]);
    }
    BindUnordered(1, m_counter);
  } else if (m_currentPass == 1) {
    if (Word(5)) BindResource(2, r[eRES_C]);
    // Unlike B and G in the box culler, these inputs are bound in pass 1 whether or not C was
    // built.
    if (mask & 1) BindResource(0, r[eRES_A]);
    if (mask & 2) BindResource(1, r[eRES_B]);
    BindUnordered(0, r[eRES_D]);
    BindUnordered(1, m_counter);
  }
}

}  // namespace orgl
