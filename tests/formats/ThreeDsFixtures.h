// 3DS files built chunk by chunk for the tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/model/Model.h"

struct ThreeDsObject {
  std::string name;
  std::vector<Float3> vertices;
  std::vector<Int3> faces;
  std::vector<Float2> mapping;  // no mapping chunk when empty
  std::string material;         // all faces; none when empty
};
struct ThreeDsMaterial {
  std::string name;
  float r, g, b;
};

std::string ThreeDsChunk(unsigned id, const std::string& body);
std::string ThreeDsFile(const std::vector<ThreeDsObject>& objects, const std::vector<ThreeDsMaterial>& materials,
                        bool withKeyframer = false);
// A damaged copy of a good file: what is wrong with it, its bytes, and words of the refusal.
struct HostileThreeDs {
  std::string what, bytes, said;
};
// Damaged copies of a good file of two objects or more.
std::vector<HostileThreeDs> HostileThreeDsFiles(const std::string& good);
