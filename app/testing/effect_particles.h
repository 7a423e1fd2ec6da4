#pragma once
// The live particles of an effect object's particle effects, for the roads
// that look at what a played effect's particles did.
#include "engine/effect/effect.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/particle_effect.h"

namespace talv::testing {

// Calls visit(particle effect) for each particle effect (kind 1) of `object`.
template <typename Visit>
void ForEachParticleEffect(orgl::CEffectObject* object, Visit&& visit) {
  constexpr u32 kParticleEffectKind = 1;
  for (u32 n = 0; object && n < object->GetContainerCount(); ++n) {
    orgl::CEffectContainer* container = object->GetContainer(n);
    for (u32 e = 0; container && e < container->GetEffectCount(); ++e) {
      orgl::CEffect* effect = container->GetEffect(e);
      if (effect && effect->GetKind() == kParticleEffectKind) visit(static_cast<orgl::CParticleEffect*>(effect));
    }
  }
}

// Calls visit(element index in its body, element, particle bytes) for each
// live particle of each element of each particle effect (kind 1) of `object`.
template <typename Visit>
void ForEachLiveIndexedParticle(orgl::CEffectObject* object, Visit&& visit) {
  ForEachParticleEffect(object, [&](orgl::CParticleEffect* particles) {
    for (u32 el = 0; el < particles->Count(orgl::kTableElements); ++el)
      orgl::ForEachLiveParticle(particles->Element(el), [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        visit(el, particles->Element(el), reinterpret_cast<const u8*>(p));
      });
  });
}

// The same without the index.
template <typename Visit>
void ForEachLiveElementParticle(orgl::CEffectObject* object, Visit&& visit) {
  ForEachLiveIndexedParticle(object, [&](u32, const orgl::S_EFFECT_ELEMENT* e, const u8* p) { visit(e, p); });
}

// The same without the element.
template <typename Visit>
void ForEachLiveEffectParticle(orgl::CEffectObject* object, Visit&& visit) {
  ForEachLiveElementParticle(object, [&](const orgl::S_EFFECT_ELEMENT*, const u8* p) { visit(p); });
}

}  // namespace talv::testing
