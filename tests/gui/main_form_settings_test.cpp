// The main window and its settings files: files that are not files (a FIFO, a
// link to a device) neither stop nor break its start, the stored view switches
// are applied as they are, and a start reads each file once while an exit
// saves once.
#include <sys/stat.h>

#include <QTest>
#include <filesystem>

#include "gui_fixture.h"
#include "platform/registry/registry.h"
#include "shell/distribution.h"
#include "ui/message_boxes.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

using MainFormSettingsTest = GuiFixture;

std::filesystem::path HiveFile(const std::string& folder, RegistryHive hive) {
  return Registry(folder).HiveFile(hive);
}

TEST_F(MainFormSettingsTest, AWindowStartsWhateverTheOtherSettingsFilesAre) {
  // The machine hive keeps the system's address (127.0.0.1): the user hive
  // (read by the constructor, for the help language) and the older settings
  // (read first by every load) are the hostile ones.
  const std::filesystem::path user = HiveFile(RegistryDir(), RegistryHive::CurrentUser);
  const std::filesystem::path older = HiveFile(RegistryDir(), RegistryHive::CurrentConfig);
  std::filesystem::create_symlink("/dev/zero", user);
  ASSERT_EQ(::mkfifo(older.c_str(), 0600), 0);

  CreateForm();
  EXPECT_NE(form_->HelpFile().find("Linnet"), std::string::npos);
  ShowForm();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->Settings().systemAddress, kLoopback);
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_TRUE(MessageBoxes::Shown()[0].text.contains("is damaged (it is not a regular file)"));
  EXPECT_TRUE(MessageBoxes::Shown()[0].text.contains(QString::fromStdString(older.string())));
  form_->close();

  EXPECT_TRUE(std::filesystem::is_symlink(user));
  EXPECT_TRUE(std::filesystem::is_fifo(older));
}

TEST_F(MainFormSettingsTest, AWindowIsBuiltWhenTheMachineHiveIsADevice) {
  // The constructor reads the brand from it. (The window is not shown: with its
  // settings unreadable it would take the default system address.)
  const std::filesystem::path machine = HiveFile(RegistryDir(), RegistryHive::LocalMachine);
  std::filesystem::remove(machine);
  std::filesystem::create_symlink("/dev/zero", machine);
  CreateForm();
  EXPECT_NE(form_->HelpFile().find("Linnet"), std::string::npos);
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(MainFormSettingsTest, StoredViewSwitchesAreAppliedAsTheyAre) {
  struct Case {
    const char* showras;
    const char* showhistory;
  };
  const Case cases[] = {{"y", "y"}, {"y", "n"}, {"n", "y"}, {"n", "n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("showras=") + c.showras + " showhistory=" + c.showhistory);
    StoreSettings(std::nullopt, c.showhistory);
    {
      Registry registry(RegistryDir());
      registry.OpenKey(RegistryHive::LocalMachine, registryRoot(registry) + "Linnet", false)
          ->WriteString("showras", c.showras);
    }
    CreateForm();
    ShowForm();
    Ui::TMainForm& ui = form_->Form();
    const bool ras = std::string(c.showras) == "y";
    const bool missed = std::string(c.showhistory) == "y";
    EXPECT_EQ(form_->Settings().showRasCalls, ras);
    EXPECT_EQ(form_->Settings().showMissedCalls, missed);
    EXPECT_EQ(ui.CallsShowRASAction->isChecked(), ras);
    EXPECT_EQ(ui.ShowRASCalls1->isChecked(), ras);
    EXPECT_EQ(ui.CallsShowMissedAction->isChecked(), missed);
    EXPECT_EQ(ui.ShowMissedCalls1->isChecked(), missed);
    EXPECT_EQ(ui.PanelMissedCalls->isVisible(), missed);
    EXPECT_EQ(ui.Splitter1->isVisible(), missed);
    EXPECT_EQ(ui.N7->isVisible(), !missed);
    EXPECT_EQ(ui.ShowMissedCallsList1->isVisible(), !missed);
    EXPECT_EQ(form_->height(), 380);  // the stored height, whichever the switch
    EXPECT_FALSE(ui.CallsClearMissedAction->isEnabled());
    form_->close();
    about_.reset();
    dialog_.reset();
    form_.reset();
  }
}

TEST_F(MainFormSettingsTest, AStartReadsEachFileOnceAndAnExitSavesOnce) {
  CreateForm();
  Registry& registry = form_->GetRegistry();
  int saves = 0;
  registry.SetBeforeRenameHook([&saves] { ++saves; });
  const size_t before = registry.FileReads();
  ShowForm();
  EXPECT_EQ(registry.FileReads() - before, 2u);  // the older settings and the machine hive
  form_->Form().CallsShowRASAction->trigger();
  form_->close();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(registry.FileReads() - before, 3u);  // and the machine hive under the lock
  Registry reader(RegistryDir());
  EXPECT_EQ(reader.OpenKeyReadOnly(RegistryHive::LocalMachine, form_->settingsKeyPath())
                ->ReadString("showras"),
            "n");
}

}  // namespace
}  // namespace linnet::guitest
