// Realistic phonebook records at scale, for the generator and the
// micro-benchmarks.
//
// Records come out in the merge order (index heading, then name heading),
// one after another, without ever holding more than one: the index heading
// is a surname whose first eight letters climb with every group of records,
// and the names within a group climb by first name. Every record is a pure
// function of the seed and its place in the sequence, so two phonebooks cut
// from one sequence hold byte-equal copies of the records they share.
#pragma once

#include <cstdint>
#include <string>

#include "tests/fixture/phonebook_builder.h"

struct RecordMaker {
  uint64_t seed = 1;
  uint64_t sequence = 0;      // records made so far
  uint64_t surnameCode = 0;   // climbs from group to group
  uint64_t meanStep = 20;     // its mean climb; see SpreadSurnames
  int groupLeft = 0;          // records still to come under this surname
  int groupSize = 0;
  int givenSlots[4] = {};     // first names of the group, in climbing order
  FixtureRecord record;       // reused for every record
};

// The header block's content, as the organiser writes it before the records.
std::string BenchHeaderContent();

// The next record of the sequence, as bytes (length field to trailer).
const std::string& NextRecordBytes(RecordMaker& maker, std::string& out);

// Sets the climb so that about `records` records span the whole alphabet.
void SpreadSurnames(RecordMaker& maker, uint64_t records);

// splitmix64: a small, fast and well-mixed generator.
uint64_t MixBits(uint64_t& state);
