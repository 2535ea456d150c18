// The digest of what a card says. Each property is hashed by its upper-cased
// name, its parameters in sorted order and its value parts with trailing
// empty ones left out; a group is hashed by what its members say, so item1
// renumbered item3 is the same card; the card's digest hashes the sorted
// property hashes, so their order does not count.
#include <algorithm>
#include <cstring>

#include "export/vcard_reader.h"

namespace {

struct Hash128 {
  uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
};

VcardDigest Kept(Hash128 h) { return {h.a, h.b}; }
Hash128 Taken(VcardDigest d) { return {d.high, d.low}; }

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Two lanes of a multiplicative hash, cheap per word; Finish mixes them.
void AddWord(Hash128& h, uint64_t w) {
  h.a = (h.a ^ w) * 0x9E3779B97F4A7C15ull;
  h.a ^= h.a >> 29;
  h.b = (h.b + w) * 0xC2B2AE3D27D4EB4Full;
  h.b = h.b << 31 | h.b >> 33;
}

Hash128 Finish(Hash128 h) { return {Mix(h.a ^ h.b >> 7), Mix(h.b + h.a)}; }

// The bytes and their length, so that "ab" "c" and "a" "bc" differ.
void AddText(Hash128& h, std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    AddWord(h, w);
  }
  uint64_t w = 0;
  std::memcpy(&w, text.data() + i, text.size() - i);
  AddWord(h, w);
  AddWord(h, text.size());
}

bool Passed(std::string_view name) { return name == "VERSION" || name == "PRODID" || name == "REV"; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameGroup(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A property without its group.
Hash128 PropertyHash(const VcardCard& card, const VcardProperty& p) {
  Hash128 h;
  AddText(h, View(card, p.name));
  AddWord(h, p.pref);
  // Parameters in sorted order: few, so sorted by insertion.
  const VcardParam* sorted[64];
  uint32_t n = std::min<uint32_t>(p.paramCount, 64);
  for (uint32_t i = 0; i < n; ++i) {
    const VcardParam* param = &card.params[p.firstParam + i];
    uint32_t k = i;
    auto before = [&](const VcardParam* x, const VcardParam* y) {
      std::string_view xn = View(card, x->name), yn = View(card, y->name);
      return xn != yn ? xn < yn : View(card, x->value) < View(card, y->value);
    };
    while (k > 0 && before(param, sorted[k - 1])) {
      sorted[k] = sorted[k - 1];
      --k;
    }
    sorted[k] = param;
  }
  for (uint32_t i = 0; i < n; ++i) {
    AddText(h, View(card, sorted[i]->name));
    AddText(h, View(card, sorted[i]->value));
  }
  uint32_t last = p.valueCount;
  while (last > 0 && card.values[p.firstValue + last - 1].text.length == 0) --last;
  for (uint32_t i = 0; i < last; ++i) {
    const VcardValue& v = card.values[p.firstValue + i];
    AddWord(h, uint64_t{v.component} << 16 | v.item);
    AddText(h, View(card, v.text));
  }
  return Finish(h);
}

}  // namespace

VcardDigest DigestVcard(const VcardCard& card, VcardDigestWork& work) {
  VcardDigest* own = work.own;
  VcardDigest* whole = work.whole;
  uint32_t n = 0;
  for (uint32_t i = 0; i < card.propertyCount; ++i) own[i] = Kept(PropertyHash(card, card.properties[i]));
  for (uint32_t i = 0; i < card.propertyCount; ++i) {
    const VcardProperty& p = card.properties[i];
    if (Passed(View(card, p.name))) continue;
    Hash128 h = Taken(own[i]);
    if (p.group.length > 0) {
      // The group as the sorted sum of its members' own hashes: order-free.
      uint64_t sa = 0, sb = 0;
      for (uint32_t j = 0; j < card.propertyCount; ++j)
        if (SameGroup(View(card, card.properties[j].group), View(card, p.group))) {
          sa += Mix(own[j].high);
          sb += Mix(own[j].low ^ 0x5851F42D4C957F2Dull);
        }
      AddWord(h, sa);
      AddWord(h, sb);
    }
    whole[n++] = Kept(Finish(h));
  }
  std::sort(whole, whole + n, [](const VcardDigest& x, const VcardDigest& y) {
    return x.high != y.high ? x.high < y.high : x.low < y.low;
  });
  Hash128 h;
  for (uint32_t i = 0; i < n; ++i) {
    AddWord(h, whole[i].high);
    AddWord(h, whole[i].low);
  }
  AddWord(h, n);
  return Kept(Finish(h));
}

VcardDigest DigestVcard(const VcardCard& card) {
  VcardDigestWork work;
  return DigestVcard(card, work);
}
