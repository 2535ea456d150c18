// The case filters: each changes the letter case of one whole item, in place
// where the case rewrite copied it, in the output's buffer.
//
// A filter first asks the gate whether the options name this item; if not,
// the item is left alone. Only ASCII letters are ever changed: lengths, the
// address item's lead byte, its tags and zero bytes, and every byte of 128
// and above stay as they are, so the rewritten phonebook keeps its layout.
#pragma once

#include <cstdint>

#include "phonebook/job_request.h"
#include "phonebook/format.h"

// The one form of every filter, so the rewrite can take any of them.
// `length` is the item's stored length, its 2-byte length field included;
// `itemNumber` is the item's place in its record, counted from 1.
using CaseFilter = void (*)(uint8_t* item, uint16_t length, uint16_t itemNumber,
                            const JobOptions& options);

// True when the options admit the item: it is the one `caseField` names, or
// a text item (1, 2, 6) while `allTextFields` is set.
bool CaseGateAdmits(uint16_t itemNumber, const JobOptions& options);

// Every letter upper case; the Phone field's text keeps its case.
void UpperFilter(uint8_t* item, uint16_t length, uint16_t itemNumber, const JobOptions& options);
// Every letter lower case, the Phone field's included.
void LowerFilter(uint8_t* item, uint16_t length, uint16_t itemNumber, const JobOptions& options);
// Lower case, with a capital at the start of the heading, or of the address
// item's first field text unless that field is Phone.
void FirstWordFilter(uint8_t* item, uint16_t length, uint16_t itemNumber,
                     const JobOptions& options);
// Lower case, with a capital at the start of every word that follows a space
// and of every field text but Phone's.
void InitialCapsFilter(uint8_t* item, uint16_t length, uint16_t itemNumber,
                       const JobOptions& options);
