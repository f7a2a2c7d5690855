// Every reader the open-by-extension dispatch calls. Each takes the path, replaces
// the current model when it succeeds, reports its own failures and returns success.
#pragma once

#include <string>

#include "formats/AssimpImport.h"  // ImportWithAssimp

bool ImportPLYFile(const char* path);
bool ImportPointCloudFile(const char* path, bool isXYZ, bool isASC, bool isPCloud, bool isPTS);
bool ImportFCSFile(const char* path);
// 0 failed, 1 loaded, 2 the file has a material library and faces, and is left to Assimp.
int ImportOBJFile(const char* path);
bool ImportOBJWithAssimp(const char* path);
bool ImportSTLFile(const char* path);
bool ImportCTMFile(const char* path);
bool ImportOFFFile(const char* path);

bool Import3DSFile(const char* path);
bool ImportLWOFile(const char* path);
bool ImportCOLLADAMesh(const char* path);
bool ImportCOLLADAPoints(const char* path);
// VRML 1.0, Inventor and VRML 2.0 (VrmlFiles.h); VRML97 and X3D through the scene graph (SceneGraphFiles.h).
bool ImportVRMLFile(const char* path, bool isInventor, bool isVRML1, bool isVRML2);
bool ImportSceneGraphFile(const char* path);
// These two (processing/VtkImport.h) finish with PrepareNewModel(true) themselves.
bool ImportVTKFile(const char* path);
bool ImportDICOMFolder(const char* path);
// How a legacy VTK file the import helper could not read is told (processing/VtkImport.h).
std::string VtkFailureText(const std::string& reason);
int OpenImageAsMesh(const char* path);
// The picture reads and is large enough for the mesh grid; false after saying why, as the open says it.
bool PictureCanBecomeMesh(const char* path);
// Append (adds a file's geometry to the model).
bool AppendModelFile(const char* path);
