// The view window (its GLUT id and size) and loading the GL entry points (GLEW) for its context.
#pragma once

// Loads the entry points once, with a GL context current; true when they are loaded.
bool EnsureGlExtensions();
// True once the entry points are loaded: GL calls beyond OpenGL 1.1 are safe.
bool GlExtensionsLoaded();
// The context offers OpenGL 2.0 (buffer objects and GLSL).
bool OpenGL2Supported();

// The view window: its GLUT id (0 until it exists) and the size it draws at.
extern int gGlutWindowId;
extern int gViewWidth;
extern int gViewHeight;
// The point-detail slider's value (1..100), set by the slider's callback.
extern int gPointDetail;
// Posts a redisplay of the view window when it exists.
void PostViewRedisplay();
// Posts a redisplay for a pass in which only the info cube turned: the frame may draw the cube
// over the scene it kept from the last frame. A PostViewRedisplay before the frame wins.
void PostInfoCubeRedisplay();
// Taken by the frame: true when the one redisplay pending is PostInfoCubeRedisplay's. Clears it.
bool TakeInfoCubeRedisplay();
