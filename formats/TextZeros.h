// Zero bytes in text, one rule for every text reader (the library's and our own): a crash or a
// copy that did not finish leaves zeros in place of what was written, so a zero with text after
// it, or one that cuts a line, stands where part of the file was lost. Zeros only from the end of
// the last line to the end of the file (a file padded to a block) lose nothing, and neither do a
// C string's terminator or a block's padding after a last line without its line end.
#pragma once

#include <cstddef>
#include <string>

// How the characters of a file are held: not as text (a binary format, or the binary form of a
// format that has both), or as text of one-, two- or four-byte units (UTF-16 and UTF-32 told by
// their byte-order mark).
enum class TextUnits { None, Bytes, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
unsigned UnitBytes(TextUnits units);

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
// file after text: after a line end of any length; after a last line without its line end, one
// zero or a padding that leaves the file a whole number of 512-byte blocks).
bool ZerosLoseNothing(const TextZeros& zeros);

// The first zeros of bytes read as text of units (None: not looked at).
TextZeros FindTextZeros(const unsigned char* bytes, size_t size, TextUnits units);

// The same over the first textBytes bytes of the file at path (the whole file by default), read
// in pieces with memchr; false when the file cannot be read (the reader says why).
bool FindTextZerosInFile(const char* path, TextUnits units, TextZeros* zeros,
                         unsigned long long textBytes = ~0ull);

// For zeros that lose text: "it holds 512 zero bytes from byte offset 4096 (line 1155) on, which
// no text file of this type holds: part of the file may have been lost there (...)"; empty when
// they lose nothing.
std::string TextZerosRefusal(const TextZeros& zeros);

// For zeros that lose nothing: "The file ends in 3 zero bytes after its text (from byte offset
// 120, line 9): they were passed over." Empty when there are none, or they lose text.
std::string TextZerosNote(const TextZeros& zeros);
