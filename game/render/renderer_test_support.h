#pragma once
// A target pool for renderer tests: lends textures of chosen ids and logs
// every acquisition.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/gfx/texture.h"
#include "game/render/renderer.h"

namespace talv::testing {

class FakeTargetPool final : public IRendererTargetPool {
 public:
  orgl::CDX11Texture* Acquire(u32 id) override {
    log.push_back(id);
    auto& free = freeById[id];
    if (free.empty()) return nullptr;
    orgl::CDX11Texture* t = free.front();
    free.erase(free.begin());
    lent[t] = id;
    return t;
  }
  void Release(orgl::CDX11Texture* target) override {
    auto it = lent.find(target);
    ASSERT_NE(it, lent.end()) << "a target not lent came back";
    freeById[it->second].push_back(target);
    lent.erase(it);
  }
  // Drops the references of the textures not lent out.
  void ReleaseFree() {
    for (auto& [id, list] : freeById)
      for (orgl::CDX11Texture* t : list) orgl::ReleaseResourceRef(t);
    freeById.clear();
  }
  std::map<u32, std::vector<orgl::CDX11Texture*>> freeById;
  std::map<orgl::CDX11Texture*, u32> lent;
  std::vector<u32> log;
};

}  // namespace talv::testing
