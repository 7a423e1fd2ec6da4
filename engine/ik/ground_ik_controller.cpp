/*
 * Fits a character's two legs to the stage's ground on a pose the controller owns, then hands the
 * result to its contact records. Create builds the controller, pose and parameter block, and SetUp
 * must succeed before Solve does anything. The first Solve after SetUp or Reset initialises the
 * leg state, and later ones smooth from it. During a solve the leg code calls back into
 * ProbeFootContact, which finds the controller through the context pointer and reads the stage
 * heights.
 */
#include "engine/ik/ground_ik_controller.h"

#include <cmath>

namespace orgl {

IkLegPairParams CLegIkParams::ToPairParams() const {
  IkLegPairParams p{};
  p.mode = mode;
  // Solve raises this on its own copy for one call, so the stored settings never carry it.
  p.snap = 0;
  p.referenceHeight = referenceHeight;
  p.nearWeight = nearWeight, p.farWeight = farWeight;
  p.lowerBound = lowerBound, p.upperBound = upperBound;
  p.weightSpeed = weightSpeed;
  p.risingBlend = risingBlend, p.fallingBlend = fallingBlend, p.fixedBlend = fixedBlend;
  p.rayCast = ground;
  p.rayLength = rayLength;
  p.context = context;
  return p;
}

CGroundIkController* CGroundIkController::Create(IMemoryAllocator* allocator, u32 owner, u32 jointCount, u8 mode,
                                                 f32 referenceHeight, const S_IK_STAGE_GROUND* stage) {
  CGroundIkController* c = NewObject<CGroundIkController>(allocator, kAllocTagGame);
  if (!c) return nullptr;
  // Set before anything can fail, since Destroy frees through it.
  c->m_allocator = allocator;
  c->m_owner = owner;
  c->m_stage = stage;
  c->m_pose = CreatePose(jointCount, allocator);
  c->m_params = NewObject<CLegIkParams>(allocator, kAllocTagGame);
  if (!c->m_pose || !c->m_params) {
    Destroy(c);
    return nullptr;
  }
  c->m_params->mode = mode;
  c->m_params->referenceHeight = referenceHeight;
  c->m_params->ground = ProbeFootContact;
  // The block points back at the controller, so a controller must stay at its address.
  c->m_params->context = c;
  // The member defaults leave the part scales at zero; Reset sets them to one.
  c->Reset();
  return c;
}

void CGroundIkController::Destroy(CGroundIkController* c) {
  if (!c) return;
  if (c->m_pose) ReleaseResourceRef(c->m_pose);
  DeleteObject(c->m_allocator, c->m_params);
  DeleteObject(c->m_allocator, c);
}

// Also drops each contact's flags and pose pointer, so the owner has to fill them in again before
// Solve does any work. The leg setup survives, and SetUp need not be repeated.
void CGroundIkController::Reset() {
  for (S_GROUND_CONTACT& contact : m_contacts) {
    contact = {};
    for (S_GROUND_CONTACT_PART& part : contact.parts) part = {{1, 1, 1, 1}, {0, 0, 0, 0}};
  }
  m_contactCount = 0;
  m_initialised = 0;
}

bool CGroundIkController::SetUp(const IkLegPairSetup& setup) {
  // Tried on a throwaway pair first, so a refused setup leaves the previous one and its leg state
  // in use.
  IkLegPair probe{};
  if (!InitLegPair(&probe, m_pose, setup)) return false;
  m_setup = setup;
  m_hasSetup = 1;
  m_initialised = 0;
  return true;
}

bool CGroundIkController::Solve(const S_FLOAT_MATRIX44& root) {
  if (!m_hasSetup) return false;
  bool anyOn = false;
  // The count is a public field, so it is also bounded by the array: a count of 6 still reads 4
  // records.
  for (u32 i = 0; i < m_contactCount && i < kContactCount; ++i) anyOn |= (m_contacts[i].flags & kGroundContactEnabled) != 0;
  if (!anyOn) return false;
  IkLegPairParams params = m_params->ToPairParams();
  if (!m_initialised) {
    if (!InitLegPair(&m_legs, m_pose, m_setup)) return false;
    m_initialised = 1;
    params.snap = 1;  // nothing to smooth from after a reset
  }
  // Cleared before the update because ProbeFootContact counts hits during it.
  m_contactsFound = 0;
  UpdateLegPair(&m_legs, root, params, &m_groundOffsets[0], &m_groundOffsets[1], m_pose);
  for (u32 i = 0; i < m_contactCount && i < kContactCount; ++i) {
    S_GROUND_CONTACT& contact = m_contacts[i];
    // Only the update bit matters here: a contact without the enabled bit still gets results once
    // another contact is enabled.
    if (!(contact.flags & kGroundContactUpdate)) continue;
    for (u32 k = 0; k < 2; ++k) contact.parts[k].offset = {0.0f, m_groundOffsets[k], 0.0f, 0.0f};
    if (contact.pose) (void)CopyPose(contact.pose, m_pose);
  }
  return true;
}

bool ProbeFootContact(void* context, const S_FLOAT_VECTOR4* start, const S_FLOAT_VECTOR4*, f32, f32* distance,
                      S_FLOAT_VECTOR4* hitPoint, S_FLOAT_VECTOR4* hitNormal) {
  auto* c = static_cast<CGroundIkController*>(context);
  if (c->m_frozen) return false;
  S_IK_GROUND_HIT hit;
  // Ground above the foot counts too: no drop bound here, the tolerance decides.
  if (!ProbeGround(const_cast<S_IK_STAGE_GROUND*>(c->m_stage), *start, 1e30f, &hit)) return false;
  // Written as a negated comparison so that a NaN height is refused too. Differences of 40 and -40
  // pass, 41 does not.
  if (!(std::fabs(hit.heightDifference) <= CGroundIkController::kContactTolerance)) return false;
  if (!IsNearUnitLength(&hit.normal, CGroundIkController::kNormalTolerance)) hit.normal = {0.0f, 1.0f, 0.0f, 0.0f};
  *distance = hit.heightDifference;
  *hitPoint = hit.point;
  *hitNormal = hit.normal;
  ++c->m_contactsFound;
  return true;
}

}  // namespace orgl
