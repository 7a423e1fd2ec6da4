#pragma once
// Effect bodies for element tests: elements written by the fixture writer,
// checked, reset and created over a particle memory as the particle effect
// does.
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace orgl::test {

// A body of elements with a particle memory behind them, created and
// released as the particle effect does.
class ElementBody {
 public:
  explicit ElementBody(std::vector<talv::fixtures::XfElement> elements, bool create = true)
      : m_body(talv::fixtures::WriteEffectBody(elements)) {
    m_memory = CreateParticleMemory(m_heap.Get(), 64 * 1024);
    for (size_t i = 0; i < elements.size(); ++i) {
      S_EFFECT_ELEMENT* e = Element(i);
      m_checked = CheckElementRecord(m_body.bytes.data(), m_body.bytes.size(), e) && m_checked;
      ResetElement(e);
      e->memory = m_memory;
      if (create) m_created = OperationsOf(e).createResources(e, m_heap.Get()) && m_created;
    }
  }
  ~ElementBody() {
    for (size_t i = 0; i < m_body.elements.size(); ++i) {
      ReleaseCollision(Element(i), true);
      OperationsOf(Element(i)).setCollisionGroup(Element(i), nullptr);
      OperationsOf(Element(i)).releaseResources(Element(i), m_heap.Get());
    }
    DestroyParticleMemory(m_memory);
  }
  S_EFFECT_ELEMENT* Element(size_t i = 0) {
    return reinterpret_cast<S_EFFECT_ELEMENT*>(m_body.bytes.data() + m_body.elements[i]);
  }
  std::vector<u8>& Bytes() { return m_body.bytes; }
  bool Created() const { return m_created && m_checked; }
  S_PARTICLE_NODE* Memory() const { return m_memory; }
  u64 HeapUsed() { return m_heap.Used(); }

 private:
  test::CTestHeap m_heap;
  talv::fixtures::XfBody m_body;
  S_PARTICLE_NODE* m_memory = nullptr;
  bool m_created = true;
  bool m_checked = true;
};

inline u32 LiveCount(S_EFFECT_ELEMENT* e) {
  u32 live = 0, size = 0;
  GetParticleCounts(e, &live, &size);
  return live;
}

inline f32& FloatAt(S_EFFECT_PARTICLE* p, u32 offset) { return *reinterpret_cast<f32*>(reinterpret_cast<u8*>(p) + offset); }

}  // namespace orgl::test
