/*
 * Simulates a chain of segments hanging from a root joint and writes it to a model's joints. Each
 * node is a matrix in root space whose row 0 runs along the segment; its tip is the next node's
 * base, and velocities belong to tips. Create checks the record and lays the object and its arrays
 * in one block. Step follows the root, settles after a reset or calls Simulate, which cuts time
 * into fixed sub-steps: forces, velocities, length solve, collision, then movement from base to
 * tip. WriteJoints turns the nodes into world matrices through m_root.
 */
#include "engine/cloth/ponytail_object.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/cloth/cloth_frame.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/cloth_strand.h"
#include "engine/cloth/cloth_vector.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;
using cloth::Add4;
using cloth::Dot3;
using cloth::Scale4;
using cloth::Sub4;
constexpr S_ALLOCATION_INFO kPonytailInfo = AllocInfo(kAllocTagCloth);
constexpr u64 PonyAlign16(u64 n) { return (n + 15) & ~u64{15}; }
constexpr f32 kPonyPi = 3.14159265f;

V4 PonyRow(const S_FLOAT_MATRIX44& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0}; }
void PonySetRow(S_FLOAT_MATRIX44* m, int r, const V4& v, f32 w) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
  m->m[r][3] = w;
}
V4 PonyBase(const PonytailNode& n) { return {n.matrix.m[3][0], n.matrix.m[3][1], n.matrix.m[3][2], 1}; }
// Uses the current length, not the rest length, and needs row 0 at unit length: base (0, 0, 0),
// axis (0, -1, 0) and length 5 give the tip (0, -5, 0).
V4 PonyTip(const PonytailNode& n) {
  const V4 b = PonyBase(n);
  return {b.x + n.length * n.matrix.m[0][0], b.y + n.length * n.matrix.m[0][1], b.z + n.length * n.matrix.m[0][2], 1};
}
V4 PonyCross(const V4& a, const V4& b) {
  V4 out;
  Vec3Cross(&out, &a, &b);
  return out;
}
V4 PonyPoint(const V4& v) { return {v.x, v.y, v.z, 1}; }
V4 PonyDirection(const V4& v) { return {v.x, v.y, v.z, 0}; }

// Variant 0's skeleton: the first kind-0 mesh group's.
const S_MODEL_SKELETON* VariantZeroSkeleton(const CModelData* data) {
  const S_MODEL_MESH_GROUPS* groups = data ? data->GetMeshGroups() : nullptr;
  if (!groups || !groups->firstKind0) return nullptr;
  for (S_MODEL_MESH_GROUP* const* g = groups->firstKind0; g < groups->groups + groups->count; ++g)
    if ((*g)->kind == 0) return (*g)->skeleton;
  return nullptr;
}

// The rest transform of a joint in variant 0, relative to its parent; false
// when the variant lacks the joint.
bool RestTransform(const CModelData* data, u32 joint, S_FLOAT_MATRIX44* out) {
  const S_MODEL_SKELETON* skeleton = VariantZeroSkeleton(data);
  // The map is indexed by the plain joint number, so a reference with the parent bit or past the
  // map is refused before the lookup.
  if (!skeleton || (joint & kParentBoneBit) || joint >= skeleton->mapCountA) return false;
  const u16 entry = skeleton->Map()[joint];
  if (entry == kUnmappedBone || entry >= skeleton->boneCount) return false;
  BoneRecordMatrix(out, *skeleton, skeleton->bones[entry]);
  return true;
}

bool PonyFinite(const S_FLOAT_MATRIX44& m) {
  for (const auto& row : m.m)
    for (f32 e : row)
      if (!std::isfinite(e)) return false;
  return true;
}

}  // namespace

// Rejects what later code could not handle: the step rate and rest lengths are divisors, and the
// node count sizes the arrays. A false result makes Create return null before anything is
// allocated.
bool CPonytailObject::ValidateRecord(const S_MODEL_NODE_LINKS& record, const CModelData* data) {
  const PonytailRecordView v{&record};
  const u32 n = v.NodeCount();

  if (n == 0 || n > kPonytailMaxNodes || !v.Nodes()) return false;
  for (u32 offset = 16; offset < 76; offset += 4)
    if (offset != 52 && !std::isfinite(v.F(offset))) return false;
  const f32 rate = v.Rate() * static_cast<f32>(v.RateMultiplier());
  if (!IsClothStepRate(rate)) return false;
  for (u32 i = 0; i < n; ++i) {
    const PonytailNodeEntry& e = v.Nodes()[i];
    // The negated test also refuses NaN. r1 and r2 need only be finite, since InitNodes raises
    // small or negative ones to a positive floor.
    if (!(e.restLength > 0) || !std::isfinite(e.restLength) || !std::isfinite(e.r1) || !std::isfinite(e.r2))
      return false;
    // Without a rest shape in variant 0 the node cannot start.
    S_FLOAT_MATRIX44 local;
    if (!RestTransform(data, e.joint, &local) || !PonyFinite(local)) return false;
  }
  return ValidateColliderGroupList(v.GroupCount(), v.Groups(), data);
}

CPonytailObject* CPonytailObject::Create(CClothObjectSet* set, const S_MODEL_NODE_LINKS* record, CModelData* data,
                                         const IModelAttachment* pose, CModelData* subModel, u32 extraColliders,
                                         bool doubleBuffered) {
  if (!record || !ValidateRecord(*record, data)) return nullptr;
  const PonytailRecordView v{record};
  const u64 n = v.NodeCount();
  u32 spheres = 0;
  // One sphere per set bit among 1, 2, 4 and 8, so a value of 5 gives two. The constructor tests
  // the same bits when it fills the array, and the two tests have to stay alike.
  if (v.SphereScale() > 0)
    for (u32 bit = 1; bit <= 8; bit <<= 1) spheres += (v.SphereBits() & bit) ? 1 : 0;
  // Has to match the order and sizes in which the constructor carves up the block: nodes,
  // relations, end matrix, spheres.
  const u64 kindPart = PonyAlign16(sizeof(CPonytailObject)) + PonyAlign16(n * sizeof(PonytailNode)) +
                       (v.KeepRestShape() && n >= 2 ? (n - 1) * sizeof(S_FLOAT_MATRIX44) : 0) +
                       (v.EndJoint() != kPonytailNoEndJoint ? sizeof(S_FLOAT_MATRIX44) : 0) +
                       PonyAlign16(spheres * sizeof(PonytailBaseSphere));
  const u64 total = kindPart + CalcColliderAreaSize(v.GroupCount(), v.Groups(), data, extraColliders, doubleBuffered);
  void* memory = set->GetAllocator()->AllocAligned(total, 16, &kPonytailInfo);
  if (!memory) return nullptr;
  u8* arrays = static_cast<u8*>(memory) + PonyAlign16(sizeof(CPonytailObject));
  auto* object = new (memory) CPonytailObject(static_cast<u32>(total), static_cast<u32>(kindPart), set, record, data,
                                              pose, subModel, doubleBuffered, arrays);
  object->m_sphereCount = spheres;
  object->UpdateVariantMask();
  return object;
}

CPonytailObject::CPonytailObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set,
                                 const S_MODEL_NODE_LINKS* record, CModelData* data, const IModelAttachment* pose,
                                 CModelData* subModel, bool doubleBuffered, u8* arrays)
    : CClothBaseObject(allocationSize, kindPartSize, set, data, pose, record->Word(0), subModel, doubleBuffered),
      m_record{record},
      m_nodeCount(record->Word(8)) {
  const PonytailRecordView& v = m_record;
  const u32 n = m_nodeCount;
  m_rate = v.Rate() * static_cast<f32>(v.RateMultiplier());
  m_settleTime = v.SettleTime();
  m_settleStep = v.SettleStep();
  m_airDrag = v.AirDrag() * 30;
  m_friction = v.Friction();
  m_maxStretch = v.MaxStretch();
  m_gustAmplitude = v.GustAmplitude();
  m_gustFrequency = v.GustFrequency();
  m_gravity = {0, -980 * v.GravityScale(), 0, 0};

  m_nodes = reinterpret_cast<PonytailNode*>(arrays);
  arrays += PonyAlign16(u64{n} * sizeof(PonytailNode));
  if (v.KeepRestShape() && n >= 2) {
    m_relations = reinterpret_cast<S_FLOAT_MATRIX44*>(arrays);
    arrays += u64{n - 1} * sizeof(S_FLOAT_MATRIX44);
  }
  if (v.EndJoint() != kPonytailNoEndJoint) {
    m_endAttachment = reinterpret_cast<S_FLOAT_MATRIX44*>(arrays);
    arrays += sizeof(S_FLOAT_MATRIX44);
  }
  m_spheres = reinterpret_cast<PonytailBaseSphere*>(arrays);

  SetColliderGroups(v.GroupCount(), v.Groups());
  InitNodes();
  // Next node's inverse times this node's matrix, both at rest. Multiplying a moved next node by
  // it later gives this node's own axes whenever the pair keeps its rest angle, so the spring sees
  // no bend. InitNodes has to run first.
  if (m_relations)
    for (u32 i = 0; i + 1 < n; ++i) Mat44Multiply(&m_relations[i], &m_nodes[i + 1].inverse, &m_nodes[i].matrix);

  const PonytailNode& first = m_nodes[0];
  const f32 l0 = first.restLength, m0 = 1 / first.invMass;
  // Spheres beside the first segment resist a sideways swing. Each centre lies l0 to the side of
  // the base and the radius is l0 * sqrt(2), so the tip at rest is just on the surface: with l0 =
  // 10, distance and radius are both about 14.14. The push starts once the tip moves towards a
  // centre.
  if (v.SphereScale() > 0) {
    const f32 k = v.SphereScale() * 4900 * m0 / l0;
    const f32 c = std::sqrt(k * m0 / 4);
    const V4 y = PonyRow(first.matrix, 1), z = PonyRow(first.matrix, 2);
    const V4 offsets[4] = {y, Scale4(y, -1), Scale4(z, -1), z};
    u32 s = 0;
    for (u32 b = 0; b < 4; ++b)
      if (v.SphereBits() & (1u << b))
        m_spheres[s++] = {Add4(PonyBase(first), Scale4(offsets[b], l0)), 0, k, c, l0 * 1.4142135f};
  }
  // Node 0 has no earlier node to be compared with, so its spring measures against this.
  m_rest0Inverse = first.inverse;

  if (m_endAttachment) {
    const PonytailNode& last = m_nodes[n - 1];
    if (EndIsRoot() || !m_pose) {
      *m_endAttachment = last.matrix;
    } else {
      // Expresses the last node in the end joint's space, so that ReadEndFrame gives the rest axes
      // back while the two joints keep their present relation.
      S_FLOAT_MATRIX44 rootWorld, endWorld, endInverse, lastWorld;
      m_pose->GetBoneWorldMatrix(v.RootJoint(), &rootWorld);
      m_pose->GetBoneWorldMatrix(v.EndJoint(), &endWorld);
      if (!InverseAffineMatrix(&endInverse, &endWorld)) endInverse = kIdentityMatrix;
      Mat44Multiply(&lastWorld, &last.matrix, &rootWorld);
      Mat44Multiply(m_endAttachment, &lastWorld, &endInverse);
    }
    // Its fourth row: the rest position of the chain's tip.
    for (int c = 0; c < 3; ++c) m_endAttachment->m[3][c] += m_endAttachment->m[0][c] * last.restLength;
  }

  // Reserves scratch for one step: collider records, then contacts and the from and to points, all
  // three counted at contact size, then forces and the two halves of the row buffer.
  const u64 colliders = ScratchPushBytes(u64{m_colliderCapacity} * sizeof(ColliderWorkRecord)) +
                        3 * ScratchPushBytes(u64{n + 1} * sizeof(ClothContact));
  const u64 step = colliders + ScratchPushBytes(u64{n} * sizeof(Work)) + ScratchPushBytes(u64{n} * 2 * sizeof(V4));
  (void)m_set->GetScratch().Reserve(static_cast<u32>(step));
}

// Puts the chain back in its rest shape and stops it. Parents come first, because each matrix is
// the node's local rest transform times the finished matrix of the node before. Masses and spring
// constants are kept.
void CPonytailObject::RebuildNodesFromRest() {
  for (u32 i = 0; i < m_nodeCount; ++i) {
    PonytailNode& node = m_nodes[i];
    S_FLOAT_MATRIX44 local;
    if (!RestTransform(m_modelData, node.joint, &local)) local = kIdentityMatrix;
    if (i == 0) node.matrix = local;
    else Mat44Multiply(&node.matrix, &local, &m_nodes[i - 1].matrix);
    RecomputeInverse(&node);
    node.tipVelocity = {0, 0, 0, 0};
    node.twistRate = 0;
    node.length = node.restLength;
  }
}

void CPonytailObject::InitNodes() {
  const u32 n = m_nodeCount;
  const PonytailNodeEntry* entries = m_record.Nodes();
  f32 sum1 = 0, sum2 = 0;
  for (u32 i = 0; i < n; ++i) {
    sum1 += entries[i].r1;
    sum2 += entries[i].r2;
  }
  // Half the average radius, with the average taken as at least 1, so no radius and no area can be
  // zero. For r1 values 4, 0 and 2 the average is 2 and the 0 becomes 1.
  const f32 floor1 = std::max(1.0f, sum1 / static_cast<f32>(n)) / 2,
            floor2 = std::max(1.0f, sum2 / static_cast<f32>(n)) / 2;
  for (u32 i = 0; i < n; ++i) {
    PonytailNode& node = m_nodes[i];
    node = {};
    node.matrix = node.inverse = kIdentityMatrix;
    node.joint = entries[i].joint;
    node.restLength = entries[i].restLength;
    node.r1 = std::max(entries[i].r1, floor1);
    node.r2 = std::max(entries[i].r2, floor2);
    node.one0 = node.one1 = 1;
    // The area of the cross-section ellipse serves as mass, and area * (r1 * r1 + r2 * r2) / 4 as
    // inertia about the axis. r1 = 2 and r2 = 1 give mass 6.283 and inertia 7.854.
    const f32 area = kPonyPi * node.r1 * node.r2;
    node.invMass = 1 / area;
    node.invInertia = 4 / (area * (node.r1 * node.r1 + node.r2 * node.r2));
  }
  RebuildNodesFromRest();
  const f32 twist = m_record.Twist(), bendY = m_record.BendY(), bendZ = m_record.BendZ();
  f32 previousRates[3] = {0, 0, 0};
  for (u32 i = 0; i < n; ++i) {
    PonytailNode& node = m_nodes[i];
    // Harmonic mean with the node before, so the lighter one dominates: masses 4 and 12 give 6.
    // Node 0 uses its own.
    const f32 me = i == 0 ? 1 / node.invMass : 2 / (node.invMass + m_nodes[i - 1].invMass);
    const f32 je = i == 0 ? 1 / node.invInertia : 2 / (node.invInertia + m_nodes[i - 1].invInertia);
    node.kt = je * twist * 98;
    node.ky = me * bendY * 98;
    node.kz = me * bendZ * 98;
    // Damping gains from node 0's stiffnesses.
    const PonytailNode& first = m_nodes[0];
    node.ct = std::sqrt(std::max(0.0f, 4 * je * first.kt));
    node.cy = std::sqrt(std::max(0.0f, 4 * me * first.ky));
    node.cz = std::sqrt(std::max(0.0f, 4 * me * first.kz));
    // Each rate is raised to that of the node before, taken before raising, so a high one reaches
    // just one node further: 3, 8, 5, 2 become 3, 8, 8, 5.
    const f32 rates[3] = {node.ct * node.invInertia, node.cy * node.invMass, node.cz * node.invMass};
    f32 raised[3];
    for (int k = 0; k < 3; ++k) raised[k] = i == 0 ? rates[k] : std::max(rates[k], previousRates[k]);
    node.dt = 2 * raised[0];
    node.dy = 2 * raised[1];
    node.dz = 2 * raised[2];
    for (int k = 0; k < 3; ++k) previousRates[k] = rates[k];
    node.twistDrag = (node.r1 * node.r1 + node.r2 * node.r2) * m_airDrag * node.invInertia;
  }
}

void CPonytailObject::UpdateVariantMask() {
  CClothBaseObject::UpdateVariantMask();
  if (m_record.EndJoint() != kPonytailNoEndJoint) ExcludeJointVariants(m_record.EndJoint());
  for (u32 i = 0; i < m_nodeCount; ++i) ExcludeJointVariants(m_record.Nodes()[i].joint);
}

V4 CPonytailObject::TipPoint() const { return PonyTip(m_nodes[m_nodeCount - 1]); }

// Has to follow a matrix change before forces are computed, as they read node.inverse. A singular
// or non-finite result is dropped and the last good inverse stays.
void CPonytailObject::RecomputeInverse(PonytailNode* node) {
  S_FLOAT_MATRIX44 inverse;
  if (InverseAffineMatrix(&inverse, &node->matrix) && PonyFinite(inverse)) node->inverse = inverse;
}

// Points the segment at a place and makes its length the distance, so that PonyTip lands there.
// The turn from old to new axis carries y and z along. From base (0, 0, 0) the point (0, -3, 4)
// gives length 5 and axis (0, -0.6, 0.8). The caller refreshes the inverse.
void CPonytailObject::AimNode(PonytailNode* node, const V4& point) const {
  const V4 base = PonyBase(*node);
  const V4 d = Sub4(PonyPoint(point), base);
  const f32 length = std::sqrt(Dot3(d, d));
  node->length = std::max(length, 1e-6f);
  if (!(length > 1e-6f)) return;  // no direction: keep the axes
  const V4 oldX = PonyRow(node->matrix, 0);
  const V4 newX = Scale4(PonyDirection(d), 1 / length);
  S_FLOAT_QUATERNION q;
  QuatFromTwoVectors(&q, &oldX, &newX);
  const V4 oldY = PonyRow(node->matrix, 1), oldZ = PonyRow(node->matrix, 2);
  V4 y, z;
  QuatRotateVector(&y, &q, &oldY);
  QuatRotateVector(&z, &q, &oldZ);
  PonySetRow(&node->matrix, 0, newX, 0);
  PonySetRow(&node->matrix, 1, y, 0);
  PonySetRow(&node->matrix, 2, z, 0);
  PonySetRow(&node->matrix, 3, base, 1);
}

// Turns y towards z about the segment axis: a quarter turn makes y the old z, and z the old y
// negated.
void CPonytailObject::TwistNode(PonytailNode* node, f32 angle) {
  if (angle == 0) return;
  const f32 c = std::cos(angle), s = std::sin(angle);
  const V4 y = PonyRow(node->matrix, 1), z = PonyRow(node->matrix, 2);
  PonySetRow(&node->matrix, 1, Add4(Scale4(y, c), Scale4(z, s)), 0);
  PonySetRow(&node->matrix, 2, Sub4(Scale4(z, c), Scale4(y, s)), 0);
}

// Moves the tip in *next by its velocity and aims the node at it. The base has to be at its new
// place already. *next returns the final tip, which the caller stores as the next node's base.
void CPonytailObject::AdvanceNode(PonytailNode* node, V4* next, f32 h) const {
  V4 p = PonyPoint(Add4(*next, Scale4(node->tipVelocity, h)));
  const V4 base = PonyBase(*node);
  const V4 d = Sub4(p, base);
  // A tip beyond the stretch limit is pulled back along the same line: limit 1.5, rest length 10
  // and distance 18 leave it at 15.
  const f32 length = std::sqrt(Dot3(d, d)), most = m_maxStretch * node->restLength;
  if (length > most) p = PonyPoint(Add4(base, Scale4(d, most / length)));
  AimNode(node, p);
  TwistNode(node, h * node->twistRate);
  RecomputeInverse(node);
  *next = p;
}

// Row 3 of the result is where the chain's tip belongs, in root space. m_endAttachment is set only
// when the record names an end joint, so callers check HasEnd first.
bool CPonytailObject::ReadEndFrame(const ClothSnapshot* snapshot, S_FLOAT_MATRIX44* frame) const {
  S_FLOAT_MATRIX44 end, attached;
  if (!ReadJointMatrix(m_record.EndJoint(), snapshot, &end)) return false;
  Mat44Multiply(&attached, m_endAttachment, &end);
  Mat44Multiply(frame, &attached, &m_rootInverse);
  return true;
}

// Moves the held tip to the end joint. Its velocity is taken from the distance before AimNode
// closes it: 2 units over 0.5 s give 4. With dt 0 the tip is placed and the velocity kept.
void CPonytailObject::UpdateEndAttachment(f32 dt, const ClothSnapshot* snapshot) {
  ++m_endUpdates;
  S_FLOAT_MATRIX44 frame;
  if (!ReadEndFrame(snapshot, &frame)) return;
  const V4 target{frame.m[3][0], frame.m[3][1], frame.m[3][2], 1};
  PonytailNode& last = m_nodes[m_nodeCount - 1];
  if (dt > 0) {
    const V4 before = last.tipVelocity;
    last.tipVelocity = PonyDirection(Scale4(Sub4(target, PonyTip(last)), 1 / dt));
    CheckWarpVelocity(Scale4(Sub4(last.tipVelocity, before), 1 / dt));
  }
  AimNode(&last, target);
  RecomputeInverse(&last);
}

// Chooses what one call does. A dt of zero or less, or a disabled object, just follows the root
// and the end joint.
void CPonytailObject::Step(f32 dt, const ClothSnapshot* snapshot) {
  if (dt > 0 && !(GetFlags() & kClothDisabled)) {
    if (GetFlags() & kClothResetPending) Settle(snapshot, false);
    else if (m_solverMode != 0) Simulate(dt, snapshot);
    else {
      TrackRootFrame(dt, snapshot);
      if (HasEnd() && !EndIsRoot()) UpdateEndAttachment(dt, snapshot);
    }
  } else {
    TrackRootFrame(dt, snapshot);
    if (HasEnd() && !EndIsRoot()) UpdateEndAttachment(dt > 0 ? dt : 0, snapshot);
  }
  // Catches NaN or infinity left by any branch above: the chain returns to its rest shape and a
  // reset is requested.
  if (!NodesFinite()) {
    RebuildNodesFromRest();
    RequestReset();
  }
}

bool CPonytailObject::NodesFinite() const {
  for (u32 i = 0; i < m_nodeCount; ++i) {
    const PonytailNode& node = m_nodes[i];
    if (!PonyFinite(node.matrix) || !std::isfinite(node.length) || !std::isfinite(node.twistRate)) return false;
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite((&node.tipVelocity.x)[c])) return false;
  }
  return true;
}

void CPonytailObject::Settle(const ClothSnapshot* snapshot, bool scaled) {
  // Simulate calls back here when it cannot build a step frame; this return stops that from
  // recursing during the settling steps below.
  if (GetFlags() & kClothSettling) return;
  BeginSettle();
  ApplyReset(snapshot);
  RebuildNodesFromRest();
  ScratchStack* scratch = m_set->GetScratchStack();
  const u32 n = m_nodeCount;
  {
    const u32 colliders = m_colliderCount;
    // This block ends before the settling steps, so its scratch arrays are gone when Simulate asks
    // for its own.
    ScratchArray<ColliderWorkRecord> work(scratch, colliders);
    ScratchArray<ClothContact> contacts(scratch, n + 1);
    ScratchArray<V4> from(scratch, n + 1), to(scratch, n + 1), rows(scratch, 2 * u64{n});
    const bool colliding = m_collisionsOn && work && contacts && from && to;
    if (colliding) {
      Guard guard(this);
      PrepareColliders(this, colliders, work.get(), 1, 1, snapshot);
      CollideRestNodes(colliders, work.get());
    }
    S_FLOAT_MATRIX44 endFrame;
    if (HasEnd() && rows && ReadEndFrame(snapshot, &endFrame)) {
      const V4 target{endFrame.m[3][0], endFrame.m[3][1], endFrame.m[3][2], 1};
      PonytailNode& last = m_nodes[n - 1];
      // Aiming at the target changes only the last segment's length. The solve then spreads the
      // error over the chain, and with h = 1 a tip velocity is simply the distance to move.
      AimNode(&last, target);
      SolveLengthConstraints(1, true, rows.get());

      if (colliding) {
        Guard guard(this);
        PrepareColliders(this, colliders, work.get(), 1, 1, snapshot);
        V4 tip = TipPoint();
        CollideMovingNodes(1, &tip, colliders, work.get(), contacts.get(), from.get(), to.get());
      }
      for (u32 i = 0; i + 1 < n; ++i) {
        V4 next = PonyBase(m_nodes[i + 1]);
        AdvanceNode(&m_nodes[i], &next, 1);
        PonySetRow(&m_nodes[i + 1].matrix, 3, next, 1);
      }
      AimNode(&last, target);
      TwistNode(&last, last.twistRate);
      RecomputeInverse(&last);
      // Those velocities were displacements, not motion. The last node's was not written in this
      // block, so it still has the zero from the rebuild.
      for (u32 i = 0; i + 1 < n; ++i) m_nodes[i].tipVelocity = {0, 0, 0, 0};
    }
  }
  const f32 total = SettleDuration(m_settleTime, scaled);
  if (total > 0 && m_settleStep > 0) {
    u32 steps = 0;
    for (f32 elapsed = 0; elapsed < total && steps < kClothMaxSettleSteps; elapsed += m_settleStep, ++steps)
      Simulate(m_settleStep, snapshot);
  }
  ClearFlagsLocked(kClothSettling);
  SetFlagsLocked(kClothRootFresh, true);
}

void CPonytailObject::Simulate(f32 dt, const ClothSnapshot* snapshot) {
  ClothStepFrame frame;
  u8 snapped = 0;
  if (!BuildStepFrame(&frame, dt, 1 / dt, snapshot, &snapped)) {
    Settle(snapshot, snapped != 0);
    return;
  }
  m_accumulator += dt;
  // Rounds to the nearest whole sub-step and lets the accumulator go negative, so the error is
  // paid back. At rate 60, three calls of 0.03 s take 2, 2 and 1 sub-steps.
  const f32 wanted = std::floor(m_rate * m_accumulator + 0.5f);
  m_accumulator -= wanted / m_rate;
  const f32 h = 1 / m_rate;
  if (wanted < 1) return;
  // Time beyond the cap is dropped, not carried: it would only pile up.
  const u32 count = static_cast<u32>(std::min(wanted, static_cast<f32>(kPonytailMaxSubsteps)));
  const bool end = HasEnd();
  if (end && !EndIsRoot()) UpdateEndAttachment(static_cast<f32>(count) * h, snapshot);

  const u32 n = m_nodeCount;
  ScratchStack* scratch = m_set->GetScratchStack();
  ColliderWorkRecord* work = nullptr;
  u32 colliders = 0;
  {
    Guard guard(this);
    if (HasActiveColliders()) {
      colliders = m_colliderCount;
      // Pushed before the scratch arrays below and popped after they are gone, as a stack needs.
      work = scratch->PushArray<ColliderWorkRecord>(colliders);
      if (work) PrepareColliders(this, colliders, work, static_cast<f32>(count) * h, count, snapshot);
    }
  }
  {
    ScratchArray<ClothContact> contacts(scratch, work ? n + 1 : 0);
    ScratchArray<V4> from(scratch, work ? n + 1 : 0), to(scratch, work ? n + 1 : 0);
    ScratchArray<Work> forces(scratch, n);
    ScratchArray<V4> rows(scratch, 2 * u64{n});
    const bool colliding = work && contacts && from && to;
    if (forces && rows) {
      // The last tip has no following node whose base could hold it, so it is carried in this
      // variable.
      V4 tip = TipPoint();
      S_FLOAT_MATRIX44 endFrame = kIdentityMatrix;
      const bool endKnown = end && ReadEndFrame(snapshot, &endFrame);
      const V4 target{endFrame.m[3][0], endFrame.m[3][1], endFrame.m[3][2], 1};
      const f32 fade = m_record.WindFade();
      for (u32 step = 0; step < count; ++step) {
        ++m_subSteps;
        bool stretched = false;
        for (u32 i = 0; i < n && !stretched; ++i)
          stretched = m_nodes[i].length > m_maxStretch * m_nodes[i].restLength;
        if (!stretched) {
          m_gustTime += h;
          if (fade > 0 && fade <= 1) frame.wind = Scale4(frame.wind, 1 - fade);
          AccumulateForces(forces.get(), frame);
          ApplyBaseSpheres(forces.get());
          ApplyBendTwistSprings(forces.get(), h);
          if (endKnown) ApplyEndSpring(forces.get(), endFrame, h);
          IntegrateVelocities(forces.get(), h);
          SolveLengthConstraints(h, end, rows.get());
        } else {
          ++m_recoverySteps;
          for (u32 i = 0; i < n; ++i) {
            m_nodes[i].twistRate = 0;
            // From zero, the solve yields just the velocities that mend the lengths. Without an
            // end, RecoverStretch overwrites every tip velocity, so nothing has to be cleared.
            if (end) m_nodes[i].tipVelocity = {0, 0, 0, 0};
          }
          if (end) SolveLengthConstraints(h, true, rows.get());
          else RecoverStretch(h, tip);
        }
        if (colliding) CollideMovingNodes(h, &tip, colliders, work, contacts.get(), from.get(), to.get());
        // Base to tip: each node must be aimed from the base that the node before has just moved.
        for (u32 i = 0; i + 1 < n; ++i) {
          V4 next = PonyBase(m_nodes[i + 1]);
          AdvanceNode(&m_nodes[i], &next, h);
          PonySetRow(&m_nodes[i + 1].matrix, 3, next, 1);
        }
        PonytailNode& last = m_nodes[n - 1];
        if (end) {
          if (endKnown) AimNode(&last, target);
          TwistNode(&last, h * last.twistRate);
          RecomputeInverse(&last);
        } else {
          AdvanceNode(&last, &tip, h);
        }
        ProjectSegmentVelocities(end, rows.get());
        // The drag uses root velocity minus wind, so lowering the wind by acceleration * h has the
        // effect of a root that keeps speeding up from one sub-step to the next.
        frame.wind = Sub4(frame.wind, Scale4(frame.rootAcceleration, h));
        frame.rootAngularVelocity = Add4(frame.rootAngularVelocity, Scale4(frame.rootAngularAcceleration, h));
      }
      OrthonormalizeNodes();
    }
  }
  if (work) scratch->Pop(work);
}

// Assigns force and torque, while the functions after it add to them, so it has to run first in a
// sub-step.
void CPonytailObject::AccumulateForces(Work* work, const ClothStepFrame& frame) const {
  const V4 w = frame.wind;
  const bool gusty = Dot3(w, w) > 1e-6f && m_gustAmplitude > 0;
  const V4 offset = Scale4(cloth::TransformDirection(w, m_root), -m_gustTime);
  for (u32 i = 0; i < m_nodeCount; ++i) {
    const PonytailNode& node = m_nodes[i];
    V4 wind = w;
    if (gusty) {
      const V4 p = cloth::TransformPoint(PonyBase(node), m_root);
      wind = Scale4(w, 1 + GustNoise(p, offset, m_gustFrequency, m_gustAmplitude));
    }
    V4 alpha, u;
    CalcFrameAcceleration(frame, &alpha, PonyTip(node), node.tipVelocity, &u);
    const V4 q = Sub4(Add4(u, frame.rootVelocity), wind);
    const V4 y = PonyRow(node.matrix, 1), z = PonyRow(node.matrix, 2);
    // The inverse's columns pick out the part of the relative air speed across the segment. Motion
    // purely along the segment axis gives qy = qz = 0 and no drag.
    const f32 qy = q.x * node.inverse.m[0][1] + q.y * node.inverse.m[1][1] + q.z * node.inverse.m[2][1];
    const f32 qz = q.x * node.inverse.m[0][2] + q.y * node.inverse.m[1][2] + q.z * node.inverse.m[2][2];
    const V4 drag = Scale4(Add4(Scale4(y, qy * node.r2), Scale4(z, qz * node.r1)), m_airDrag);
    const f32 m = 1 / node.invMass;
    work[i].force = {m * alpha.x - drag.x, m * alpha.y - drag.y, m * alpha.z - drag.z,
                     m * alpha.w - m_airDrag * q.w};
    work[i].torque = 0;
  }
}

// A damped spring pushes the tip out along the line from the centre. Radius 14 and distance 12
// give a push of 2 * k, less c times the outward speed. A tip exactly at the centre has no
// direction and is skipped.
void CPonytailObject::ApplyBaseSpheres(Work* work) const {
  for (u32 s = 0; s < m_sphereCount; ++s) {
    const PonytailBaseSphere& sphere = m_spheres[s];
    const PonytailNode& node = m_nodes[sphere.node];
    const V4 p = Add4(PonyBase(node), Scale4(PonyRow(node.matrix, 0), node.restLength));
    const V4 d = PonyDirection(Sub4(p, sphere.centre));
    const f32 d2 = Dot3(d, d);
    if (!(d2 < sphere.radius * sphere.radius) || d2 <= 0) continue;
    const f32 dl = std::sqrt(d2);
    const V4 normal = Scale4(d, 1 / dl);
    const f32 push = (sphere.radius - dl) * sphere.k - Dot3(normal, node.tipVelocity) * sphere.c;
    work[sphere.node].force = Add4(work[sphere.node].force, Scale4(normal, push));
  }
}

// Turns a rotation r, identity when the spring is relaxed, and a tip velocity into a twist torque
// about x and a bend vector in root space. Each damping gain is divided by 1 + h * rate, which
// weakens it for long steps: h * rate = 1 halves it.
void CPonytailObject::SpringResponse(const PonytailNode& node, const S_FLOAT_MATRIX44& r, const V4& v, f32 extra,
                                     f32 h, f32* torque, V4* bend) const {
  V4 theta;
  RotationVectorFromMatrix(&theta, r);
  const V4 omegaRoot = PonyCross(PonyRow(node.matrix, 0), v);
  const V4 omega = cloth::TransformDirection(omegaRoot, node.inverse);
  *torque = theta.x * node.kt + (omega.x + extra) * node.ct / (1 + h * node.dt);
  const f32 by = theta.y * node.ky + omega.y * node.cy / (1 + h * node.dy);
  const f32 bz = theta.z * node.kz + omega.z * node.cz / (1 + h * node.dz);
  *bend = Add4(Scale4(PonyRow(node.matrix, 1), by), Scale4(PonyRow(node.matrix, 2), bz));
}

void CPonytailObject::ApplyBendTwistSprings(Work* work, f32 h) const {
  PonytailNode* nodes = m_nodes;
  S_FLOAT_MATRIX44 r;
  f32 torque;
  V4 bend;
  Mat44Multiply(&r, &nodes[0].matrix, &m_rest0Inverse);
  SpringResponse(nodes[0], r, nodes[0].tipVelocity, nodes[0].twistRate, h, &torque, &bend);
  work[0].torque -= 2 * torque;
  work[0].force = Add4(work[0].force, Scale4(PonyCross(PonyRow(nodes[0].matrix, 0), bend), 2));
  for (u32 k = 0; k + 1 < m_nodeCount; ++k) {
    // Without relations the relaxed state is a pair with equal axes, that is a straight chain.
    S_FLOAT_MATRIX44 next = nodes[k + 1].matrix;
    if (m_relations) Mat44Multiply(&next, &nodes[k + 1].matrix, &m_relations[k]);
    Mat44Multiply(&r, &next, &nodes[k].inverse);
    SpringResponse(nodes[k + 1], r, Sub4(nodes[k + 1].tipVelocity, nodes[k].tipVelocity),
                   nodes[k + 1].twistRate - nodes[k].twistRate, h, &torque, &bend);
    work[k + 1].torque -= torque;
    work[k].torque += torque;
    // The three tips get -c, c - e and e, which sum to zero, so the bend adds no net push. For k =
    // 0, e would act on the chain's root, which is no node, and is left out.
    const V4 c = PonyCross(bend, PonyRow(nodes[k + 1].matrix, 0));
    const V4 e = PonyCross(bend, PonyRow(nodes[k].matrix, 0));
    work[k + 1].force = Sub4(work[k + 1].force, c);
    work[k].force = Add4(work[k].force, Sub4(c, e));
    if (k > 0) work[k - 1].force = Add4(work[k - 1].force, e);
  }
}

// Here r is the target seen from the node, the reverse of the other springs, so velocity and twist
// are negated and the torque is added. The tip itself is held, so the bend acts on the previous
// tip.
void CPonytailObject::ApplyEndSpring(Work* work, const S_FLOAT_MATRIX44& endFrame, f32 h) const {
  const u32 last = m_nodeCount - 1;
  const PonytailNode& node = m_nodes[last];
  S_FLOAT_MATRIX44 r;
  Mat44Multiply(&r, &endFrame, &node.inverse);
  f32 torque;
  V4 bend;
  SpringResponse(node, r, Scale4(node.tipVelocity, -1), -node.twistRate, h, &torque, &bend);
  work[last].torque += 2 * torque;
  if (last > 0)
    work[last - 1].force = Add4(work[last - 1].force, Scale4(PonyCross(bend, PonyRow(node.matrix, 0)), 2));
}

void CPonytailObject::IntegrateVelocities(const Work* work, f32 h) {
  const bool held = HasEnd();
  for (u32 i = 0; i < m_nodeCount; ++i) {
    PonytailNode& node = m_nodes[i];
    // Twist drag divides instead of subtracting, so it slows the twist without reversing it: rate
    // 6 with h * twistDrag = 0.5 and no torque becomes 4.
    node.twistRate = (node.twistRate + h * work[i].torque * node.invInertia) / (1 + h * node.twistDrag);
    if (held && i + 1 == m_nodeCount) continue;
    node.tipVelocity = PonyDirection(Add4(node.tipVelocity, Scale4(work[i].force, h * node.invMass)));
  }
}

// Finds impulses along the segments that bring the lengths after h back towards rest. In rows, x,
// y and z are the three diagonals and w the error, replaced by the solution; the second n entries
// hold directions. Two nodes in a straight line with inverse mass 1 and errors 6 and 0 give
// impulses 12 and 6, so both tips lose 6 along the axis and the second length is kept.
void CPonytailObject::SolveLengthConstraints(f32 h, bool held, V4* rows) {
  const u32 n = m_nodeCount;
  PonytailNode* nodes = m_nodes;
  V4* normals = rows + n;
  for (u32 i = 0; i < n; ++i) {
    const V4 x = PonyRow(nodes[i].matrix, 0);
    const V4 relative = Sub4(nodes[i].tipVelocity, i > 0 ? nodes[i - 1].tipVelocity : V4{0, 0, 0, 0});
    const V4 s = PonyDirection(Add4(Scale4(x, nodes[i].length), Scale4(relative, h)));
    const f32 s2 = Dot3(s, s);
    f32 length;
    // A segment predicted to collapse has no direction; its axis and current length are used
    // instead.
    if (s2 < 1e-6f) {
      normals[i] = x;
      length = nodes[i].length;
    } else {
      length = std::sqrt(s2);
      normals[i] = Scale4(s, 1 / length);
    }
    rows[i].w = (length - nodes[i].restLength) / h;
  }
  if (n == 1) {
    if (held) return;
    nodes[0].tipVelocity = PonyDirection(Sub4(nodes[0].tipVelocity, Scale4(normals[0], rows[0].w)));
    return;
  }
  for (u32 i = 0; i < n; ++i) {
    rows[i].x = i > 0 ? -Dot3(normals[i - 1], normals[i]) * nodes[i - 1].invMass : 0;
    rows[i].y = nodes[i].invMass + (i > 0 ? nodes[i - 1].invMass : 0);
    // A held tip does not yield, so its inverse mass leaves the diagonal.
    if (held && i + 1 == n) rows[i].y -= nodes[i].invMass;
    rows[i].z = i + 1 < n ? -Dot3(normals[i], normals[i + 1]) * nodes[i].invMass : 0;
  }
  SolveTridiagonal(rows, n);
  for (u32 j = 0; j < n; ++j) {
    if (held && j + 1 == n) break;
    V4 impulse = Scale4(normals[j], -rows[j].w);
    if (j + 1 < n) impulse = Add4(impulse, Scale4(normals[j + 1], rows[j + 1].w));
    nodes[j].tipVelocity = PonyDirection(Add4(nodes[j].tipVelocity, Scale4(impulse, nodes[j].invMass)));
  }
}

// Solves the same system after the move, with the speed along each axis in place of the length
// error, so the segments enter the next sub-step neither growing nor shrinking.
void CPonytailObject::ProjectSegmentVelocities(bool held, V4* rows) {
  const u32 n = m_nodeCount;
  PonytailNode* nodes = m_nodes;
  if (n == 1) {
    if (held) return;
    const V4 x = PonyRow(nodes[0].matrix, 0);
    const f32 along = Dot3(nodes[0].tipVelocity, x);
    // A single free node loses only speed towards its base; outward speed is left for the next
    // length solve.
    if (along < 0) nodes[0].tipVelocity = PonyDirection(Sub4(nodes[0].tipVelocity, Scale4(x, along)));
    return;
  }
  V4* axes = rows + n;
  for (u32 i = 0; i < n; ++i) {
    axes[i] = PonyRow(nodes[i].matrix, 0);
    const V4 relative = Sub4(nodes[i].tipVelocity, i > 0 ? nodes[i - 1].tipVelocity : V4{0, 0, 0, 0});
    rows[i].w = Dot3(axes[i], relative);
  }
  for (u32 i = 0; i < n; ++i) {
    rows[i].x = i > 0 ? -Dot3(axes[i - 1], axes[i]) * nodes[i - 1].invMass : 0;
    rows[i].y = nodes[i].invMass + (i > 0 ? nodes[i - 1].invMass : 0);
    if (held && i + 1 == n) rows[i].y -= nodes[i].invMass;
    rows[i].z = i + 1 < n ? -Dot3(axes[i], axes[i + 1]) * nodes[i].invMass : 0;
  }
  SolveTridiagonal(rows, n);
  for (u32 j = 0; j < n; ++j) {
    if (held && j + 1 == n) break;
    V4 impulse = Scale4(axes[j], -rows[j].w);
    if (j + 1 < n) impulse = Add4(impulse, Scale4(axes[j + 1], rows[j + 1].w));
    nodes[j].tipVelocity = PonyDirection(Add4(nodes[j].tipVelocity, Scale4(impulse, nodes[j].invMass)));
  }
}

// Sets velocities that bring each tip to rest length from the already corrected point before it. A
// tip at (0, -18, 0) with rest length 10 and its base at the origin gets 8 / h upwards.
void CPonytailObject::RecoverStretch(f32 h, const V4& tip) {
  V4 previous = PonyBase(m_nodes[0]);
  for (u32 i = 0; i < m_nodeCount; ++i) {
    PonytailNode& node = m_nodes[i];
    const V4 current = i + 1 < m_nodeCount ? PonyBase(m_nodes[i + 1]) : tip;
    const V4 d = PonyDirection(Sub4(current, previous));
    const f32 length = std::sqrt(Dot3(d, d));
    const V4 direction = length < 1e-6f ? PonyRow(node.matrix, 0) : Scale4(d, 1 / length);
    const V4 placed = PonyPoint(Add4(previous, Scale4(direction, node.restLength)));
    node.tipVelocity = PonyDirection(Scale4(Sub4(placed, current), 1 / h));
    previous = placed;
  }
}

// Treats each tip as a point moving by velocity * h and rewrites the velocity of those that touch
// a collider. A held tip is left out, since it has to stay at the end joint.
void CPonytailObject::CollideMovingNodes(f32 h, V4* tip, u32 count, ColliderWorkRecord* work, ClothContact* contacts,
                                         V4* from, V4* to) {
  const u32 n = m_nodeCount;
  const u32 points = HasEnd() ? n - 1 : n;
  for (u32 i = 0; i < points; ++i) {
    from[i] = i + 1 < n ? PonyBase(m_nodes[i + 1]) : *tip;
    to[i] = PonyPoint(Add4(from[i], Scale4(m_nodes[i].tipVelocity, h)));
  }
  CollideMovingPoints(0, points, from, to, count, work, m_friction, contacts);
  for (u32 i = 0; i < points; ++i) {
    if (contacts[i].position.w == 0) continue;
    // From p - c at c / h: the advance lands the tip on the contact point p.
    const V4 start = PonyPoint(from[i]);
    m_nodes[i].tipVelocity = PonyDirection(Scale4(Sub4(to[i], from[i]), 1 / h));
    if (i + 1 < n) PonySetRow(&m_nodes[i + 1].matrix, 3, start, 1);
    else *tip = start;
  }
}

// Same points without motion, for the rest shape: entry i - 1 is the base of node i, and a free
// tip comes last. Without scratch memory the nodes stay as they are.
void CPonytailObject::CollideRestNodes(u32 count, ColliderWorkRecord* work) {
  const u32 n = m_nodeCount;
  ScratchArray<V4> area(m_set->GetScratchStack(), 2 * u64{n});
  if (!area) return;
  V4* at = area.get();
  V4* directions = at + n;
  const u32 points = HasEnd() ? n - 1 : n;
  for (u32 i = 1; i < n; ++i) {
    at[i - 1] = PonyBase(m_nodes[i]);
    directions[i - 1] = PonyRow(m_nodes[i].matrix, 1);
  }
  if (!HasEnd()) {
    at[n - 1] = TipPoint();
    directions[n - 1] = PonyRow(m_nodes[n - 1].matrix, 1);
  }
  CollideRestPoints(0, points, at, directions, count, work);
  // Node i - 1 got its own base in the previous pass, so it can be aimed at the next one. With an
  // end, the last node gets only its base here and Settle aims it.
  for (u32 i = 1; i < n; ++i) {
    PonySetRow(&m_nodes[i].matrix, 3, at[i - 1], 1);
    AimNode(&m_nodes[i - 1], at[i - 1]);
    RecomputeInverse(&m_nodes[i - 1]);
  }
  if (!HasEnd()) {
    AimNode(&m_nodes[n - 1], at[n - 1]);
    RecomputeInverse(&m_nodes[n - 1]);
  }
}

void CPonytailObject::OrthonormalizeNodes() {
  for (u32 i = 0; i < m_nodeCount; ++i) {
    PonytailNode& node = m_nodes[i];
    const V4 oldX = PonyRow(node.matrix, 0), oldY = PonyRow(node.matrix, 1), oldZ = PonyRow(node.matrix, 2);
    // Zero vectors keep the previous axes.
    V4 x = cloth::Unit3(oldX, oldX);
    V4 y = cloth::Unit3(PonyCross(oldZ, x), oldY);
    V4 z = cloth::Unit3(PonyCross(x, y), oldZ);
    PonySetRow(&node.matrix, 0, x, 0);
    PonySetRow(&node.matrix, 1, y, 0);
    PonySetRow(&node.matrix, 2, z, 0);
    node.matrix.m[3][3] = 1;
    RecomputeInverse(&node);
  }
}

// slot maps a joint reference to its output matrix, and null skips the node. Multiplying by m_root
// takes the node from root space to world space.
template <class F>
void CPonytailObject::WriteNodes(F&& slot) const {
  for (u32 i = 0; i < m_nodeCount; ++i)
    if (S_FLOAT_MATRIX44* out = slot(m_nodes[i].joint)) Mat44Multiply(out, &m_nodes[i].matrix, &m_root);
}

void CPonytailObject::WriteJoints(const S_MODEL_OBJECT& binding) const {
  WriteNodes([&](u32 reference) { return ClothJointSlot(binding, reference); });
}

void CPonytailObject::WriteJoints(const ClothSnapshot& snapshot) const {
  WriteNodes([&](u32 reference) { return snapshot.JointSlot(reference); });
}

}  // namespace orgl
