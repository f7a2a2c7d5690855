// Checks of text formats that Assimp reads without a word where a number is missing or is a
// word (it takes 0 or a default for it and shows a point the file never gave), or where part of
// the file is lost (it reads what is left as if it were all). The import helper runs them before
// the library reads such a file.
#pragma once

#include <cstddef>
#include <string>

// Classic NFF: every point of a polygon (p: x y z; pp: and a normal; tpp: and u v) and every
// shape (s, dod, oct, tet, hex: a centre and a radius; c: two lines of a centre and a radius)
// holds its numbers, and the file does not end in a material (f), where a file cut short ends.
// A Sense8 file (which begins "nff") is left to the library. False with the refusal for the user.
bool CheckNffRecords(const std::string& text, std::string* refusal);

// Ogre XML meshes: every number a vertex holds (its position's, normal's, tangent's, binormal's
// and texture coordinates' attributes) is one number as a whole, not a word the library reads
// as 0 or a number followed by a word. False with the refusal for the user.
bool CheckOgreXmlVertices(const std::string& text, std::string* refusal);

// How the characters of a file the library reads are held: not as text (a binary format, or
// the binary form of a format that has both, told by the file's beginning), or as text of one-,
// two- or four-byte units (UTF-16 and UTF-32 told by their byte-order mark).
enum class TextUnits { None, Bytes, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
TextUnits TextUnitsOfFile(const char* path, const unsigned char* head, size_t size);

// Text holds no zero character: where one stands, a crash or a copy that did not finish zeroed
// that part of the file. The refusal says where the zeros begin (byte offset and line) and how
// many there are; empty when there is none.
std::string ZeroInTextRefusal(const unsigned char* bytes, size_t size, TextUnits units);

// The same for the file at path; true when it is no text or holds no zero (or cannot be read:
// the library says why). False with the refusal for the user.
bool CheckTextHoldsNoZero(const char* path, std::string* refusal);
