#include "driver/check_report.h"

#include <string>

#include "driver/failure_words.h"
#include "export/formats.h"
#include "platform/output_sink.h"

namespace {

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Bytes(const CheckReport& report, const DamagedRange& range) {
  return std::to_string(range.first) + report.dash + std::to_string(range.last);
}

// What is wrong, with the length as stored and where the record begins.
std::string Verdict(const DamagedRange& range) {
  const std::string length = std::to_string(range.length);
  const std::string at = " in the record at byte " + std::to_string(range.first);
  switch (range.kind) {
    case DamageKind::kHeaderLength:
    case DamageKind::kHeaderPastEnd: return std::string(DamageWords(range.kind)) + " (length " + length + ")";
    case DamageKind::kRecordLength:
    case DamageKind::kRecordPastEnd: return DamageWords(range.kind) + (" (" + length + ")") + at;
    case DamageKind::kItemLength: return DamageWords(range.kind) + at;
    case DamageKind::kCutShort:
      return "cut short" + at + " (length " + length + ", the file ends after " +
             std::to_string(range.last - range.first + 1) + " of its bytes)";
  }
  return DamageWords(range.kind);
}

// The waiting range's line, now that `after` records are known to follow it.
void GiveLine(CheckReport& report, uint32_t after) {
  if (!report.waiting) return;
  report.waiting = false;
  const DamagedRange& range = report.pending;
  ByteOut& out = *report.out;
  if (report.json) {
    if (report.given++ > 0) PutByte(out, ',');
    Put(out, "{\"first\":");
    PutNumber(out, range.first);
    Put(out, ",\"last\":");
    PutNumber(out, range.last);
    Put(out, ",\"verdict\":");
    PutJsonString(out, DamageWords(range.kind));
    Put(out, ",\"length\":");
    PutNumber(out, range.length);
    Put(out, ",\"records_after\":");
    PutNumber(out, after);
    PutByte(out, '}');
    return;
  }
  Put(out, EscapedText(report.name));
  Put(out, ": bytes " + Bytes(report, range) + ": " + Verdict(range));
  if (range.kind != DamageKind::kCutShort) Put(out, "; " + Counted(after, "record", "records") + " found after it");
  PutByte(out, '\n');
}

std::string DamagedWords(const CheckReport& report, const BookWalk& found) {
  std::string words = ", " + Counted(report.damaged, "range", "ranges") + " damaged (bytes ";
  const uint32_t shown = report.damaged < kRangesNamed ? report.damaged : kRangesNamed;
  for (uint32_t n = 0; n < shown; ++n) words += (n ? ", " : "") + Bytes(report, report.named[n]);
  if (report.damaged > shown) words += " and " + std::to_string(report.damaged - shown) + " more";
  const uint32_t after = found.whole - report.named[0].wholeBefore;
  return words + "), " + Counted(after, "record", "records") + " found after " + (report.damaged == 1 ? "it" : "them");
}

}  // namespace

const char* RangeDash() { return StdoutSink{}.ShowsUtf8() ? "\u2013" : "-"; }

void BeginCheckReport(CheckReport& report) {
  report.waiting = false;
  report.open = true;
  report.damaged = report.given = 0;
  if (!report.json) return;
  Put(*report.out, "{\"file\":");
  PutJsonString(*report.out, report.name);
  Put(*report.out, ",\"ranges\":[");
}

void ReportRange(CheckReport& report, const DamagedRange& range) {
  GiveLine(report, range.wholeBefore - report.pending.wholeBefore);
  if (range.kind != DamageKind::kCutShort) {
    if (report.damaged < kRangesNamed) report.named[report.damaged] = range;
    ++report.damaged;
  }
  report.pending = range;
  report.waiting = true;
}

void EndCheckReport(CheckReport& report, const BookWalk& found, const char* fixed, int64_t leftOut) {
  report.open = false;
  const bool cut = found.cut && report.waiting;
  const DamagedRange last = report.pending;
  GiveLine(report, found.whole - report.pending.wholeBefore);
  ByteOut& out = *report.out;
  if (report.json) {
    Put(out, "],\"size\":");
    PutNumber(out, found.size);
    Put(out, ",\"records\":");
    PutNumber(out, found.whole);
    Put(out, ",\"header\":");
    Put(out, found.headerEnd > 0 ? "\"whole\"" : found.header == HeaderVerdict::kTooShort ? "\"none\"" : "\"damaged\"");
    Put(out, ",\"status\":");
    Put(out, found.ranges == 0 ? "\"whole\"" : report.damaged > 0 ? "\"damaged\"" : "\"cut\"");
    if (fixed) {
      Put(out, ",\"repaired\":");
      PutJsonString(out, fixed);
      Put(out, ",\"left_out\":");
      PutNumber(out, leftOut);
    }
    Put(out, "}\n");
    return;
  }
  Put(out, EscapedText(report.name));
  Put(out, ": " + Counted(found.whole, "record", "records") + " whole");
  if (report.damaged > 0) Put(out, DamagedWords(report, found));
  if (cut) Put(out, ", cut short at byte " + std::to_string(last.first) + " (bytes " + Bytes(report, last) + ")");
  if (found.ranges == 0) Put(out, ", no damage");
  PutByte(out, '\n');
  if (fixed) {
    const std::string name = EscapedText(fixed);
    Put(out, name + ": " + Counted(found.whole, "record", "records") + " written, " +
                 Counted(leftOut, "byte", "bytes") + " left out to " + name + ".rest\n");
  }
}

void AbandonCheckReport(CheckReport& report) {
  if (!report.open) return;
  report.open = false;
  if (report.json) Put(*report.out, "],\"status\":\"unread\"}\n");
}
