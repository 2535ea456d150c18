#include "export/vdir_plan.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kPrefix = "numbrix-";
constexpr std::string_view kSuffix = ".vcf";

bool HexDigit(char c, unsigned& value) {
  if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f') value = static_cast<unsigned>(c - 'a' + 10);
  else return false;
  return true;
}

bool ParseOrdinal(std::string_view digits, uint32_t& ordinal) {
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return false;
  ordinal = static_cast<uint32_t>(n);
  return n >= 2;
}

// The earlier form of a card name, numbered by the record's offset: 1 to
// 15 digits, no leading zero.
bool OffsetCard(std::string_view digits, uint64_t& offset) {
  if (digits.empty() || digits.size() > 15 || digits[0] == '0') return false;
  offset = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    offset = offset * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool Before(const VdirPlan::Card& a, const VdirPlan::Card& b) {
  if (a.book != b.book) return a.book < b.book;
  if (a.key != b.key) return a.key < b.key;
  return a.ordinal < b.ordinal;
}

constexpr size_t kNone = ~size_t{0};

// The place of the listed card of this name in plan.existing, or kNone.
size_t Find(const VdirPlan& plan, std::string_view fileName) {
  BookName book;
  VdirPlan::Card wanted{};
  if (!ParseCardName(fileName, book, wanted.key, wanted.ordinal)) return kNone;
  auto sameBook = [&](const BookName& b) { return b.view() == book.view(); };
  auto b = std::find_if(plan.books.begin(), plan.books.end(), sameBook);
  if (b == plan.books.end()) return kNone;
  wanted.book = static_cast<uint16_t>(b - plan.books.begin());
  auto at = std::lower_bound(plan.existing.begin(), plan.existing.end(), wanted, Before);
  if (at == plan.existing.end() || Before(wanted, *at)) return kNone;
  return static_cast<size_t>(at - plan.existing.begin());
}

}  // namespace

bool ParseCardName(std::string_view name, BookName& book, uint64_t& key, uint32_t& ordinal) {
  if (name.size() < kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > kBookNameMax) return false;
  std::string_view bookText = name.substr(0, dash), rest = name.substr(dash + 1);
  if (MakeBookName(bookText).view() != bookText) return false;
  book = MakeBookName(bookText);
  if (OffsetCard(rest, key)) {
    ordinal = 0;
    return true;
  }
  if (rest.size() < 16) return false;
  key = 0;
  for (char c : rest.substr(0, 16)) {
    unsigned digit;
    if (!HexDigit(c, digit)) return false;
    key = key << 4 | digit;
  }
  ordinal = 1;
  return rest.size() == 16 || (rest[16] == '-' && ParseOrdinal(rest.substr(17), ordinal));
}

void SyncBook(VdirPlan& plan, const BookName& book) { plan.books.push_back(book); }

void NoteFile(VdirPlan& plan, std::string_view fileName) {
  BookName book;
  VdirPlan::Card card{};
  if (!ParseCardName(fileName, book, card.key, card.ordinal)) return;
  for (size_t b = 0; b < plan.books.size(); ++b) {
    if (plan.books[b].view() != book.view()) continue;
    card.book = static_cast<uint16_t>(b);
    plan.existing.push_back(card);
    return;
  }
}

void FinishListing(VdirPlan& plan) { std::sort(plan.existing.begin(), plan.existing.end(), Before); }

bool HasCard(const VdirPlan& plan, std::string_view fileName) {
  return Find(plan, fileName) != kNone;
}

CardAction PlanCard(VdirPlan& plan, std::string_view fileName, ByteSpan fresh, const OldCard* old) {
  if (size_t at = Find(plan, fileName); at != kNone) plan.existing[at].met = true;
  if (!old) {
    ++plan.added;
    return CardAction::kAdd;
  }
  if (old->size == fresh.size() && old->bytes.size() == fresh.size() &&
      std::memcmp(old->bytes.data(), fresh.data(), fresh.size()) == 0) {
    ++plan.kept;
    return CardAction::kKeep;
  }
  ++plan.replaced;
  return CardAction::kReplace;
}

void PlanRemovals(VdirPlan& plan, void (*remove)(std::string_view fileName, void* context), void* context) {
  for (const VdirPlan::Card& card : plan.existing) {
    if (card.met) continue;
    std::string name;
    if (card.ordinal == 0) {
      name = std::string(kPrefix) + std::string(plan.books[card.book].view()) + "-" + std::to_string(card.key);
    } else {
      name = std::string(MakeUid(plan.books[card.book].view(), card.key, card.ordinal).view());
    }
    name += kSuffix;
    ++plan.removed;
    remove(name, context);
  }
}

std::string SyncSummary(const VdirPlan& plan) {
  return std::to_string(plan.added) + " added, " + std::to_string(plan.replaced) + " changed, " +
         std::to_string(plan.removed) + " removed, " + std::to_string(plan.kept) + " unchanged";
}
