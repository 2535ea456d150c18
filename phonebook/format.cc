#include "phonebook/format.h"

const char* const FieldNames[kFieldCount + 1] = {
    "",         "Index",    "First Name", "Last Name", "Phone",    "Extn",   "Company",
    "Telex",    "Fax",      "EMail",      "Street",    "Num",      "Zip",    "City",
    "State",    "Notes",    "Contact1",   "Phone1",    "Extn1",    "Contact2", "Phone2",
    "Extn2",    "Contact3", "Phone3",     "Extn3",
};
