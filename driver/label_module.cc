#include "driver/label_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "base/path_parts.h"

#ifndef NUMBRIX_LABELS_MODULE_DIR
#define NUMBRIX_LABELS_MODULE_DIR "."
#endif

namespace {

// The machine this program was built for, as ELF names it (0: not checked).
#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#else
constexpr unsigned kMachine = 0;
#endif
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);

// The end of `count` entries of `size` bytes at `offset`; past any file
// when the figures overflow.
uint64_t TableEnd(uint64_t offset, uint64_t count, uint64_t size) {
  uint64_t end;
  return __builtin_add_overflow(offset, count * size, &end) ? UINT64_MAX : end;
}

std::string CutShort(uint64_t size, uint64_t end) {
  return "cut short: it has " + std::to_string(size) + " bytes where its contents run to " +
         (end == UINT64_MAX ? std::string("more") : std::to_string(end));
}

[[noreturn]] void FailModule(const std::string& path, std::string why) {
  Failure failure;
  failure.reason = Reason::kCannotOpenInput;
  failure.file.typed = path;
  failure.detail = std::move(why);
  Fail(std::move(failure));
}

const char kReinstall[] = "; install numbrix again to mend it";

// What the renderer's libraries, fontconfig's cache and Pango's font
// threads take at most beyond what the program holds before them (about
// 20 MiB for a sheet), with room for a system of more fonts.
constexpr size_t kRendererRoom = size_t{28} << 20;
constexpr size_t kFontThreadStack = size_t{1} << 20;

// fontconfig crashes and GLib aborts where memory runs out under them, so
// the room they need is made sure of before they are loaded. Pango's font
// threads would each take a malloc arena of 64 MiB and a stack of
// `ulimit -s`: they share the program's arena and have a stack of their own
// size, so that the room is the same under any limit.
void MakeRoomForRenderer() {
  mallopt(M_ARENA_MAX, 1);
  pthread_attr_t threads;
  if (pthread_attr_init(&threads) == 0) {
    if (pthread_attr_setstacksize(&threads, kFontThreadStack) == 0) pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
  }
  void* room = mmap(nullptr, kRendererRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return;
  }
  munmap(room, kRendererRoom);
}

// True for the loader's words for a library it had no memory to map.
bool ShortOfMemory(const char* why) {
  for (const char* words : {"cannot map", "failed to map segment", "cannot allocate memory", "cannot create shared object"})
    if (strcasestr(why, words)) return true;
  return false;
}

// The module at `path`, checked and loaded; null when there is no file.
const LabelPdfApi* LoadFrom(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    FailModule(path, "the label sheets' renderer cannot be read: " + std::string(std::strerror(errno)) +
                         "; give it read permission (chmod a+r) or install numbrix again");
  }
  struct stat info{};
  uint8_t head[sizeof(Header)] = {}, segments[4096] = {};
  ssize_t headBytes = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? pread(fd, head, sizeof head, 0) : -1;
  ssize_t segmentBytes = 0;
  if (headBytes == static_cast<ssize_t>(sizeof head)) {
    Header h;
    std::memcpy(&h, head, sizeof h);
    size_t want = std::min<uint64_t>(sizeof segments, uint64_t{h.e_phnum} * h.e_phentsize);
    if (h.e_phoff < static_cast<uint64_t>(info.st_size)) segmentBytes = pread(fd, segments, want, static_cast<off_t>(h.e_phoff));
  }
  const int readError = errno;
  close(fd);
  if (!S_ISREG(info.st_mode)) FailModule(path, "the label sheets' renderer is not a regular file" + std::string(kReinstall));
  if (headBytes < 0 || segmentBytes < 0)
    FailModule(path, "the label sheets' renderer cannot be read: " + std::string(std::strerror(readError)) + kReinstall);
  std::string fault = ModuleImageFault(head, static_cast<size_t>(headBytes), segments, static_cast<size_t>(segmentBytes),
                                       static_cast<uint64_t>(info.st_size));
  if (!fault.empty()) FailModule(path, "the label sheets' renderer is damaged: " + fault + kReinstall);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    if (why && ShortOfMemory(why)) throw std::bad_alloc();
    FailModule(path, "the label sheets' renderer cannot be loaded: " + std::string(why ? why : "dlopen failed") + kReinstall);
  }
  auto entry = reinterpret_cast<const LabelPdfApi* (*)()>(dlsym(module, kLabelPdfEntry));
  if (!entry) FailModule(path, std::string("the label sheets' renderer has no ") + kLabelPdfEntry +
                                   ": it is not this numbrix-export's module" + kReinstall);
  return entry();
}

}  // namespace

std::string ModuleImageFault(const uint8_t* head, size_t headBytes, const uint8_t* segments, size_t segmentBytes,
                             uint64_t size) {
  Header h;
  if (std::memcmp(head, ELFMAG, std::min<size_t>(SELFMAG, headBytes)) != 0)
    return "it is not a library (it does not begin as ELF files do)";
  if (headBytes < sizeof h || size < sizeof h) return CutShort(size, sizeof h);
  std::memcpy(&h, head, sizeof h);
  if (h.e_ident[EI_CLASS] != kClass || h.e_ident[EI_DATA] != kData || (kMachine && h.e_machine != kMachine))
    return "it is a library for another kind of machine";
  if (h.e_type != ET_DYN) return "it is not a shared library";
  if (h.e_phentsize != sizeof(Segment) || h.e_phnum == 0) return "its table of segments is not one";
  uint64_t end = std::max(TableEnd(h.e_phoff, h.e_phnum, h.e_phentsize),
                          h.e_shoff ? TableEnd(h.e_shoff, h.e_shnum, h.e_shentsize) : 0);
  for (size_t i = 0; (i + 1) * sizeof(Segment) <= segmentBytes; ++i) {
    Segment s;
    std::memcpy(&s, segments + i * sizeof s, sizeof s);
    if (s.p_type == PT_LOAD || s.p_type == PT_DYNAMIC) end = std::max(end, TableEnd(s.p_offset, 1, s.p_filesz));
  }
  return end > size ? CutShort(size, end) : std::string();
}

const LabelPdfApi* LoadLabelRenderer() {
  char program[4096];
  ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  program[n > 0 ? n : 0] = 0;
  const std::string_view programFolder = SplitPath(program).folder;
  if (programFolder.empty()) FailModule(kLabelPdfModule, "the program's folder is not known (is /proc mounted?)");
  MakeRoomForRenderer();
  for (const char* folder : {"", NUMBRIX_LABELS_MODULE_DIR "/"}) {
    std::string path = std::string(programFolder) + folder + kLabelPdfModule;
    if (const LabelPdfApi* api = LoadFrom(path)) return api;
  }
  FailModule(kLabelPdfModule, std::string("the label sheets' renderer is neither beside the program nor in ") +
                                  NUMBRIX_LABELS_MODULE_DIR + " from it: numbrix-export was built or installed "
                                  "without cairo and Pango; install it again with them to make label sheets");
}
