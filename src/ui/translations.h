#pragma once

#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

// The window's language, chosen once at start-up from the user's locale (the first
// non-empty of LC_ALL, LC_MESSAGES and LANG): a German locale installs the German
// translation of the window's texts, Qt's own German texts (the standard buttons) where
// they are installed, and the German string table. Any other locale, C and POSIX
// included, keeps every text exactly as it is. Texts the telephone system sends are
// never translated.
namespace linnet {

class WindowLanguage {
 public:
  // Installs the translations into the application object, which must exist.
  explicit WindowLanguage(const std::string& localeName);
  // Removes them again and goes back to the English string table.
  ~WindowLanguage();
  WindowLanguage(const WindowLanguage&) = delete;
  WindowLanguage& operator=(const WindowLanguage&) = delete;

  bool IsGerman() const { return german_; }
  // Qt's own translation was found and installed (only for German).
  bool HasQtTranslation() const { return qtTranslation_; }

 private:
  bool german_ = false;
  bool qtTranslation_ = false;
  std::vector<std::unique_ptr<QTranslator>> translators_;
};

}  // namespace linnet
