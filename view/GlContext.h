// Loading the GL entry points (GLEW) for the view's context.
#pragma once

// Loads the entry points once, with a GL context current; true when they are loaded.
bool EnsureGlExtensions();
// True once the entry points are loaded: GL calls beyond OpenGL 1.1 are safe.
bool GlExtensionsLoaded();
// The context offers OpenGL 2.0 (buffer objects and GLSL).
bool OpenGL2Supported();
