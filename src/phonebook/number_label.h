#pragma once

#include <string>
#include <string_view>

// The short label a number is shown with ("Anna Berg — Harbour Marine (work)"),
// from whatever the file calls it: vCard types ("WORK,VOICE", "CELL"), Apple's
// "_$!<HomeFAX>!$_", Google's "* Mobile", or a CSV column title such as
// Outlook's "Business Fax" or "Telefon geschäftlich".
namespace linnet::phonebook {

// The label made of the words it knows: a place (work, home, other) and a
// kind (mobile, fax, pager, car, main, assistant), e.g. "work fax". Words it
// does not know ("voice", "pref", "phone", "2") are passed over; empty when it
// knows none.
std::string KnownLabel(std::string_view words);

// A label a person or a program wrote: the known label where there is one,
// otherwise the text itself, cleaned ("Switchboard" stays "Switchboard").
std::string LabelFromText(std::string_view text);

}  // namespace linnet::phonebook
