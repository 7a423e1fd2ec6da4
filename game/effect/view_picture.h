#pragma once
// The last step of a 3-D frame: the renderer's picture goes through the post
// effects into the pool's frame target and on to the screen as the final
// quad. The battle's frame and the event scene's end their draw with it.

namespace orgl {
struct S_CAMERA;
}

// The pool's frame target the post effects write the picture into.
inline constexpr unsigned kViewFrameTargetId = 27;

// Without the post-effect manager or a free frame target the renderer's own
// picture goes to the screen; without a scene root or renderer nothing.
// With `overlayCamera` the renderer's overlay pass runs over the picture
// after the post effects.
void PresentViewPicture(const orgl::S_CAMERA* overlayCamera = nullptr);
