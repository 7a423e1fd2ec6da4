/*
 * Fits a sixteen-link dynamic tree over a skeleton's body joints, then once a frame turns a
 * character's change of heading into hip and chest targets and solves them in a working copy of
 * the pose. Bones go from the model into the input pose, from there into the tree's pose, and back
 * to the model after a successful solve and a finite check. The follower is stepped before the
 * ground alignment and the body targets, since both read its value. The rig owns its tree, two
 * poses and scratch memory, and a failed set-up gives them all back.
 */
#include "engine/ik/character_ik_rig.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/ik/ik_vector.h"

namespace orgl {

namespace {

using ik::V4;
using ik::Q4;

// Shared by three tests: the shortest vector that can be normalised, the follower's rest check,
// and the speed above which the character counts as moving.
constexpr f32 kRigEpsilon = 1.1920929e-5f;
// The stage is asked from this far above a point, so ground somewhat higher than the point still
// lies below the asked position and gives a negative height difference.
constexpr f32 kProbeRaise = 1000.0f;
constexpr f32 kMaxLeanTurn = 0.2617994f;
constexpr f32 kLeanUnit = 0.08726646f;

// The tree's links, one per body joint, in link order.
constexpr u32 kRigNodes[kIkRigLinkCount] = {2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Chains by link: legs, then arms.
constexpr u32 kRigChainLinks[CCharacterIkRig::kChainCount][3] = {{10, 12, 14}, {11, 13, 15}, {1, 3, 5}, {2, 4, 6}};

// Reads a row as a plain direction or offset: w is forced to 0, so the 1 of an origin row does not
// leak into vector sums.
V4 RigRow(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }
void SetRigRow(S_FLOAT_MATRIX44* m, u32 r, const V4& v, f32 w) {
  m->m[r][0] = v.x, m->m[r][1] = v.y, m->m[r][2] = v.z, m->m[r][3] = w;
}
S_FLOAT_MATRIX44 RigIdentity() {
  S_FLOAT_MATRIX44 m{};
  for (u32 i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}
// Scales the vector to unit length, or returns false and leaves it untouched so that callers can
// pick a fallback. The negated comparison is also true for a NaN length, and the finite check
// stops an overflowed one.
bool RigNormalise(V4* v) {
  const f32 len = ik::Length(*v);
  if (!(len >= kRigEpsilon) || !std::isfinite(len)) return false;
  *v = ik::Scale(*v, 1.0f / len);
  return true;
}

// Describes the joint that ties a link to its parent: a ball with four limits and a twist range,
// or a hinge that takes the first two limits as its bounds. Link 0 has no such joint, so
// Initialize asks from link 1 on.
FbIkJointRecord RigJointRecord(u32 link) {
  const u32 node = kRigNodes[link];
  FbIkJointRecord r{};
  r.linkOrdinal = link;
  r.parentSide = r.childSide = ik::kIdentity;
  r.weight = 1.0f;
  r.kind = kFbIkBall;
  auto limits = [&r](f32 a, f32 b, f32 c, f32 d) { r.limits[0] = a, r.limits[1] = b, r.limits[2] = c, r.limits[3] = d; };
  switch (node) {
    case 3: case 4: limits(0.31415927f, 0.31415927f, 1.5707964f, 1.5707964f); break;
    case 12: case 13: limits(0.4712389f, 0.4712389f, 0.6283185f, 0.6283185f); break;
    case 5: case 6: case 15: case 16: case 17: case 18:
      r.kind = kFbIkHinge;
      r.limits[0] = 0.15707964f, r.limits[1] = 2.8274333f;
      // Hinges leave here, so their twist range stays zero.
      return r;
    default: limits(0.7853982f, 0.7853982f, 0.7853982f, 0.7853982f); break;
  }
  for (u32 i = 0; i < 5; ++i) r.twistLower[i] = -0.7853982f, r.twistUpper[i] = 0.7853982f;
  if (node == 14) {
    // The head's frames are turned a quarter about Z.
    const Q4 turn{0.0f, 0.0f, std::sin(-0.7853982f), std::cos(-0.7853982f)};
    // A quaternion holds half the angle, so -0.7853982 makes a turn of -1.5707964.
    r.parentSide = r.childSide = turn;
  }
  return r;
}

// Treats a link as a solid box of density 1. The pose must already hold the skeleton, because a
// link between two joints is measured from their world positions. Link 0 has sides 60, 50 and 50,
// hence mass 150000 and a first moment of 150000 * (2500 + 2500) / 12 = 62500000.
FbIkLinkMass RigLinkMass(u32 link, CPose* pose) {
  const S_IK_BODY_LINK& b = kIkBodyTable[link];
  const S_JOINT_TRANSFORM first = *GetWorldMatrix(pose, b.first);
  f32 length = b.length;
  V4 centre = b.centre;
  if (b.first != b.second) {
    const V4 second = GetWorldMatrix(pose, b.second)->translation;
    const V4 d = ik::Sub(second, first.translation);
    length = ik::Length(d);
    // The table's w is a flag, not a coordinate. With 1 the given offset holds even for a measured
    // link, so link 8 keeps its centre on its first joint; with 0 the centre is worked out here.
    if (b.centre.w == 0.0f) {
      // Halfway to the second joint, in the first joint's frame before its scale.
      centre = ik::Rotate(ik::Conj(first.rotation), ik::Scale(d, 0.5f));
      const V4& s = first.scale;
      // An axis scaled to zero cannot be divided back, so its offset becomes 0 instead of
      // infinite.
      centre = {s.x != 0 ? centre.x / s.x : 0, s.y != 0 ? centre.y / s.y : 0, s.z != 0 ? centre.z / s.z : 0, 0};
    }
  } else if (b.centre.w == 0.0f) {
    // A link with one joint runs along that joint's x axis: length 20 puts the centre at 10.
    centre = {0.5f * length, 0.0f, 0.0f, 0.0f};
  }
  centre.w = 0.0f;
  const f32 a = b.widthA, w = b.widthB;
  const f32 m = length * a * w;
  // Each moment uses the two sides across its axis, which places the length along x, the first
  // width along y and the second along z.
  return {link, m, centre, {m * (a * a + w * w) / 12.0f, m * (length * length + w * w) / 12.0f,
                            m * (length * length + a * a) / 12.0f}};
}

Q4 TurnedAbout(const Q4& rotation, const V4& axis, f32 angle) { return ik::Mul(ik::AxisAngle(axis, angle), rotation); }

}  // namespace

// Row k describes link k, so the first joints must keep the order of kRigNodes: the mass is
// measured from this table while the tree hangs the same link on kRigNodes[k].
const S_IK_BODY_LINK kIkBodyTable[kIkRigLinkCount] = {
    {2, 2, 60, 50, 50, {30, -20, 0, 1}},   {3, 5, 0, 18, 18, {0, 0, 0, 0}},     {4, 6, 0, 18, 18, {0, 0, 0, 0}},
    {5, 7, 0, 10, 10, {0, 0, 0, 0}},       {6, 8, 0, 10, 10, {0, 0, 0, 0}},     {7, 7, 20, 10, 10, {0, 0, 0, 0}},
    {8, 8, 20, 10, 10, {0, 0, 0, 0}},      {12, 13, 0, 60, 45, {29, 25, 0, 1}}, {13, 14, 0, 30, 30, {0, 0, 0, 1}},
    {14, 14, 60, 30, 20, {30, 10, 0, 1}},  {15, 17, 0, 30, 15, {15, 15, 5, 1}}, {16, 18, 0, 30, 15, {15, 15, 5, 1}},
    {17, 19, 0, 10, 10, {0, 0, 0, 0}},     {18, 20, 0, 10, 10, {0, 0, 0, 0}},   {19, 19, 20, 10, 10, {0, 0, 0, 0}},
    {20, 20, 20, 10, 10, {0, 0, 0, 0}},
};

// Writes the hit on success and leaves it alone on failure, so callers must test the result before
// reading it. Without a stage the ground is the plane at height 0 with its normal straight up.
bool ProbeGround(void* context, const S_FLOAT_VECTOR4& point, f32 maxDrop, S_IK_GROUND_HIT* hit) {
  const auto* ground = static_cast<const S_IK_STAGE_GROUND*>(context);
  V4 normal{0.0f, 1.0f, 0.0f, 0.0f};
  f32 height = 0.0f;
  if (ground && ground->stage && ground->getGroundHeight) {
    const V4 from{point.x, point.y + kProbeRaise, point.z, 1.0f};
    height = ground->getGroundHeight(ground->stage, from, &normal);
  }
  const f32 difference = point.y - height;
  // A point below the ground has a negative difference and passes however deep it is. With a
  // maxDrop of 40, a point 41.5 above the ground fails. A NaN or infinite height fails too.
  if (!std::isfinite(difference) || difference > maxDrop + 1.0f) return false;
  hit->heightDifference = difference;
  hit->point = {point.x, height, point.z, 1.0f};
  hit->normal = normal;
  return true;
}

void StepFollower(S_IK_FOLLOWER* f) {
  const f32 error = f->target - f->value;
  // A follower at rest starts with a velocity equal to the error instead of building up from the
  // spring alone.
  if (std::fabs(error) > kRigEpsilon && std::fabs(f->velocity) < kRigEpsilon) f->velocity = error;
  // The spring and damping terms use the old velocity, and the value then moves by the new one.
  // With the rig's settings and a target of 0.1 from rest, the velocity becomes 0.1 + 0.02 - 0.05
  // = 0.07 and the value 0.07; the next step gives 0.041 and 0.111, a small overshoot.
  f->velocity = f->velocity + error * f->spring - f->velocity * f->damping;
  f->value = f->value + f->velocity * f->step;
}

CCharacterIkRig* CCharacterIkRig::Create(IMemoryAllocator* allocator, const S_IK_MODEL_BONES& skeleton,
                                         void* sceneContext) {
  CCharacterIkRig* rig = NewObject<CCharacterIkRig>(allocator, kAllocTagGame);
  if (!rig) return nullptr;
  // The allocator must be set before Initialize, which allocates through it, and before any
  // Destroy, which frees through it.
  rig->m_allocator = allocator;
  std::copy(std::begin(kDefaultParams), std::end(kDefaultParams), rig->m_params);
  rig->m_probe = ProbeGround;
  rig->m_reach = kDefaultReach;
  rig->m_probeContext = sceneContext;
  rig->m_leanMultiplier = kDefaultLeanMultiplier;
  rig->m_secondValue = kDefaultSecondValue;
  // One frame per 60 Hz frame; spring and damping give a short, slightly
  // underdamped settle.
  rig->m_follower = {0.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.5f};
  rig->m_groundAlignment = RigIdentity();
  if (!rig->Initialize(skeleton)) {
    Destroy(rig);
    return nullptr;
  }
  return rig;
}

// Copes with a half-built rig and with repeated calls, because each pointer is tested first and
// nulled afterwards. The allocator is kept so that Initialize can run again.
void CCharacterIkRig::Release() {
  if (m_tree) ReleaseResourceRef(m_tree);
  if (m_inputPose) ReleaseResourceRef(m_inputPose);
  if (m_treePose) ReleaseResourceRef(m_treePose);
  if (m_scratch) m_allocator->Free(m_scratch);
  m_tree = nullptr;
  m_inputPose = m_treePose = nullptr;
  m_scratch = nullptr;
  m_scratchSize = 0;
}

void CCharacterIkRig::Destroy(CCharacterIkRig* rig) {
  if (!rig) return;
  rig->Release();
  DeleteObject(rig->m_allocator, rig);
}

// Can be called again for another skeleton: the old resources go first. On failure nothing stays
// allocated and the rig must not be updated.
bool CCharacterIkRig::Initialize(const S_IK_MODEL_BONES& skeleton) {
  Release();
  const u64 n = std::min(skeleton.records.size(), skeleton.parents.size());
  // The body table needs joints 2-20.
  if (n <= kIkRigLastJoint || n > 0xFFFF) return false;
  m_jointCount = static_cast<u32>(n);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagGame);
  m_scratchSize = n * (sizeof(S_JOINT_TRANSFORM) + sizeof(u32)) + 32;
  m_scratch = static_cast<u8*>(m_allocator->AllocAligned(m_scratchSize, 16, &info));
  m_inputPose = CreatePose(m_jointCount, m_allocator);
  m_treePose = CreatePose(m_jointCount, m_allocator);
  m_tree = CFbIkDynamicLinkTree::Create(m_allocator);
  auto fail = [this] {
    Release();
    return false;
  };
  // One check after all four requests is enough, as Release skips the ones that came back null.
  if (!m_scratch || !m_inputPose || !m_treePose || !m_tree) return fail();
  S_IK_SCRATCH scratch{m_scratch, 0, m_scratchSize};
  S_FLOAT_VECTOR4 rootOffset;
  // The imported pose is the rest pose from which the chain check, link masses, tree and chain
  // targets below are all read, so it has to come first.
  if (!ImportPose(skeleton.records, skeleton.parents, &scratch, false, &rootOffset, m_treePose)) return fail();
  // Each chain's joints must hang one from the other: a skeleton whose limbs
  // lie elsewhere would be bent at joints that are no limb's.
  for (const auto& links : kRigChainLinks)
    for (u32 e = 1; e < 3; ++e)
      if (m_treePose->m_parents[kRigNodes[links[e]]] != kRigNodes[links[e - 1]]) return fail();

  i32 nodes[kIkRigLinkCount];
  FbIkJointRecord joints[kIkRigLinkCount - 1];
  FbIkLinkMass masses[kIkRigLinkCount];
  for (u32 k = 0; k < kIkRigLinkCount; ++k) {
    nodes[k] = static_cast<i32>(kRigNodes[k]);
    masses[k] = RigLinkMass(k, m_treePose);
    // The root link has no joint, so the record of link k sits at k - 1.
    if (k > 0) joints[k - 1] = RigJointRecord(k);
  }
  const FbIkLinkTreeParams params = {0.0f, 0.0f, 1.0f, {1.0f, 1.0f, 1.0f}, {0, 0, 0, 1}, ik::kIdentity};
  if (!m_tree->Build(m_treePose, nodes, kIkRigLinkCount, params, joints, masses)) return fail();
  if (!CopyPose(m_inputPose, m_treePose)) return fail();

  // Legs bend one way, arms the other; the axis is the model's side axis.
  for (u32 c = 0; c < kChainCount; ++c) {
    S_IK_RIG_CHAIN& chain = m_chains[c];
    // Also clears the active flag, so the owner has to switch chains on again after a new
    // Initialize.
    chain = {};
    for (u32 e = 0; e < 3; ++e) {
      IkHingeElement& element = chain.elements[e];
      element.node = kRigNodes[kRigChainLinks[c][e]];
      element.weight = 1.0f;
    }
    IkHingeElement& middle = chain.elements[1];
    middle.limited = 1;
    const bool leg = c == kLegLeft || c == kLegRight;
    middle.lowerLimit = leg ? 0.0f : -kChainBendLimit;
    middle.upperLimit = leg ? kChainBendLimit : 0.0f;
    if (!SetUpHingeChain(m_treePose, {1.0f, 0.0f, 0.0f, 0.0f}, chain.elements, 3)) return fail();
    // Until the owner sets a target, the chain aims at its own end in the rest pose.
    chain.target = GetWorldMatrix(m_treePose, chain.elements[2].node)->translation;
  }
  return true;
}

// Side is world up crossed with the slope, so it is horizontal, and up is the slope crossed with
// side. A 45 degree slope (0, 0.707, 0.707) gives side (1, 0, 0) and up (0, 0.707, -0.707). Row 3
// is left for the caller.
void CCharacterIkRig::BuildSlopeBasis(const S_FLOAT_VECTOR4& slope, const S_FLOAT_VECTOR4& facing, f32 blend,
                                      S_FLOAT_MATRIX44* frame) {
  const V4 worldUp{0.0f, 1.0f, 0.0f, 0.0f};
  V4 forward = slope, side = ik::Cross(worldUp, slope), up;
  if (!RigNormalise(&side)) {
    // A slope along world up has no side: keep the flat frame of the facing.
    forward = {facing.x, 0.0f, facing.z, 0.0f};
    // With no horizontal facing either, +z stands in, so the basis is still a valid one.
    if (!RigNormalise(&forward)) forward = {0.0f, 0.0f, 1.0f, 0.0f};
    side = ik::Cross(worldUp, forward);
    up = worldUp;
  } else {
    up = ik::Cross(forward, side);
    if (blend > 0.0f) {
      V4 blended = ik::Add(ik::Scale(up, 1.0f - blend), ik::Scale(worldUp, blend));
      if (RigNormalise(&blended)) {
        up = blended;
        // Both the slope's up and world up are square to side, so the blend is too and forward
        // alone needs rebuilding. At blend 1 the frame is level.
        forward = ik::Cross(side, up);
      }
    }
  }
  SetRigRow(frame, 0, side, 0.0f);
  SetRigRow(frame, 1, up, 0.0f);
  SetRigRow(frame, 2, forward, 0.0f);
}

// Probes the ground ahead of and behind the position and lays a frame along the line between the
// two hits. The default p puts the probes 90 - 55 = 35 ahead and -40 - 55 = 95 behind. The frame
// is written when both probes succeed.
i32 CCharacterIkRig::ComputeGroundFrame(const S_FLOAT_VECTOR4& position, const S_FLOAT_VECTOR4& facing, const f32* p,
                                        S_FLOAT_MATRIX44* frame) const {
  V4 f{facing.x, 0.0f, facing.z, 0.0f};
  if (!RigNormalise(&f) || !m_probe) return -1;
  const V4 at{position.x, position.y, position.z, 0.0f};
  S_IK_GROUND_HIT front, back;
  if (!m_probe(m_probeContext, ik::Add(at, ik::Scale(f, p[2] - p[1])), m_reach, &front) ||
      !m_probe(m_probeContext, ik::Add(at, ik::Scale(f, p[3] - p[1])), m_reach, &back))
    return -1;
  const V4 backPoint{back.point.x, back.point.y, back.point.z, 0.0f};
  const V4 slope = ik::Sub(front.point, backPoint);
  const f32 span = p[2] - p[3];
  // Goes back to the ground under the position itself: with the defaults that is (55 + 40) / 130,
  // about 0.73 of the way from the back hit. Equal probe offsets would divide by zero, so the back
  // hit is used.
  const V4 contact = span != 0.0f ? ik::Add(backPoint, ik::Scale(slope, (p[1] - p[3]) / span)) : backPoint;
  V4 direction = slope;
  if (!RigNormalise(&direction)) direction = f;
  BuildSlopeBasis(direction, f, m_slopeBlend, frame);
  const V4 up = RigRow(*frame, 1), forward = RigRow(*frame, 2);
  V4 origin = contact;
  // Raises the origin vertically by p[0] / up.y, then steps back p[0] along up and p[1] along
  // forward. On level ground the two p[0] terms cancel, leaving the contact moved back by 55.
  origin.y += up.y != 0.0f ? p[0] / up.y : 0.0f;
  origin = ik::Sub(ik::Sub(origin, ik::Scale(up, p[0])), ik::Scale(forward, p[1]));
  SetRigRow(frame, 3, origin, 1.0f);
  return 0;
}

bool CCharacterIkRig::AlignToGround(f32 lean, const S_FLOAT_MATRIX44& frame, S_FLOAT_MATRIX44* out) const {
  S_FLOAT_MATRIX44 ground;
  const V4 position = RigRow(frame, 3), facing = RigRow(frame, 2);
  if (ComputeGroundFrame(position, facing, m_params, &ground) != 0) {
    *out = RigIdentity();
    return false;
  }
  if (m_chainsOn) {
    const f32 a = lean * m_leanMultiplier;
    const V4 forward = RigRow(ground, 2);
    const Q4 turn = ik::AxisAngle(forward, a);
    // The turn is about forward, so row 2 does not change and just side and up are rotated.
    for (u32 r = 0; r < 2; ++r) SetRigRow(&ground, r, ik::Rotate(turn, RigRow(ground, r)), 0.0f);
    // Sinks the origin along the already leaned up axis. The absolute value makes a lean to either
    // side sink alike: 0.314 with p[5] = 40 gives 0.309 * 20 = 6.18.
    const V4 origin = ik::Sub(RigRow(ground, 3), ik::Scale(RigRow(ground, 1), std::sin(std::fabs(a)) * m_params[5] * 0.5f));
    SetRigRow(&ground, 3, origin, 1.0f);
  }
  // A singular frame leaves the inverse untouched: never hand out stale values.
  if (!InverseAffineMatrix(out, &ground)) {
    *out = RigIdentity();
    return false;
  }
  return true;
}

// Turns the current rotations of links 9 and 0 by opposite multiples of the follower's value, so
// the tree's pose must hold this frame's bones before the call.
void CCharacterIkRig::SetBodyTargets() {
  m_bodyTargetCount = 0;
  // Divides the turns below, so a zero is replaced by 1.
  const f32 v = m_secondValue != 0.0f ? m_secondValue : 1.0f;
  const f32 lambda = m_follower.value;
  const V4 yAxis{0.0f, 1.0f, 0.0f, 0.0f}, zAxis{0.0f, 0.0f, 1.0f, 0.0f};
  // m_bodyTargets holds two entries, which the two calls below can fill.
  auto add = [this](u32 link, const Q4& rotation) {
    FbIkConstraint& c = m_bodyTargets[m_bodyTargetCount++];
    c = {};
    c.offsetOrientation = ik::kIdentity;
    c.linkOrdinal = link;
    c.target = {rotation.x, rotation.y, rotation.z, rotation.w};
    c.componentMask = 7;
    c.kind = kFbIkOrientation;
    c.weight = 2.5f;
    c.gain = 0.5f;
  };
  if (m_tree->m_linkCount > 9) {
    Q4 q = GetWorldMatrix(m_treePose, kRigNodes[9])->rotation;
    // With the default params and a second value of 200 this is -(171 - 55) / 200 = -0.58 times
    // the follower's value, against 55 / 200 = 0.275 for link 0. At 50, as set while moving, the
    // factors are -2.32 and 1.1.
    q = TurnedAbout(q, yAxis, -((m_params[4] - m_params[1]) / v) * lambda);
    if (m_chainsOn) q = TurnedAbout(q, zAxis, -0.6f * lambda * m_leanMultiplier);
    add(9, q);
  }
  if (m_tree->m_linkCount > 0) {
    const Q4 q = TurnedAbout(GetWorldMatrix(m_treePose, kRigNodes[0])->rotation, yAxis, (m_params[1] / v) * lambda);
    add(0, q);
  }
  m_centreTargetCount = 0;
  if (m_secondFlag) {
    FbIkDynamicConstraint& c = m_centreTargets[m_centreTargetCount++];
    c = {};
    // Taken from the input pose, which the solver does not move, so the balance target is that of
    // the imported bones.
    c.target = m_tree->ComputeCentreOfMass(m_inputPose);
    c.componentMask = 1 | 4;
    c.kind = kFbIkCentreOfMassPosition;
    c.weight = 2.0f;
    c.gain = 0.5f;
  }
}

void CCharacterIkRig::Update(const S_IK_MODEL_BONES& model, f32 blend, f32 step, const S_FLOAT_MATRIX44& character,
                             const S_FLOAT_VECTOR4& facingA, const S_FLOAT_VECTOR4& facingB, f32 speed) {
  assert(m_tree && m_inputPose && m_treePose);
  (void)blend;  // the tree's pose is taken from the input pose below either way
  // Cleared before the first early return, so a frame that stops anywhere below reads as not
  // written.
  m_lastWritten = 0;
  S_IK_SCRATCH scratch{m_scratch, 0, m_scratchSize};
  S_FLOAT_VECTOR4 rootOffset;
  if (!ImportPose(model.records, model.parents, &scratch, false, &rootOffset, m_inputPose)) return;

  step = std::max(step, kFbIkDefaultStep);
  m_tree->m_stepTime = step;
  m_position = RigRow(character, 3);

  f32 d = WrapAngle(std::atan2(facingA.x, facingA.z) - std::atan2(facingB.x, facingB.z));
  // A facing that is not finite would keep the follower off for good.
  d = std::isfinite(d) ? std::clamp(d, -kMaxLeanTurn, kMaxLeanTurn) : 0.0f;
  const bool moving = speed > kRigEpsilon;
  if (moving) m_leanAngle = d;
  // Built from the lean angle, which keeps its last moving value while the character stands.
  m_facing = {std::sin(m_leanAngle), 0.0f, std::cos(m_leanAngle), 0.0f};

  if (!moving) {
    m_follower.target = 0.0f;
  } else {
    // The ratio hits the clamp early: a turn of about 0.0228 already gives the full 0.2617994.
    m_follower.target = std::clamp(d / kLeanUnit, -kMaxLeanTurn, kMaxLeanTurn);
    m_leanMultiplier = 0.0f;
    m_secondValue = 50.0f;
  }
  StepFollower(&m_follower);

  S_FLOAT_MATRIX44 frame = character;
  frame.m[3][3] = 1.0f;
  (void)AlignToGround(m_follower.value, frame, &m_groundAlignment);
  // The tree's pose starts afresh from the imported bones each frame, so a failed solve leaves
  // nothing behind in the next one.
  if (!CopyPose(m_treePose, m_inputPose)) return;
  // The tree's mass properties follow its pose.
  m_tree->m_centreStale = m_tree->m_inertiaStale = 1;

  if (m_chainsOn) {
    m_tree->m_iterationCount = 5;
    SetBodyTargets();
    // The body is solved before the limbs, because the chains hang from joints that the tree
    // moves.
    if (!m_tree->Iterate(m_bodyTargets, m_bodyTargetCount, m_centreTargets, m_centreTargetCount)) return;
    for (const S_IK_RIG_CHAIN& chain : m_chains) {
      if (!chain.active) continue;
      const IkHingeChainSettings settings = {chain.target, {0, 0, 0, 0}, 1.0f, 8, 0.01f};
      (void)SolveHingeChain(settings, chain.elements, 3, m_treePose, nullptr);
    }
  }
  for (u32 j = 0; j < m_jointCount; ++j) {
    const S_JOINT_TRANSFORM& t = *GetWorldMatrix(m_treePose, j);
    // One NaN or infinite component makes the whole sum non-finite, so a single test covers the
    // joint. All joints are checked before the export, which keeps a bad pose from being written
    // in part.
    if (!std::isfinite(t.translation.x + t.translation.y + t.translation.z + t.rotation.x + t.rotation.y +
                       t.rotation.z + t.rotation.w))
      return;
  }
  m_lastWritten = ExportPose(m_treePose, model.records);
}

}  // namespace orgl
