#pragma once
// Base of the draw-list tests: a scene whose resource slot 3 holds a
// counting shader, and the part drawer's seam set to the test's draw,
// all emptied again at the end; and the mesh-part drawers for tests that
// draw real parts.
#include <gtest/gtest.h>

#include "engine/gfx/stream_test_support.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_test_support.h"
#include "game/render/draw_list_drawing.h"

namespace talv::testing {

// The mesh-part drawers in the draw lists' part seams, as the composition
// root puts them there, for as long as the object lives.
class CMeshPartDrawers {
 public:
  CMeshPartDrawers() { g_DrawListPartSeams = DefaultDrawListPartSeams(); }
  ~CMeshPartDrawers() { g_DrawListPartSeams = {}; }
  CMeshPartDrawers(const CMeshPartDrawers&) = delete;
  CMeshPartDrawers& operator=(const CMeshPartDrawers&) = delete;
};

class SceneSlotDrawTest : public OneListStreamTest {
 protected:
  void SetUpScene(void (*draw)(SDrawContext*, orgl::CShader*)) {
    scene = orgl::CScene::Create(device, nullptr);
    ASSERT_NE(scene, nullptr);
    scene->m_resources[3] = &shader;
    g_DrawListPartSeams.drawPart = draw;
  }
  void ReleaseListObjects() override {
    if (!scene) return;
    g_DrawListPartSeams = {};
    scene->m_resources[3] = nullptr;
    scene->m_activeShader = nullptr;
    scene->Destroy();
  }

  orgl::CScene* scene = nullptr;
  CountingShader shader;
};

}  // namespace talv::testing
