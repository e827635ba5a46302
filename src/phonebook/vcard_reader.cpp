// vCard 2.1, 3.0 and 4.0: the properties a phonebook needs (FN, N, ORG, TEL
// and Apple's X-ABLabel) of every card in a file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/ascii_text.h"
#include "phonebook/contact_file.h"
#include "phonebook/number_label.h"
#include "phonebook/text_decoding.h"

namespace linnet::phonebook {

namespace {

// Trims blanks, then strips one pair of double quotes only when the text both starts and ends with
// one; a lone '"' is kept, and blanks inside the quotes stay.
std::string_view Unquote(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// Splits at `separator` outside double quotes; calls each(piece) for every piece.
template <typename Each>
void SplitOutsideQuotes(std::string_view text, char separator, Each each) {
  // The loop runs one step past the end so the last piece is always emitted: empty text gives one
  // empty piece, and "a;;b" gives a, an empty piece, then b. Quote marks stay in the pieces for
  // Unquote to remove.
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i == text.size() || (text[i] == separator && !quoted)) {
      each(text.substr(start, i - start));
      start = i + 1;
    }
  }
}

// One content line: [group.]NAME[;params]:value.
struct Property {
  std::string_view group;
  std::string_view name;
  std::string_view params;  // without the leading ';'
  std::string_view value;
};

// How a property's value is written, from its parameters.
struct Coding {
  bool quotedPrintable = false;
  bool binary = false;       // base64: a photo or a key, nothing of ours
  std::string_view charset;  // empty when not given
};

// Yields nothing for a line without an unquoted colon. "item1.TEL;TYPE=cell:+1 555" gives group
// item1, name TEL, params TYPE=cell and the untrimmed value "+1 555", all four as views into
// `line`.
std::optional<Property> ParseProperty(std::string_view line) {
  // The value starts after the first colon outside a quoted parameter value.
  bool quoted = false;
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  Property property;
  std::string_view head = line.substr(0, colon);
  property.value = line.substr(colon + 1);
  const size_t semicolon = head.find(';');
  property.name = TrimBlanks(head.substr(0, semicolon));
  if (semicolon != std::string_view::npos) property.params = head.substr(semicolon + 1);
  if (const size_t dot = property.name.rfind('.'); dot != std::string_view::npos) {
    property.group = property.name.substr(0, dot);
    property.name.remove_prefix(dot + 1);
  }
  return property;
}

// Calls each(name, value) per parameter; a bare 2.1 parameter ("WORK",
// "QUOTED-PRINTABLE") comes with an empty name.
template <typename Each>
void ForEachParam(std::string_view params, Each each) {
  // Without this early return, SplitOutsideQuotes would report one empty bare parameter for a
  // property that has none.
  if (params.empty()) return;
  SplitOutsideQuotes(params, ';', [&](std::string_view param) {
    const size_t equals = param.find('=');
    if (equals == std::string_view::npos) {
      each(std::string_view(), TrimBlanks(param));
    } else {
      // The value is passed untrimmed and possibly quoted; callers Unquote it.
      each(TrimBlanks(param.substr(0, equals)), param.substr(equals + 1));
    }
  });
}

// Bare 2.1 words and ENCODING values are both checked, and the flags are ORed over all parameters,
// so a bare "QUOTED-PRINTABLE" and ENCODING=QUOTED-PRINTABLE both set quotedPrintable. Only the
// first CHARSET counts, and its view points into `params`.
Coding CodingOf(std::string_view params) {
  Coding coding;
  ForEachParam(params, [&](std::string_view name, std::string_view value) {
    value = Unquote(value);
    if (name.empty() || EqualsNoCase(name, "ENCODING")) {
      coding.quotedPrintable |= EqualsNoCase(value, "QUOTED-PRINTABLE");
      coding.binary |= EqualsNoCase(value, "BASE64") || EqualsNoCase(value, "B");
    } else if (EqualsNoCase(name, "CHARSET") && coding.charset.empty()) {
      coding.charset = value;
    }
  });
  return coding;
}

// The type words of a TEL: TYPE=work,voice (also quoted, also repeated) and
// the bare 2.1 ones, joined by blanks.
std::string TypeWords(std::string_view params) {
  // Each value keeps its commas and gets a trailing blank: "TYPE=work,voice;PREF" gives
  // "work,voice PREF ", which FinishCard hands to KnownLabel.
  std::string words;
  ForEachParam(params, [&](std::string_view name, std::string_view value) {
    if (name.empty() || EqualsNoCase(name, "TYPE")) {
      words += Unquote(value);
      words += ' ';
    }
  });
  return words;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only an '=' followed by two hex digits is decoded, "=41" becoming the byte 0x41; an '=' near
    // the end or before a non-hex character is copied as it is.
    if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

// Undoes the text escapes (\\ \n \N \, \; \:); a backslash before anything
// else stays.
std::string Unescape(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash as the last character has nothing to escape and is copied.
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == 'n' || next == 'N') {
        plain.push_back('\n');
        ++i;
        continue;
      }
      if (next == '\\' || next == ',' || next == ';' || next == ':') {
        plain.push_back(next);
        ++i;
        continue;
      }
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// The components of a structured value (N, ORG), split at unescaped ';'.
std::vector<std::string_view> Components(std::string_view value) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Escapes stay in the pieces for TextValue to undo, and skipping the character after a backslash
  // keeps "\;" inside one component. "Doe;John;;Dr.;" gives Doe, John, empty, Dr., empty.
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '\\') {
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == ';') {
      parts.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Unescaped commas separate the several values of one name component.
std::string CommasToBlanks(std::string_view component) {
  std::string text(component);
  // The character after a backslash is skipped, so an escaped "\," survives here and becomes a
  // plain comma in Unescape.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == ',') {
      text[i] = ' ';
    }
  }
  return text;
}

// What one card collects between BEGIN:VCARD and END:VCARD; FinishCard turns it into a Contact.
struct Card {
  struct Tel {
    std::string text;
    std::string group;
    std::string types;
  };
  int line = 0;
  // Stays 30 when the card has no VERSION line.
  int version = 30;  // 21, 30 or 40
  bool formattedName = false;
  std::string name;
  std::string nameFromParts;
  std::string company;
  std::vector<Tel> tels;
  std::vector<std::pair<std::string, std::string>> groupLabels;  // X-ABLabel by group
};

class VCardReader {
 public:
  VCardReader(std::string_view text, bool utf16) : text_(text), utf16_(utf16) {}

  // Joins physical lines into logical ones and hands each finished one to HandleLine. logicalLine
  // is the line where the pending logical line began, or 0 when none is pending.
  ContactFileResult Read() {
    result_.kind = ContactFileKind::VCard;
    std::string logical;
    int logicalLine = 0;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos <= text_.size()) {
      // The next physical line, without its CRLF, LF or CR.
      size_t end = text_.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = text_.size();
      const std::string_view physical = text_.substr(pos, end - pos);
      ++lineNumber;
      pos = end + 1;
      // A CR followed by an LF counts as one line end, and a lone CR or LF also ends a line. So
      // "a\r\nb" and "a\rb" both give the lines a and b.
      if (end < text_.size() && text_[end] == '\r' && pos < text_.size() && text_[pos] == '\n') {
        ++pos;
      }
      // The text after the last line break is the final line, even when empty, and the loop stops
      // after it.
      const bool last = end >= text_.size();

      // A line that begins with a blank continues another only while a logical line is pending;
      // after a blank line it starts a line of its own.
      if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') &&
          logicalLine != 0) {
        // A folded line. 2.1 keeps the blank that begins it; 3.0 and 4.0 drop it.
        logical.append(card_ && card_->version == 21 ? physical : physical.substr(1));
      } else if (logicalLine != 0 && !logical.empty() && logical.back() == '=' &&
                 IsQuotedPrintable(logical)) {
        // A soft line break of quoted-printable: the value goes on.
        logical.pop_back();
        // The soft break's '=' is dropped and the next physical line is joined as it is, leading
        // blanks included.
        logical.append(physical);
      } else {
        if (logicalLine != 0) HandleLine(logical, logicalLine);
        if (physical.empty()) inBinary_ = false;  // a blank line ends a 2.1 base64 block
        logical.assign(physical);
        // A blank line leaves nothing pending, so a following indented line is not taken as a
        // continuation.
        logicalLine = physical.empty() ? 0 : lineNumber;
      }
      if (last) break;
    }
    // The last logical line has no following line to complete it, so it is handled here.
    if (logicalLine != 0) HandleLine(logical, logicalLine);
    if (card_) {
      result_.ok = false;
      result_.error = "line " + std::to_string(lineNumber) + ": the card that begins on line " +
                      std::to_string(card_->line) + " has no END:VCARD (the file may be cut short)";
      result_.contacts.clear();
      return std::move(result_);
    }
    result_.ok = true;
    return std::move(result_);
  }

 private:
  void Warn(int line, std::string text) { result_.warnings.push_back({line, std::move(text)}); }

  // Decides whether a trailing '=' on the pending logical line is a quoted-printable soft break,
  // by parsing that line's parameters again.
  static bool IsQuotedPrintable(std::string_view line) {
    const auto property = ParseProperty(line);
    return property && CodingOf(property->params).quotedPrintable;
  }

  std::string TextValue(const Coding& coding, std::string_view raw) const {
    // When the caller reports UTF-16 input, every field is read as UTF-8 whatever its CHARSET
    // says.
    const std::string_view charset = utf16_ ? "utf-8" : coding.charset;
    const std::string text = coding.quotedPrintable
                                 ? DecodeField(DecodeQuotedPrintable(raw), charset)
                                 : DecodeField(raw, charset);
    // The order matters: quoted-printable bytes first, then the character set, then vCard escapes,
    // and CleanText last. Thus an escaped "\n" in a name ends up as a single blank.
    return CleanText(Unescape(text));
  }

  void HandleLine(std::string_view line, int lineNumber) {
    const auto property = ParseProperty(line);
    if (!property) {
      // Unindented base64 lines of an older exporter's photo end at a blank line.
      if (card_ && !inBinary_) Warn(lineNumber, "not a vCard property, left out");
      return;
    }
    const Coding coding = CodingOf(property->params);
    // Every property line sets inBinary_ afresh, so a base64 block also ends at the next property.
    // A base64 property itself is then skipped below.
    inBinary_ = coding.binary;
    const std::string_view name = property->name;
    if (EqualsNoCase(name, "BEGIN")) {
      if (!EqualsNoCase(TrimBlanks(property->value), "VCARD")) return;
      // Only a BEGIN:VCARD right after an AGENT with an empty value counts as nested, since every
      // other property clears agentPending_.
      if (card_ && agentPending_) {
        ++nestedDepth_;  // a 2.1 AGENT's card: not one of ours
      } else {
        // A second BEGIN without an END closes the open card, which is still kept, with a warning
        // on its first line.
        if (card_) {
          Warn(card_->line,
               "the card that begins here has no END:VCARD; it ends where the next begins");
          FinishCard();
        }
        card_.emplace();
        card_->line = lineNumber;
      }
      agentPending_ = false;
      return;
    }
    agentPending_ = false;
    if (EqualsNoCase(name, "END")) {
      if (!EqualsNoCase(TrimBlanks(property->value), "VCARD")) return;
      // Inside a nested card an END closes that card, not the outer one.
      if (nestedDepth_ > 0) {
        --nestedDepth_;
      } else if (card_) {
        FinishCard();
      } else {
        Warn(lineNumber, "END:VCARD without BEGIN:VCARD, left out");
      }
      return;
    }
    // Properties outside any card, inside an AGENT's card or coded as base64 are ignored.
    if (!card_ || nestedDepth_ > 0 || inBinary_) return;
    Card& card = *card_;
    if (EqualsNoCase(name, "VERSION")) {
      const std::string_view version = TrimBlanks(property->value);
      // "2.1" gives 21, anything starting with '4' gives 40, and every other value, "3.0"
      // included, gives 30.
      card.version = version == "2.1" ? 21 : version.starts_with("4") ? 40 : 30;
    } else if (EqualsNoCase(name, "FN")) {
      std::string text = TextValue(coding, property->value);
      if (!text.empty() && !card.formattedName) {
        card.name = std::move(text);
        card.formattedName = true;
      }
    } else if (EqualsNoCase(name, "N")) {
      // Family;Given;Additional;Prefix;Suffix, shown as "Prefix Given Additional Family Suffix".
      const std::vector<std::string_view> parts = Components(property->value);
      std::string joined;
      // Empty components are skipped so no double blanks appear: "Doe;John;Q.;Dr.;Jr." gives "Dr.
      // John Q. Doe Jr.", and "Doe;John" gives "John Doe".
      for (size_t index : {3, 1, 2, 0, 4}) {
        if (index >= parts.size()) continue;
        const std::string part = TextValue(coding, CommasToBlanks(parts[index]));
        if (part.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += part;
      }
      if (card.nameFromParts.empty()) card.nameFromParts = std::move(joined);
    } else if (EqualsNoCase(name, "ORG")) {
      const std::vector<std::string_view> parts = Components(property->value);
      // Only the first component is kept, taken from the first ORG while company is still empty.
      if (card.company.empty() && !parts.empty()) card.company = TextValue(coding, parts[0]);
    } else if (EqualsNoCase(name, "TEL")) {
      std::string text = TextValue(coding, property->value);
      // A TEL that is empty after cleaning is left out; otherwise its group and type words go
      // along for labelling in FinishCard.
      if (text.empty()) return;
      card.tels.push_back(
          {std::move(text), std::string(property->group), TypeWords(property->params)});
    } else if (EqualsNoCase(name, "AGENT")) {
      // Only an empty AGENT value arms the nesting of the next BEGIN:VCARD; any other value arms
      // nothing.
      agentPending_ = TrimBlanks(property->value).empty();
    } else if (EqualsNoCase(name, "X-ABLABEL") && !property->group.empty()) {
      card.groupLabels.emplace_back(std::string(property->group),
                                    LabelFromText(TextValue(coding, property->value)));
    }
  }

  // card_ is emptied first, so every return leaves the reader ready for the next BEGIN.
  void FinishCard() {
    Card card = std::move(*card_);
    card_.reset();
    if (card.tels.empty()) return;  // e-mail only: nothing to look up
    Contact contact;
    contact.line = card.line;
    contact.company = std::move(card.company);
    // The name falls back from FN to the joined N to the company; with all three empty the card is
    // dropped with a warning.
    contact.name = !card.name.empty()            ? std::move(card.name)
                   : !card.nameFromParts.empty() ? std::move(card.nameFromParts)
                                                 : contact.company;
    if (contact.name.empty()) {
      Warn(card.line, "a card without a name (FN, N or ORG), left out");
      return;
    }
    for (Card::Tel& tel : card.tels) {
      std::string label;
      // The loop does not stop at a match, so with several X-ABLabel lines for one group the last
      // wins. Group names compare without case.
      for (const auto& [group, groupLabel] : card.groupLabels) {
        if (!tel.group.empty() && EqualsNoCase(group, tel.group)) label = groupLabel;
      }
      if (label.empty()) label = KnownLabel(tel.types);
      bool repeated = false;
      // A number repeated with exactly the same text is kept once, with the label of its first
      // occurrence.
      for (const ContactNumber& number : contact.numbers) repeated |= number.text == tel.text;
      if (!repeated) contact.numbers.push_back({std::move(tel.text), std::move(label)});
    }
    result_.contacts.push_back(std::move(contact));
  }

  std::string_view text_;
  bool utf16_;
  ContactFileResult result_;
  std::optional<Card> card_;
  // Depth of AGENT cards open inside the current card, whose properties are skipped.
  int nestedDepth_ = 0;
  bool agentPending_ = false;
  // True while lines belong to a base64 value, whose colonless continuation lines are then skipped
  // without a warning.
  bool inBinary_ = false;
};

}  // namespace

// A fresh reader per call, since the reader holds the parse state of one text.
ContactFileResult ReadVCards(std::string_view text, bool utf16) {
  return VCardReader(text, utf16).Read();
}

}  // namespace linnet::phonebook
