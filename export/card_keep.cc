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

// A text as a vCard value's component: backslash, ; and , escaped, a line break as \n.
void PutEscaped(std::vector<uint8_t>& out, std::string_view text) {
  for (char c : text) {
    if (c == '\r') continue;  // a line break is its LF, escaped
    if (c == '\\' || c == ';' || c == ',') out.push_back('\\');
    if (c == '\n') {
      out.insert(out.end(), {'\\', 'n'});
      continue;
    }
    out.push_back(static_cast<uint8_t>(c));
  }
}

// The parts of the card's address that no field takes (its post office
// box, extended address and country), as the mapping back left them over.
struct AddressRest {
  std::string_view box, extended, country;
  bool any() const { return !box.empty() || !extended.empty() || !country.empty(); }
};

AddressRest RestOfAddress(const MappedContact& mapped) {
  AddressRest rest;
  for (int i = 0; i < mapped.leftoverCount; ++i) {
    const Leftover& l = mapped.leftovers[i];
    if (l.what == "ADR post office box") rest.box = l.value;
    else if (l.what == "ADR extended address") rest.extended = l.value;
    else if (l.what == "ADR country") rest.country = l.value;
  }
  return rest;
}

// The export's ADR line (";;street;city;state;zip;", in the first `body`
// bytes of `out`) with the rest of the card's address put back in its
// three places; a line of those alone when the export writes no ADR.
void KeepRestOfAddress(std::vector<uint8_t>& out, size_t body, const AddressRest& rest) {
  const std::string_view card(reinterpret_cast<const char*>(out.data()), body);
  size_t line = 0;
  while (line < card.size() && !(card.substr(line).starts_with("ADR:") || card.substr(line).starts_with("ADR;")))
    line = card.find('\n', line) == std::string_view::npos ? card.size() : card.find('\n', line) + 1;
  std::vector<uint8_t> made;
  if (line == card.size()) {
    made.assign({'A', 'D', 'R', ':'});
    PutEscaped(made, rest.box);
    made.push_back(';');
    PutEscaped(made, rest.extended);
    made.insert(made.end(), {';', ';', ';', ';', ';'});
    PutEscaped(made, rest.country);
    made.insert(made.end(), {'\r', '\n'});
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(body), made.begin(), made.end());
    return;
  }
  const size_t colon = card.find(':', line), end = card.find("\r\n", line);
  if (colon == std::string_view::npos || end == std::string_view::npos || colon > end) return;
  const std::string_view value = card.substr(colon + 1, end - colon - 1);
  if (!value.starts_with(";;") || !value.ends_with(";")) return;
  made.assign(out.begin() + static_cast<std::ptrdiff_t>(line), out.begin() + static_cast<std::ptrdiff_t>(colon + 1));
  PutEscaped(made, rest.box);
  made.push_back(';');
  PutEscaped(made, rest.extended);
  made.insert(made.end(), value.begin() + 1, value.end());
  PutEscaped(made, rest.country);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(line), out.begin() + static_cast<std::ptrdiff_t>(end));
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(line), made.begin(), made.end());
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
  if (const AddressRest rest = RestOfAddress(mapped); rest.any()) KeepRestOfAddress(out, body, rest);
  out.insert(out.end(), fresh.begin() + static_cast<std::ptrdiff_t>(body), fresh.end());
}
