// The model holds its coordinates as floats, whose steps grow with the distance from the origin
// (0.25 at 4,000,000). A reader of numbers finer than that (text, doubles) keeps the largest change
// the rounding made; Open and Append tell it where it moves points by more than a small part of the
// size of what the file holds.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/model/Model.h"

// *moved grows to the change between a coordinate's exact value and the float kept of it where that
// is larger (NaN adds nothing; a value past float's range, which the reader refuses or leaves out,
// makes it infinite). It runs for every coordinate of a file: a subtraction and a max.
inline void GrowRoundingChange(double exact, float kept, double* moved) {
  *moved = std::max(*moved, std::fabs(exact - kept));
}

// The float the model holds of a coordinate read as value, the change kept as above.
inline float KeptCoordinate(double value, double* moved) {
  const float kept = static_cast<float>(value);
  GrowRoundingChange(value, kept, moved);
  return kept;
}

// A reader whose read succeeded notes the largest change of the coordinates it read, and, when it
// moves the points itself, how far from the origin the file put them.
void NoteRoundedCoordinates(double moved, double farthest = 0.0);
// Open and Append forget what was noted before they read a file.
void ForgetRoundedCoordinates();
// The warning for the points just read, of the box [low, high] before anything moves them, where the
// change noted is more than 1/10,000 of the box's diagonal; empty otherwise.
std::string RoundedCoordinatesWarning(const Float3& low, const Float3& high);
// The same for the box of count points (a point without a place, a cloud's NaN, has no part in it).
std::string RoundedCoordinatesWarning(const Float3* points, long long count);
