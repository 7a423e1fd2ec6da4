#pragma once
// The event scene's movie plane: a movie of the event movie player shown
// over the scene (the intro of an event, command 750), as the scene drives
// it. CEventMoviePlane is the game's, over the render side's event picture.
#include <memory>

#include "platform/types.h"

class CEventPicture;

class IEventMoviePlane {
 public:
  virtual ~IEventMoviePlane() = default;
  // Starts movie `movie` looping at full alpha; x, y in screen units.
  virtual void Start(i32 movie, f32 x, f32 y) = 0;
  // One frame of `step` seconds; true while the movie plays.
  [[nodiscard]] virtual bool Step(f32 step) = 0;
  virtual void Draw() = 0;
  // Stops the movie and lets go of what Start took.
  virtual void Release() = 0;
  // The movie player's position in microseconds (0 before the first frame).
  virtual u64 GetPosition() = 0;
};

class CEventMoviePlane final : public IEventMoviePlane {
 public:
  CEventMoviePlane();
  ~CEventMoviePlane() override;

  void Start(i32 movie, f32 x, f32 y) override;
  bool Step(f32 step) override;
  void Draw() override;
  void Release() override;
  u64 GetPosition() override;

  f32 GetX() const { return m_x; }
  f32 GetY() const { return m_y; }

 private:
  std::unique_ptr<CEventPicture> m_picture;
  f32 m_x = 0.0f;
  f32 m_y = 0.0f;
  bool m_started = false;
};
