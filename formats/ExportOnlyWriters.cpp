// Export-only text writers: one function per format, each streaming its layout line by
// line in the C locale and checking at the end that everything reached the file.
#include "formats/ExportOnlyWriters.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <unordered_map>

#include "formats/FiniteValues.h"
#include "formats/TextIo.h"
#include "platform/ShellHelpers.h"

namespace {

const char* const kProductUrl = "https://orvane.example/scanner/";
const char* const kAmfDescriptionUrl = "https://en.wikipedia.org/wiki/Additive_manufacturing_file_format";

// All four must hold: both arrays present and both counts above zero, so a point cloud with
// vertices but no triangles fails here.
bool HasMesh() { return gVertices && gTriangles && gTriangleCount > 0 && gVertexCount > 0; }

// Opens the file of a writer: nothing is created for a model without triangles, nor for
// one with values that are not finite (among the positions, or the other values the
// writer counted).
std::FILE* OpenForMesh(const char* path, long long otherNonFinite = 0) {
  // Every check runs before OpenForWriting, so a refused model leaves no file behind, not even an
  // empty one.
  if (!HasMesh() || !path) return nullptr;
  // The position count and the writer's extra count are added first, so one message gives the
  // total; RefuseNonFiniteValues has already shown it when it returns true.
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount) + otherNonFinite)) return nullptr;
  return OpenForWriting(path, "w");
}

// Turns the y-up model into z-up by a quarter turn about x: (1, 2, 3) becomes (1, -3, 2).
Float3 ZUp(const Float3& p) { return Float3{p.x, 0.0f - p.z, p.y}; }  // 0 stays 0, not -0

// The file name without folder and without its last extension.
std::string ObjectNameOf(const char* path) {
  // Example: "part.v2.stl" gives "part.v2"; a name without a dot comes back whole.
  std::string name = GetFileNameOfPath(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

// The day and month names come from the fixed tables rather than strftime's %a and %b. %2d pads a
// day below 10 with a blank ("Feb  3"), which keeps the length fixed.
std::string ExportDateText() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills this caller-owned struct, so concurrent exports do not share the static
  // buffer that std::localtime returns.
  localtime_r(&now, &local);
  char text[64];
  // The % 7 and % 12 keep each table index inside its array whatever the struct holds.
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return text;
}

std::string EscapeXmlText(const std::string& text) {
  std::string out;
  // The result is never shorter than the input, because escapes only add characters.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Example: triangles (0,1,2) then (2,1,3) give edges 0-1 #1, 1-2 #2, 0-2 #3. In the second
// triangle (2,1) swaps to (1,2) and finds #2, then 1-3 becomes #4 and 2-3 #5, so its face numbers
// are 2, 4, 5.
bool BuildGtsEdges(const Int3* triangles, int triangleCount, GtsEdges* out) {
  try {
    out->edges.clear();
    // faceEdges is sized up front so each triangle fills its three slots by index. edges is
    // cleared so numbering restarts at 1 on a reused GtsEdges.
    out->faceEdges.assign(static_cast<size_t>(triangleCount) * 3, 0);
    out->edges.reserve(static_cast<size_t>(triangleCount) * 3);
    // Hash of the pair to its 1-based number, so big meshes stay linear.
    std::unordered_map<unsigned long long, int> numbers;
    numbers.reserve(static_cast<size_t>(triangleCount) * 2);
    auto numberOf = [&](int a, int b) {
      if (a > b) std::swap(a, b);
      // a goes in the high 32 bits and b in the low. Casting through unsigned keeps a negative
      // index from sign-extending into the other half.
      const unsigned long long key =
          (static_cast<unsigned long long>(static_cast<unsigned>(a)) << 32) | static_cast<unsigned>(b);
      // emplace inserts only a new pair, whose number is the next one because the pair is appended
      // right after. A repeated pair returns its stored number and adds nothing.
      auto found = numbers.emplace(key, static_cast<int>(out->edges.size()) + 1);
      if (found.second) out->edges.emplace_back(a, b);
      return found.first->second;
    };
    for (int t = 0; t < triangleCount; ++t) {
      const Int3& f = triangles[t];
      const int ab = numberOf(f.v0, f.v1);
      const int bc = numberOf(f.v1, f.v2);
      // The third edge is keyed a-c. After the swap in numberOf this is the same key as c-a.
      const int ac = numberOf(f.v0, f.v2);
      out->faceEdges[3 * t] = ab;
      out->faceEdges[3 * t + 1] = bc;
      out->faceEdges[3 * t + 2] = ac;
    }
    return true;
  } catch (const std::bad_alloc&) {
    // Both outputs are emptied, so a caller never sees a half-built list.
    out->edges.clear();
    out->faceEdges.clear();
    return false;
  }
}

// ---- P Mesh -------------------------------------------------------------------

bool WritePMesh(const char* path) {
  // Vertex lines are "v x y z", face lines "p 3 a b c" with indices shifted to 1-based: triangle
  // (0, 1, 2) prints as "p 3 1 2 3".
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  // Held until return, so every %g below prints a decimal point whatever the user's locale.
  CNumericLocale cLocale;
  std::fprintf(f, "#PMesh\n#Created by ORVScanner v1.9.0\n");
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "%s %.9g %.9g %.9g\n", "v", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "%s %s %d %d %d\n", "p", "3", gTriangles[t].v0 + 1, gTriangles[t].v1 + 1,
                 gTriangles[t].v2 + 1);
  return FinishWriting(f);
}

// ---- LiveGraphics3D -----------------------------------------------------------

// A number as the expression language writes it: the exponent after "*^" ("1e-06" would
// be 1 times E minus 6 there).
std::string MathNumber(float value) {
  // 32 bytes hold the longest %.9g float text, a sign, nine digits, point and a four-character
  // exponent.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  std::string number = text;
  const size_t e = number.find('e');
  // Only the exponent marker changes: text of the form "1.5e+12" becomes "1.5*^+12". %.9g prints
  // at most one 'e'.
  if (e != std::string::npos) number.replace(e, 1, "*^");
  return number;
}

// One Graphics3D expression: the polygon list, then the option. The coordinates of a
// corner are separated by commas, since blanks between numbers multiply them there.
bool WriteLiveGraphics3D(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "Graphics3D[\n\t{\n");
  // Each triangle becomes Polygon[{{ax, ay, az},{bx, by, bz},{cx, cy, cz}}], with its corners
  // looked up through the 0-based triangle indices.
  for (int t = 0; t < gTriangleCount; ++t) {
    const Float3& a = gVertices[gTriangles[t].v0];
    const Float3& b = gVertices[gTriangles[t].v1];
    const Float3& c = gVertices[gTriangles[t].v2];
    std::fprintf(f, "%s%s, %s, %s", "Polygon[{{", MathNumber(a.x).c_str(), MathNumber(a.y).c_str(),
                 MathNumber(a.z).c_str());
    std::fprintf(f, "%s%s, %s, %s", "},{", MathNumber(b.x).c_str(), MathNumber(b.y).c_str(), MathNumber(b.z).c_str());
    // Only the last polygon goes without a trailing comma, since the list is comma-separated.
    std::fprintf(f, "%s%s, %s, %s%s\n", "},{", MathNumber(c.x).c_str(), MathNumber(c.y).c_str(),
                 MathNumber(c.z).c_str(), t + 1 < gTriangleCount ? "}}]," : "}}]");
  }
  std::fprintf(f, "\t},\n\tBoxed -> False\n]\n");
  return FinishWriting(f);
}

// ---- DirectX ------------------------------------------------------------------

bool WriteDirectX(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "xof 0303txt 0064\n");
  std::fprintf(f, "#// DirectX file: %s\n", GetFileNameOfPath(path).c_str());
  std::fprintf(f, "#// Created by ORVScanner v1.9.0\n");
  std::fprintf(f, "#// URL: %s \n", kProductUrl);
  std::fprintf(f, "#// Date/time of export: %s\n", ExportDateText().c_str());
  std::fprintf(f, "#//\n\n");
  std::fprintf(f, "Mesh a_MELDUX0 {\n");
  // The count comes first. Each position line ends in ";," and the last one in ";;", which closes
  // the array.
  std::fprintf(f, "\t%d;\n", gVertexCount);
  // DirectX is left-handed with clockwise front faces: z is mirrored and the corners reversed.
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, i + 1 < gVertexCount ? "\t%.9g;%.9g;%.9g;,\n" : "\t%.9g;%.9g;%.9g;;\n", gVertices[i].x,
                 gVertices[i].y, 0.0f - gVertices[i].z);  // 0 stays 0, not -0
  // Each face is "3;" and then its 0-based corners in the order v0, v2, v1, with the same ";," and
  // ";;" endings.
  std::fprintf(f, "\n\t%d;\n", gTriangleCount);
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, t + 1 < gTriangleCount ? "\t3;%d,%d,%d;,\n" : "\t3;%d,%d,%d;;\n", gTriangles[t].v0,
                 gTriangles[t].v2, gTriangles[t].v1);
  std::fprintf(f, "}\n");
  return FinishWriting(f);
}

// ---- RenderWare RWX -----------------------------------------------------------

bool WriteRWX(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "# Renderware ASCII RWX file: %s\n", GetFileNameOfPath(path).c_str());
  std::fprintf(f, "# Created by ORVScanner v1.9.0\n");
  std::fprintf(f, "# URL: %s \n", kProductUrl);
  std::fprintf(f, "# Date/time of export: %s\n\n", ExportDateText().c_str());
  std::fprintf(f, "ModelBegin\n\tClumpBegin\n\tTransformBegin\n");
  std::fprintf(f, "\t# Object name: %s\n", GetFileNameOfPath(path).c_str());
  // Vertex and triangle numbers are 1-based. The trailing "# n" on each line repeats that number
  // as a comment.
  std::fprintf(f, "\t# %d num vertices\n\tTag 1\n", gVertexCount);
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "\tVertex\t%.9g %.9g %.9g # %d\n", gVertices[i].x, gVertices[i].y, gVertices[i].z, i + 1);
  std::fprintf(f, "\n\t# %d faces\n", gTriangleCount);
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "\tTriangle\t%d %d %d # %d\n", gTriangles[t].v0 + 1, gTriangles[t].v1 + 1,
                 gTriangles[t].v2 + 1, t + 1);
  std::fprintf(f, "\tTransformEnd\n\tClumpEnd\n\nModelEnd\n");
  return FinishWriting(f);
}

// ---- XGL ----------------------------------------------------------------------

bool WriteXGL(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  std::fputs(
      "<WORLD>\n"
      "\t<BACKGROUND>\n"
      "\t  <BACKCOLOR>1.0,1.0,1.0</BACKCOLOR>\n"
      "\t</BACKGROUND>\n"
      "\t<LIGHTING>\n"
      "\t  <DIRECTIONALLIGHT>\n"
      "\t    <DIFFUSE>1.000,1.000,1.000</DIFFUSE>\n"
      "\t    <SPECULAR>0.100,0.100,0.100</SPECULAR>\n"
      "\t    <DIRECTION>0.000,0.000,1.000</DIRECTION>\n"
      "\t  </DIRECTIONALLIGHT>\n"
      "\t  <AMBIENT>0.000,0.000,0.000</AMBIENT>\n"
      "\t</LIGHTING>\n"
      "\t<MESH ID=\"0\">\n"
      "\t<MAT ID=\"0\">\n"
      "\t  <AMB>0.200,0.200,0.200</AMB>\n"
      "\t  <DIFF>0.700,0.700,0.700</DIFF>\n"
      "\t  <SPEC>1.000,1.000,1.000</SPEC>\n"
      "\t  <EMISS>0.000,0.000,0.000</EMISS>\n"
      "\t  <SHINE>51.200</SHINE>\n"
      "\t  <ALPHA>1.0</ALPHA>\n"
      "\t</MAT>\n"
      "\n",
      f);
  // Every number keeps its decimal point: readers take the comma after a whole number
  // ("0,2.5") for a decimal comma.
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "\t<P ID=\"%d\">%#.9g,%#.9g,%#.9g</P>\n", i, gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fprintf(f, "\n");
  // Faces name points by the 0-based ID each P received above, so no shift is applied here. Every
  // face uses material 0.
  for (int t = 0; t < gTriangleCount; ++t) {
    std::fprintf(f, "\t<F>\n\t  <MATREF> 0 </MATREF>\n");
    std::fprintf(f, "\t  <FV1><PREF> %d </PREF></FV1>\n", gTriangles[t].v0);
    std::fprintf(f, "\t  <FV2><PREF> %d </PREF></FV2>\n", gTriangles[t].v1);
    std::fprintf(f, "\t  <FV3><PREF> %d </PREF></FV3>\n", gTriangles[t].v2);
    std::fprintf(f, "\t</F>\n");
  }
  std::fputs(
      "\t</MESH>\n"
      "\n"
      "\t<OBJECT>\n"
      "\t  <TRANSFORM>\n"
      "\t    <FORWARD>0.000000,0.000000,1.000000</FORWARD>\n"
      "\t    <UP>0.000000,1.000000,0.000000</UP>\n"
      "\t    <POSITION>0.000000,0.000000,0.000000</POSITION>\n"
      "\t    <SCALE>1.000000</SCALE>\n"
      "\t  </TRANSFORM>\n"
      "\t <MESHREF> 0 </MESHREF>\n"
      "\t</OBJECT>\n"
      "</WORLD>\n",
      f);
  return FinishWriting(f);
}

// ---- legacy VTK ---------------------------------------------------------------

bool WriteLegacyVTK(const char* path) {
  // Colours join the finiteness check only when present. All four channels are counted, though
  // only r, g and b are written.
  std::FILE* f = OpenForMesh(path, NonFiniteValues(gVertexColors, gVertexColors ? gVertexCount : 0));
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "# vtk DataFile Version 3.0\n");
  std::fprintf(f, "Generated by ORVScanner v1.9.0 %s\n", "");
  std::fprintf(f, "ASCII\nDATASET POLYDATA\n");
  std::fprintf(f, "POINTS %i float\n", gVertexCount);
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "%.9g %.9g %.9g\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  // The second number is the size of the list: each triangle takes 4 integers, its corner count 3
  // and three 0-based indices, so 10 triangles give 40.
  std::fprintf(f, "POLYGONS %i %i\n", gTriangleCount, 4 * gTriangleCount);
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "3 %d %d %d\n", gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2);
  // The colour block follows only when colours exist, tied one per point by POINT_DATA.
  if (gVertexColors) {
    std::fprintf(f, "POINT_DATA %i\nCOLOR_SCALARS Colors 3\n", gVertexCount);
    for (int i = 0; i < gVertexCount; ++i)
      std::fprintf(f, "%.9g %.9g %.9g\n", gVertexColors[i].r, gVertexColors[i].g, gVertexColors[i].b);
  }
  return FinishWriting(f);
}

// ---- GTS ----------------------------------------------------------------------

bool WriteGTS(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  GtsEdges edges;
  // The edges are built after the file is open. When memory runs out, the stream is closed and
  // false is returned.
  if (!BuildGtsEdges(gTriangles, gTriangleCount, &edges)) {
    std::fclose(f);
    return false;
  }
  CNumericLocale cLocale;
  // The header counts vertices, unique edges and triangles, in the order their lists follow.
  std::fprintf(f, "%d %d %d\n", gVertexCount, static_cast<int>(edges.edges.size()), gTriangleCount);
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "%.9g %.9g %.9g\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  // Edge lines shift the 0-based vertex indices to 1-based. The face lines below print edge
  // numbers that BuildGtsEdges already made 1-based.
  for (const auto& e : edges.edges) std::fprintf(f, "%d %d\n", e.first + 1, e.second + 1);
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "%d %d %d\n", edges.faceEdges[3 * t], edges.faceEdges[3 * t + 1], edges.faceEdges[3 * t + 2]);
  return FinishWriting(f);
}

// ---- JSON mesh ----------------------------------------------------------------

// Values are separated by ", " with none after the last, so the file parses as JSON.
bool WriteJSONMesh(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  std::fputs(
      "{\n"
      " \"version\" : \"0.1.0\",\n\n"
      " \"comment\" : \"Generated by ORVScanner v1.9.0\",\n\n"
      " \"id\" : 1,\n"
      " \"name\" : \"mesh\",\n\n"
      " \"vertices\" : \n"
      " [\n"
      "  {\n"
      "   \"name\" : \"position_buffer\",\n"
      "   \"size\" : 3,\n"
      "   \"type\" : \"float32\",\n"
      "   \"normalized\" : false,\n"
      "   \"values\" : \n"
      "   [\n",
      f);
  // Every vertex after the first is preceded by ", ", so the positions form one flat list: "1, 2,
  // 3, 4, 5, 6".
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "%s%.9g, %.9g, %.9g", i ? ", " : "", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fputs(
      "\n"
      "   ]\n"
      "  }\n"
      " ],\n\n"
      " \"connectivity\" : \n"
      " [\n"
      "  {\n"
      "   \"name\" : \"triangles\",\n"
      "   \"mode\" : \"triangles_list\",\n"
      "   \"indexed\" : true,\n"
      "   \"indexType\" : \"uint32\",\n"
      "   \"indices\" : \n"
      "   [\n",
      f);
  // The indices stay 0-based and use the same separator rule as the positions.
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "%s%d, %d, %d", t ? ", " : "", gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2);
  std::fputs(
      "\n"
      "   ]\n"
      "  }\n"
      " ],\n\n"
      " \"mapping\" : \n"
      " [\n"
      "  {\n"
      "   \"name\" : \"standard\",\n"
      "   \"primitives\" : \"triangles\",\n"
      "   \"attributes\" : \n"
      "   [\n"
      "    {\n"
      "     \"source\" : \"position_buffer\",\n"
      "     \"semantic\" : \"position\",\n"
      "     \"set\" : 0\n"
      "    }\n"
      "   ]\n"
      "  }\n"
      " ],\n\n"
      " \"custom\" : null\n"
      "}\n",
      f);
  return FinishWriting(f);
}

// ---- DXF ----------------------------------------------------------------------

bool WriteDXF(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "0\nSECTION\n2\nENTITIES\n");
  for (int t = 0; t < gTriangleCount; ++t) {
    // DXF's world is z-up: the model's up (y) becomes Z, and its z becomes -Y.
    const Float3 p0 = ZUp(gVertices[gTriangles[t].v0]);
    const Float3 p1 = ZUp(gVertices[gTriangles[t].v1]);
    const Float3 p2 = ZUp(gVertices[gTriangles[t].v2]);
    // The group-8 value puts every face on layer "0".
    std::fprintf(f, "0\n3DFACE\n8\n0\n");
    std::fprintf(f, "10\n%.9g\n20\n%.9g\n30\n%.9g\n", p0.x, p0.y, p0.z);
    std::fprintf(f, "11\n%.9g\n21\n%.9g\n31\n%.9g\n", p1.x, p1.y, p1.z);
    std::fprintf(f, "12\n%.9g\n22\n%.9g\n32\n%.9g\n", p2.x, p2.y, p2.z);
    // A 3DFACE always has four corners; a triangle repeats its third.
    std::fprintf(f, "13\n%.9g\n23\n%.9g\n33\n%.9g\n", p2.x, p2.y, p2.z);
  }
  std::fprintf(f, "0\nENDSEC\n0\nEOF\n");
  return FinishWriting(f);
}

// ---- Ogre XML -----------------------------------------------------------------

bool WriteOgreXML(const char* path) {
  std::FILE* f = OpenForMesh(path, NonFiniteValues(gVertexNormals, gVertexNormals ? gVertexCount : 0));
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mesh>\n");
  std::fprintf(f, "\t<sharedgeometry vertexcount=\"%d\">\n", gVertexCount);
  std::fprintf(f,
               "\t\t<vertexbuffer texture_coords=\"0\" positions=\"true\" colours_diffuse=\"False\" "
               "normals=\"true\">\n");
  for (int i = 0; i < gVertexCount; ++i) {
    const Float3& p = gVertices[i];
    // Without normals each vertex gets a zero normal, so the vertex buffer can still declare
    // normals="true".
    const Float3 n = gVertexNormals ? gVertexNormals[i] : Float3{};
    std::fprintf(f, "\t\t\t<vertex>\n");
    // XML attribute order carries no meaning, so the y, x, z order still gives each value its own
    // name.
    std::fprintf(f, "\t\t\t\t<position y=\"%.9g\" x=\"%.9g\" z=\"%.9g\"/>\n", p.y, p.x, p.z);
    std::fprintf(f, "\t\t\t\t<normal y=\"%.9g\" x=\"%.9g\" z=\"%.9g\"/>\n", n.y, n.x, n.z);
    std::fprintf(f, "\t\t\t</vertex>\n");
  }
  std::fprintf(f, "\t\t</vertexbuffer>\n\t</sharedgeometry>\n\t<submeshes>\n");
  std::fprintf(f, "\t\t<submesh material=\"BlockMat\" usesharedvertices=\"true\" use32bitindexes=\"False\">\n");
  std::fprintf(f, "\t\t\t<faces count=\"%d\">\n", gTriangleCount);
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "\t\t\t\t<face v1=\"%d\" v2=\"%d\" v3=\"%d\"/>\n", gTriangles[t].v0, gTriangles[t].v1,
                 gTriangles[t].v2);
  std::fprintf(f, "\t\t\t</faces>\n\t\t</submesh>\n\t</submeshes>\n</mesh>\n");
  return FinishWriting(f);
}

// ---- AMF ----------------------------------------------------------------------

bool WriteAMF(const char* path) {
  std::FILE* f = OpenForMesh(path);
  if (!f) return false;
  CNumericLocale cLocale;
  // Escaped because a file name may hold & or <. The same text goes into all three name metadata
  // elements.
  const std::string name = EscapeXmlText(ObjectNameOf(path));
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(f, "<!--AMF generated by ORVScanner 1.8.0 on %s, originally written for AMF file format (%s)-->\n",
               ExportDateText().c_str(), kAmfDescriptionUrl);
  std::fprintf(f, "<amf unit=\"millimeter\" version=\"1.1\">\n");
  std::fprintf(f, "\t<metadata type=\"name\">%s</metadata>\n", name.c_str());
  std::fprintf(f, "\t<object id=\"0\">\n");
  std::fprintf(f, "\t\t<metadata type=\"name\">%s</metadata>\n", name.c_str());
  std::fprintf(f, "\t\t<mesh>\n\t\t\t<vertices>\n");
  for (int i = 0; i < gVertexCount; ++i) {
    std::fprintf(f, "\t\t\t\t<vertex>\n\t\t\t\t\t<coordinates>\n");
    std::fprintf(f, "\t\t\t\t\t\t<x>%.9g</x>\n\t\t\t\t\t\t<y>%.9g</y>\n\t\t\t\t\t\t<z>%.9g</z>\n", gVertices[i].x,
                 gVertices[i].y, gVertices[i].z);
    std::fprintf(f, "\t\t\t\t\t</coordinates>\n\t\t\t\t</vertex>\n");
  }
  std::fprintf(f, "\t\t\t</vertices>\n\t\t<volume materialid=\"1\">\n");
  std::fprintf(f, "\t\t<metadata type=\"name\">%s</metadata>\n", name.c_str());
  // Triangles name vertices by their 0-based position in the list above.
  for (int t = 0; t < gTriangleCount; ++t) {
    std::fprintf(f, "\t\t\t\t<triangle>\n");
    std::fprintf(f, "\t\t\t\t\t\t<v1>%d</v1>\n\t\t\t\t\t\t<v2>%d</v2>\n\t\t\t\t\t\t<v3>%d</v3>\n", gTriangles[t].v0,
                 gTriangles[t].v1, gTriangles[t].v2);
    std::fprintf(f, "\t\t\t\t</triangle>\n");
  }
  std::fprintf(f, "\t\t</volume>\n\t\t</mesh>\n\t</object>\n");
  static const char* const kMaterials[][2] = {{"1", "White"}, {"2", "Black"}};
  for (const auto& m : kMaterials) {
    // The first letter picks the grey level: White writes 1 for r, g and b, and Black writes 0.
    const char* level = m[1][0] == 'W' ? "1" : "0";
    std::fprintf(f, "\t<material id=\"%s\">\n\t<metadata type=\"name\">%s</metadata>\n\t\t<color>\n", m[0], m[1]);
    std::fprintf(f, "\t\t  <r>%s</r>\n\t\t  <g>%s</g>\n\t\t  <b>%s</b>\n", level, level, level);
    std::fprintf(f, "\t\t</color>\n\t</material>\n");
  }
  std::fprintf(f, "</amf>\n");
  return FinishWriting(f);
}
