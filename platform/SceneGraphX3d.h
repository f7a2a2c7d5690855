// What the scene graph's two parsers share (not for callers of the scene graph).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/SceneGraph.h"

SceneNodeType SceneNodeTypeForName(const std::string& name);
// A new node at the end of the walk.
SceneNode* AddSceneNode(SceneGraph* graph, const std::string& typeName);
// Sets (or replaces) a field's numbers.
void SetSceneField(SceneNode* node, const std::string& name, std::vector<double>&& numbers, bool malformed = false);
// The XML encoding into the (cleared) graph; false with graph->error set.
// encoding, when given, is that of the bytes (else sensed from them as XML does).
bool ParseX3dXml(SceneGraph* graph, const char* data, size_t size, const char* encoding = nullptr);
