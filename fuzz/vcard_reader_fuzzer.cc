// The vCard reader over arbitrary bytes: the first byte chooses how many
// bytes the source gives at a time (0: the input read whole). Every card
// read must keep its texts inside its store, every text value must be
// UTF-8, and reading whole or in pieces must give the same cards. A card
// read is merged into one of the export's as a rewrite keeps it: the
// export's lines first, the card's kept lines, then its END.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "export/card_keep.h"
#include "export/text.h"
#include "export/vcard_reader.h"
#include "fuzz/pieces.h"

namespace {

void CheckText(const VcardCard& card, VcardText text, bool utf8) {
  Check(text.offset + uint64_t{text.length} <= card.used && card.used <= sizeof card.store);
  if (!utf8) return;
  std::string_view s = View(card, text);
  for (size_t i = 0; i < s.size();) {
    size_t k = Utf8Sequence(s, i);
    Check(k > 0);
    i += k;
  }
}

void CheckCard(const VcardCard& card) {
  Check(card.propertyCount <= kVcardMaxProperties && card.paramCount <= kVcardMaxParams &&
        card.valueCount <= kVcardMaxValues);
  for (uint32_t i = 0; i < card.propertyCount; ++i) {
    const VcardProperty& p = card.properties[i];
    Check(p.firstParam + uint64_t{p.paramCount} <= card.paramCount);
    Check(p.firstValue + uint64_t{p.valueCount} <= card.valueCount && p.valueCount > 0);
    CheckText(card, p.group, false);
    CheckText(card, p.name, false);
    CheckText(card, p.raw, false);
    for (uint32_t k = 0; k < p.valueCount; ++k) CheckText(card, card.values[p.firstValue + k].text, !p.binary);
  }
}

void CheckKept(const VcardCard& card) {
  static constexpr std::string_view kFresh = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nFN:A B\r\nEND:VCARD\r\n";
  static std::vector<uint8_t> merged;
  static auto mapped = std::make_unique<MappedContact>();
  MapCardBack(card, *mapped);
  const ByteSpan fresh{reinterpret_cast<const uint8_t*>(kFresh.data()), kFresh.size()};
  KeepForeignProperties(fresh, card, *mapped, merged);
  const std::string_view out(reinterpret_cast<const char*>(merged.data()), merged.size());
  Check(out.size() >= kFresh.size() && out.starts_with(kFresh.substr(0, kFresh.size() - 11)) &&
        out.ends_with("END:VCARD\r\n"));
  // Every kept property's lines stand in the merged card, in their order;
  // the fresh card has no ADR, so the rest of an address is a line of its
  // own after the fresh card's.
  size_t kept = 0, from = 0;
  for (uint32_t i = 0; i < card.propertyCount; ++i) {
    if (!KeepsProperty(card, i, *mapped)) continue;
    std::string_view raw = View(card, card.properties[i].raw);
    kept += raw.size() + (raw.empty() || raw.back() != '\n' ? 2 : 0);
    const std::string_view group = View(card, card.properties[i].group);
    if (!group.empty() && GroupTakenIn(fresh, group)) kept += kKeptGroupLead.size();
    const size_t at = out.find(raw, from);
    Check(at != std::string_view::npos);
    from = at + raw.size();
  }
  std::string_view after = out.substr(kFresh.size() - 11);
  if (after.size() != kept + 11 && after.starts_with("ADR:")) after.remove_prefix(after.find("\r\n") + 2);
  Check(after.size() == kept + 11 && after.ends_with("END:VCARD\r\n"));
}

// Up to this many cards' digests and statuses, compared between the two reads.
constexpr int kKept = 64;
struct Outcome {
  VcardStatus status[kKept];
  VcardDigest digest[kKept];
  int count = 0;
};

void ReadAll(VcardReader& reader, VcardCard& card, Outcome& outcome) {
  for (;;) {
    VcardStatus status = ReadVcard(reader, card);
    if (status == VcardStatus::kEnd) return;
    if (status == VcardStatus::kCard) CheckCard(card), CheckKept(card);
    if (outcome.count < kKept) {
      outcome.status[outcome.count] = status;
      outcome.digest[outcome.count++] = status == VcardStatus::kCard ? DigestVcard(card) : VcardDigest{};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VcardReader* reader = new VcardReader;
  static VcardCard* card = new VcardCard;
  if (size < 1) return 0;
  Outcome whole, pieces;
  StartVcardReader(*reader, ByteSpan(data + 1, size - 1));
  ReadAll(*reader, *card, whole);
  Pieces p{data + 1, size - 1, 0, size_t{data[0]} + 1};
  StartVcardReader(*reader, VcardSource{Fill, &p});
  ReadAll(*reader, *card, pieces);
  Check(whole.count == pieces.count);
  for (int i = 0; i < whole.count; ++i)
    Check(whole.status[i] == pieces.status[i] && whole.digest[i] == pieces.digest[i]);
  return 0;
}
