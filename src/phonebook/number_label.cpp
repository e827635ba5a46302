/*
 * Maps the free text a contact file gives a number's type onto a short label made of at most one
 * place word and one kind word. KnownLabel splits the text into words, lowercases each and looks
 * it up in the fixed table. LabelFromText cleans the text, unwraps Apple's bracketed stock labels
 * or drops Google's "* " mark, and falls back to the text itself when KnownLabel finds nothing.
 */
#include "phonebook/number_label.h"

#include <array>
#include <utility>

#include "phonebook/ascii_text.h"
#include "phonebook/text_decoding.h"

namespace linnet::phonebook {

namespace {

// Which half of the label a table word fills: the place comes first in the result, the kind
// second.
enum class Slot { Place, Kind };

struct Word {
  std::string_view word;
  Slot slot;
  std::string_view label;
};

// English, German and French, as the address books of those languages title
// their columns, plus the vCard type names.
constexpr std::array kWords = {
    Word{"work", Slot::Place, "work"},
    Word{"business", Slot::Place, "work"},
    Word{"office", Slot::Place, "work"},
    Word{"geschäftlich", Slot::Place, "work"},
    Word{"büro", Slot::Place, "work"},
    Word{"firma", Slot::Place, "work"},
    Word{"bureau", Slot::Place, "work"},
    Word{"travail", Slot::Place, "work"},
    Word{"professionnel", Slot::Place, "work"},
    Word{"home", Slot::Place, "home"},
    Word{"private", Slot::Place, "home"},
    Word{"privat", Slot::Place, "home"},
    Word{"domicile", Slot::Place, "home"},
    Word{"personnel", Slot::Place, "home"},
    Word{"other", Slot::Place, "other"},
    Word{"andere", Slot::Place, "other"},
    Word{"weitere", Slot::Place, "other"},
    Word{"autre", Slot::Place, "other"},
    Word{"mobile", Slot::Kind, "mobile"},
    Word{"cell", Slot::Kind, "mobile"},
    Word{"cellular", Slot::Kind, "mobile"},
    Word{"iphone", Slot::Kind, "mobile"},
    Word{"handy", Slot::Kind, "mobile"},
    Word{"mobil", Slot::Kind, "mobile"},
    Word{"mobiltelefon", Slot::Kind, "mobile"},
    Word{"portable", Slot::Kind, "mobile"},
    Word{"fax", Slot::Kind, "fax"},
    Word{"telefax", Slot::Kind, "fax"},
    Word{"télécopie", Slot::Kind, "fax"},
    Word{"pager", Slot::Kind, "pager"},
    Word{"car", Slot::Kind, "car"},
    Word{"autotelefon", Slot::Kind, "car"},
    Word{"main", Slot::Kind, "main"},
    Word{"switchboard", Slot::Kind, "main"},
    Word{"zentrale", Slot::Kind, "main"},
    Word{"standard", Slot::Kind, "main"},
    Word{"assistant", Slot::Kind, "assistant"},
    Word{"assistant's", Slot::Kind, "assistant"},
};

// Bytes at or above 0x80 count as word characters, so the UTF-8 letters of "geschäftlich" stay in
// one word; digits and punctuation split words, so "WORK,VOICE" gives "work" and "voice".
bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string KnownLabel(std::string_view words) {
  std::string_view place;
  std::string_view kind;
  size_t i = 0;
  while (i < words.size()) {
    if (!IsWordCharacter(words[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < words.size() && IsWordCharacter(words[end])) ++end;
    const std::string word = LowerAscii(words.substr(i, end - i));
    i = end;
    for (const Word& known : kWords) {
      if (known.word != word) continue;
      // The first word found for each slot wins: "Home Work" gives "home", and the later place
      // word is ignored.
      std::string_view& slot = known.slot == Slot::Place ? place : kind;
      if (slot.empty()) slot = known.label;
      break;
    }
  }
  // "other" is dropped when a kind is known: "Other Fax" gives "fax", not "other fax".
  if (place == "other" && !kind.empty()) place = {};
  if (place.empty()) return std::string(kind);
  if (kind.empty()) return std::string(place);
  // "Business Fax" fills place "work" and kind "fax", giving "work fax".
  return std::string(place) + " " + std::string(kind);
}

std::string LabelFromText(std::string_view text) {
  std::string clean = CleanText(text);
  std::string_view inner = clean;
  // Apple's stock labels: "_$!<HomeFAX>!$_".
  if (inner.starts_with("_$!<") && inner.ends_with(">!$_")) {
    // Strips the four marker characters on each side: "_$!<HomeFAX>!$_" leaves "HomeFAX".
    inner = inner.substr(4, inner.size() - 8);
    std::string words;
    for (size_t k = 0; k < inner.size(); ++k) {
      const char c = inner[k];
      // A space goes in only where a lowercase letter meets an uppercase one, so "HomeFAX" becomes
      // "Home FAX" while "FAX" stays whole.
      if (k > 0 && c >= 'A' && c <= 'Z' && inner[k - 1] >= 'a' && inner[k - 1] <= 'z') {
        words.push_back(' ');
      }
      words.push_back(c);
    }
    // The unsplit text matches plain labels such as "Mobile"; the split form is needed for
    // compounds, since "homefax" is not in the table but "home" and "fax" are.
    if (std::string known = KnownLabel(inner); !known.empty()) return known;
    if (std::string known = KnownLabel(words); !known.empty()) return known;
    return words;
  }
  // Google marks the first number "* Mobile".
  if (inner.starts_with("* ")) inner.remove_prefix(2);
  if (std::string known = KnownLabel(inner); !known.empty()) return known;
  // Unknown labels come back cleaned, without the "* " mark.
  return std::string(inner);
}

}  // namespace linnet::phonebook
