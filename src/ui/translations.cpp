#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "base/string_table.h"
#include "platform/locale_names/locale_names.h"

namespace linnet {

namespace {

// Compiled into the program, so it is found wherever the program runs from.
constexpr const char* kGermanTranslation = ":/i18n/linnet_de.qm";

}  // namespace

WindowLanguage::WindowLanguage(const std::string& localeName)
    : german_(IsGermanLocale(localeName)) {
  if (!german_) return;
  auto own = std::make_unique<QTranslator>();
  if (own->load(QString::fromLatin1(kGermanTranslation))) {
    QCoreApplication::installTranslator(own.get());
    translators_.push_back(std::move(own));
  }
  // Qt's texts (OK, Cancel, the key names of shortcuts) come from Qt's own
  // translations when the system has them installed.
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    translators_.push_back(std::move(qt));
    qtTranslation_ = true;
  }
  SetStringTableLanguage(StringTableLanguage::German);
}

WindowLanguage::~WindowLanguage() {
  for (const auto& translator : translators_) QCoreApplication::removeTranslator(translator.get());
  if (german_) SetStringTableLanguage(StringTableLanguage::English);
}

}  // namespace linnet
