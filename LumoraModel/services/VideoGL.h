// Drawing a microphone's RGB24 video frames with OpenGL ES 1.1: the frame becomes a
// texture stretched over the unit square, which the video view's projection maps onto its
// drawable. Each EGL context has its own texture, made by initGL with that context
// current; drawGL uses the current context's.
//
//   initGL();                                    // once, with the view's context current
//   if (isWholeRGB24Frame(size, w, h)) drawGL(w, h, pixels, viewWidth, viewHeight);
#pragma once

#include <cstdint>

// With the view's context current: client arrays and texturing on, rows unpacked without
// padding, the framebuffer bound again, and a texture for this context (one made before
// for the same context is deleted).
void initGL();
// Uploads a width x height RGB24 frame (rows bottom-up) into the current context's
// texture (its storage specified again only on a size change) and draws it over the unit square into a viewWidth x viewHeight viewport.
// `rgb24` must hold width x height x 3 bytes (see isWholeRGB24Frame).
void drawGL(int width, int height, const void* rgb24, int viewWidth, int viewHeight);
// Deletes the current context's texture; for a view about to destroy its context.
void releaseGL();

// True when `size` bytes are exactly one width x height RGB24 picture (both sides
// positive). A frame failing this is not read.
bool isWholeRGB24Frame(int64_t size, int width, int height);
