// No writer puts a number that is not finite (NaN, an infinity) into a file: readers,
// ours and others, stop or misread there. Writers count such values in what they are
// about to write and refuse the whole file.
#pragma once

#include "app/model/Model.h"

long long NonFiniteValues(const float* values, long long count);
long long NonFiniteValues(const Float3* values, long long count);
long long NonFiniteValues(const Float2* values, long long count);
long long NonFiniteValues(const ColorRGBA* values, long long count);

// True, after telling the user how many values are not finite, when count > 0: the
// writer then writes no file.
bool RefuseNonFiniteValues(long long count);
