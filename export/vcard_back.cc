// A card as read to what it shows in the export's terms, for the way back
// (export/mapping_back.h).
#include <algorithm>
#include <string_view>

#include "export/mapping.h"
#include "export/mapping_back.h"

namespace {

// The properties that only say how the card is written, not what it holds.
bool IsFrame(std::string_view name) {
  // Names are compared exactly, which works because ParseProperty stores them upper-cased. UID is
  // in the list although MapCardBack keeps its value in m.uid.
  for (std::string_view frame : {"VERSION", "PRODID", "REV", "UID", "BEGIN", "END", "CLIENTPIDMAP"})
    if (name == frame) return true;
  return false;
}

// A component's items as one text, parted as they were written.
std::string_view Component(const VcardCard& card, const VcardProperty& p, uint16_t component, MappedContact& m) {
  std::string_view text;
  // `any`, not an empty text, decides about the comma, so an empty first item still counts: the
  // items "" and "b" give ",b".
  bool any = false;
  for (uint32_t i = 0; i < p.valueCount; ++i) {
    const VcardValue& v = card.values[p.firstValue + i];
    if (v.component != component) continue;
    text = any ? AppendText(m, text, ",", View(card, v.text)) : View(card, v.text);
    any = true;
  }
  return text;
}

// The whole value, components parted by ';' again (an ORG's units).
std::string_view Whole(const VcardCard& card, const VcardProperty& p, MappedContact& m) {
  std::string_view text = Component(card, p, 0, m);
  uint16_t last = 0;
  for (uint32_t i = 0; i < p.valueCount; ++i) last = std::max(last, card.values[p.firstValue + i].component);
  // An empty component still gets its ';', so positions hold: "Acme;;East" has last = 2 and comes
  // back whole. When the text so far is empty, ";" takes its place: "" and "Sales" give ";Sales".
  for (uint16_t c = 1; c <= last; ++c) {
    std::string_view part = Component(card, p, c, m);
    text = AppendText(m, text.empty() ? std::string_view(";") : text, text.empty() ? "" : ";", part);
  }
  return text;
}

// A pref of 0 means the card gave none. It ranks 101, behind the 1 to 100 that ParseProperty
// stores, so the lowest rank is the most preferred.
int Rank(const VcardProperty& p) { return p.pref ? p.pref : 101; }

// The slot of an X-NUMBRIX-... property: a heading or a field; -1 when none.
int ExtraSlot(std::string_view name) {
  constexpr std::string_view kPrefix = "X-NUMBRIX-";
  if (!name.starts_with(kPrefix)) return -1;
  name.remove_prefix(kPrefix.size());
  static constexpr std::string_view kHeadings[] = {"INDEX-HEADING", "NAME-HEADING", "PHONE-HEADING"};
  for (int h = 0; h < 3; ++h)
    if (name == kHeadings[h]) return HeadingSlot(h);
  // Fields count from 1. Those marked in kExactField are passed over, so such a name gives -1 and
  // MapCardBack puts it among the leftovers.
  for (int f = 1; f <= kFieldCount; ++f)
    if (!kExactField[f] && name == PropertyName(f).text) return FieldSlot(f);
  return -1;
}

// A TEL the export would write without a type but VOICE, WORK or HOME.
bool PlainVoice(const VcardCard& card, const VcardProperty& p) {
  // One type outside the list is enough to refuse: WORK,VOICE passes, WORK,CELL does not, and a
  // TEL without TYPE passes. TYPE=PREF does not count here, since the parser turns it into p.pref.
  for (uint32_t i = 0; i < p.paramCount; ++i) {
    const VcardParam& param = card.params[p.firstParam + i];
    if (View(card, param.name) != "TYPE") continue;
    std::string_view type = View(card, param.value);
    if (type != "VOICE" && type != "WORK" && type != "HOME" && type != "MAIN") return false;
  }
  return true;
}

std::string_view Number(std::string_view value) {
  return value.starts_with("tel:") ? value.substr(4) : value;
}

// Indices into card.properties; propertyCount stands for none found.
struct Picked {
  uint32_t email, adr, note, fn;
};

// The test for none must come first, since properties[propertyCount] is no property. Equal ranks
// keep the earlier one: of the ranks 101, 2, 2 the second property is picked.
void Pick(const VcardCard& card, uint32_t i, uint32_t& best) {
  if (best == card.propertyCount || Rank(card.properties[i]) < Rank(card.properties[best])) best = i;
}

// The first N: the name's parts.
void TakeName(const VcardCard& card, const VcardProperty& p, ShownContact& shown, MappedContact& m) {
  // Set even when all the parts are empty, so that a later N does not replace this one but becomes
  // a leftover in TakePicked.
  shown.hasName = true;
  shown.family = Component(card, p, 0, m);
  shown.given = Component(card, p, 1, m);
  shown.additional = Component(card, p, 2, m);
  shown.prefix = Component(card, p, 3, m);
  shown.suffix = Component(card, p, 4, m);
}

// The numbers met so far beyond the ones the contact shows.
struct Phones {
  // Flags, not a look at the shown text, so that a fax with an empty number still takes the place.
  bool fax = false, telex = false;
  // The voice numbers the export writes untyped first, then the others.
  ShownPhone others[kMaxShownPhones];
  int otherCount = 0;
};

// A TEL: a person's (labelled), the fax or telex, a voice number, or past
// what the record holds, a leftover.
void TakePhone(const VcardCard& card, const VcardProperty& p, Phones& phones, ShownContact& shown, MappedContact& m) {
  const uint32_t none = card.propertyCount;
  const std::string_view name = View(card, p.name), value = ValuePart(card, p, 0);
  const uint32_t label = FindInGroup(card, p, "X-ABLABEL");
  const ShownPhone phone{Number(value), label < none ? ValuePart(card, card.properties[label], 0) : "", "TEL"};
  // The order of the tests decides: a labelled number is a person's even if typed FAX, and once
  // the persons are full it is sorted by its types like the rest.
  if (label < none && shown.personCount < kMaxShownPhones) {
    shown.persons[shown.personCount++] = phone;
  } else if (HasType(card, p, "FAX") && !phones.fax) {
    shown.fax = phone.number, phones.fax = true;
  } else if ((HasType(card, p, "X-TELEX") || HasType(card, p, "TLX")) && !phones.telex) {
    shown.telex = phone.number, phones.telex = true;
  } else if (HasType(card, p, "FAX") || HasType(card, p, "X-TELEX") || HasType(card, p, "TLX")) {
    // A second fax or telex ends here and is not tried as a voice number.
    AddLeftover(m, name, value);
  } else if (PlainVoice(card, p) && shown.voiceCount < kMaxShownPhones) {
    shown.voice[shown.voiceCount++] = phone;
  } else if (phones.otherCount < kMaxShownPhones) {
    // Held back until the whole card is read, so that a plain voice number further down still
    // comes before these.
    phones.others[phones.otherCount++] = phone;
  } else {
    AddLeftover(m, name, value);
  }
}

// One of each: the first, or the one most preferred, is shown; the others stay.
void TakePicked(const VcardCard& card, const Picked& picked, ShownContact& shown, MappedContact& m) {
  const uint32_t none = card.propertyCount;
  // A second pass, because the preferred EMAIL, ADR or NOTE is known only once MapCardBack has
  // seen them all. Binary properties are skipped, being leftovers already.
  for (uint32_t i = 0; i < card.propertyCount; ++i) {
    const VcardProperty& p = card.properties[i];
    const std::string_view name = View(card, p.name);
    const bool extra = !p.binary && ((name == "EMAIL" && i != picked.email) || (name == "ADR" && i != picked.adr) ||
                       (name == "NOTE" && i != picked.note) || (name == "FN" && i != picked.fn) ||
                       (name == "N" && i != FindProperty(card, "N")) ||
                       (name == "ORG" && i != FindProperty(card, "ORG")));
    if (extra) AddLeftover(m, name, ValuePart(card, p, 0));
  }
  if (picked.email < none) shown.email = ValuePart(card, card.properties[picked.email], 0);
  if (picked.note < none) shown.note = ValuePart(card, card.properties[picked.note], 0);
  if (picked.fn < none) shown.formatted = ValuePart(card, card.properties[picked.fn], 0);
  // Of an ADR "a;b;c;d;e;f;g", c to f become street, city, state and zip; a, b and g have no place
  // in `shown` and become leftovers when not empty.
  if (picked.adr < none) {
    const VcardProperty& adr = card.properties[picked.adr];
    shown.street = Component(card, adr, 2, m);
    shown.city = Component(card, adr, 3, m);
    shown.state = Component(card, adr, 4, m);
    shown.zip = Component(card, adr, 5, m);
    static constexpr std::string_view kParts[] = {"ADR post office box", "ADR extended address", "ADR country"};
    const uint16_t at[] = {0, 1, 6};
    for (int k = 0; k < 3; ++k)
      if (std::string_view part = Component(card, adr, at[k], m); !part.empty()) AddLeftover(m, kParts[k], part);
  }
}

}  // namespace

void MapCardBack(const VcardCard& card, MappedContact& m) {
  m = {};
  ShownContact shown;
  shown.noteJoinsNotesField = true;
  shown.personsShown = true;
  shown.relatedShown = card.version == 40;
  const uint32_t none = card.propertyCount;
  Picked picked{none, none, none, none};
  Phones phones;
  for (uint32_t i = 0; i < card.propertyCount; ++i) {
    const VcardProperty& p = card.properties[i];
    const std::string_view name = View(card, p.name), value = ValuePart(card, p, 0);
    if (p.binary) {  // a picture, a sound, a key: never a text of the record
      AddLeftover(m, name, value);
      continue;
    }
    // FN differs from the other three: its first occurrence is picked whatever its preference.
    if (name == "EMAIL") Pick(card, i, picked.email);
    else if (name == "ADR") Pick(card, i, picked.adr);
    else if (name == "NOTE") Pick(card, i, picked.note);
    else if (name == "FN") picked.fn = picked.fn == none ? i : picked.fn;
    if (name == "UID") m.uid = value;
    if (name == "KIND" && (value == "org" || value == "ORG")) shown.organisation = true;
    if (name == "X-ABSHOWAS" && value == "COMPANY") shown.organisation = true;
    if (name == "N" && !shown.hasName) {
      TakeName(card, p, shown, m);
      continue;
    }
    if (name == "ORG" && shown.company.empty()) {
      shown.company = Whole(card, p, m);
      continue;
    }
    if (name == "TEL") {
      TakePhone(card, p, phones, shown, m);
      continue;
    }
    if (name == "X-ABLABEL") {
      // TakePhone reads a label through its TEL, so only a label with no TEL in its group is left
      // over.
      const uint32_t tel = FindInGroup(card, p, "TEL");
      if (tel == none) AddLeftover(m, name, value);
      continue;
    }
    if (name == "RELATED" && shown.relatedShown && shown.relatedCount < kMaxShownRelated) {
      shown.related[shown.relatedCount++] = value;
      continue;
    }
    if (const int slot = ExtraSlot(name); slot >= 0) {
      shown.extras[slot] = value;
      // The bit tells that the property was there even if its value is empty; slot 3 sets 8.
      shown.extrasGiven |= uint32_t{1} << slot;
      continue;
    }
    // These wait for TakePicked. What does reach the leftovers here includes a RELATED beyond
    // kMaxShownRelated or in a card that is not 4.0.
    const bool picks = name == "EMAIL" || name == "ADR" || name == "NOTE" || name == "FN";
    const bool kind = name == "KIND" && shown.organisation;
    if (!picks && !kind && name != "X-ABSHOWAS" && name != "N" && name != "ORG" && !IsFrame(name))
      AddLeftover(m, name, value);
  }
  // The other numbers fill the voice places the plain ones left free, in card order.
  for (int i = 0; i < phones.otherCount; ++i) {
    if (shown.voiceCount < kMaxShownPhones) shown.voice[shown.voiceCount++] = phones.others[i];
    else AddLeftover(m, phones.others[i].what, phones.others[i].number);
  }
  TakePicked(card, picked, shown, m);
  ResolveContact(shown, m);
}
