// The index list of every point of a cloud, for the PCL algorithms. Given none, PCL makes this list
// itself, and when memory runs out there it prints a line and goes on with no points, which passes
// for an algorithm that found nothing. Made here, the shortage throws std::bad_alloc to the caller.
#pragma once

#include <cstddef>
#include <numeric>

#include <pcl/pcl_base.h>

inline pcl::IndicesPtr EveryPointIndex(std::size_t count) {
  pcl::IndicesPtr all(new pcl::Indices(count));
  std::iota(all->begin(), all->end(), 0);
  return all;
}
