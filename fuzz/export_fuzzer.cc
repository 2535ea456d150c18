// The export's writers over arbitrary texts: the input's first bytes choose
// the code page and options, the rest is an address item's content and
// three headings and a note cut from it. Every format must write without
// faults, and a folded vCard 3.0 or 4.0 must keep every line within 75
// octets and every UTF-8 character whole; 2.1 folds only as it may. The
// label lines are built and decoded too.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "export/formats.h"
#include "export/label_lines.h"
#include "phonebook/reader.h"

namespace {

uint8_t drainBlock[4096];  // small, so that records drain many times
uint8_t written[1 << 20];
size_t writtenCount = 0;

void Keep(ByteOut& out) {
  size_t n = std::min(out.used, sizeof written - writtenCount);
  std::memcpy(written + writtenCount, out.data, n);
  writtenCount += n;
  out.used = 0;
}

bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

void CheckFoldedCard() {
  size_t line = 0;
  for (size_t i = 0; i < writtenCount; ++i) {
    if (written[i] == '\r' && i + 1 < writtenCount && written[i + 1] == '\n') {
      // A fold goes on after a space; no line may begin inside a character.
      size_t next = i + 2 < writtenCount && written[i + 2] == ' ' ? i + 3 : i + 2;
      if (line > 75 || (next < writtenCount && Continuation(written[next]))) std::abort();
      line = 0;
      ++i;
      continue;
    }
    ++line;
  }
}

// Whether a line is a property's head that fills it alone, then at most
// one quoted-printable unit (a byte's "=XX", or a line end's "=0D=0A",
// which never splits) and the soft break's '='.
bool HeadAlone(const uint8_t* line, size_t length) {
  constexpr std::string_view kHead = "QUOTED-PRINTABLE:";
  const std::string_view text(reinterpret_cast<const char*>(line), length);
  const size_t at = text.find(kHead);
  return at != std::string_view::npos && length - at - kHead.size() <= 7;
}

// 2.1 folds only with --qp-fold: a quoted-printable line within 76
// octets with its soft break's '=' (but after a head that fills it), a
// plain one only before a blank.
void CheckCard21(bool folded) {
  bool qp = false;
  for (size_t start = 0, i = 0; i + 1 < writtenCount; ++i) {
    if (written[i] != '\r' || written[i + 1] != '\n') continue;
    const uint8_t* line = written + start;
    const size_t length = i - start;
    const bool soft = qp && length > 0 && line[length - 1] == '=';
    const bool next = i + 2 < writtenCount;
    const bool continued = next && (written[i + 2] == ' ' || written[i + 2] == '\t');
    if ((!folded && (soft || continued)) || (soft && length > 76 && !HeadAlone(line, length))) std::abort();
    if (!soft && !continued) {
      // The next property: quoted-printable when its parameters say so.
      qp = false;
      for (size_t k = i + 2; k + 16 <= writtenCount && written[k] != ':' && written[k] != '\r'; ++k)
        if (std::memcmp(written + k, "QUOTED-PRINTABLE", 16) == 0) qp = true;
    }
    start = i + 2;
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TextDecoder decoder;
  static CodePage pages[2];
  static bool loaded = LoadCodePage(437, pages[0]) && LoadCodePage(866, pages[1]);
  if (!loaded || size < 4 || size > 65535) return 0;
  const uint8_t control = data[0];
  decoder.page = &pages[control & 1];
  decoder.replace = control & 2 ? ControlBytes(*decoder.page) : ByteMask{};
  Contact contact;
  ByteSpan rest(data + 4, size - 4);
  DecodeAddressContent(rest, contact.fields);
  contact.indexHeading = rest.first(std::min<size_t>(rest.size(), data[1]));
  contact.nameHeading = rest.subspan(rest.size() / 2);
  contact.phoneHeading = rest.first(std::min<size_t>(rest.size(), data[2]));
  contact.note = rest.subspan(std::min<size_t>(rest.size(), data[3]));
  contact.book = "FUZZ.ADR";
  contact.offset = size;
  // The label sheet is not a byte stream: its lines, decoded, must each lie
  // within the label's text.
  static LabelLines label;
  static DecodedLabel decoded;
  if (BuildLabelLines(contact, control & 16, label)) {
    DecodeLabel(label, [](ByteSpan piece, std::string& out) { out += Decode(decoder, piece); }, decoded);
    for (int i = 0; i < decoded.count; ++i)
      if (decoded.lines[i].data() < decoded.text.data() ||
          decoded.lines[i].data() + decoded.lines[i].size() > decoded.text.data() + decoded.text.size())
        std::abort();
  }
  for (const FormatRow& row : Formats()) {
    if (!row.write) continue;
    ByteOut out{drainBlock, sizeof drainBlock, 0, Keep, nullptr};
    ExportSink sink{&out, &decoder, !(control & 4), (control & 8) != 0, (control & 16) != 0};
    writtenCount = 0;
    WriteStreamHead(row.format, sink);
    WriteContact(row.format, sink, contact);
    Flush(out);
    if (row.format == Format::kVcard21) CheckCard21(sink.qpFold);
    else if (row.vcard && sink.fold) CheckFoldedCard();
  }
  return 0;
}
