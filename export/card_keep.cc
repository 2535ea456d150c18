#include "export/card_keep.h"

bool ExportMakesProperty(std::string_view name, bool& emailSeen) {
  static constexpr std::string_view kMade[] = {"BEGIN", "END",     "VERSION", "UID",       "KIND",    "X-ABSHOWAS",
                                               "FN",    "N",       "ORG",     "TEL",       "ADR",     "NOTE",
                                               "X-ABLABEL", "RELATED", "PRODID", "REV"};
  for (std::string_view made : kMade)
    if (name == made) return true;
  if (name.starts_with("X-NUMBRIX-")) return true;
  if (name != "EMAIL" || emailSeen) return false;
  return emailSeen = true;
}

void KeepForeignProperties(ByteSpan fresh, const VcardCard& old, std::vector<uint8_t>& out) {
  constexpr std::string_view kEnd = "END:VCARD\r\n";
  const size_t body = fresh.size() >= kEnd.size() ? fresh.size() - kEnd.size() : fresh.size();
  out.assign(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(body));
  bool emailSeen = false;
  for (uint32_t p = 0; p < old.propertyCount; ++p) {
    if (ExportMakesProperty(View(old, old.properties[p].name), emailSeen)) continue;
    std::string_view raw = View(old, old.properties[p].raw);
    out.insert(out.end(), raw.begin(), raw.end());
    if (raw.empty() || raw.back() != '\n') out.insert(out.end(), {'\r', '\n'});
  }
  out.insert(out.end(), fresh.begin() + static_cast<std::ptrdiff_t>(body), fresh.end());
}
