#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pbxsim/pbx_simulator.h"
#include "platform/common_controls/common_controls.h"
#include "shell/window_layout.h"
#include "support/virtual_clock.h"
#include "ui/about_box.h"
#include "ui/main_form.h"
#include "ui/old_sel_pbx_dlg.h"

// What the GUI tests share: a registry folder of the test's own with the
// system address already stored as 127.0.0.1 (so nothing ever goes to the
// default address), a virtual clock that moves when the program sleeps, an
// optional in-process simulator on ephemeral loopback ports polled on that
// clock, and the main window built on all of them (its LinkHost time
// functions read the virtual clock).
class QTreeView;

namespace linnet::guitest {

inline constexpr uint32_t kLoopback = 0x7F000001;

// A list as its view shows it: the rows, a cell's text, the selection, and
// the rectangle a row takes on the screen (across its columns).
int RowsShown(const QTreeView* list);
QString TextShown(const QTreeView* list, int row, int column);
bool HasSelection(const QTreeView* list);
bool IsRowSelected(const QTreeView* list, int row);
QRect RowRect(const QTreeView* list, int row);
// Selects a whole row, as a click on it does.
void SelectRow(QTreeView* list, int row);

class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Settings stored before the window loads them (HKEY_LOCAL_MACHINE key of
  // the default brand). The address is always 127.0.0.1.
  void StoreSettings(const std::optional<WindowLayout>& layout = std::nullopt,
                     const std::string& showHistory = "", const std::string& password = "");

  // Starts the simulator; the window's link will talk to it.
  pbxsim::PbxSimulator& StartSimulator(const std::string& password = "lanterns");
  // Points the link at a port on 127.0.0.1 where nothing answers.
  void UseSilentPorts();

  // Builds the window (hidden) and the two dialogs.
  TMainForm& CreateForm(std::optional<ComctlProbe> probe = std::nullopt);
  // Shows the window and runs its connection steps to their end.
  void ShowForm();
  // Serves the simulator and the event loop, moving the virtual clock, until
  // `done` or `limitMs` of virtual time.
  bool PumpUntil(const std::function<bool()>& done, uint32_t limitMs = 10000);
  void Pump(uint32_t ms);

  // A CALL line as the system sends it, fed straight into the manager; the
  // lists show it at once.
  void FeedCall(const std::string& key, const std::string& number, uint32_t state = 1);
  // A row in the missed-calls list, shown at once.
  void AddMissedRow(const std::string& caption, const std::string& number);
  // Hands what the manager wrote to the two views now, as their next batch would.
  void ShowLists();

  std::string RegistryDir() const;
  // The start at login of the window built by CreateForm: a folder of the test's own.
  Autostart TestAutostart() const;

  // The program slept: the clock moves, the simulator runs, then onSleep_.
  void Sleep(uint32_t ms);

  std::vector<std::string> arguments_;     // the command line after the program name
  std::function<void()> onSleep_;          // runs whenever the program sleeps
  std::function<void()> onSiblingOpened_;  // runs once a sibling conversation is open
  std::function<bool()> trayAvailable_;    // empty: as Qt finds it (none offscreen)
  bool recordJournal_ = false;             // the window records (set $LINNET_JOURNAL too)
  QTemporaryDir registryDir_;
  QTemporaryDir autostartDir_;
  testsupport::VirtualClock clock_{100000};
  std::unique_ptr<pbxsim::PbxSimulator> sim_;
  LinkPorts ports_;
  bool portsChosen_ = false;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TOldSelPbxDlg> dialog_;
  std::unique_ptr<TAboutBox> about_;
  QDBusConnection bus_ = QDBusConnection(QString());
};

}  // namespace linnet::guitest
