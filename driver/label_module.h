// The label renderer's module (export/labels_pdf.h), found beside the
// program (the build tree) or where the install puts it, and checked before
// it is mapped: a module cut short by a failed copy would crash the program
// as it loads (SIGBUS past the file's end), so its ELF header and segments
// are read first and every fault is a message that says what to do.
#pragma once

#include <cstdint>
#include <string>

#include "export/labels_pdf.h"

// What is wrong with the module whose first bytes are `head` (as many as
// were read, up to 64) and program headers `segments` (`segmentBytes` of
// them, from the header's e_phoff), in a file of `size` bytes; empty when
// nothing is. A pure check of bytes, for the fuzzer too.
std::string ModuleImageFault(const uint8_t* head, size_t headBytes, const uint8_t* segments, size_t segmentBytes,
                             uint64_t size);

// Loads and checks the renderer; throws the Failure kCannotOpenInput that
// names the module and what is wrong with it.
const LabelPdfApi* LoadLabelRenderer();
