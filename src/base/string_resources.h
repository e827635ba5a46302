#pragma once

// The program's string table as compiled in from resources/strings/strings.txt.
namespace linnet {

struct StringResource {
  int id;
  const char* text;
};

extern const StringResource kStringResources[];
extern const int kStringResourceCount;

// The German table, from resources/strings/strings_de.txt: its texts are UTF-8.
extern const StringResource kGermanStringResources[];
extern const int kGermanStringResourceCount;

}  // namespace linnet
