#pragma once

#include <string>
#include <vector>

// What the phonebook knows of a person or a firm, as read from a contact file
// or entered by the user. Texts are UTF-8 on one line.
namespace linnet::phonebook {

struct ContactNumber {
  std::string text;   // as written: "+44 20 7946 0871", "030 12345-0", "201"
  std::string label;  // "work", "home", "mobile", "work fax", "main", a label of
                      // the user's own, or empty
};

struct Contact {
  std::string name;     // never empty: the formatted name, else the parts of
                        // the name, else the company
  std::string company;  // may be empty, or equal to the name for a firm's card
  std::vector<ContactNumber> numbers;
  int line = 0;  // where the card or row begins in its file (1-based; 0: not from a file)
};

// The user's own name for a number ("Name this number…"), kept by the program
// with its settings. It wins over every contact file.
struct OwnEntry {
  std::string number;  // as the telephone system showed it, e.g. "902079460871"
  std::string name;
  std::string company;  // may be empty

  friend bool operator==(const OwnEntry&, const OwnEntry&) = default;
};

// Something in a file that was left out, with the line it is on.
struct ReadWarning {
  int line = 0;
  std::string text;

  friend bool operator==(const ReadWarning&, const ReadWarning&) = default;
};

}  // namespace linnet::phonebook
