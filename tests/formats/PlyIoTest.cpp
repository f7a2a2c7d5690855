/*
 * Tests the low-level PLY reader calls: header parsing, line splitting, and reading element
 * instances into a caller's record. Each test writes a file's bytes with WriteTestFile and opens
 * it through ParsedPly, which parses the header at construction. Reading an element follows a
 * fixed order: ply_set_current_element, then ply_request_property for each wanted field with its
 * byte offset in FaceRecord, optionally ply_collect_other_properties, then one ply_get_element per
 * instance. Each record filled that way is handed back to ply_release_record. When the counts
 * cannot fit the body, shortBody reports where the body ends.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/PlyIo.h"
#include "tests/formats/FormatFixtures.h"

namespace {

// An open file with its parsed header, closed at the end of the scope.
struct ParsedPly {
  // Stays open after the header is parsed, because input goes on reading the body from it.
  std::FILE* file = nullptr;
  PlyInput* input = nullptr;
  // Filled by ply_parse_header when the header's counts cannot fit the bytes that follow it;
  // otherwise its element stays empty.
  PlyShortBody shortBody;
  // The name lets a test keep files apart; every ParsedPly given the default name writes the same
  // file.
  explicit ParsedPly(const std::string& bytes, const char* name = "t.ply") {
    file = std::fopen(WriteTestFile(name, bytes).c_str(), "rb");
    input = ply_parse_header(file, nullptr, nullptr, &shortBody);
  }
  // Frees input before closing the file that input reads from.
  ~ParsedPly() {
    ply_free_input(input);
    if (file) std::fclose(file);
  }
};

// The record that requests fill: offsetof of each field becomes a property's slot. A list's length
// goes to count and its values to an array at indices. Properties that were not requested go to a
// side block whose address lands in other.
struct FaceRecord {
  float x;
  int count;
  int* indices;
  void* other;
};

// Requests a scalar to be stored at byte offset slot and converted to memoryType; kind keeps its
// default.
PlyPropertyInfo Scalar(const char* name, int memoryType, size_t slot) {
  PlyPropertyInfo p;
  p.name = name;
  p.memoryType = memoryType;
  p.slot = static_cast<int>(slot);
  return p;
}

// Requests an int32 list: its length is written at count's offset and its values' array address at
// indices' offset.
PlyPropertyInfo IntList(const char* name) {
  PlyPropertyInfo p;
  p.name = name;
  p.kind = kPlyList;
  p.memoryType = kPlyInt32;
  p.slot = static_cast<int>(offsetof(FaceRecord, indices));
  p.countMemoryType = kPlyInt32;
  p.countSlot = static_cast<int>(offsetof(FaceRecord, count));
  return p;
}

}  // namespace

TEST(PlyHeader, FirstAndFormatLinesDecideWhetherItIsPly) {
  struct Case {
    const char* header;
    bool accepted;
    int format;
    // EOF means nothing follows the header.
    int next = EOF;  // the byte read after the header
  } cases[] = {
      {"ply\nformat ascii 1.0\nend_header\n", true, kPlyAscii},
      {"ply extra words\nformat binary_big_endian 1.0\nend_header\n", true, kPlyBinaryBigEndian},
      {"ply\r\nformat binary_little_endian 1.0\r\nend_header\r\n", true, kPlyBinaryLittleEndian},
      {"PLY\nformat ascii 1.0\nend_header\n", false, 0},
      {"ply\nformat ascii 1.0 extra\nend_header\n", false, 0},
      {"ply\nformat ascii\nend_header\n", false, 0},
      {"ply\nformat binary 1.0\nend_header\n", false, 0},
      {"ply\nend_header\n", false, 0},                       // no format line
      {"ply\nformat ascii 1.0\n", false, 0},                  // header never ends
      {"ply\nformat ascii 1.0\nproperty float x\nend_header\n", false, 0},  // property without element
      {"ply\nformat ascii 1.0\nelement vertex\nend_header\n", false, 0},     // element without count
      {"ply\nformat ascii 1.0\nelement vertex -3\nend_header\n", false, 0},
      {"", false, 0},
      // Binary data begins after the line end the header's lines use: an LF after end_header's
      // CR is the data's first byte when a CR alone ends them (it was taken as part of the line end).
      {"ply\rformat binary_little_endian 1.0\rend_header\r\n", true, kPlyBinaryLittleEndian, '\n'},
      {"ply\r\nformat binary_big_endian 1.0\r\nend_header\r\n\n", true, kPlyBinaryBigEndian, '\n'},
      {"ply\nformat binary_little_endian 1.0\nend_header\n\n", true, kPlyBinaryLittleEndian, '\n'},
      {"ply\rformat binary_little_endian 1.0\rend_header\r\r", true, kPlyBinaryLittleEndian, '\r'},
      {"ply\rformat ascii 1.0\rend_header\r\n", true, kPlyAscii, EOF},  // ASCII lines as before
      // end_header's CR LF is one line end when the lines before it are not all CR alone
      // (a first line of CR alone read the data one byte early).
      {"ply\rformat binary_little_endian 1.0\r\nend_header\r\n\x01", true, kPlyBinaryLittleEndian, 1},
      {"ply\rformat binary_big_endian 1.0\r\nend_header\r\n\n", true, kPlyBinaryBigEndian, '\n'},
  };
  for (const Case& c : cases) {
    ParsedPly ply(c.header);
    EXPECT_EQ(ply.input != nullptr, c.accepted) << c.header;
    if (ply.input) {
      EXPECT_EQ(ply.input->format, c.format) << c.header;
      // Checks that the stream stands exactly at the body's first byte. For example, a header
      // ending "end_header\r" followed by "\n" must give '\n', not the byte after it.
      EXPECT_EQ(ply.input->stream.GetChar(), c.next) << c.header;
    }
  }
}

TEST(PlyHeader, TypeNamesAndTheirOlderAliases) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"int8", 1},  {"char", 1},   {"int16", 2},  {"short", 2},  {"int32", 3},   {"int", 3},
               {"uint8", 4}, {"uchar", 4},  {"uint16", 5}, {"ushort", 5}, {"uint32", 6},  {"uint", 6},
               {"float32", 7}, {"float", 7}, {"float64", 8}, {"double", 8}, {"int64", 0}, {"Float", 0}};
  // Codes 1 to 8 cover the sized names and their aliases. Any other name, including int64 and a
  // differently cased "Float", gives 0.
  for (const Case& c : cases) EXPECT_EQ(ply_type_code(c.name), c.code) << c.name;
}

TEST(PlyHeader, ElementsPropertiesCommentsAndObjInfoAreKept) {
  ParsedPly ply(
      "ply\nformat ascii 1.0\ncomment   first\tsecond third\nobj_info made here\n"
      "element vertex 1\nproperty float x\nproperty list uint8 int32 vertex_indices\n"
      "element edge 0\nproperty string name\nend_header\n1 0\n");
  ASSERT_NE(ply.input, nullptr);
  ASSERT_EQ(ply.input->comments.size(), 1u);
  // The comment's run of spaces and its tab each become one space.
  EXPECT_EQ(ply.input->comments[0], "first second third");
  ASSERT_EQ(ply.input->objInfo.size(), 1u);
  EXPECT_EQ(ply.input->objInfo[0], "made here");
  ASSERT_EQ(ply.input->elements.size(), 2u);
  const PlyElementInfo& vertex = ply.input->elements[0];
  EXPECT_EQ(vertex.name, "vertex");
  EXPECT_EQ(vertex.instanceCount, 1);
  ASSERT_EQ(vertex.properties.size(), 2u);
  EXPECT_EQ(vertex.properties[1].kind, kPlyList);
  EXPECT_EQ(vertex.properties[1].countFileType, kPlyUint8);
  EXPECT_EQ(vertex.properties[1].fileType, kPlyInt32);
  EXPECT_EQ(ply.input->elements[1].properties[0].kind, kPlyString);
  EXPECT_EQ(ply_find_element(ply.input, "edge"), &ply.input->elements[1]);
  // Element lookup is case-sensitive.
  EXPECT_EQ(ply_find_element(ply.input, "Edge"), nullptr);
}

TEST(PlyHeader, CountsTheFileCannotHoldAreRefused) {
  // 1,000,000 binary vertices of 12 bytes cannot be in a file of a few dozen bytes.
  ParsedPly big("ply\nformat binary_little_endian 1.0\nelement vertex 1000000\nproperty float x\n"
                "property float y\nproperty float z\nend_header\n0123456789ab");
  // Three floats make 12 bytes a vertex, so a million need 12,000,000 bytes, and the 12 body bytes
  // hold exactly one.
  EXPECT_EQ(big.input, nullptr);
  // Where the body ends: one whole vertex of 12 bytes.
  EXPECT_EQ(big.shortBody.element, "vertex");
  EXPECT_EQ(big.shortBody.instances, 1000000);
  EXPECT_EQ(big.shortBody.whole, 1);
  ParsedPly huge("ply\nformat ascii 1.0\nelement vertex 2147483647\nproperty float x\nend_header\n1\n");
  EXPECT_EQ(huge.input, nullptr);
  EXPECT_EQ(huge.shortBody.element, "vertex");
  // An ASCII body has no fixed instance size, so whole cannot be counted.
  EXPECT_EQ(huge.shortBody.whole, -1);  // ASCII lines have no one size
  // After whole vertices, faces of lists: their sizes do not tell how many are whole.
  std::string faces = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nelement face 9\n"
                      "property list uchar int vertex_indices\nend_header\n";
  AppendFloat(&faces, 1.0f);
  // The vertex's 4 bytes are whole, but a face's size depends on its count byte (3 here), so whole
  // is -1.
  ParsedPly lists(faces + "\3");
  EXPECT_EQ(lists.input, nullptr);
  EXPECT_EQ(lists.shortBody.element, "face");
  EXPECT_EQ(lists.shortBody.instances, 9);
  EXPECT_EQ(lists.shortBody.whole, -1);
  // Nine count bytes of 0 make nine empty faces of one byte each, exactly the body's size.
  ParsedPly fits(faces + std::string(9, '\0'));
  EXPECT_NE(fits.input, nullptr);
  EXPECT_TRUE(fits.shortBody.element.empty());
}

TEST(PlyLines, QuotedWordsCrLfAndLongLines) {
  ParsedPly ply("ply\nformat ascii 1.0\nend_header\n\"two words\" plain \"open end\r\n" + std::string(5000, 'a') +
                "\nlast");
  ASSERT_NE(ply.input, nullptr);
  // Returns true for each line split into words; quoted words keep their spaces, and the CR LF is
  // left out of lineText.
  ASSERT_TRUE(ply_split_line(ply.input));
  ASSERT_EQ(ply.input->words.size(), 3u);
  EXPECT_STREQ(ply.input->words[0], "two words");
  EXPECT_STREQ(ply.input->words[1], "plain");
  EXPECT_STREQ(ply.input->words[2], "open end");  // no closing quote: to the end of the line
  EXPECT_EQ(ply.input->lineText, "\"two words\" plain \"open end");
  // A line of 5000 characters is read whole (it was cut into one of 4094 and the rest).
  ASSERT_TRUE(ply_split_line(ply.input));
  ASSERT_EQ(ply.input->words.size(), 1u);
  EXPECT_EQ(std::string(ply.input->words[0]).size(), 5000u);
  ASSERT_TRUE(ply_split_line(ply.input));
  EXPECT_STREQ(ply.input->words[0], "last");
  // No line is left after "last", which needed no line end.
  EXPECT_FALSE(ply_split_line(ply.input));
}

TEST(PlyElements, ListsWithCountZeroQuotedStringsAndOtherProperties) {
  ParsedPly ply(
      "ply\nformat ascii 1.0\nelement face 3\nproperty float x\nproperty string label\n"
      "property list uchar int vertex_indices\nproperty float extra\nend_header\n"
      "1.5 \"a b\" 3 0 1 2 9\n2.5 c 0 8\n3.5 d 4 3 2 1 0 7\n");
  ASSERT_NE(ply.input, nullptr);
  PlyElementInfo* face = &ply.input->elements[0];
  ply_set_current_element(ply.input, face);
  ASSERT_TRUE(ply_request_property(ply.input, Scalar("x", kPlyFloat32, offsetof(FaceRecord, x))));
  ASSERT_TRUE(ply_request_property(ply.input, IntList("vertex_indices")));
  // An unknown property name is refused.
  EXPECT_FALSE(ply_request_property(ply.input, Scalar("nothing", kPlyFloat32, 0)));
  // Only the side block's slot and size recorded in face are needed here, so the returned object
  // is deleted at once.
  delete ply_collect_other_properties(ply.input, face, static_cast<int>(offsetof(FaceRecord, other)));
  ASSERT_GE(face->otherSlot, 0);
  // A string is held in the side block by its address (8 bytes here), followed by the 4-byte
  // float.
  EXPECT_EQ(face->otherSize, 8 + 4);  // the string's address, then the float

  FaceRecord r{};
  ASSERT_TRUE(ply_get_element(ply.input, &r));
  EXPECT_FLOAT_EQ(r.x, 1.5f);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.indices[0], 0);
  EXPECT_EQ(r.indices[2], 2);
  const char* side = static_cast<const char*>(r.other);
  const char* label;
  // properties[1].slot is now an offset within the side block; memcpy reads it without relying on
  // alignment.
  std::memcpy(&label, side + face->properties[1].slot, sizeof label);
  EXPECT_STREQ(label, "a b");
  float extra;
  std::memcpy(&extra, side + face->properties[3].slot, sizeof extra);
  EXPECT_FLOAT_EQ(extra, 9.0f);
  ply_release_record(face, &r);

  // The line "2.5 c 0 8" has a list length of 0, which gives count 0 and a null indices.
  ASSERT_TRUE(ply_get_element(ply.input, &r));
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.indices, nullptr);
  ply_release_record(face, &r);
  ASSERT_TRUE(ply_get_element(ply.input, &r));
  EXPECT_EQ(r.count, 4);
  // "4 3 2 1 0" lists indices 3,2,1,0, so the last one is 0.
  EXPECT_EQ(r.indices[3], 0);
  ply_release_record(face, &r);
}

TEST(PlyElements, BigAndLittleEndianFilesGiveTheSameRecords) {
  // Indexed by [big][face] so each endianness keeps its own records.
  FaceRecord records[2][2] = {};
  for (int big = 0; big < 2; ++big) {
    std::string bytes = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                        " 1.0\nelement face 2\nproperty double x\nproperty list ushort int vertex_indices\nend_header\n";
    for (int f = 0; f < 2; ++f) {
      double x = 1.25 + f;
      const char* p = reinterpret_cast<const char*>(&x);
      // Reverses the double's in-memory bytes to write it the other way round for the big-endian
      // file.
      if (big) for (int i = 7; i >= 0; --i) bytes.push_back(p[i]);
      else bytes.append(p, 8);
      AppendUint16(&bytes, 3, big);
      // Indices such as 100000*2+2 = 200002 need all four bytes, so a byte-order mistake cannot
      // pass unnoticed.
      for (int k = 0; k < 3; ++k) AppendInt32(&bytes, 100000 * (f + 1) + k, big);
    }
    ParsedPly ply(bytes, big ? "big.ply" : "little.ply");
    ASSERT_NE(ply.input, nullptr);
    PlyElementInfo* face = &ply.input->elements[0];
    ply_set_current_element(ply.input, face);
    ASSERT_TRUE(ply_request_property(ply.input, Scalar("x", kPlyFloat32, offsetof(FaceRecord, x))));
    ASSERT_TRUE(ply_request_property(ply.input, IntList("vertex_indices")));
    delete ply_collect_other_properties(ply.input, face, static_cast<int>(offsetof(FaceRecord, other)));
    for (int f = 0; f < 2; ++f) ASSERT_TRUE(ply_get_element(ply.input, &records[big][f]));
    for (int f = 0; f < 2; ++f) {
      // x is a double in the file but is requested as float32; 1.25 and 2.25 convert exactly.
      EXPECT_FLOAT_EQ(records[big][f].x, 1.25f + f);
      ASSERT_EQ(records[big][f].count, 3);
      EXPECT_EQ(records[big][f].indices[2], 100000 * (f + 1) + 2);
      ply_release_record(face, &records[big][f]);
    }
  }
}

TEST(PlyElements, MalformedInstancesFailInsteadOfReadingOn) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"unexpected end of an ASCII body", "ply\nformat ascii 1.0\nelement face 2\nproperty list uchar int v\nend_header\n3 0 1 2\n"},
      {"too few words on a line", "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int v\nend_header\n3 0 1\n"},
      {"negative list count", "ply\nformat ascii 1.0\nelement face 1\nproperty list int int v\nend_header\n-5 0 1\n"},
      {"huge list count", "ply\nformat ascii 1.0\nelement face 1\nproperty list int int v\nend_header\n2000000000 1 2\n"},
      {"type outside the table", "ply\nformat ascii 1.0\nelement face 1\nproperty int64 v\nend_header\n5\n"},
  };
  for (const Case& c : cases) {
    ParsedPly ply(c.body);
    ASSERT_NE(ply.input, nullptr) << c.what;
    PlyElementInfo* face = &ply.input->elements[0];
    ply_set_current_element(ply.input, face);
    ply_request_property(ply.input, IntList("v"));
    delete ply_collect_other_properties(ply.input, face, static_cast<int>(offsetof(FaceRecord, other)));
    bool all = true;
    FaceRecord r{};
    // Stops at the first failed instance; at least one instance of each case must fail.
    for (int i = 0; i < face->instanceCount && all; ++i) {
      all = ply_get_element(ply.input, &r);
      if (all) ply_release_record(face, &r);
    }
    EXPECT_FALSE(all) << c.what;
  }
  // A binary list whose count runs past the end of the file.
  std::string bytes = "ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list int int v\nend_header\n";
  // A length of 1<<28 ints asks for 1 GiB, while only 4 value bytes follow.
  AppendInt32(&bytes, 1 << 28);
  AppendInt32(&bytes, 0);
  ParsedPly ply(bytes);
  ASSERT_NE(ply.input, nullptr);
  PlyElementInfo* face = &ply.input->elements[0];
  ply_set_current_element(ply.input, face);
  ply_request_property(ply.input, IntList("v"));
  FaceRecord r{};
  // The read fails without first requesting the other properties.
  EXPECT_FALSE(ply_get_element(ply.input, &r));
}

TEST(PlyElements, OtherElementsAreReadPastAndKept) {
  ParsedPly ply("ply\nformat ascii 1.0\nelement edge 2\nproperty int a\nproperty list uchar int l\n"
                "element face 1\nproperty list uchar int v\nend_header\n1 2 5 6\n3 0\n3 7 8 9\n");
  ASSERT_NE(ply.input, nullptr);
  ply_set_current_element(ply.input, &ply.input->elements[0]);
  // Reads and keeps both edge instances, which leaves the stream at the face line "3 7 8 9".
  PlyOtherElement* other = ply_keep_other_element(ply.input);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->name, "edge");
  EXPECT_EQ(other->records.size(), 2u);
  PlyElementInfo* face = &ply.input->elements[1];
  ply_set_current_element(ply.input, face);
  ply_request_property(ply.input, IntList("v"));
  FaceRecord r{};
  ASSERT_TRUE(ply_get_element(ply.input, &r));
  // 7 shows the face was read from its own line, after both edge lines were passed.
  EXPECT_EQ(r.indices[0], 7);
  ply_release_record(face, &r);
}
