#include "export/card_keep.h"

#include <cstdint>

#include "base/text_case.h"

namespace {

// The properties the export makes one or a few of, where a card may hold
// more: a rewrite keeps those the record has no field for.
bool MadeOneOfSeveral(std::string_view name) {
  for (std::string_view made : {"TEL", "EMAIL", "ADR", "NOTE", "RELATED"})
    if (name == made) return true;
  return false;
}

// Whether the mapping back left property `p` over whole: a leftover of its
// name whose text lies in one of its values.
bool LeftOver(const VcardCard& old, const VcardProperty& p, const MappedContact& mapped) {
  const std::string_view name = View(old, p.name);
  for (int i = 0; i < mapped.leftoverCount; ++i) {
    const Leftover& l = mapped.leftovers[i];
    if (l.what != name) continue;
    const auto at = reinterpret_cast<uintptr_t>(l.value.data());
    for (uint32_t k = 0; k < p.valueCount; ++k) {
      const VcardText text = old.values[p.firstValue + k].text;
      const auto from = reinterpret_cast<uintptr_t>(old.store + text.offset);
      if (at >= from && at + l.value.size() <= from + text.length) return true;
    }
  }
  return false;
}

bool SameGroup(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (UpperByte(static_cast<uint8_t>(a[k])) != UpperByte(static_cast<uint8_t>(b[k]))) return false;
  return true;
}

bool KeepsOwn(const VcardCard& old, const VcardProperty& p, const MappedContact& mapped) {
  const std::string_view name = View(old, p.name);
  if (!ExportMakesProperty(name)) return true;
  return MadeOneOfSeveral(name) && LeftOver(old, p, mapped);
}

}  // namespace

bool ExportMakesProperty(std::string_view name) {
  static constexpr std::string_view kMade[] = {"BEGIN", "END",   "VERSION",   "UID",     "KIND",   "X-ABSHOWAS",
                                               "FN",    "N",     "ORG",       "TEL",     "ADR",    "NOTE",
                                               "EMAIL", "X-ABLABEL", "RELATED", "PRODID", "REV"};
  for (std::string_view made : kMade)
    if (name == made) return true;
  return name.starts_with("X-NUMBRIX-");
}

bool KeepsProperty(const VcardCard& old, uint32_t p, const MappedContact& mapped) {
  const VcardProperty& property = old.properties[p];
  if (View(old, property.name) != "X-ABLABEL") return KeepsOwn(old, property, mapped);
  // A label stays with the number (or address) it names.
  const std::string_view group = View(old, property.group);
  if (group.empty()) return false;
  for (uint32_t q = 0; q < old.propertyCount; ++q)
    if (q != p && SameGroup(View(old, old.properties[q].group), group) && View(old, old.properties[q].name) != "X-ABLABEL" &&
        KeepsOwn(old, old.properties[q], mapped))
      return true;
  return false;
}

bool GroupTakenIn(ByteSpan fresh, std::string_view group) {
  const std::string_view card(reinterpret_cast<const char*>(fresh.data()), fresh.size());
  for (size_t line = 0; line < card.size(); line = card.find('\n', line) + 1) {
    const std::string_view rest = card.substr(line);
    if (rest.size() > group.size() && rest[group.size()] == '.' && SameGroup(rest.substr(0, group.size()), group))
      return true;
    if (card.find('\n', line) == std::string_view::npos) break;
  }
  return false;
}

void KeepForeignProperties(ByteSpan fresh, const VcardCard& old, const MappedContact& mapped,
                           std::vector<uint8_t>& out) {
  constexpr std::string_view kEnd = "END:VCARD\r\n";
  const size_t body = fresh.size() >= kEnd.size() ? fresh.size() - kEnd.size() : fresh.size();
  out.assign(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(body));
  for (uint32_t p = 0; p < old.propertyCount; ++p) {
    if (!KeepsProperty(old, p, mapped)) continue;
    const VcardProperty& property = old.properties[p];
    if (property.group.length && GroupTakenIn(fresh, View(old, property.group)))
      out.insert(out.end(), kKeptGroupLead.begin(), kKeptGroupLead.end());
    std::string_view raw = View(old, property.raw);
    out.insert(out.end(), raw.begin(), raw.end());
    if (raw.empty() || raw.back() != '\n') out.insert(out.end(), {'\r', '\n'});
  }
  out.insert(out.end(), fresh.begin() + static_cast<std::ptrdiff_t>(body), fresh.end());
}
