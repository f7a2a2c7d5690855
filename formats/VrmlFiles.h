// VRML 1.0, Open Inventor 2.1 and VRML 2.0 files through the program's own scanners,
// and the three fixed-layout writers. VRML 1.0 and Inventor: one object per copy of an
// "IndexedFaceSet" with the points of its vertexProperty (an Inventor VertexProperty
// node), or else the "Coordinate3" points in effect, placed by the transforms
// in effect (Separators keep theirs to themselves; a ResetTransform puts the identity back;
// a USE is one more copy); the other shape nodes are left out, and named. VRML 2.0
// (the last resort after the scene graph): one object per "Shape" word, with its
// diffuse colour, no transforms. No normals or texture coordinates; polygons are
// fanned into triangles.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/Model.h"
#include "app/model/PolygonCut.h"
#include "formats/ImportedObjects.h"

// Result codes of a scan.
enum VrmlResult : int {
  kVrmlCannotOpen = 0,
  kVrmlRead = 1,
  kVrmlShortHeader = 2,     // "VRML header format error"
  kVrmlHeaderMismatch = 3,  // "VRML1 header format error" / "VRML2 header format error"
  kVrmlBadPoint = 4,        // "VRML file format error: v"
  kVrmlBadTriangle = 5,     // "VRML file format error: t"
  kVrmlTruncated = 6,       // the file ends inside a node or list
  kVrmlIndexOutside = 7,    // a coordIndex value names no point of its object
  kVrmlTooLarge = 8,        // the copies of the shared parts would not fit into memory
  kVrmlTooDeep = 9,         // nodes nested (or used within uses) too deeply
  kVrmlBadTransform = 10,   // a transform field of another count, or a value or product no float holds
  kVrmlOnlyUnreadShapes = 11,  // no shape that is read, beside shapes that are not (Cube, Sphere, ...)
  kVrmlOtherInventor = 12,     // an Inventor file of another version than 2.1, or binary
  kVrmlTextRefused = 13,       // zeros where text was lost, or compressed data that cannot be unpacked
};

// True for the codes that refuse a scene for good, with the message in the scan's detail:
// its limits, its transforms, shapes that are all left out. No other reader may try such a file.
bool IsVrmlRefusal(int code);

enum class VrmlFormat { VRML1, Inventor, VRML2 };

struct LeftOutShapes;

struct VrmlObject {
  std::vector<Float3> points;
  std::vector<Int3> triangles;  // polygons fanned as read, cut once the object is placed
  std::unique_ptr<FannedFaces> fanned;  // null: triangles only
  bool mirrored = false;  // placed by a mirroring transform: each triangle to be turned over
  bool hasColor = false;
  float color[3] = {0.9f, 0.9f, 0.9f};
  double moved = 0.0;  // the largest change of a point from where the file puts it, held as floats
};

// The read position of the scanners over a file's text.
struct VrmlCursor {
  std::string_view text;
  size_t pos = 0;
};

// The VRML 2.0 word reader: the next blank-delimited word; '#' words skip their line;
// a trailing '{', '}', '[' or ']' of a longer word is left for the next call. False at the end.
bool ReadVRMLToken(VrmlCursor* cursor, std::string* word);

// Checks the header (a UTF-8 byte-order mark before it is allowed) and scans the whole
// text into objects; objects without points are left out. A list must end at its ']'.
// Any code but kVrmlRead leaves objects empty, with what went wrong in *detail: the
// message for a refusal (IsVrmlRefusal), where a list stopped for the others. VRML 1.0 and
// Inventor: leftOut, when given, counts the shape nodes passed over (Cube, Sphere, FaceSet, ...);
// a scene that would not fit into memoryBudget bytes (SceneMemoryBudget when negative) beside the
// text is stopped while it is read (kVrmlTooLarge); releasedText, when given, holds the text, and is
// let go of once a VRML 1.0 or Inventor tree is read from it.
int ScanVRMLText(std::string_view text, VrmlFormat format, std::vector<VrmlObject>* objects,
                 std::string* detail = nullptr, LeftOutShapes* leftOut = nullptr, long long memoryBudget = -1,
                 std::string* releasedText = nullptr);
// The text's message for a failing code, empty for kVrmlRead.
const char* VrmlResultText(int code, VrmlFormat format);

// The objects of the file as records with their arrays (Append and the importer).
// isVRML1, isInventor and isVRML2 are tried in that order, the next only after a header
// mismatch; *format tells which one read the file. kVrmlCannotOpen for an unreadable file.
// Shape nodes passed over are named in *leftOut (the warning to show, empty when there are
// none); a file with no face beside them is refused naming them (kVrmlOnlyUnreadShapes).
int ReadVRMLObjects(const char* path, bool isInventor, bool isVRML1, bool isVRML2,
                    std::unique_ptr<ImportedObject[]>* records, int* recordCount, long long* vertexTotal,
                    long long* faceTotal, VrmlFormat* format = nullptr, std::string* detail = nullptr,
                    std::string* leftOut = nullptr);

// Replaces the model by the file's objects; false (the model untouched) when the file
// has none of the flagged headers, is malformed (the fault left in gReaderFailureReason)
// or holds no object. A scene too large or too deep, with a transform value or product
// that no float holds, or with only shapes that are not read, is refused with a message;
// one opened without some of its shapes says which.
bool ImportVRMLFile(const char* path, bool isInventor, bool isVRML1, bool isVRML2);

// The records (object order) become the model, coloured object by object; the records
// keep their counts and colours as gImportedObjects, their arrays are freed.
void InstallImportedObjects(std::unique_ptr<ImportedObject[]> records, int count, long long vertexTotal,
                            long long faceTotal);
// The same for records without arrays whose points and triangles the model holds already.
struct LoadedModel;
void InstallImportedModel(LoadedModel* model, std::unique_ptr<ImportedObject[]> records, int count);

// "File is not compatible or it does not have any object. Please try again with different file."
extern const char* const kNotCompatibleText;

bool WriteVRML2(const char* path);
bool WriteVRML1(const char* path);
bool WriteInventor(const char* path);
