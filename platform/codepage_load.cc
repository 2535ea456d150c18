// The code page's table built through iconv, and what follows from the
// table alone: which code pages can be read, which bytes are controls.
#include <iconv.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"

namespace {

void SetReplacement(CodePage& page, int b) {
  page.length[b] = 3;
  std::memcpy(page.utf8[b], kUtf8Replacement, 3);
}

// glibc knows the DOS code pages as CP437, IBM850 ...; try the usual names.
iconv_t OpenConverter(int number) {
  char name[32];
  for (const char* form : {"CP%d", "IBM%d"}) {
    std::snprintf(name, sizeof name, form, number);
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  }
  return reinterpret_cast<iconv_t>(-1);
}

// iconv says EINVAL, as for a name it does not know, also when it could
// not map its module for the page: a quarter MiB that cannot be mapped
// either tells the memory is short.
bool MemoryIsShort() {
  constexpr size_t kProbe = 256 * 1024;
  void* probe = mmap(nullptr, kProbe, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return errno == ENOMEM;
  munmap(probe, kProbe);
  return false;
}

// What one byte converts to alone, from a fresh state: false when it is
// held back or begins a longer sequence (the page cannot be read byte by
// byte); an unassigned byte gives U+FFFD.
bool ConvertAlone(iconv_t cd, int b, CodePage& page) {
  char in = static_cast<char>(b);
  char out[16];
  char* inPtr = &in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (result == static_cast<size_t>(-1)) {
    if (errno != EILSEQ) return false;
    SetReplacement(page, b);
    return true;
  }
  size_t made = sizeof out - outLeft;
  if (made == 0 || made > 4 || made != Utf8SequenceLength(static_cast<uint8_t>(out[0]))) return false;
  page.length[b] = static_cast<uint8_t>(made);
  std::memcpy(page.utf8[b], out, made);
  return true;
}

}  // namespace

CodePageLoad BuildCodePage(int number, CodePage& page) {
  if (number <= 0) return CodePageLoad::kUnknown;
  iconv_t cd = OpenConverter(number);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (MemoryIsShort()) throw std::bad_alloc();
    return CodePageLoad::kUnknown;
  }
  bool alone = true;
  for (int b = 0; b < 256 && alone; ++b) alone = ConvertAlone(cd, b, page);
  iconv_close(cd);
  if (!alone) return CodePageLoad::kNotByteByByte;
  page.number = number;
  page.asciiSame = true;
  for (int b = 32; b < 127; ++b)
    if (page.length[b] != 1 || page.utf8[b][0] != b) page.asciiSame = false;
  return CodePageLoad::kLoaded;
}

void ForEachCodePage(void (*accepted)(int number, void* context), void* context) {
  CodePage page;  // 1.3 KiB of scratch, rebuilt for each number
  for (int number = 1; number <= 99999; ++number)
    if (BuildCodePage(number, page) == CodePageLoad::kLoaded) accepted(number, context);
}

std::string CodePageList() {
  std::string numbers;
  ForEachCodePage([](int number, void* text) { *static_cast<std::string*>(text) += std::to_string(number) + "\n"; },
                  &numbers);
  return numbers;
}

// By the character each byte decodes to: in the EBCDIC pages (273, 500,
// 1047 ...) byte 0x05 is TAB and 0x25 LF, while 0x09 and 0x0A are C1 controls.
ByteMask ControlBytes(const CodePage& page) {
  ByteMask mask;
  for (int b = 0; b < 256; ++b) {
    const uint8_t* s = page.utf8[b];
    bool c0 = page.length[b] == 1 && ((s[0] < 32 && s[0] != '\t' && s[0] != '\r' && s[0] != '\n') || s[0] == 127);
    bool c1 = page.length[b] == 2 && s[0] == 0xC2 && s[1] < 0xA0;  // U+0080..U+009F
    if (c0 || c1) mask.Set(static_cast<uint8_t>(b));
  }
  return mask;
}
