// The vCard reader: cards of versions 2.1, 3.0 and 4.0 as address books
// and servers write them, one at a time from a stream of any length, each
// into a fixed-size card: every property with its group, upper-cased name,
// parameters and decoded value, the ones the program does not interpret
// too, and the property's own bytes as they stood, so a writer can keep it.
//
// What is undone: folds (CR LF or a lone LF, then a space or TAB),
// quoted-printable with its soft breaks, a 2.1 CHARSET (any that iconv
// knows) and the text escapes. A value is UTF-8 after reading: a byte that
// begins no UTF-8 character is taken as ISO-8859-1, as old writers meant it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_span.h"

// A card larger than these is refused, named by its first line; the reader
// then goes on with the next card.
constexpr size_t kVcardMaxBytes = 1 << 20;       // a card's lines, as read
constexpr size_t kVcardMaxProperties = 1024;
constexpr size_t kVcardMaxParams = 4096;        // a card's parameter values, all together
constexpr size_t kVcardMaxValues = 8192;        // a card's value parts, all together

// A text inside the card's store.
struct VcardText {
  uint32_t offset = 0, length = 0;
};

// One parameter value: TYPE=WORK,VOICE is two, each of name TYPE, and so
// are TYPE=WORK;TYPE=VOICE, TYPE="work,voice" and 2.1's bare WORK;VOICE.
// Names and the values of TYPE and VALUE are upper-cased, quotes and 4.0's
// ^ escapes undone, a repeated value listed once. ENCODING and CHARSET are
// applied to the value, not listed; PREF is VcardProperty::pref.
struct VcardParam {
  VcardText name, value;
};

// A value's parts: the components that ';' parts (N, ADR, ORG ...) and,
// inside a component, the items that ',' parts (CATEGORIES, NICKNAME, and
// N's and ADR's components). A text property (FN, NOTE, TEL, X-...) is one
// part whatever it holds.
struct VcardValue {
  uint16_t component = 0, item = 0;
  VcardText text;
};

struct VcardProperty {
  VcardText group;  // "item1"; empty when none
  VcardText name;   // upper-cased: "TEL", "X-ABLABEL"
  VcardText raw;    // the property's lines as they stood, folds and line ends too
  uint32_t firstParam = 0, paramCount = 0;  // in VcardCard::params
  uint32_t firstValue = 0, valueCount = 0;  // in VcardCard::values
  // The preference, 1 (most) to 100: PREF=n, or TYPE=PREF and a bare 2.1
  // PREF as 1, which then stand in no TYPE. 0: none given.
  uint8_t pref = 0;
  bool binary = false;  // a base64 value (PHOTO ...), kept as written without its white space
};

struct VcardCard {
  uint8_t version = 0;   // 21, 30, 40; 0 when the card has no VERSION
  uint64_t line = 0;     // the stream's line that begins it (BEGIN:VCARD), 1 the first
  uint32_t propertyCount = 0, paramCount = 0, valueCount = 0;
  size_t used = 0;       // bytes of `store`
  VcardProperty properties[kVcardMaxProperties];
  VcardParam params[kVcardMaxParams];
  VcardValue values[kVcardMaxValues];
  uint8_t store[2 * kVcardMaxBytes];  // the raw lines, then the decoded texts
};

inline std::string_view View(const VcardCard& card, VcardText text) {
  return {reinterpret_cast<const char*>(card.store) + text.offset, text.length};
}

// The bytes to read: a buffer that `fill` tops up, or a span read whole.
struct VcardSource {
  // Puts up to `room` bytes at `into` and returns how many; 0 at the end.
  size_t (*fill)(void* target, uint8_t* into, size_t room) = nullptr;
  void* target = nullptr;
};

enum class VcardStatus : uint8_t {
  kCard,        // a card was read
  kEnd,         // the stream has no further card
  kTooLarge,    // the card passed a limit above; skipped
  kUnfinished,  // the card has no END:VCARD: the input ended, or another card began
};

struct VcardReader {
  VcardSource source;
  ByteSpan whole;      // without a fill: the bytes read
  uint64_t line = 0;   // physical lines taken so far
  uint64_t cards = 0;  // cards returned, kCard
  size_t begin = 0, end = 0;  // the unread bytes in `buffer`
  bool finished = false;      // the source has no more bytes
  void* converter = nullptr;  // the last iconv descriptor, kept for the next property
  char converterCharset[32] = {};
  uint8_t buffer[kVcardMaxBytes + 65536];
  uint8_t logical[kVcardMaxBytes];  // a property's lines unfolded
};

// A reader over bytes in memory or a source; the reader is large (a card's
// store is in it), so give it a static or heap home.
void StartVcardReader(VcardReader& reader, ByteSpan bytes);
void StartVcardReader(VcardReader& reader, VcardSource source);
void CloseVcardReader(VcardReader& reader);

// The next card into `card`. Lines before BEGIN:VCARD and between cards
// are passed over, and so is a card inside a card (a 2.1 AGENT's); names
// and parameters are read in any letter case, a line that is no property
// (no ':') is passed over.
VcardStatus ReadVcard(VcardReader& reader, VcardCard& card);

// What went wrong, for a message that names the card's first line:
// "larger than the reader takes (1 MiB, 1024 properties)".
std::string_view VcardStatusText(VcardStatus status);

// The first property of `name` (upper case) from `from` on, or
// card.propertyCount.
uint32_t FindProperty(const VcardCard& card, std::string_view name, uint32_t from = 0);
// The text of a property's value part; empty when it has none.
std::string_view ValuePart(const VcardCard& card, const VcardProperty& property, uint16_t component,
                           uint16_t item = 0);
// The property of `name` (upper case) in the same group as `property`
// ("item1.X-ABLABEL" for "item1.TEL", group names in any letter case), or
// card.propertyCount when it has no group or the group has none.
uint32_t FindInGroup(const VcardCard& card, const VcardProperty& property, std::string_view name);
// Whether the property has TYPE=`type` (upper case).
bool HasType(const VcardCard& card, const VcardProperty& property, std::string_view type);

// The card as it says, not as it is spelt: equal for two cards that hold
// the same values in the same properties whatever their order, the letter
// case of names, folds, the spelling and order of parameters, the groups'
// names, the version's spelling of a value, and PRODID, REV and VERSION.
struct VcardDigest {
  uint64_t high = 0, low = 0;
  friend bool operator==(const VcardDigest&, const VcardDigest&) = default;
};
// The digest's scratch, one hash a property (32 KiB): the caller's, kept
// beside its card.
struct VcardDigestWork {
  VcardDigest own[kVcardMaxProperties], whole[kVcardMaxProperties];
};
VcardDigest DigestVcard(const VcardCard& card, VcardDigestWork& work);
// ... with its scratch on the caller's stack, for a caller that digests a
// card now and then.
VcardDigest DigestVcard(const VcardCard& card);
