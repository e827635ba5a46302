#include "shell/autostart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_registry.h"

namespace linnet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::FilesIn;
using testsupport::ModeOf;
using testsupport::ReadFileBytes;
using testsupport::TempDirectory;

class AutostartTest : public ::testing::Test {
 protected:
  Autostart GetAutostart(const std::string& executable = "/usr/bin/linnet") const {
    return Autostart(temp_.Path() / "home" / "autostart",
                     {temp_.Path() / "etc1" / "autostart", temp_.Path() / "etc2" / "autostart"},
                     executable);
  }
  void WriteSystemEntry(const std::string& folder, const std::string& text) const {
    temp_.WriteFile(folder + "/autostart/linnet.desktop", text);
  }

  TempDirectory temp_;
};

TEST_F(AutostartTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
  const Autostart entry = GetAutostart();
  EXPECT_FALSE(entry.IsEnabled());
  ASSERT_EQ(entry.SetEnabled(true), "");
  EXPECT_TRUE(entry.IsEnabled());
  EXPECT_EQ(ReadFileBytes(entry.UserFile()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Linnet\n"
            "Comment=Shows the live calls and missed calls of an office telephone system\n"
            "Exec=/usr/bin/linnet\n"
            "Icon=linnet\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(ModeOf(entry.UserFile()), 0644u);
  // Nothing else is left in the folder (no temporary file).
  EXPECT_THAT(FilesIn(entry.UserDirectory()), ElementsAre("linnet.desktop"));

  ASSERT_EQ(entry.SetEnabled(false), "");
  EXPECT_FALSE(entry.IsEnabled());
  EXPECT_FALSE(std::filesystem::exists(entry.UserFile()));
  EXPECT_EQ(entry.SetEnabled(false), "");  // nothing to remove is no fault
}

TEST_F(AutostartTest, AnEntryThatSwitchesItselfOffDoesNotStartLinnet) {
  struct Case {
    const char* text;
    bool starts;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nExec=linnet\n", true},
      {"[Desktop Entry]\nExec=linnet\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\r\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=linnet\n[Desktop Action x]\nHidden=true\n", true},  // other group
      {"# Hidden=true\n[Desktop Entry]\nExec=linnet\n", true},
  };
  const Autostart entry = GetAutostart();
  for (const Case& c : cases) {
    temp_.WriteFile("home/autostart/linnet.desktop", c.text);
    EXPECT_EQ(entry.IsEnabled(), c.starts) << c.text;
  }
}

TEST_F(AutostartTest, ASystemEntryIsHiddenRatherThanLeftRunning) {
  WriteSystemEntry("etc2", "[Desktop Entry]\nExec=/usr/bin/linnet\n");
  const Autostart entry = GetAutostart();
  EXPECT_TRUE(entry.IsEnabled());
  ASSERT_EQ(entry.SetEnabled(false), "");
  EXPECT_FALSE(entry.IsEnabled());
  EXPECT_EQ(ReadFileBytes(entry.UserFile()), Autostart::HiddenEntryText());
  ASSERT_EQ(entry.SetEnabled(true), "");
  EXPECT_TRUE(entry.IsEnabled());
  EXPECT_EQ(ReadFileBytes(entry.UserFile()), entry.EntryText());

  // The first system folder with the entry decides; a hidden one starts nothing.
  WriteSystemEntry("etc1", "[Desktop Entry]\nHidden=true\n");
  ASSERT_EQ(entry.SetEnabled(false), "");
  EXPECT_FALSE(std::filesystem::exists(entry.UserFile()));
  EXPECT_FALSE(entry.IsEnabled());
}

TEST_F(AutostartTest, WhatIsNotARegularFileStartsNothingAndDoesNotBlock) {
  std::filesystem::create_directories(temp_.Path() / "home" / "autostart");
  const Autostart entry = GetAutostart();
  ASSERT_EQ(::mkfifo(entry.UserFile().c_str(), 0600), 0);
  EXPECT_FALSE(entry.IsEnabled());  // a FIFO: never opened
  std::filesystem::remove(entry.UserFile());
  std::filesystem::create_symlink(temp_.Path() / "nowhere", entry.UserFile());
  EXPECT_FALSE(entry.IsEnabled());  // a link to nothing
  std::filesystem::remove(entry.UserFile());
  temp_.WriteFile("home/autostart/linnet.desktop",
                  "[Desktop Entry]\n" + std::string(70 * 1024, '#') + "\n");
  EXPECT_FALSE(entry.IsEnabled());  // far larger than any entry
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeSaysSo) {
  temp_.WriteFile("blocked", "a file where the folder would go");
  const Autostart entry(temp_.Path() / "blocked" / "autostart", {}, "/usr/bin/linnet");
  const std::string error = entry.SetEnabled(true);
  EXPECT_THAT(error, HasSubstr("Cannot write the autostart entry"));
  EXPECT_THAT(error, HasSubstr("blocked/autostart/linnet.desktop"));
  EXPECT_FALSE(entry.IsEnabled());
}

TEST_F(AutostartTest, TheExecutableIsQuotedAsDesktopEntriesAsk) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/linnet", "/usr/bin/linnet"},
      {"/opt/My Apps/linnet", "\"/opt/My Apps/linnet\""},
      {"/home/a/100%/linnet", "/home/a/100%%/linnet"},
      {"/home/a/$HOME/linnet", "\"/home/a/\\\\$HOME/linnet\""},
      {"/home/a/say \"hi\"/linnet", "\"/home/a/say \\\\\"hi\\\\\"/linnet\""},
      {"/home/a/back\\slash/linnet", "\"/home/a/back\\\\\\\\slash/linnet\""},
      {"/home/a/`x`/linnet", "\"/home/a/\\\\`x\\\\`/linnet\""},
      {"/home/a/tab\there", "\"/home/a/tab\\there\""},
      {"/home/a/it's", "\"/home/a/it's\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
  EXPECT_THAT(GetAutostart("/opt/My Apps/linnet").EntryText(),
              HasSubstr("\nExec=\"/opt/My Apps/linnet\"\n"));
}

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AutostartFolders, ComeFromTheEnvironment) {
  const ScopedEnvironment home("HOME", "/home/anna");
  {
    const ScopedEnvironment config("XDG_CONFIG_HOME", "/srv/config");
    const ScopedEnvironment dirs("XDG_CONFIG_DIRS", nullptr);
    EXPECT_EQ(Autostart::FromEnvironment().UserFile(), "/srv/config/autostart/linnet.desktop");
  }
  {
    // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
    const ScopedEnvironment config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(Autostart::FromEnvironment().UserFile(),
              "/home/anna/.config/autostart/linnet.desktop");
  }
  // System folders: each of XDG_CONFIG_DIRS (absolute ones), else /etc/xdg.
  TempDirectory temp;
  temp.WriteFile("b/autostart/linnet.desktop", "[Desktop Entry]\nExec=linnet\n");
  const ScopedEnvironment config("XDG_CONFIG_HOME", (temp.Path() / "user").c_str());
  const std::string dirs =
      (temp.Path() / "a").string() + ":relative:" + (temp.Path() / "b").string();
  {
    const ScopedEnvironment set("XDG_CONFIG_DIRS", dirs.c_str());
    EXPECT_TRUE(Autostart::FromEnvironment().IsEnabled());
  }
  {
    const ScopedEnvironment set("XDG_CONFIG_DIRS", (temp.Path() / "a").c_str());
    EXPECT_FALSE(Autostart::FromEnvironment().IsEnabled());
  }
}

}  // namespace
}  // namespace linnet
