// The index list of every point of a cloud, for the PCL algorithms. Given none, PCL makes this list
// itself, and when memory runs out there it prints a line and goes on with no points, which passes
// for an algorithm that found nothing. Made here, the shortage throws std::bad_alloc to the caller.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <numeric>

#include <pcl/pcl_base.h>

inline pcl::IndicesPtr EveryPointIndex(std::size_t count) {
  pcl::IndicesPtr all(new pcl::Indices(count));
  std::iota(all->begin(), all->end(), 0);
  return all;
}

// Bytes a point a search over a cloud takes: the cloud, the copies PCL's and FLANN's kd-tree make and the
// tree's nodes come to some 60; the reconstructions, with normals and a second tree, several times that.
constexpr std::size_t kSearchBytesPerPoint = 96;
constexpr std::size_t kReconstructionBytesPerPoint = 320;

// FLANN takes the kd-tree's nodes from a pool whose failed allocation it only prints ("Failed to
// allocate memory.") before it writes through the null pointer: the process dies of a signal. So the
// room an algorithm over count points takes is asked for first, and let go of again; without it,
// std::bad_alloc, which the commands tell.
inline void RequireRoomForPoints(std::size_t count, std::size_t bytesPerPoint) {
  void* room = std::malloc(count * bytesPerPoint + (std::size_t(1) << 20));
  if (!room) throw std::bad_alloc();
  std::free(room);
}
