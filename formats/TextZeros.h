// Zero bytes in text, one rule for every text reader (the library's and our own): a crash or a
// copy that did not finish leaves zeros in place of what was written, so a zero with text after
// it, or one that cuts a line, stands where part of the file was lost. Zeros that end the file lose
// nothing only where a writer puts them: one zero (a C string's terminator), or a block's padding
// (fewer zeros than a block, the file ending on the block's boundary). Any other run of zeros to the
// end stands where the rest of the text was lost (a crash while saving zeroes what it had not
// written, from a line's start as often as from inside one).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// How the characters of a file are held: not as text (a binary format, or the binary form of a
// format that has both), or as text of one-, two- or four-byte units (UTF-16 and UTF-32 told by
// their byte-order mark, or without one by the zero bytes beside the first characters).
enum class TextUnits { None, Bytes, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
unsigned UnitBytes(TextUnits units);
// "UTF-16" or "UTF-32" for wide units, else null.
const char* UnitsName(TextUnits units);

// How text that begins with these bytes is held: wide by its byte-order mark, or without one when
// its first characters are ASCII each beside one or three zero bytes (the way UTF-16 and UTF-32
// hold them); Bytes otherwise (ASCII, UTF-8 with or without its mark).
TextUnits TextUnitsOfBeginning(const unsigned char* head, size_t size);
// The byte-order mark's length at the beginning (UTF-8's 3, UTF-16's 2, UTF-32's 4), or 0.
size_t ByteOrderMarkLength(const unsigned char* head, size_t size);

// The first run of zeros in a text: where it begins, how long it is and what stands around it.
struct TextZeros {
  bool found = false;
  unsigned long long at = 0;     // byte offset of the first zero
  long long line = 0;            // its line, 1 for the first
  unsigned long long count = 0;  // zero units in the run
  unsigned unit = 1;             // bytes of a unit
  bool toTheEnd = false;         // nothing but zeros follows the run
  bool afterLineEnd = false;     // the run begins right after a line end (LF or CR)
};

// The rule: true when no text was lost where the zeros stand (none, or a run to the end of the
// file after text of one zero, or of fewer zeros than a block of 512 to 4096 bytes whose boundary
// the file ends on).
bool ZerosLoseNothing(const TextZeros& zeros);

// The first zeros of bytes read as text of units (None: not looked at).
TextZeros FindTextZeros(const unsigned char* bytes, size_t size, TextUnits units);

// The same over the first textBytes bytes of the file at path (the whole file by default), read
// in pieces with memchr; false when the file cannot be read (the reader says why).
bool FindTextZerosInFile(const char* path, TextUnits units, TextZeros* zeros,
                         unsigned long long textBytes = ~0ull);

// The run of zeros whose first byte a reader met at byte offset first of the open file (its
// place in the file is left alone): its line and length, read from the file's start; false when
// the file cannot be read there.
bool FindTextZerosFrom(std::FILE* file, unsigned long long first, TextZeros* zeros);

// The file's last byte is a zero: only then can zeros end its text, which its reader, seeing zeros
// only inside the text it reads, would not tell.
bool FileEndsInZero(const char* path);

// Text a reader holds whole, by the rule: where zeros end it losing nothing, it is cut before them
// and *note says so (else empty); false with *refusal (TextZerosRefusal) for zeros that lose text.
bool CutTextAtZeros(std::string* text, TextUnits units, std::string* refusal, std::string* note);

// For zeros that lose text: "it holds 512 zero bytes from byte offset 4096 (line 1155) on, which
// no text file of this type holds: part of the file may have been lost there (...)"; empty when
// they lose nothing.
std::string TextZerosRefusal(const TextZeros& zeros);

// For zeros that lose nothing: "The file ends in 3 zero bytes after its text (from byte offset
// 120, line 9): they were passed over." Empty when there are none, or they lose text.
std::string TextZerosNote(const TextZeros& zeros);
