#pragma once

// The program's string table as compiled in from resources/strings/strings.txt.
namespace linnet {

struct StringResource {
  int id;
  const char* text;
};

extern const StringResource kStringResources[];
extern const int kStringResourceCount;

}  // namespace linnet
