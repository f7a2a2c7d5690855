// ply_io: our reader of the PLY polygon file format. It parses the header into
// element and property descriptions, lets the caller say which properties it wants
// and where each goes in its own record (byte offsets), and reads the instances one
// at a time. Unwanted properties go to a side record, unwanted elements to a list of
// "other" elements. Only reads; diagnostics go to stderr.
//
// Unlike the classic form of this library every read reports failure to its caller,
// and every count and length taken from the file is checked against the bytes left
// before anything is sized by it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Type codes; 0 is a name that is not in the table.
enum PlyType {
  kPlyUnknown = 0,
  kPlyInt8 = 1,
  kPlyInt16 = 2,
  kPlyInt32 = 3,
  kPlyUint8 = 4,
  kPlyUint16 = 5,
  kPlyUint32 = 6,
  kPlyFloat32 = 7,
  kPlyFloat64 = 8
};
enum PlyFormat { kPlyAscii = 1, kPlyBinaryBigEndian = 2, kPlyBinaryLittleEndian = 3 };
enum PlyKind { kPlyScalar = 0, kPlyList = 1, kPlyString = 2 };
// How a line ends: at the file's end, in LF, in a CR alone, or in CR LF.
enum PlyLineEnd { kPlyFileEnd = 0, kPlyLf = 1, kPlyCr = 2, kPlyCrLf = 3 };

// Size in bytes of a type code, in the file and in memory (0 for code 0).
int ply_type_size(int type);

struct PlyPropertyInfo {
  std::string name;
  int fileType = 0;
  int memoryType = 0;
  int slot = 0;           // byte offset of the value (scalar) or block address (list, string)
  int kind = kPlyScalar;
  int countFileType = 0;
  int countMemoryType = 0;
  int countSlot = 0;      // byte offset of a list's count
};

struct PlyElementInfo {
  std::string name;
  int instanceCount = 0;
  std::vector<PlyPropertyInfo> properties;
  std::vector<char> wanted;  // 1 per property the caller asked for
  int otherSlot = -1;        // where the side record's address goes; -1 = none
  int otherSize = 0;
};

struct PlyOtherPropertySet {
  std::string elementName;
  int recordSize = 0;
  std::vector<PlyPropertyInfo> properties;
};

struct PlyOtherElement {
  std::string name;
  const PlyElementInfo* element = nullptr;  // its own layout: two elements may share a name
  int instanceCount = 0;
  std::vector<void*> records;  // each holds only the address of its side record
  PlyOtherPropertySet* propertySet = nullptr;
};

// Buffered reading of the file: the header, ASCII lines and binary items all come
// from here, and it knows how many bytes of the file are left.
struct PlyStream {
  std::FILE* file = nullptr;
  std::vector<unsigned char> buffer;
  size_t position = 0;
  size_t end = 0;
  long long fileSize = 0;      // -1 when unknown
  long long bufferStart = 0;   // file offset of buffer[0]
  // The text (the header, an ASCII body) is looked at for zeros as it is read: the file offset of
  // the first zero read, -1 while none is; the binary body is not looked at.
  bool lookForZeros = true;
  long long zeroAt = -1;

  long long Remaining() const;
  // Makes at least n bytes available unless the file ends first; the bytes available.
  size_t Fill(size_t n);
  bool Read(void* destination, size_t n);
  bool Skip(long long n);
  int GetChar();
};

struct PlyInput {
  PlyStream stream;
  int format = 0;
  float version = 0.0f;
  std::vector<PlyElementInfo> elements;
  std::vector<std::string> comments;
  std::vector<std::string> objInfo;
  PlyElementInfo* current = nullptr;
  std::vector<PlyOtherElement> otherElements;
  // The last line read: split into words in place, and its text (tabs as blanks).
  std::vector<char> line;
  std::string lineText;
  std::vector<char*> words;
  // The word of that line that holds a NUL byte (empty when none does).
  std::string nulWord;
  // The file's line (from 1) of the last line read, and whether the reading stopped at a
  // line longer than a line may be (64 MB).
  long long lineNumber = 0;
  bool lineTooLong = false;
  // Zeros that lose nothing (formats/TextZeros.h) ended the text: no line follows.
  bool textEnded = false;
  // How the last line read ended.
  int lineEnd = kPlyFileEnd;
  // File offsets from which the next LF and CR are looked for.
  long long lfAt = 0, crAt = 0;
  // Instances of the current element read so far, and why the last read failed, for the
  // user ("line 12 holds "-4", which is not a list length ..."; zeros where text was lost;
  // empty when not told).
  long long instance = 0;
  std::string refusal;

  PlyInput() = default;
  PlyInput(const PlyInput&) = delete;
  PlyInput& operator=(const PlyInput&) = delete;
  ~PlyInput();
};

// Where a body too short for its header's counts ends, as far as the header can tell.
struct PlyShortBody {
  std::string element;       // the element the body ends in; empty when the counts fit
  long long instances = 0;   // the instances the header declares for it
  long long whole = -1;      // those there are bytes for; -1 when the sizes cannot tell
  std::string refusal;       // or why the header is refused, for the user (a count, a line); empty when not told
};

// Parses and checks the header; on success the stream stands right after the line end of
// "end_header" (before binary data, the line end the header's lines use).
// Null for anything that is not a PLY header, and for counts the file is too short for
// (*shortBody, when given, says where it ends, or names the count or line refused). The
// caller keeps the file open and closes it.
PlyInput* ply_parse_header(std::FILE* file, int* elementCount, std::vector<std::string>* elementNames,
                           PlyShortBody* shortBody = nullptr);
// Reads one line (of any length up to 64 MB) and splits it; false at the end of the file.
bool ply_split_line(PlyInput* input);
// The same words for a body line, without the line text (the fast path of ASCII bodies).
bool ply_split_body_line(PlyInput* input);
bool ply_declare_element(PlyInput* input, const std::vector<char*>& words);
bool ply_declare_property(PlyInput* input, const std::vector<char*>& words);
int ply_type_code(const char* name);
void ply_keep_comment(PlyInput* input, const char* text);
void ply_keep_obj_info(PlyInput* input, const char* text);
PlyElementInfo* ply_find_element(PlyInput* input, const char* name);
// Makes element the current element (the caller's own element step).
void ply_set_current_element(PlyInput* input, PlyElementInfo* element);
// Instance i of an element as a refusal names it: "face 3", "triangle strip 3", "vertex 3",
// or ""edge" element 3".
std::string ply_instance_name(const std::string& element, long long i);
// For the current element: asks for the property named in wanted and says where it goes.
bool ply_request_property(PlyInput* input, const PlyPropertyInfo& wanted);
// Makes element current; its unwanted properties get a side record whose address goes to slot.
PlyOtherPropertySet* ply_collect_other_properties(PlyInput* input, PlyElementInfo* element, int slot);
void ply_layout_other_properties(PlyElementInfo* element);
// Reads every instance of the current element into the input's other-element list.
PlyOtherElement* ply_keep_other_element(PlyInput* input);
// Reads the next instance of the current element into record; false when the file
// is short, malformed or holds a type outside the table (nothing is left half-owned:
// the blocks of a failed instance are released).
bool ply_get_element(PlyInput* input, void* record);
// Releases the list blocks, strings and side record that ply_get_element stored in record.
void ply_release_record(const PlyElementInfo* element, void* record);

struct PlyItem {
  int i = 0;
  unsigned u = 0;
  double d = 0.0;
};
bool get_ascii_item(const char* word, int type, PlyItem* item);
// The item of a word read whole as number ("2.55e2" is 255, where get_ascii_item reads the
// leading digits 2): integer types take it truncated toward zero, saturated as there.
bool get_number_item(double number, int type, PlyItem* item);
bool get_binary_item(PlyStream* stream, int format, int type, PlyItem* item);
bool store_item(void* address, int memoryType, const PlyItem& item);

// Closes nothing: releases the input with its descriptions and other elements.
void ply_free_input(PlyInput* input);
