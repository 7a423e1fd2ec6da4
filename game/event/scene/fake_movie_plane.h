#pragma once
// A movie plane for tests: records what the scene asks of it; plays for
// `framesToPlay` steps and reports `position`.
#include "game/event/scene/event_movie_plane.h"

namespace talv::testing {

class FakeMoviePlane final : public IEventMoviePlane {
 public:
  void Start(i32 id, f32 atX, f32 atY) override {
    movie = id;
    x = atX;
    y = atY;
    ++starts;
  }
  bool Step(f32) override {
    ++steps;
    return steps < framesToPlay;
  }
  void Draw() override { ++draws; }
  void Release() override { ++releases; }
  u64 GetPosition() override { return position; }

  i32 movie = -1;
  f32 x = 0.0f, y = 0.0f;
  int starts = 0, steps = 0, draws = 0, releases = 0;
  int framesToPlay = 1000;
  u64 position = 0;
};

}  // namespace talv::testing
