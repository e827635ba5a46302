// CSV exports of address books: a header row naming the columns (Google,
// Outlook, Thunderbird and similar, in English, German or French), or no
// header at all when the first row already holds a name and numbers.
// Fields may be quoted ("" inside quotes is one quote, and quoted fields may
// span lines); the separator is a comma, a semicolon or a tab, whichever the
// first row uses most.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/ascii_text.h"
#include "phonebook/contact_file.h"
#include "phonebook/number_label.h"
#include "phonebook/text_decoding.h"

namespace linnet::phonebook {

namespace {

// Exact comparison with each word; callers pass a title that is already lowered.
template <size_t N>
bool OneOf(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// Titles are compared after LowerAscii, which lowers only ASCII, so the accented entries have to
// be written in lower case as they are here.
constexpr std::array<std::string_view, 11> kNameTitles = {
    "name",        "full name",          "display name", "formatted name", "contact name",   "fn",
    "anzeigename", "vollständiger name", "nom complet",  "nom affiché",    "nom d'affichage"};
constexpr std::array<std::string_view, 6> kGivenTitles = {"first name", "given name", "firstname",
                                                          "vorname",    "prénom",     "prenom"};
constexpr std::array<std::string_view, 5> kMiddleTitles = {
    "middle name", "additional name", "weitere vornamen", "deuxième prénom", "second prénom"};
constexpr std::array<std::string_view, 7> kFamilyTitles = {
    "last name", "family name", "surname", "lastname", "nachname", "nom", "nom de famille"};
constexpr std::array<std::string_view, 12> kCompanyTitles = {"company",
                                                             "company name",
                                                             "organization",
                                                             "organisation",
                                                             "organization name",
                                                             "organisation name",
                                                             "organization 1 - name",
                                                             "firma",
                                                             "unternehmen",
                                                             "société",
                                                             "societe",
                                                             "entreprise"};
// A column whose title has one of these words holds numbers...
constexpr std::array<std::string_view, 20> kNumberWords = {
    "phone",  "telephone", "telefon", "téléphone", "tél",      "tel",          "number",
    "nummer", "rufnummer", "numéro",  "mobile",    "mobil",    "mobiltelefon", "handy",
    "cell",   "fax",       "telefax", "pager",     "callback", "isdn"};
// ...unless it also has one of these: "Phone 1 - Type", "E-mail", "Customer Number".
constexpr std::array<std::string_view, 13> kNotNumberWords = {
    "type", "label",   "e",        "mail",   "email", "address", "adresse",
    "id",   "account", "customer", "kunden", "zip",   "postal"};

// Splits a lowered title into runs of a–z and of bytes at 0x80 and above; digits, spaces and
// punctuation separate words, so "phone 1 - value" gives "phone", "value", and "e-mail" gives "e",
// "mail".
std::vector<std::string> Words(std::string_view lower) {
  std::vector<std::string> words;
  std::string word;
  for (char c : lower) {
    const bool letter = (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
    if (letter) {
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A title names a number column when some word is a number word and no word is an excluded one:
// "mobile phone" is one, "e-mail 2" is not.
bool IsNumberTitle(std::string_view lower) {
  bool number = false;
  for (const std::string& word : Words(lower)) {
    // An excluded word wins wherever it stands, so the check returns at once.
    if (OneOf(word, kNotNumberWords)) return false;
    number |= OneOf(word, kNumberWords);
  }
  return number;
}

// Google's "Phone 1 - Value" with its "Phone 1 - Type" (or "- Label"): the
// part before " - ", or empty when the title is not of that form.
std::string_view GooglePair(std::string_view lower, std::string_view* part) {
  // For "phone 1 - type" the dash is found at 7, so part becomes "type" and the result "phone 1",
  // the key that joins a Value column with its Type column.
  const size_t dash = lower.find(" - ");
  if (dash == std::string_view::npos || !lower.starts_with("phone ")) return {};
  *part = lower.substr(dash + 3);
  return lower.substr(0, dash);
}

// Text that holds a telephone number and nothing else: a headerless file's
// number cells.
bool LooksLikeNumber(std::string_view text) {
  // Only digits and the separators space + - . / ( ) are allowed, and at least three digits are
  // needed, so "201" counts but "12" and "ext 201" do not.
  int digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != ' ' && c != '+' && c != '-' && c != '.' && c != '/' && c != '(' && c != ')') {
      return false;
    }
  }
  return digits >= 3;
}

// Column indexes found in the header, -1 where no column has that role.
struct Columns {
  int name = -1;
  int given = -1;
  int middle = -1;
  int family = -1;
  int company = -1;
  struct Number {
    int column;
    std::string label;  // from the title
    int labelColumn;    // Google's paired type column, or -1
  };
  std::vector<Number> numbers;

  // A middle-name column alone is not enough; a header needs a name, given, family or company
  // column.
  bool HasNames() const { return name >= 0 || given >= 0 || family >= 0 || company >= 0; }
};

// Maps each title to a role, and the first column with a role keeps it, so later duplicates are
// ignored. Google Value and Type/Label columns are collected apart. They are paired by their
// "phone N" key only after all titles are seen, since a Type column may stand before or after its
// Value.
Columns ColumnsFromTitles(const std::vector<std::string>& titles) {
  Columns columns;
  std::map<std::string, int, std::less<>> googleLabels;
  std::vector<std::pair<std::string, int>> googleValues;
  for (size_t i = 0; i < titles.size(); ++i) {
    const int column = static_cast<int>(i);
    const std::string lower = LowerAscii(CleanText(titles[i]));
    auto claim = [&](int& slot) {
      if (slot < 0) slot = column;
    };
    std::string_view part;
    const std::string_view pair = GooglePair(lower, &part);
    // The Google form is tested first, so "Phone 1 - Type" never reaches IsNumberTitle.
    if (!pair.empty() && (part == "type" || part == "label")) {
      googleLabels.emplace(std::string(pair), column);
    } else if (!pair.empty() && part == "value") {
      googleValues.emplace_back(std::string(pair), column);
    } else if (OneOf(lower, kNameTitles)) {
      claim(columns.name);
    } else if (OneOf(lower, kGivenTitles)) {
      claim(columns.given);
    } else if (OneOf(lower, kMiddleTitles)) {
      claim(columns.middle);
    } else if (OneOf(lower, kFamilyTitles)) {
      claim(columns.family);
    } else if (OneOf(lower, kCompanyTitles)) {
      claim(columns.company);
    } else if (IsNumberTitle(lower)) {
      columns.numbers.push_back({column, KnownLabel(lower), -1});
    }
  }
  // Value columns are appended after the header's other number columns, so their numbers come last
  // in each contact; a Value without a matching Type column gets labelColumn -1 and an empty
  // label.
  for (const auto& [pair, column] : googleValues) {
    const auto label = googleLabels.find(pair);
    columns.numbers.push_back({column, {}, label == googleLabels.end() ? -1 : label->second});
  }
  return columns;
}

// Reads rows with a cursor, pos_, and a 1-based line counter that also counts line breaks inside
// quoted fields. An error found while reading is kept in error_ and turns the whole result into a
// failure.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  ContactFileResult Read() {
    result_.kind = ContactFileKind::Csv;
    // The separator is fixed from the first row before any row is read, so all rows split the same
    // way.
    separator_ = ChooseSeparator();
    std::vector<std::string> row;
    int rowLine = 0;
    // A file with no row, or whose first row holds an unclosed quote, fails here.
    if (!NextRow(&row, &rowLine)) return Fail();
    Columns columns = ColumnsFromTitles(row);
    bool header = true;
    // The first row is a header only with at least one number column and one name-like column;
    // otherwise it is tried as data.
    if (columns.numbers.empty() || !columns.HasNames()) {
      // No header: a first row of a name and numbers ("Anna Berg,020 7946 0871").
      columns = Columns();
      header = false;
      // Each cell that looks like a number becomes a number column, and the first other non-empty
      // cell becomes the name column: "Anna Berg,020 7946 0871" gives name 0 and numbers 1.
      for (size_t i = 0; i < row.size(); ++i) {
        const std::string cell = CleanText(row[i]);
        if (LooksLikeNumber(cell)) {
          columns.numbers.push_back({static_cast<int>(i), {}, -1});
        } else if (columns.name < 0 && !cell.empty()) {
          columns.name = static_cast<int>(i);
        }
      }
      if (columns.numbers.empty() || columns.name < 0) {
        result_.error =
            "line " + std::to_string(rowLine) +
            ": neither a header with columns of names and telephone numbers (such as \"Name\" "
            "and \"Phone\") nor a name with numbers";
        return std::move(result_);
      }
    }
    // Without a header the first row is data and is kept.
    if (!header) AddRow(columns, row, rowLine);
    while (NextRow(&row, &rowLine)) AddRow(columns, row, rowLine);
    // An error in any later row discards all rows read so far, since Fail clears the contacts.
    if (!error_.empty()) return Fail();
    result_.ok = true;
    return std::move(result_);
  }

 private:
  // Contacts are cleared but warnings stay; without error_ the failure means no row was found.
  ContactFileResult Fail() {
    result_.ok = false;
    result_.error = error_.empty() ? "the file holds no rows" : error_;
    result_.contacts.clear();
    return std::move(result_);
  }

  // The separator the first row uses most (a comma when it uses none).
  char ChooseSeparator() const {
    size_t counts[3] = {0, 0, 0};
    const char separators[3] = {',', ';', '\t'};
    bool quoted = false;
    for (char c : text_) {
      // Separators inside quotes do not count, and a line break inside quotes does not end the
      // first row.
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == '\n' || c == '\r')) break;
      for (int i = 0; i < 3; ++i) counts[i] += !quoted && c == separators[i];
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
      // Ties keep the earlier of comma, semicolon and tab, so a row with none gives a comma.
      if (counts[i] > counts[best]) best = i;
    }
    return separators[best];
  }

  // Reads the next row that is not blank; false at the end or on an error.
  bool NextRow(std::vector<std::string>* row, int* rowLine) {
    while (pos_ < text_.size()) {
      row->clear();
      *rowLine = line_;
      std::string field;
      bool quotedField = false;
      bool anyText = false;
      while (true) {
        if (pos_ >= text_.size()) break;
        const char c = text_[pos_];
        // A quote opens a quoted field only as its first character. Text after the closing quote
        // joins the same field, so "ab"cd gives abcd, and quotedField keeps a later quote from
        // opening the field again.
        if (c == '"' && field.empty() && !quotedField) {
          // A quoted field: up to the lone quote that closes it.
          quotedField = true;
          const int openedOn = line_;
          ++pos_;
          while (true) {
            if (pos_ >= text_.size()) {
              error_ = "line " + std::to_string(openedOn) +
                       ": a quoted field that begins here is not closed (the file may be cut "
                       "short)";
              return false;
            }
            const char q = text_[pos_++];
            if (q == '"') {
              // A doubled quote is one literal quote: "a""b" gives a"b.
              if (pos_ < text_.size() && text_[pos_] == '"') {
                field.push_back('"');
                ++pos_;
                continue;
              }
              break;
            }
            // CR LF, a lone CR and a lone LF each count as one line: for CR LF the CR is passed
            // over and the LF counts.
            if (q == '\n' || (q == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
            field.push_back(q);
          }
          // A quoted field counts as text even when empty, so a row of just "" is not skipped.
          anyText = true;
          continue;
        }
        if (c == separator_) {
          row->push_back(std::move(field));
          field.clear();
          quotedField = false;
          ++pos_;
          continue;
        }
        if (c == '\r' || c == '\n') {
          ++pos_;
          // CR LF is one line break, and a lone CR also ends a row.
          if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
          ++line_;
          break;
        }
        field.push_back(c);
        // Blanks alone do not make a row non-blank.
        anyText |= c != ' ' && c != '\t';
        ++pos_;
      }
      row->push_back(std::move(field));
      if (anyText || row->size() > 1) return true;
    }
    return false;
  }

  void AddRow(const Columns& columns, const std::vector<std::string>& row, int line) {
    // Cells missing from short rows read as empty.
    auto cell = [&](int column) -> std::string {
      return column >= 0 && static_cast<size_t>(column) < row.size() ? CleanText(row[column])
                                                                     : std::string();
    };
    Contact contact;
    contact.line = line;
    for (const Columns::Number& number : columns.numbers) {
      const std::string values = cell(number.column);
      const std::string label =
          number.labelColumn >= 0 ? LabelFromText(cell(number.labelColumn)) : number.label;
      // Google puts several numbers of one kind into one cell: "a ::: b".
      size_t start = 0;
      // The `<=` lets an empty cell run once. "a ::: b" splits into "a " and " b"; at the end,
      // start passes the size by 3 and the loop stops.
      while (start <= values.size()) {
        size_t end = values.find(":::", start);
        if (end == std::string::npos) end = values.size();
        std::string text = CleanText(std::string_view(values).substr(start, end - start));
        bool repeated = text.empty();
        // Empty pieces and numbers already held by this contact, from any column, are skipped, so
        // the first label seen for a number stays.
        for (const ContactNumber& known : contact.numbers) repeated |= known.text == text;
        if (!repeated) contact.numbers.push_back({std::move(text), label});
        start = end + 3;
      }
    }
    // A row without numbers is dropped with no warning.
    if (contact.numbers.empty()) return;
    contact.company = cell(columns.company);
    contact.name = cell(columns.name);
    if (contact.name.empty()) {
      // Given, middle and family names are joined with single spaces, and empty parts are skipped.
      for (int column : {columns.given, columns.middle, columns.family}) {
        const std::string part = cell(column);
        if (part.empty()) continue;
        if (!contact.name.empty()) contact.name += ' ';
        contact.name += part;
      }
    }
    // A firm's row without personal names takes its company as the name, which keeps Contact.name
    // non-empty.
    if (contact.name.empty()) contact.name = contact.company;
    if (contact.name.empty()) {
      result_.warnings.push_back({line, "a row with numbers but no name or company, left out"});
      return;
    }
    result_.contacts.push_back(std::move(contact));
  }

  std::string_view text_;
  size_t pos_ = 0;
  // 1-based, the numbering that warnings and errors report.
  int line_ = 1;
  char separator_ = ',';
  std::string error_;
  ContactFileResult result_;
};

}  // namespace

ContactFileResult ReadCsv(std::string_view text) {
  // Fields are read as bytes; a file that is not UTF-8 is Windows-1252 as a whole.
  const std::string decoded = DecodeField(text);
  // The reader holds a view into `decoded`, which lives until Read has returned.
  return CsvReader(decoded).Read();
}

}  // namespace linnet::phonebook
