#include "export/mapping_back.h"

#include <algorithm>
#include <cstring>

#include "export/mapping.h"

namespace {

ByteSpan Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string_view Extra(const ShownContact& shown, int slot) {
  return shown.extrasGiven >> slot & 1 ? shown.extras[slot] : std::string_view{};
}
bool HasExtra(const ShownContact& shown, int slot) { return shown.extrasGiven >> slot & 1; }

// Texts put together in the scratch; cut where it is full (a text that
// long is refused by the field limits all the same).
struct Joiner {
  MappedContact& m;
  size_t start;
  explicit Joiner(MappedContact& mapped) : m(mapped), start(mapped.scratchUsed) {}
  void Add(std::string_view text) {
    size_t n = std::min(text.size(), sizeof m.scratch - m.scratchUsed);
    // A cut never splits a UTF-8 sequence.
    while (n < text.size() && n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(m.scratch + m.scratchUsed, text.data(), n);
    m.scratchUsed += n;
  }
  void Word(std::string_view word) {
    if (word.empty()) return;
    if (m.scratchUsed > start) Add(" ");
    Add(word);
  }
  std::string_view Text() const { return {m.scratch + start, m.scratchUsed - start}; }
};

// "555-0110 ext. 204" as the export joins a number and its extension.
bool IsJoined(std::string_view shown, std::string_view number, std::string_view extension) {
  if (extension.empty()) return shown == number;
  constexpr std::string_view kExt = " ext. ";
  return shown.size() == number.size() + kExt.size() + extension.size() && shown.starts_with(number) &&
         shown.substr(number.size(), kExt.size()) == kExt && shown.ends_with(extension);
}

// A number and extension into their fields: the export's own texts when
// the shown number is still what they make, else split at " ext. ".
void PutNumber(const ShownContact& shown, MappedContact& m, std::string_view text, int numberField,
               int extensionField) {
  const std::string_view number = Extra(shown, FieldSlot(numberField));
  const std::string_view extension = extensionField ? Extra(shown, FieldSlot(extensionField)) : std::string_view{};
  if (IsJoined(text, number, extension)) {
    SetSlot(m, FieldSlot(numberField), number);
    if (extensionField) SetSlot(m, FieldSlot(extensionField), extension);
    return;
  }
  size_t at = extensionField ? text.rfind(" ext. ") : std::string_view::npos;
  SetSlot(m, FieldSlot(numberField), at == std::string_view::npos ? text : text.substr(0, at));
  if (extensionField) SetSlot(m, FieldSlot(extensionField), at == std::string_view::npos ? "" : text.substr(at + 6));
}

// A number the address book no longer shows is removed with its
// extension; an extension alone, which the export never shows, stays.
void NumberNotShown(const ShownContact& shown, MappedContact& m, int numberField, int extensionField) {
  const bool wasShown = !Extra(shown, FieldSlot(numberField)).empty();
  SetSlot(m, FieldSlot(numberField), "");
  SetSlot(m, FieldSlot(extensionField), wasShown ? std::string_view{} : Extra(shown, FieldSlot(extensionField)));
}

constexpr int PersonField(int k) { return 16 + 3 * (k - 1); }  // Contact1 ... Contact3

// The numbers of no person: the Phone field first, then the contact
// persons' numbers that have no name, as the export writes them; a shown
// number equal to a slot's text goes there, the rest fill the slots in order.
void ResolveVoice(const ShownContact& shown, MappedContact& m) {
  int slots[4] = {kPhoneField};
  int slotCount = 1;
  for (int k = 1; k <= 3; ++k)
    if (Extra(shown, FieldSlot(PersonField(k))).empty() && !Extra(shown, FieldSlot(PersonField(k) + 1)).empty())
      slots[slotCount++] = PersonField(k) + 1;
  if (!shown.personsShown) slotCount = 1;
  bool used[kMaxShownPhones] = {}, filled[4] = {};
  for (int s = 0; s < slotCount; ++s) {
    const int f = slots[s];
    const std::string_view number = Extra(shown, FieldSlot(f));
    if (number.empty()) continue;
    for (int v = 0; v < shown.voiceCount && !filled[s]; ++v)
      if (!used[v] && IsJoined(shown.voice[v].number, number, Extra(shown, FieldSlot(f + 1)))) {
        used[v] = filled[s] = true;
        PutNumber(shown, m, shown.voice[v].number, f, f + 1);
      }
  }
  // An extension with no number, which a CSV layout shows as " ext. 7":
  // nothing to take but what the record holds.
  for (int v = 0; v < shown.voiceCount; ++v)
    for (int f : {17, 20, 23})
      if (!used[v] && shown.personsShown && Extra(shown, FieldSlot(f)).empty() &&
          !Extra(shown, FieldSlot(f + 1)).empty() && IsJoined(shown.voice[v].number, "", Extra(shown, FieldSlot(f + 1))))
        used[v] = true;
  int next = 0;
  for (int s = 0; s < slotCount; ++s) {
    if (filled[s]) continue;
    while (next < shown.voiceCount && used[next]) ++next;
    if (next < shown.voiceCount) {
      used[next] = true;
      PutNumber(shown, m, shown.voice[next].number, slots[s], slots[s] + 1);
    } else {
      NumberNotShown(shown, m, slots[s], slots[s] + 1);
    }
  }
  for (int v = 0; v < shown.voiceCount; ++v)
    if (!used[v]) AddLeftover(m, shown.voice[v].what, shown.voice[v].number);
}

bool IsRelated(const ShownContact& shown, std::string_view person) {
  for (int i = 0; i < shown.relatedCount; ++i)
    if (shown.related[i] == person) return true;
  return false;
}

struct Persons {
  const ShownContact& shown;
  std::string_view person(int k) const { return Extra(shown, FieldSlot(PersonField(k))); }
  std::string_view number(int k) const { return Extra(shown, FieldSlot(PersonField(k) + 1)); }
  // A person with no name and a number: the voice numbers' slot.
  bool personless(int k) const { return person(k).empty() && !number(k).empty(); }
  int owner[kMaxShownPhones] = {};  // the person slot each shown number went to
  bool taken[4] = {};
  void Give(int p, int k) { owner[p] = k, taken[k] = true; }
};

// A labelled number goes to the slot its column names, else to the person
// of its label, else to one whose number is gone (renamed), else to an
// empty slot (a new person).
void GiveNumbers(Persons& s) {
  const ShownContact& shown = s.shown;
  for (int p = 0; p < shown.personCount; ++p)
    if (int k = shown.persons[p].slot; k >= 1 && k <= 3 && !s.taken[k]) s.Give(p, k);
  for (int p = 0; p < shown.personCount; ++p)
    for (int k = 1; k <= 3 && !s.owner[p]; ++k)
      if (!s.taken[k] && !s.person(k).empty() && s.person(k) == shown.persons[p].label) s.Give(p, k);
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 0; p < shown.personCount; ++p)
      for (int k = 1; k <= 3 && !s.owner[p]; ++k) {
        const bool renamed = !s.person(k).empty() && !s.number(k).empty();
        const bool vacant = s.person(k).empty() && s.number(k).empty();
        if (!s.taken[k] && (pass == 0 ? renamed : vacant)) s.Give(p, k);
      }
}

// The contact persons. One no number shows is kept while the address book
// names them (RELATED) or could not show them (no number); a new name
// without a number takes a free slot.
void ResolvePersons(const ShownContact& shown, MappedContact& m) {
  if (!shown.personsShown) {
    for (int f = 16; f <= kFieldCount; ++f)
      if (HasExtra(shown, FieldSlot(f))) SetSlot(m, FieldSlot(f), Extra(shown, FieldSlot(f)));
    return;
  }
  Persons s{shown};
  GiveNumbers(s);
  for (int p = 0; p < shown.personCount; ++p) {
    const int k = s.owner[p];
    if (!k) {
      AddLeftover(m, shown.persons[p].what, shown.persons[p].number);
      continue;
    }
    SetSlot(m, FieldSlot(PersonField(k)), shown.persons[p].label);
    PutNumber(shown, m, shown.persons[p].number, PersonField(k) + 1, PersonField(k) + 2);
  }
  std::string_view names[4];
  for (int k = 1; k <= 3; ++k) {
    if (s.taken[k] || s.personless(k)) continue;
    const bool keep = shown.relatedShown ? IsRelated(shown, s.person(k)) : s.number(k).empty();
    names[k] = keep ? s.person(k) : std::string_view{};
    NumberNotShown(shown, m, PersonField(k) + 1, PersonField(k) + 2);
  }
  for (int r = 0; r < shown.relatedCount; ++r) {
    const std::string_view related = shown.related[r];
    bool held = related.empty();
    for (int k = 1; k <= 3; ++k)
      held |= names[k] == related || (s.taken[k] && m.texts[FieldSlot(PersonField(k))] == related);
    for (int k = 1; k <= 3 && !held; ++k)
      if (!s.taken[k] && !s.personless(k) && names[k].empty() && m.texts[FieldSlot(PersonField(k) + 1)].empty())
        names[k] = related, held = true;
    if (!held) AddLeftover(m, "RELATED", related);
  }
  for (int k = 1; k <= 3; ++k)
    if (!s.taken[k] && !s.personless(k)) SetSlot(m, FieldSlot(PersonField(k)), names[k]);
}

// NOTE is the Notes field, a line break, then the note; a first line that
// is no longer the Notes field is its new text.
void ResolveNote(const ShownContact& shown, MappedContact& m) {
  const std::string_view notes = Extra(shown, FieldSlot(kNotesField)), text = shown.note;
  if (!shown.noteJoinsNotesField) {
    SetSlot(m, kNoteSlot, text);
    if (HasExtra(shown, FieldSlot(kNotesField))) SetSlot(m, FieldSlot(kNotesField), notes);
    return;
  }
  if (notes.empty()) {
    SetSlot(m, FieldSlot(kNotesField), "");
    SetSlot(m, kNoteSlot, text);
    return;
  }
  size_t cut = text.starts_with(notes) && (text.size() == notes.size() || text[notes.size()] == '\n')
                   ? notes.size()
                   : std::min(text.find('\n'), text.size());
  SetSlot(m, FieldSlot(kNotesField), text.substr(0, cut));
  SetSlot(m, kNoteSlot, cut < text.size() ? text.substr(cut + 1) : std::string_view{});
}

Contact AsContact(std::string_view heading, std::string_view first, std::string_view last) {
  Contact c;
  c.nameHeading = Bytes(heading);
  c.fields[kFirstNameField] = Bytes(first);
  c.fields[kLastNameField] = Bytes(last);
  return c;
}

std::string_view Text(ByteSpan b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// First and last name from N (or FN alone: its last word the last name),
// and the name heading: the export's while it still splits into N's
// prefix, middle and suffix words, else made again of N's words.
void ResolveName(const ShownContact& shown, MappedContact& m) {
  std::string_view first = shown.given, last = shown.family;
  if (!shown.hasName && !shown.organisation && !shown.formatted.empty()) {
    std::string_view fn = shown.formatted;
    size_t space = fn.find_last_of(' ');
    last = space == std::string_view::npos ? fn : fn.substr(space + 1);
    first = space == std::string_view::npos ? std::string_view{} : fn.substr(0, space);
  }
  if (shown.hasName || !shown.formatted.empty()) {
    SetSlot(m, FieldSlot(kFirstNameField), first);
    SetSlot(m, FieldSlot(kLastNameField), last);
  }
  for (int h : {0, 2})
    if (HasExtra(shown, HeadingSlot(h))) SetSlot(m, HeadingSlot(h), Extra(shown, HeadingSlot(h)));
  const bool words = !shown.prefix.empty() || !shown.additional.empty() || !shown.suffix.empty();
  if (!HasExtra(shown, HeadingSlot(1))) {
    if (words) AddLeftover(m, "N", shown.prefix.empty() ? shown.suffix.empty() ? shown.additional : shown.suffix : shown.prefix);
    return;
  }
  const std::string_view heading = Extra(shown, HeadingSlot(1));
  const HeadingName split = SplitNameHeading(AsContact(heading, first, last));
  if (Text(split.prefix) == shown.prefix && Text(split.additional) == shown.additional &&
      Text(split.suffix) == shown.suffix) {
    SetSlot(m, HeadingSlot(1), heading);
    return;
  }
  // Last name first when the heading had it so ("Hughes, Alan").
  const size_t firstWord = heading.find_first_not_of(' ');
  const size_t firstEnd = heading.find(' ', firstWord);
  const bool lastFirst = firstEnd != std::string_view::npos && firstEnd > 0 && heading[firstEnd - 1] == ',';
  Joiner j(m);
  j.Word(shown.prefix);
  if (lastFirst) {
    j.Word(last);
    j.Add(",");
  } else {
    j.Word(first);
  }
  j.Word(shown.additional);
  j.Word(lastFirst ? first : last);
  j.Word(shown.suffix);
  SetSlot(m, HeadingSlot(1), j.Text());
  m.nameHeadingRemade = true;
}

// FN is made by the export of the record; one that says otherwise has no field.
void CheckFormattedName(const ShownContact& shown, MappedContact& m) {
  if (shown.formatted.empty() || !shown.hasName) return;
  Contact c = AsContact(m.texts[HeadingSlot(1)], m.texts[FieldSlot(kFirstNameField)],
                        m.texts[FieldSlot(kLastNameField)]);
  c.fields[kCompanyField] = Bytes(m.texts[FieldSlot(kCompanyField)]);
  c.indexHeading = Bytes(m.texts[HeadingSlot(0)]);
  c.fields[kIndexField] = Bytes(m.texts[FieldSlot(kIndexField)]);
  ByteSpan a, b;
  ChooseFormattedName(c, a, b);
  const std::string_view fn = shown.formatted;
  const bool same = b.empty() ? fn == Text(a)
                              : fn.size() == a.size() + 1 + b.size() && fn.starts_with(Text(a)) && fn.ends_with(Text(b));
  if (!same && !(a.empty() && fn.starts_with("Record "))) AddLeftover(m, "FN", fn);
}

}  // namespace

std::string_view SlotName(int slot) {
  static constexpr std::string_view kHeadings[] = {"Index Heading", "Name Heading", "Phone Heading"};
  if (slot < 3) return kHeadings[slot];
  if (slot == kNoteSlot) return kNoteTextName;
  return FieldColumnName(slot - 2);
}

bool IsGiven(const MappedContact& m, int slot) { return m.given >> slot & 1; }

void SetSlot(MappedContact& m, int slot, std::string_view text) {
  m.texts[slot] = text;
  m.given |= uint32_t{1} << slot;
}

std::string_view AppendText(MappedContact& m, std::string_view soFar, std::string_view separator,
                            std::string_view next) {
  if (soFar.empty()) return next;
  Joiner j(m);
  if (soFar.data() + soFar.size() == m.scratch + m.scratchUsed && soFar.data() >= m.scratch) {
    j.start = static_cast<size_t>(soFar.data() - m.scratch);
  } else {
    j.Add(soFar);
  }
  j.Add(separator);
  j.Add(next);
  return j.Text();
}

void AddLeftover(MappedContact& m, std::string_view what, std::string_view value) {
  if (m.leftoverCount == kMaxLeftovers) {
    ++m.leftoversNotListed;
    return;
  }
  m.leftovers[m.leftoverCount++] = {what, value};
}

void ResolveContact(const ShownContact& shown, MappedContact& m) {
  ResolveName(shown, m);
  for (int f : {kIndexField, 11})  // Index and Num: no standard property shows them
    if (HasExtra(shown, FieldSlot(f))) SetSlot(m, FieldSlot(f), Extra(shown, FieldSlot(f)));
  SetSlot(m, FieldSlot(kCompanyField), shown.company);
  SetSlot(m, FieldSlot(kEmailField), shown.email);
  SetSlot(m, FieldSlot(kStreetField), shown.street);
  SetSlot(m, FieldSlot(kCityField), shown.city);
  SetSlot(m, FieldSlot(kStateField), shown.state);
  SetSlot(m, FieldSlot(kZipField), shown.zip);
  SetSlot(m, FieldSlot(kFaxField), shown.fax);
  SetSlot(m, FieldSlot(kTelexField), shown.telex);
  ResolveVoice(shown, m);
  ResolvePersons(shown, m);
  ResolveNote(shown, m);
  CheckFormattedName(shown, m);
}
