/*
 * Connects the main loop to the input code through one static object, whose MapInput does nothing
 * while no mapper exists.
 */
#include "app/input_services.h"

#include "app/input_mapper.h"
#include "app/pad_input.h"

namespace {

class CFrameInput : public IFrameInput {
 public:
  void UpdatePads() override { ::UpdatePads(); }
  void MapInput(f32 frameMode) override {
    if (g_pInputMapper) g_pInputMapper->Update(frameMode);
  }
};

CFrameInput g_frameInput;

}  // namespace

void InstallFrameInput() { g_FrameServices.input = &g_frameInput; }
void RemoveFrameInput() { g_FrameServices.input = nullptr; }
