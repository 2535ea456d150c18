// The way back over arbitrary cards: the first byte chooses the code page
// (437 or 850) and transliteration. Each card read maps back to texts that
// are UTF-8; when they go into the code page they compose into a new
// record that the phonebook reader takes, holding exactly those texts.
#include <cstdlib>
#include <string_view>

#include "export/book_text.h"
#include "export/mapping_back.h"
#include "export/text.h"
#include "phonebook/composer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Tools {
  VcardReader reader;
  VcardCard card;
  MappedContact mapped;
  CodePage pages[2];
  TextDecoder decoder;
  BookTextEncoder encoders[4];
  RecordComposer composer;
  SharedParts shared;
  Tools() {
    LoadCodePage(437, pages[0]);
    LoadCodePage(850, pages[1]);
    for (int i = 0; i < 4; ++i) StartBookTextEncoder(encoders[i], pages[i & 1], i & 1 ? 850 : 437, i >= 2);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tools* t = new Tools;
  if (size < 1) return 0;
  BookTextEncoder& encoder = t->encoders[data[0] & 3];
  t->decoder.page = &t->pages[data[0] & 1];
  StartVcardReader(t->reader, ByteSpan(data + 1, size - 1));
  for (int cards = 0; cards < 64; ++cards) {
    const VcardStatus status = ReadVcard(t->reader, t->card);
    if (status == VcardStatus::kEnd) break;
    if (status != VcardStatus::kCard) continue;
    MapCardBack(t->card, t->mapped);
    Check(t->mapped.leftoverCount <= kMaxLeftovers && t->mapped.scratchUsed <= sizeof t->mapped.scratch);
    for (std::string_view text : t->mapped.texts)
      for (size_t i = 0; i < text.size();) {
        size_t k = Utf8Sequence(text, i);
        Check(k > 0);
        i += k;
      }
    BookTextRefusal refusal;
    if (!MakeBookEdit(encoder, t->decoder, nullptr, t->mapped, refusal)) {
      Check(refusal.problem != BookTextProblem::kNone);
      continue;
    }
    ComposedRecord made = ComposeNewRecord(t->composer, t->shared, encoder.edit);
    Check(made.refusal != ComposeRefusal::kReadBackDiffers);
    // Only the address item's total can pass a limit the texts each keep.
    Check(made.refusal == ComposeRefusal::kNone || made.refusal == ComposeRefusal::kAddressTooLong);
  }
  CloseVcardReader(t->reader);
  return 0;
}
