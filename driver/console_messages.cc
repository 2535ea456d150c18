#include "driver/console_messages.h"

#include <string>

#include "platform/report_stream.h"
#include "platform/screen_text.h"

ShortString DamageMessage(const Damaged& damage) {
  ShortString message = MakeShortString("phonebook ");
  Append(message, damage.name.shown);
  Append(message, " is damaged at byte ");
  Append(message, std::to_string(damage.offset));
  return message;
}

void ShowErrorBox(const ShortString& message) {
  Report("\r\n\r\n");
  ShortString text = MakeShortString("ERROR: ");
  Append(text, message);
  ShowTitleBox(text, true);
  Report("\r\n\r\n");
}
