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
// Damaged copies of a good two-object file, each with what is wrong with it.
std::vector<std::pair<std::string, std::string>> HostileThreeDsFiles(const std::string& good);
