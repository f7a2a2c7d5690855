/*
 * Prepares the text of a file for the import library and serves it to the library.
 * PrepareLibraryText reads the first 64 bytes to tell the text units and refuses UTF-16 or UTF-32
 * text outside the XML formats. It then either scans the file for zero bytes in pieces, or reads
 * it whole to cut zeros, convert wide text to UTF-8 and drop a UTF-8 byte-order mark.
 * ImportLibraryText gives aiImportFileEx a file system whose Open serves the prepared string for
 * path itself and the disk for every other file; the ServedText it points at lives only for that
 * call.
 */
#include "formats/LibraryText.h"

#include <assimp/cfileio.h>
#include <assimp/cimport.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/AssimpFileChecks.h"
#include "formats/TextZeros.h"

namespace {

// The comparison ignores case, so "MODEL.DAE" matches ".dae".
bool HasEnding(const char* path, const char* ending) {
  const size_t n = std::strlen(path), e = std::strlen(ending);
  return n >= e && strcasecmp(path + n - e, ending) == 0;
}

// Read straight into the string, sized by the file: no copy of it passes through a buffer.
bool ReadAll(const char* path, std::string* bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  // If the seek or ftell fails, size is -1 and the string starts empty; the loop below then reads
  // the whole file.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  bytes->resize(size > 0 ? static_cast<size_t>(size) : 0);
  size_t got = bytes->empty() ? 0 : std::fread(&(*bytes)[0], 1, bytes->size(), file);
  bytes->resize(got);
  // A file that grew meanwhile, or whose size could not be told, is read on to its end.
  char buffer[1 << 16];
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
  // ferror is checked because a zero from fread alone does not tell the end of the file from a
  // read error.
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

// Encodes 1 to 4 bytes by range. For example, 0xE9 becomes 0xC3 0xA9 (0xC0|3, then 0x80|0x29).
void AppendUtf8(std::string* out, unsigned long c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// A unit that is no character becomes U+FFFD.
std::string Utf8OfWideText(const std::string& bytes, TextUnits units) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned unit = UnitBytes(units);
  const bool big = units == TextUnits::Utf16BE || units == TextUnits::Utf32BE;
  auto at = [&](size_t i) {
    unsigned long c = 0;
    // Builds a unit from its bytes, with the first byte highest when big-endian. The UTF-16LE
    // bytes 0x41 0x00 give 0x41.
    for (unsigned k = 0; k < unit; ++k) c |= static_cast<unsigned long>(p[i + k]) << 8 * (big ? unit - 1 - k : k);
    return c;
  };
  std::string out;
  out.reserve(bytes.size() / unit + 16);
  // A trailing partial unit is dropped. The loop starts past the byte-order mark, so the mark
  // never reaches the output.
  const size_t whole = bytes.size() - bytes.size() % unit;
  for (size_t i = ByteOrderMarkLength(p, bytes.size()); i < whole; i += unit) {
    unsigned long c = at(i);
    // A high surrogate followed by a low one makes one character. D83D DE00 gives 0x10000 +
    // (0x3D<<10) + 0x200 = 0x1F600.
    if (unit == 2 && c >= 0xD800 && c < 0xDC00 && i + 2 < whole && at(i + 2) >= 0xDC00 && at(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (at(i + 2) - 0xDC00);
      i += 2;
    }
    // A lone surrogate, or a value past U+10FFFF (possible with 32-bit units), becomes U+FFFD.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
    AppendUtf8(&out, c);
  }
  // The text is now UTF-8, so a declared encoding is rewritten to match. Only a quoted value found
  // before "?>" is changed; any failed find yields npos and leaves the text as it is.
  if (out.compare(0, 5, "<?xml") == 0) {
    const size_t end = out.find("?>");
    const size_t name = out.find("encoding", 0);
    const size_t open = name < end ? out.find_first_of("\"'", name) : std::string::npos;
    const size_t close = open < end ? out.find(out[open], open + 1) : std::string::npos;
    if (close < end) out.replace(open + 1, close - open - 1, "UTF-8");
  }
  return out;
}

namespace {

// ---- the file served from memory ------------------------------------------------------------

struct ServedFile {
  std::FILE* disk = nullptr;     // another file, read from the disk
  const std::string* text = nullptr;
  size_t at = 0;
};

struct ServedText {
  const char* path;
  const std::string* text;
};

size_t Read(aiFile* file, char* into, size_t size, size_t count) {
  auto* f = reinterpret_cast<ServedFile*>(file->UserData);
  if (f->disk) return std::fread(into, size, count, f->disk);
  if (size == 0) return 0;
  // Only whole items are copied, as fread does; size 0 returns early so the division is never by
  // zero.
  const size_t items = std::min(count, (f->text->size() - f->at) / size);
  std::memcpy(into, f->text->data() + f->at, items * size);
  f->at += items * size;
  return items;
}
size_t Write(aiFile*, const char*, size_t, size_t) { return 0; }
size_t Tell(aiFile* file) {
  auto* f = reinterpret_cast<ServedFile*>(file->UserData);
  return f->disk ? static_cast<size_t>(std::ftell(f->disk)) : f->at;
}
// For a disk file, the position is restored after measuring, so a Size call between reads does not
// move the read position.
size_t Size(aiFile* file) {
  auto* f = reinterpret_cast<ServedFile*>(file->UserData);
  if (!f->disk) return f->text->size();
  const long here = std::ftell(f->disk);
  std::fseek(f->disk, 0, SEEK_END);
  const long size = std::ftell(f->disk);
  std::fseek(f->disk, here, SEEK_SET);
  return size < 0 ? 0 : static_cast<size_t>(size);
}
aiReturn Seek(aiFile* file, size_t offset, aiOrigin origin) {
  auto* f = reinterpret_cast<ServedFile*>(file->UserData);
  if (f->disk) {
    const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    return std::fseek(f->disk, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  // A target past the end fails and leaves the position unchanged; seeking exactly to the end
  // succeeds.
  const size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? f->at : f->text->size();
  if (base + offset > f->text->size()) return aiReturn_FAILURE;
  f->at = base + offset;
  return aiReturn_SUCCESS;
}
void Flush(aiFile*) {}

// Plain comparison first, then resolved paths, so "./a.obj" and "a.obj" match. A path that cannot
// be resolved counts as another file.
bool SameFile(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  char ra[PATH_MAX], rb[PATH_MAX];
  return realpath(a, ra) && realpath(b, rb) && std::strcmp(ra, rb) == 0;
}

// The served path is given its text even in a write mode, where Write stores nothing. Other files
// are opened from disk read-only, and a write or append mode is refused. The ServedFile is
// released into UserData and freed by Close.
aiFile* Open(aiFileIO* io, const char* name, const char* mode) {
  const auto* served = reinterpret_cast<const ServedText*>(io->UserData);
  auto state = std::make_unique<ServedFile>();
  if (SameFile(name, served->path)) {
    state->text = served->text;
  } else {
    if (std::strchr(mode, 'w') || std::strchr(mode, 'a')) return nullptr;
    state->disk = std::fopen(name, "rb");
    if (!state->disk) return nullptr;
  }
  auto* file = new aiFile{Read, Write, Tell, Size, Seek, Flush, reinterpret_cast<aiUserData>(state.release())};
  return file;
}

void Close(aiFileIO*, aiFile* file) {
  if (!file) return;
  auto* f = reinterpret_cast<ServedFile*>(file->UserData);
  if (f->disk) std::fclose(f->disk);
  delete f;
  delete file;
}

}  // namespace

bool IsLibraryXmlFormat(const char* path) {
  for (const char* ending : {".dae", ".xgl", ".mesh.xml", ".meshxml", ".irr", ".irrmesh"})
    if (HasEnding(path, ending)) return true;
  return false;
}

std::string LibraryWideTextRefusal(TextUnits units) {
  return std::string("it is ") + UnitsName(units) +
         " text, which the library does not read in this format (it reads ASCII and UTF-8 text)";
}

bool PrepareLibraryText(const char* path, bool wantWhole, LibraryText* text, std::string* refusal) {
  *text = LibraryText();
  refusal->clear();
  unsigned char head[64] = {};  // the longest beginning told apart is "Kaydara FBX Binary"
  size_t got = 0;
  if (std::FILE* file = std::fopen(path, "rb")) {
    got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
  }
  const TextUnits units = TextUnitsOfFile(path, head, got);
  // A file that is not text is left to the library untouched, with isText false.
  if (units == TextUnits::None) return true;
  text->isText = true;
  const bool wide = units != TextUnits::Bytes;
  if (wide && !IsLibraryXmlFormat(path)) {
    *refusal = LibraryWideTextRefusal(units);
    return false;
  }
  const bool mark = ByteOrderMarkLength(head, got) > 0;
  // The file is read whole where the checks want it or its text is to be changed; else the look
  // for zeros reads it in pieces, and the library reads the file itself.
  if (!wantWhole && !wide && !mark && !FileEndsInZero(path)) {
    TextZeros zeros;
    if (!FindTextZerosInFile(path, units, &zeros)) return true;  // the library says why it cannot read it
    *refusal = TextZerosRefusal(zeros);
    return refusal->empty();
  }
  // If reading fails, held stays false and the library reads the file itself.
  if (!ReadAll(path, &text->bytes)) {
    text->bytes.clear();
    return true;  // the library says why
  }
  text->held = true;
  const size_t size = text->bytes.size();
  if (!CutTextAtZeros(&text->bytes, units, refusal, &text->zerosNote)) return false;
  // changed is true when zeros were cut, so the shorter text replaces the file.
  text->changed = text->bytes.size() != size;
  if (wide) {
    text->bytes = Utf8OfWideText(text->bytes, units);
    text->changed = true;
  } else if (mark) {
    // The first 3 bytes are erased, the length of a UTF-8 byte-order mark.
    text->bytes.erase(0, 3);
    text->changed = true;
  }
  return true;
}

const aiScene* ImportLibraryText(const char* path, const std::string& text, unsigned flags) {
  ServedText served{path, &text};
  // served and io live on the stack, so they are valid only for the duration of aiImportFileEx.
  aiFileIO io{Open, Close, reinterpret_cast<aiUserData>(&served)};
  return aiImportFileEx(path, flags, &io);
}
