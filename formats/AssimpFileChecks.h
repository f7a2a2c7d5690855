// Checks of text formats that Assimp reads without a word where a number is missing or is a
// word (it takes 0 or a default for it and shows a point the file never gave), or where part of
// the file is lost (it reads what is left as if it were all). The import helper runs them before
// the library reads such a file.
#pragma once

#include <cstddef>
#include <string>

#include "formats/TextZeros.h"

// Classic NFF: every point of a polygon (p: x y z; pp: and a normal; tpp: and u v) and every
// shape (s, dod, oct, tet, hex: a centre and a radius; c: two lines of a centre and a radius)
// holds its numbers, and the file does not end in a material (f), where a file cut short ends.
// A Sense8 file (which begins "nff") is left to the library. False with the refusal for the user.
bool CheckNffRecords(const std::string& text, std::string* refusal);

// Ogre XML meshes: every number a vertex holds (its position's, normal's, tangent's, binormal's
// and texture coordinates' attributes) is one number as a whole, not a word the library reads
// as 0 or a number followed by a word. False with the refusal for the user.
bool CheckOgreXmlVertices(const std::string& text, std::string* refusal);

// Text formats the library reads as if a copy cut short were all: what a whole file has that a
// cut one lacks, checked before the library reads it. IFC: its END-ISO-10303-21; line. MD5: its
// braces closed, as many meshes, frames and vert, tri and weight lines as it counts, each whole.
// SMD: each section's "end" line, whole triangles. An Unreal class (.uc): its closed
// defaultproperties block. LightWave scenes and motions: as many channels and keys as each motion
// and envelope counts, and a scene's camera. ASE: its braces closed. Caligari text: its END
// chunk. (The library itself refuses the cut copies of the other text formats that hold an end
// or counts.) Zeros that end the text are no part of it. False with the refusal for the user.
bool CheckTextIsWhole(const char* path, const std::string& text, std::string* refusal);

// How the file's characters are held, as the library reads it: not as text (a binary format, or
// the binary form of a format that has both, told by the file's beginning), or as text of one-,
// two- or four-byte units.
TextUnits TextUnitsOfFile(const char* path, const unsigned char* head, size_t size);

// Text holds no zero that stands where text was lost (formats/TextZeros.h): the refusal says
// where the zeros begin (byte offset and line) and how many there are; empty when there is none
// or they lose nothing.
std::string ZeroInTextRefusal(const unsigned char* bytes, size_t size, TextUnits units);
