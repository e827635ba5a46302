#include "ui/main_form.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "base/qt_windows_1252.h"
#include "base/string_table.h"
#include "calls/call_record.h"
#include "calls/call_time_text.h"
#include "platform/dde_client/dde_service_names.h"
#include "platform/system_clock/system_clock.h"
#include "platform/win_help/win_help.h"
#include "resources/image_lists.h"
#include "shell/data_directory.h"
#include "shell/help_file.h"
#include "shell/ip_address.h"
#include "ui/about_box.h"
#include "ui/application_title.h"
#include "ui/message_boxes.h"
#include "ui/old_sel_pbx_dlg.h"
#include "ui_main_form.h"

namespace linnet {

namespace {

constexpr int kMenuBandMinimumHeight = 21;
constexpr int kToolBandMinimumHeight = 23;

MainFormServices withDefaults(MainFormServices services) {
  if (!services.commonControls) services.commonControls = [] { return probeCommonControls(); };
  return services;
}

// A menu item shows its action: caption, hint, image, check mark and enabled
// state follow the action, and choosing the item runs it. Items have their own
// visibility, so a pop-up can hide an item without hiding the action.
void bindMenuItem(QAction* item, QAction* action, const QString& caption) {
  item->setText(caption);
  item->setCheckable(action->isCheckable());
  const auto sync = [item, action] {
    item->setIcon(action->icon());
    item->setToolTip(action->toolTip());
    item->setStatusTip(action->statusTip());
    item->setEnabled(action->isEnabled());
    item->setChecked(action->isChecked());
  };
  sync();
  QObject::connect(action, &QAction::changed, item, sync);
  QObject::connect(action, &QAction::toggled, item, sync);
  QObject::connect(action, &QAction::enabledChanged, item, sync);
  QObject::connect(item, &QAction::triggered, action, [action, sync] {
    action->trigger();
    sync();  // a check item must show the action's state, not its own toggle
  });
}

}  // namespace

TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(withDefaults(std::move(services))),
      ui_(std::make_unique<Ui::TMainForm>()),
      registry_(services_.registryDirectory),
      store_(registry_, services_.arguments,
             [this](const std::string& text) {
               MessageBoxes::Show(DialogParent(), decodeWindows1252(text),
                                  decodeWindows1252(ApplicationTitle()), MessageBoxButtons::Ok,
                                  MessageBoxIcon::None);
             }),
      ddeClientConv1_(services_.bus) {
  ui_->setupUi(this);
  activeList_ = std::make_unique<TreeRowList>(*ui_->ListView1);
  missedList_ = std::make_unique<TreeRowList>(*ui_->ListView2);
  BindActions();
  BindMenuItems();
  BindLists();

  // The cool bar: the menu band above the tool band.
  menuBand_ = ui_->CoolBar1->AddBand(ui_->ToolBar2, kMenuBandMinimumHeight);
  toolBand_ = ui_->CoolBar1->AddBand(ui_->ToolBar1, kToolBandMinimumHeight);
  ui_->Splitter1->SetPanels(ui_->PanelCalls, ui_->PanelMissedCalls);
  ui_->MainMenu1->hide();

  // The help file.
  helpFile_.clear();
  helpFile_ = findHelpFile(ApplicationTitle(), registry_);
  // Menu items that open a dialog say so.
  ui_->Open1->setText(ui_->Open1->text() + "...");
  ui_->About1->setText(ui_->About1->text() + "...");
  // Alt+F and Alt+H open the two drop-down menus.
  ui_->ToolButtonFile1->setText("&" + ui_->ToolButtonFile1->text());
  ui_->ToolButtonHelp1->setText("&" + ui_->ToolButtonHelp1->text());
  // The session: the call record manager now, the link when shown.
  SessionSetup setup;
  setup.ports = services_.ports;
  setup.showRasCalls = [this] { return settings_.showRasCalls; };
  session_ = std::make_unique<Session>(*this, *activeList_, *missedList_, std::move(setup));
  // The one-second timer.
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(kTimerInterval);
  connect(timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  timer1_->start();

  // The enable rules are brought up to date on every change they depend on
  // and, as a safety net, on every tick of Timer1.
  ActionListUpdate();

  // The end of the desktop session writes the restart entry.
  connect(qApp, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager&) { RegisterRestart(); });
}

TMainForm::~TMainForm() {
  // The lists outlive this object's own members while the widgets are torn
  // down: stop them from calling back into it.
  for (QTreeWidget* list : {ui_->ListView1, ui_->ListView2}) {
    list->removeEventFilter(this);
    list->viewport()->removeEventFilter(this);
    disconnect(list, nullptr, this, nullptr);
    disconnect(list->model(), nullptr, this, nullptr);
    disconnect(list->header(), nullptr, this, nullptr);
  }
  // The link logs out into the lists and the window; both must still exist.
  delete notifier_;
  notifier_ = nullptr;
  session_.reset();
}

void TMainForm::SetSelectionDialog(TOldSelPbxDlg* dialog) { selectionDialog_ = dialog; }

void TMainForm::SetAboutBox(TAboutBox* box) { aboutBox_ = box; }

// ---------------------------------------------------------------- wiring

void TMainForm::BindActions() {
  const QList<QIcon> images = ImageList2();
  const QList<QAction*> actions = {
      ui_->ConChoosePBXAction,    ui_->CallsRefreshAction,     ui_->CallsShowRASAction,
      ui_->CallsShowMissedAction, ui_->CallsClearMissedAction, ui_->CallsStealAction,
      ui_->CallsMakeCallAction,   ui_->ConExitAction,          ui_->HelpContentsAction,
      ui_->HelpUsingAction,       ui_->HelpAboutAction};
  for (QAction* action : actions) {
    const int image = action->property("imageIndex").toInt();
    if (image >= 0 && image < images.size()) action->setIcon(images.at(image));
    // The window carries the actions so their shortcuts work without a menu bar.
    addAction(action);
  }
  connect(ui_->ConChoosePBXAction, &QAction::triggered, this,
          &TMainForm::ConChoosePBXActionExecute);
  connect(ui_->CallsRefreshAction, &QAction::triggered, this,
          &TMainForm::CallsRefreshActionExecute);
  connect(ui_->CallsShowRASAction, &QAction::triggered, this,
          [this] { CallsShowRASActionExecute(ui_->CallsShowRASAction); });
  connect(ui_->CallsShowMissedAction, &QAction::triggered, this,
          [this] { CallsShowMissedActionExecute(ui_->CallsShowMissedAction); });
  connect(ui_->CallsClearMissedAction, &QAction::triggered, this,
          &TMainForm::CallsClearMissedActionExecute);
  connect(ui_->CallsStealAction, &QAction::triggered, this, &TMainForm::CallsStealActionExecute);
  connect(ui_->CallsMakeCallAction, &QAction::triggered, this,
          &TMainForm::CallsMakeCallActionExecute);
  connect(ui_->ConExitAction, &QAction::triggered, this, &TMainForm::ConExitActionExecute);
  connect(ui_->HelpContentsAction, &QAction::triggered, this,
          &TMainForm::HelpContentsActionExecute);
  connect(ui_->HelpUsingAction, &QAction::triggered, this, &TMainForm::HelpUsingActionExecute);
  connect(ui_->HelpAboutAction, &QAction::triggered, this, &TMainForm::HelpAboutActionExecute);
}

void TMainForm::BindMenuItems() {
  // Every menu item names its action in the form ("boundAction").
  for (QAction* item : findChildren<QAction*>()) {
    const QString actionName = item->property("boundAction").toString();
    if (actionName.isEmpty()) continue;
    auto* action = findChild<QAction*>(actionName);
    if (!action) continue;
    QString caption = action->text();
    if (!action->shortcut().isEmpty()) {
      // Shown beside the item; the action itself holds the working shortcut.
      caption += "\t" + action->shortcut().toString(QKeySequence::NativeText);
    }
    bindMenuItem(item, action, caption);
  }
  ui_->N7->setSeparator(true);
  ui_->N7->setVisible(false);
  ui_->ShowMissedCallsList1->setVisible(false);

  // The default items of the pop-ups are drawn bold.
  for (QAction* item : {ui_->StealCall1, ui_->Call1}) {
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
  }
  ui_->PopupMenu1->setDefaultAction(ui_->StealCall1);
  ui_->PopupMenu2->setDefaultAction(ui_->Call1);

  // The File and Help buttons drop their menus down like a menu bar does
  // (pressed while the menu is open, no arrow of their own).
  for (QToolButton* button : {ui_->ToolButtonFile1, ui_->ToolButtonHelp1}) {
    auto* menu = findChild<QMenu*>(button->property("dropDownMenu").toString());
    if (!menu) continue;
    connect(button, &QToolButton::clicked, this, [button, menu] {
      button->setDown(true);
      menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    connect(menu, &QMenu::aboutToHide, button, [button] { button->setDown(false); });
  }
}

void TMainForm::BindLists() {
  for (QTreeWidget* list : {ui_->ListView1, ui_->ListView2}) {
    // The manager sorts; Qt's own sorting is off (which also makes the header
    // unclickable, so clickable comes after it).
    list->setSortingEnabled(false);
    list->header()->setStretchLastSection(false);
    list->header()->setSortIndicatorShown(false);
    list->header()->setSectionsClickable(true);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &TMainForm::ActionListUpdate);
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, &TMainForm::ActionListUpdate);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::ActionListUpdate);
    connect(list->model(), &QAbstractItemModel::modelReset, this, &TMainForm::ActionListUpdate);
  }
  connect(ui_->ListView1->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Manager().ListView1ColumnClick(column); });
  connect(ui_->ListView2->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Manager().ListView2ColumnClick(column); });
  connect(ui_->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ui_->PopupMenu1->popup(ui_->ListView1->viewport()->mapToGlobal(pos));
  });
  connect(ui_->ListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ui_->PopupMenu2->popup(ui_->ListView2->viewport()->mapToGlobal(pos));
  });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched == ui_->ListView1->viewport()) {
    if (startupPending_) QueueFormShowConnect(showGeneration_);
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    // After the view has seen the click (it selects the row under the mouse).
    if (watched == ui_->ListView1->viewport()) {
      QTimer::singleShot(0, this, &TMainForm::CalllsStealActionCheck);
    } else if (watched == ui_->ListView2->viewport()) {
      QTimer::singleShot(0, this, &TMainForm::CallsMakeCallActionExecute);
    }
  } else if (event->type() == QEvent::FocusOut) {
    // Only a move of the focus to another control of the window counts as
    // leaving the list; a pop-up menu or another window does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      if (watched == ui_->ListView1) ListView1Exit();
      if (watched == ui_->ListView2) ListView2Exit();
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

QWidget* TMainForm::DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return this;
}

// ---------------------------------------------------------------- LinkHost

std::string TMainForm::ApplicationTitle() const {
  return encodeWindows1252(linnet::applicationTitle());
}

void TMainForm::SetCaption(const std::string& caption) {
  setWindowTitle(decodeWindows1252(caption));
}

bool TMainForm::TimerEnabled() const { return timer1_->isActive(); }

void TMainForm::SetTimerEnabled(bool enabled) {
  if (enabled == timer1_->isActive()) return;
  if (enabled) {
    timer1_->start();
  } else {
    timer1_->stop();
  }
}

bool TMainForm::firstRun() const { return store_.firstRun(); }

void TMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

uint32_t TMainForm::TickCount() { return MonotonicTickCount(); }

void TMainForm::Sleep(uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

double TMainForm::DateTime() { return CurrentDateTime(); }

void TMainForm::Beep(BeepKind) { QApplication::beep(); }

MessageBoxAnswer TMainForm::MessageBox(const std::string& text, const std::string& caption,
                                       MessageBoxButtons buttons, MessageBoxIcon icon) {
  return MessageBoxes::Show(DialogParent(), decodeWindows1252(text), decodeWindows1252(caption),
                            buttons, icon);
}

void TMainForm::ReportLinkEvent(LinkEvent) { ActionListUpdate(); }

// ---------------------------------------------------------------- lifecycle

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TMainForm::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

// Steps 1 to 8 run before the window appears, so it appears with its stored
// geometry; the connection steps follow once it is on the screen, since they
// wait for the system while the event loop keeps running anyway.
void TMainForm::FormShow() {
  SetCaption(ApplicationTitle());
  store_.loadSettings(settings_);
  const QRect desktop = QGuiApplication::primaryScreen()->geometry();
  if (!SettingsStore::layoutFits(settings_.layout, desktop.width(), desktop.height())) {
    settings_.layout = WindowLayout::Default();
  }
  const WindowLayout& layout = settings_.layout;
  move(layout.Left(), layout.Top());
  resize(layout.Width(), layout.Height());
  ui_->CoolBar1->SetBandWidth(menuBand_, layout.MenuBandWidth());
  ui_->CoolBar1->SetBandBreak(menuBand_, layout.MenuBandBreak());

  // The handlers invert the flags, so invert them first to apply the loaded values.
  settings_.showRasCalls = !settings_.showRasCalls;
  CallsShowRASActionExecute(nullptr);
  settings_.showMissedCalls = !settings_.showMissedCalls;
  CallsShowMissedActionExecute(nullptr);

  CheckCommonControls();
  if (classicMenu_) {
    ui_->CoolBar1->SetBandVisible(menuBand_, false);
    ui_->CoolBar1->SetBandVisible(toolBand_, false);
    ui_->MainMenu1->show();
    activeList_->SetImages({});
  } else {
    ui_->CoolBar1->SetBandVisible(menuBand_, true);
    ui_->CoolBar1->SetBandVisible(toolBand_, true);
    ui_->MainMenu1->hide();
    ui_->CoolBar1->SetBandWidth(toolBand_, layout.ToolBandWidth());
    ui_->CoolBar1->SetBandBreak(toolBand_, layout.ToolBandBreak());
    activeList_->SetImages(ImageList3());
  }

  for (int i = 0; i < static_cast<int>(WindowLayout::kActiveColumns); ++i) {
    ui_->ListView1->setColumnWidth(i, layout.ActiveColumnWidth(static_cast<size_t>(i)));
  }
  for (int i = 0; i < static_cast<int>(WindowLayout::kMissedColumns); ++i) {
    ui_->ListView2->setColumnWidth(i, layout.MissedColumnWidth(static_cast<size_t>(i)));
  }
  ui_->PanelMissedCalls->setFixedHeight(layout.MissedPanelHeight());

  startupPending_ = true;
  connectQueued_ = false;
  const unsigned generation = ++showGeneration_;
  // The connection steps wait for the system (the start-up login sleeps
  // before it serves events), so they start once the window has been drawn
  // (the first paint of the active-calls list): it then appears at once. A
  // window that is never drawn still gets them after a short while.
  QTimer::singleShot(kPaintFallback, this,
                     [this, generation] { QueueFormShowConnect(generation); });
}

void TMainForm::QueueFormShowConnect(unsigned generation) {
  if (generation != showGeneration_ || connectQueued_) return;
  connectQueued_ = true;
  // A zero timer: it runs once the paint under way has been flushed.
  QTimer::singleShot(0, this, [this, generation] { FormShowConnect(generation); });
}

void TMainForm::FormShowConnect(unsigned generation) {
  // A hide (or another show) came first: that show's steps are void.
  if (generation != showGeneration_ || !isVisible()) return;
  startupPending_ = false;

  socketError_.clear();
  if (session_->OpenLink(&socketError_)) {
    notifier_ = new QSocketNotifier(session_->SocketHandle(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TMainForm::ReceivePending);
  } else {
    // Without a socket nothing can reach the system; say so once rather than
    // showing an empty window that never fills.
    MessageBoxes::Show(DialogParent(),
                       QStringLiteral("Cannot open the network socket: %1")
                           .arg(QString::fromLocal8Bit(socketError_.c_str())),
                       decodeWindows1252(ApplicationTitle()), MessageBoxButtons::Ok,
                       MessageBoxIcon::Stop);
  }
  ActionListUpdate();

  // The window may be closed while the start-up waits: the session then
  // ends the link once the wait is over and goes no further.
  const std::string password = settings_.password();
  session_->Start(settings_.systemAddress, password.c_str());
}

void TMainForm::FormHide() {
  ++showGeneration_;  // a pending connection step of the last show is void now
  startupPending_ = false;
  CaptureLayout();
  delete notifier_;
  notifier_ = nullptr;
  session_->CloseLink();
  ActionListUpdate();
  store_.saveSettings(settings_);
}

void TMainForm::CaptureLayout() {
  WindowLayout& layout = settings_.layout;
  layout.SetTop(pos().y());
  layout.SetLeft(pos().x());
  layout.SetHeight(height());
  layout.SetWidth(width());
  layout.SetMenuBandWidth(ui_->CoolBar1->BandWidth(menuBand_));
  layout.SetMenuBandBreak(ui_->CoolBar1->BandBreak(menuBand_));
  layout.SetToolBandWidth(ui_->CoolBar1->BandWidth(toolBand_));
  layout.SetToolBandBreak(ui_->CoolBar1->BandBreak(toolBand_));
  for (int i = 0; i < static_cast<int>(WindowLayout::kActiveColumns); ++i) {
    layout.SetActiveColumnWidth(static_cast<size_t>(i), ui_->ListView1->columnWidth(i));
  }
  for (int i = 0; i < static_cast<int>(WindowLayout::kMissedColumns); ++i) {
    layout.SetMissedColumnWidth(static_cast<size_t>(i), ui_->ListView2->columnWidth(i));
  }
  layout.SetMissedPanelHeight(ui_->PanelMissedCalls->height());
}

void TMainForm::CheckCommonControls() {
  const ComctlProbe probe = services_.commonControls();
  switch (probe.status) {
    case ComctlStatus::NotLoadable:
      classicMenu_ = true;
      break;
    case ComctlStatus::NoVersionInfo:
      // The answer does not matter; the modern layout follows.
      MessageBoxes::Show(DialogParent(), QStringLiteral("No Version Info"),
                         QStringLiteral("Ver: \"comctl32.dll\""), MessageBoxButtons::OkCancel,
                         MessageBoxIcon::None);
      classicMenu_ = false;
      break;
    case ComctlStatus::Loaded:
      classicMenu_ =
          probe.version.major < 4 || (probe.version.major == 4 && probe.version.minor < 72);
      break;
  }
}

void TMainForm::Timer1Timer() {
  session_->Tick();
  ActionListUpdate();
}

void TMainForm::ReceivePending() { session_->ReceivePending(); }

void TMainForm::RegisterRestart() { store_.registerRestart(executablePath()); }

// ---------------------------------------------------------------- commands

void TMainForm::ConChoosePBXActionExecute() {
  if (!selectionDialog_) return;
  selectionDialog_->Edit1()->setText(
      QString::fromStdString(IpAddress(settings_.systemAddress).format()));
  selectionDialog_->Edit2()->setText(decodeWindows1252(settings_.password()));
  if (selectionDialog_->exec() != TOldSelPbxDlg::mrOk) return;

  const IpAddress address = IpAddress::parse(encodeWindows1252(selectionDialog_->Edit1()->text()));
  if (address.value != settings_.systemAddress) settings_.systemAddress = address.value;
  const std::string password = encodeWindows1252(selectionDialog_->Edit2()->text());
  if (password != settings_.password()) settings_.setPassword(password);

  const std::string stored = settings_.password();
  session_->ChooseSystem(settings_.systemAddress, stored.c_str());
}

void TMainForm::CallsRefreshActionExecute() { session_->Refresh(); }

void TMainForm::CallsShowRASActionExecute(QObject*) {
  settings_.showRasCalls = !settings_.showRasCalls;
  ui_->CallsShowRASAction->setChecked(settings_.showRasCalls);
  session_->ReloadCalls();
}

void TMainForm::CallsShowMissedActionExecute(QObject* sender) {
  settings_.showMissedCalls = !settings_.showMissedCalls;
  const bool shown = settings_.showMissedCalls;
  // With a sender the active list keeps its size: the window takes or gives
  // the room. It grows before the panel appears and shrinks after the panel
  // went, so its minimum size never stands in the way.
  const int delta = ui_->PanelMissedCalls->height() + ui_->Splitter1->height();
  if (sender && shown) resize(width(), height() + delta);
  ui_->PanelMissedCalls->setVisible(shown);
  ui_->Splitter1->setVisible(shown);
  if (sender && !shown) {
    // Let the window's minimum size forget the panel before shrinking.
    ui_->centralwidget->layout()->activate();
    layout()->activate();
    resize(width(), height() - delta);
  }
  ui_->CallsShowMissedAction->setChecked(shown);
  ui_->N7->setVisible(!shown);
  ui_->ShowMissedCallsList1->setVisible(!shown);
  ActionListUpdate();
}

void TMainForm::CallsClearMissedActionExecute() { session_->ClearMissed(); }

QPersistentModelIndex TMainForm::SelectedIndex(QTreeWidget* list) const {
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.size() == 1 ? QPersistentModelIndex(rows.first()) : QPersistentModelIndex();
}

bool TMainForm::ConnectSibling(const char* topic, QTreeWidget* list) {
  for (const char* const* service = DdeServiceNames; **service != '\0'; ++service) {
    if (!ddeClientConv1_.SetLink(*service, topic)) continue;
    if (list->selectionModel()->selectedRows().isEmpty()) continue;
    if (ddeClientConv1_.OpenLink()) return true;
  }
  return false;
}

void TMainForm::CallsStealActionExecute() {
  if (!SelectedIndex(ui_->ListView1).isValid()) return;
  StealSelected();
}

void TMainForm::StealSelected() {
  const QPersistentModelIndex selected = SelectedIndex(ui_->ListView1);
  if (!ConnectSibling(kDdeTopicRecall, ui_->ListView1)) return;
  // The row may have gone (or the selection moved) while the conversation opened.
  if (!selected.isValid() || SelectedIndex(ui_->ListView1) != selected) {
    ddeClientConv1_.CloseLink();
    return;
  }
  const CallRecord* record = Manager().RecordOfRow(activeList_->RowAt(selected.row()));
  if (record) ddeClientConv1_.ExecuteMacro(record->key.Text(), false);
  ddeClientConv1_.CloseLink();
}

void TMainForm::CalllsStealActionCheck() {
  if (!SelectedIndex(ui_->ListView1).isValid()) return;
  Beep(BeepKind::Question);
  const std::string question = loadResString(kStrStealConfirm).value_or(std::string());
  if (MessageBox(question, ApplicationTitle(), MessageBoxButtons::OkCancel,
                 MessageBoxIcon::Question) != MessageBoxAnswer::Ok) {
    return;
  }
  StealSelected();
}

void TMainForm::CallsMakeCallActionExecute() {
  const QPersistentModelIndex selected = SelectedIndex(ui_->ListView2);
  if (!selected.isValid()) return;
  if (!ConnectSibling(kDdeTopicDial, ui_->ListView2)) return;
  if (!selected.isValid() || SelectedIndex(ui_->ListView2) != selected) {
    ddeClientConv1_.CloseLink();
    return;
  }
  // The Number column: the second text after the row caption.
  const std::string number = missedList_->Cell(missedList_->RowAt(selected.row()), 1);
  ddeClientConv1_.ExecuteMacro(number, false);
  ddeClientConv1_.CloseLink();
}

void TMainForm::ConExitActionExecute() { close(); }

void TMainForm::HelpContentsActionExecute() { WinHelp(helpFile_, HELP_FINDER, 0); }

void TMainForm::HelpUsingActionExecute() { WinHelp(helpFile_, HELP_HELPONHELP, 0); }

void TMainForm::HelpAboutActionExecute() {
  if (aboutBox_) aboutBox_->exec();
}

void TMainForm::ListView1Exit() {
  if (!ui_->ListView1->selectedItems().isEmpty()) ui_->ListView1->clearSelection();
}

void TMainForm::ListView2Exit() {
  if (!ui_->ListView2->selectedItems().isEmpty()) ui_->ListView2->clearSelection();
}

// ---------------------------------------------------------------- enable rules

void TMainForm::CallsRefreshActionUpdate() {
  ui_->CallsRefreshAction->setEnabled(session_->IsLoggedIn());
}

void TMainForm::CallsClearMissedActionUpdate() {
  ui_->CallsClearMissedAction->setEnabled(settings_.showMissedCalls &&
                                          ui_->ListView2->topLevelItemCount() > 0);
}

void TMainForm::CallsStealActionUpdate() {
  ui_->CallsStealAction->setEnabled(!ui_->ListView1->selectedItems().isEmpty());
}

void TMainForm::CallsMakeCallActionUpdate() {
  ui_->CallsMakeCallAction->setEnabled(!ui_->ListView2->selectedItems().isEmpty());
}

void TMainForm::ActionListUpdate() {
  CallsRefreshActionUpdate();
  CallsClearMissedActionUpdate();
  CallsStealActionUpdate();
  CallsMakeCallActionUpdate();
}

}  // namespace linnet
