/*
 * Builds what each GUI test starts from: a registry of the test's own holding the loopback
 * address, a virtual clock, an optional simulator polled on that clock's steps, and the main
 * window wired to all of them. SetUp stores the settings before any window exists. StartSimulator
 * or UseSilentPorts must come before CreateForm, which otherwise picks silent ports itself, and
 * ShowForm needs CreateForm's window. When the window sleeps it moves the fixture's clock, so the
 * simulator is served, and PumpUntil moves the same clock while it runs the Qt event loop. The
 * free helpers read a QTreeView through its model and selection model.
 */
#include "gui_fixture.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include "calls/call_record_mgr.h"
#include "link/password_scrambler.h"
#include "platform/registry/registry.h"
#include "platform/udp_socket/udp_socket.h"
#include "shell/distribution.h"
#include "ui/about_box.h"
#include "ui/message_boxes.h"
#include "ui/old_sel_pbx_dlg.h"
#include "ui_main_form.h"

namespace linnet::guitest {

namespace {

// Virtual milliseconds added per pass of PumpUntil, so the default 10000 ms limit allows at most
// 1000 passes of the event loop.
constexpr uint32_t kPumpStep = 10;
// 2026-12-12 12:00 local, as days since 1899-12-30.
constexpr double kNowDays = 46368.5;

// The main window on the fixture's virtual clock.
class FixtureForm : public TMainForm {
 public:
  // `sleep` is the fixture's Sleep, so a window that sleeps moves the virtual clock and runs
  // onSleep_ instead of blocking in real time.
  FixtureForm(MainFormServices services, testsupport::VirtualClock& clock,
              std::function<void(uint32_t)> sleep)
      : TMainForm(std::move(services)), clock_(clock), sleep_(std::move(sleep)) {}
  uint32_t TickCount() override { return clock_.Now(); }
  void Sleep(uint32_t milliseconds) override { sleep_(milliseconds); }
  double DateTime() override { return clock_.DateTime(); }

 private:
  // The fixture owns the clock; TearDown destroys the form before the fixture goes, so this
  // reference never outlives it.
  testsupport::VirtualClock& clock_;
  std::function<void(uint32_t)> sleep_;
};

}  // namespace

// Counts only the model's top-level rows, because rowCount is called without a parent.
int RowsShown(const QTreeView* list) { return list->model()->rowCount(); }

QString TextShown(const QTreeView* list, int row, int column) {
  return list->model()->index(row, column).data().toString();
}

bool HasSelection(const QTreeView* list) { return list->selectionModel()->hasSelection(); }

bool IsRowSelected(const QTreeView* list, int row) {
  return list->selectionModel()->isRowSelected(row, QModelIndex());
}

// Finds the visual first and last columns by looking at header positions -offset and
// length-offset-1, which are content pixel 0 and the last content pixel. It then unites those two
// cells' rectangles. Example: sections 100 and 200 wide, scrolled by 50: positions -50 and 249
// fall in the first and the last section, so the rectangle spans the whole row.
QRect RowRect(const QTreeView* list, int row) {
  const QHeaderView* header = list->header();
  const int first = header->logicalIndexAt(-header->offset());
  const int last = header->logicalIndexAt(header->length() - header->offset() - 1);
  const QModelIndex base = list->model()->index(row, 0);
  return list->visualRect(base.siblingAtColumn(first)) |
         list->visualRect(base.siblingAtColumn(last));
}

// Select without Clear adds the row to the current selection and leaves the current index alone.
void SelectRow(QTreeView* list, int row) {
  list->selectionModel()->select(list->model()->index(row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The date origin and the stored settings must be in place before CreateForm, because the window
// reads both when it loads.
void GuiFixture::SetUp() {
  ASSERT_TRUE(registryDir_.isValid());
  clock_.SetDateTimeOrigin(kNowDays);
  MessageBoxes::SetScripted(true);
  StoreSettings();
}

// Dialogs go before the form because the form holds their raw pointers and the dialog was built on
// the form's session. The form goes before the simulator. Boxes are scripted again in case a test
// turned that off.
void GuiFixture::TearDown() {
  if (form_ && form_->isVisible()) form_->close();
  about_.reset();
  dialog_.reset();
  form_.reset();
  sim_.reset();
  MessageBoxes::SetScripted(true);
}

std::string GuiFixture::RegistryDir() const { return registryDir_.path().toStdString(); }

// Both the user folder and the system folder are under the test's own directory; the program path
// is a fixed string.
Autostart GuiFixture::TestAutostart() const {
  const std::filesystem::path folder = autostartDir_.path().toStdString();
  return Autostart(folder / "autostart", {folder / "xdg" / "autostart"}, "/usr/bin/linnet");
}

// Creates the key and then opens it; every call writes the address again. An empty showHistory or
// password writes no value at all, so this cannot store an empty one.
void GuiFixture::StoreSettings(const std::optional<WindowLayout>& layout,
                               const std::string& showHistory, const std::string& password) {
  Registry registry(RegistryDir());
  const std::string path = registryRoot(registry) + "Linnet";
  registry.CreateKey(RegistryHive::LocalMachine, path);
  auto key = registry.OpenKey(RegistryHive::LocalMachine, path, false);
  ASSERT_TRUE(key.has_value());
  key->WriteString("ipaddr", "127.0.0.1");
  if (layout) {
    const WindowLayout::Bytes bytes = layout->GetBytes();
    key->WriteBinary("rdata", bytes.data(), bytes.size());
  }
  if (!showHistory.empty()) key->WriteString("showhistory", showHistory);
  if (!password.empty()) {
    std::string scrambled = password;
    // The password is scrambled in place in a copy, and only the scrambled form is stored.
    ScramblePassword(scrambled.data());
    key->WriteString("key", scrambled);
  }
}

// The simulator reads the virtual clock. ClearStepHooks keeps a second call from leaving an older
// hook behind. The hook checks sim_ because TearDown resets sim_ while the clock lives on.
pbxsim::PbxSimulator& GuiFixture::StartSimulator(const std::string& password) {
  pbxsim::SimulatorOptions options;
  options.password = password;
  options.clock = [this] { return clock_.Now(); };
  sim_ = std::make_unique<pbxsim::PbxSimulator>(options);
  std::string error;
  EXPECT_TRUE(sim_->Start(&error)) << error;
  clock_.ClearStepHooks();
  clock_.AddStepHook([this] {
    if (sim_) sim_->Poll();
  });
  ports_.tftp = sim_->TftpPort();
  ports_.event = sim_->EventPort();
  portsChosen_ = true;
  return *sim_;
}

// Port 0 lets the system pick a free loopback port. It is read and then closed, and TFTP and
// events both point at it.
void GuiFixture::UseSilentPorts() {
  // A port that was just free: nothing listens there any more.
  UdpSocket probe;
  ASSERT_TRUE(probe.Open(kLoopback, 0, nullptr));
  const uint16_t port = probe.LocalPort();
  probe.Close();
  ports_.tftp = port;
  ports_.event = port;
  portsChosen_ = true;
}

// Callbacks such as siblingOpened read onSiblingOpened_ when they fire, so a test may set it after
// this call. Without a probe, the controls report major version 6.
TMainForm& GuiFixture::CreateForm(std::optional<ComctlProbe> probe) {
  if (!portsChosen_) UseSilentPorts();
  MainFormServices services;
  services.arguments = arguments_;
  services.registryDirectory = RegistryDir();
  services.ports = ports_;
  services.commonControls = [probe] {
    if (probe) return *probe;
    ComctlProbe modern;
    modern.version.major = 6;
    return modern;
  };
  services.bus = bus_;
  services.siblingOpened = [this] {
    if (onSiblingOpened_) onSiblingOpened_();
  };
  services.autostart = TestAutostart();
  services.trayAvailable = trayAvailable_;
  services.recordJournal = recordJournal_;
  form_ = std::make_unique<FixtureForm>(std::move(services), clock_,
                                        [this](uint32_t ms) { Sleep(ms); });
  dialog_ = std::make_unique<TOldSelPbxDlg>(form_->GetSession(), QStringLiteral("Linnet"));
  about_ =
      std::make_unique<TAboutBox>(QStringLiteral("Linnet"), "Line one\nLine two", QPixmap(64, 64));
  form_->SetSelectionDialog(dialog_.get());
  form_->SetAboutBox(about_.get());
  // The lists hand their changes to the views on the next pass of the event
  // loop, whatever the real clock says.
  form_->ActiveList().SetFrameInterval(0);
  form_->MissedList().SetFrameInterval(0);
  return *form_;
}

void GuiFixture::ShowForm() {
  form_->show();
  // The settings are loaded now; the link is created by the next step. It must
  // never be pointed anywhere but loopback.
  ASSERT_EQ(form_->Settings().systemAddress, kLoopback);
  // Fails the test if startup is still pending after 10000 ms of virtual time.
  ASSERT_TRUE(PumpUntil([this] { return !form_->StartupPending(); }));
}

void GuiFixture::Sleep(uint32_t ms) {
  clock_.Advance(ms);  // the simulator runs on the clock's steps
  if (onSleep_) onSleep_();
}

// The signed difference keeps the limit right when the clock wraps. Example: Now 4294967290 plus a
// limit of 10000 gives end 9994; Now-end reads as -10000 and pumping goes on. `done` is tested
// before the limit, so a condition met on the last step still returns true.
bool GuiFixture::PumpUntil(const std::function<bool()>& done, uint32_t limitMs) {
  const uint32_t end = clock_.Now() + limitMs;
  while (!done()) {
    if (static_cast<int32_t>(clock_.Now() - end) >= 0) return false;
    clock_.Advance(kPumpStep);
    QCoreApplication::processEvents();
  }
  return true;
}

// Advances in whole steps: 25 ms runs three steps, 30 ms in all.
void GuiFixture::Pump(uint32_t ms) {
  PumpUntil([] { return false; }, ms);
}

// Only the key, the number and the state vary; the parties, times and flags are fixed. The line is
// passed with its explicit size.
void GuiFixture::FeedCall(const std::string& key, const std::string& number, uint32_t state) {
  const std::string line = "CALL: " + key + " state=" + std::to_string(state) +
                           " hld=0 extra=0.0 from=\"Reception\" (0.201) dest=\"Line 1\" [] "
                           "(2.0) calledNum=" +
                           number + " () callingNum=201 (Reception) incoming=0 Time=4000 stateA=7";
  form_->Manager().HandleCallLine(line.data(), line.size());
  ShowLists();
}

void GuiFixture::ShowLists() {
  form_->ActiveList().Publish();
  form_->MissedList().Publish();
}

// Appends the caption and then four cells in this fixed order, and publishes the lists at once
// like FeedCall.
void GuiFixture::AddMissedRow(const std::string& caption, const std::string& number) {
  RowList& list = form_->MissedList();
  const Row row = list.AppendRow();
  list.SetCaption(row, caption);
  list.AppendCell(row, "201");
  list.AppendCell(row, number);
  list.AppendCell(row, "Caller");
  list.AppendCell(row, "0:12");
  ShowLists();
}

}  // namespace linnet::guitest
