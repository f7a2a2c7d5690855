// A picture as a textured grid mesh and the "2D" menu's frame: load the file afresh,
// ask, run one operation, show the result and keep it as gCurrentImage. Core: the view
// is reached through the hooks below, which the GUI installs at start-up.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include "imaging/CurrentImage.h"
#include "imaging/UnreadPictures.h"

struct ImageViewHooks {
  // GL_MAX_TEXTURE_SIZE; null or 0 means no known limit.
  int (*maxTextureSize)() = nullptr;
  // The settings' "image to mesh resolution"; null means the default 20.
  float (*meshResolution)() = nullptr;
  // gGeneratedTexCoords (allocated) filled for the picture mesh and uploaded.
  void (*generateTexCoords)() = nullptr;
  // The 8-bit upside-down picture becomes the model texture; with setModes the view
  // also turns picture texturing on. False when no texture could be made.
  bool (*setModelPicture)(const cv::Mat& upsideDown, bool setModes) = nullptr;
  // The 8-bit upside-down picture becomes the background; empty unloads it.
  void (*setBackgroundPicture)(const cv::Mat& upsideDown) = nullptr;
  // All five lights on with a white diffuse colour, so the picture shows in its own colours.
  void (*lightPictureMesh)() = nullptr;
};

void InstallImageViewHooks(const ImageViewHooks& hooks);

extern const char* const kOperationFailedText;

// True when the path ends in a picture extension with its dot ("photo.TIFF", not "laser").
bool HasPictureExtension(const std::string& path);
// The "2D" menu's operations work on the open picture: true, after saying so, when the file at path
// (the open model's) is none.
bool RefuseWithoutPicture(const std::string& path);
extern const char* const kNoPictureOpenText;

// The grid step in pixels (the integer part of the setting, at least 1).
int ImageMeshStep();
// Rebuilds the grid mesh for the picture's size, keeping texture and view; returns the
// vertex count (the model is unchanged when the picture is too small for the step).
int RebuildImageMesh(const cv::Mat& picture);

// One "2D" operation on the picture file at path (see ImageOperations.h). Nothing
// changes when no picture is open, the prompt is cancelled or refused or OpenCV refuses
// the operation; each but Cancel says why. A result marks the picture changed (gCurrentImageChanged).
void ApplyImageOperationToFile(int code, const std::string& path);

// The image commands on the picture file at path: each does nothing without a picture.
// The file's picture again, unchanged.
void RevertToOriginalPicture(const std::string& path);
// Asks before overwriting the file; true when written (the picture then counts as saved).
bool SaveCurrentPicture(const std::string& path);
void SetCurrentPictureAsBackground();
void UnloadBackgroundPicture();

// ResetSystem's share: the current picture is released.
void ResetImagingState();
