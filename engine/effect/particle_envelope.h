#pragma once
// Envelopes: the time-curve records the parameter modules embed (kind at
// +4, initialised flag at +12, F0-F6 from +16). Curve kinds recompute a ramp
// of time at every call; decay kinds advance from the particle's current
// value toward a target by one step per call.
#include "engine/effect/effect_curves.h"

namespace orgl {

constexpr u32 kEnvelopeKinds = 12;
constexpr u32 kEnvelopeParamOffset = 16;
constexpr u32 kEnvelopeRecordSize = kTimeCurveRecordSize;
extern const S_TIME_CURVE_ROW EnvelopeOperations[kEnvelopeKinds];

// Installs the envelope rows as the modules' time-curve table.
void InstallEnvelopes();

// Init once while the flag is 0, term once while it is set.
void InitEnvelope(void* envelope);
void TermEnvelope(void* envelope);

}  // namespace orgl
