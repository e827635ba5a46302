#include "ui/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <utility>

#include "base/qt_windows_1252.h"
#include "base/string_table.h"
#include "calls/call_record.h"
#include "calls/call_time_text.h"
#include "journal/journal_time.h"
#include "link/password_limit.h"
#include "platform/dde_client/dde_service_names.h"
#include "platform/system_clock/system_clock.h"
#include "platform/win_help/win_help.h"
#include "resources/image_lists.h"
#include "shell/data_directory.h"
#include "shell/help_file.h"
#include "shell/ip_address.h"
#include "ui/about_box.h"
#include "ui/application_title.h"
#include "ui/call_notifier.h"
#include "ui/connection_status_bar.h"
#include "ui/history_window.h"
#include "ui/journal_desk.h"
#include "ui/message_boxes.h"
#include "ui/notification_client.h"
#include "ui/old_sel_pbx_dlg.h"
#include "ui/preferences_dialog.h"
#include "ui/tray_icon.h"
#include "ui_main_form.h"

namespace linnet {

namespace {

constexpr int kMenuBandMinimumHeight = 21;
constexpr int kToolBandMinimumHeight = 23;

MainFormServices WithDefaults(MainFormServices services) {
  if (!services.commonControls) services.commonControls = [] { return ProbeCommonControls(); };
  if (!services.trayAvailable) {
    services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  }
  return services;
}

// A menu item shows its action: caption, hint, image, check mark and enabled
// state follow the action, and choosing the item runs it. Items have their own
// visibility, so a pop-up can hide an item without hiding the action.
void BindMenuItem(QAction* item, QAction* action, const QString& caption) {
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

// Stops the two lists from calling back into the window, whose own members are
// destroyed before its widgets are.
void DetachLists(Ui::TMainForm& ui, QObject* window) {
  for (QTreeView* list : {ui.ListView1, ui.ListView2}) {
    list->removeEventFilter(window);
    list->viewport()->removeEventFilter(window);
    QObject::disconnect(list, nullptr, window, nullptr);
    QObject::disconnect(list->model(), nullptr, window, nullptr);
    QObject::disconnect(list->selectionModel(), nullptr, window, nullptr);
    QObject::disconnect(list->header(), nullptr, window, nullptr);
  }
}

// Detaches the lists when the construction it guards does not complete: the
// widgets then go with a half-built window, and no signal of theirs may reach it.
class ConstructionGuard {
 public:
  ConstructionGuard(Ui::TMainForm& ui, QObject* window) : ui_(ui), window_(window) {}
  ConstructionGuard(const ConstructionGuard&) = delete;
  ConstructionGuard& operator=(const ConstructionGuard&) = delete;
  ~ConstructionGuard() {
    if (!completed_) DetachLists(ui_, window_);
  }
  void Completed() { completed_ = true; }

 private:
  Ui::TMainForm& ui_;
  QObject* window_;
  bool completed_ = false;
};

// The missed-calls panel and the commands about it as `shown` says.
void ShowMissedCallsPanel(Ui::TMainForm& ui, bool shown) {
  ui.PanelMissedCalls->setVisible(shown);
  ui.Splitter1->setVisible(shown);
  ui.CallsShowMissedAction->setChecked(shown);
  ui.N7->setVisible(!shown);
  ui.ShowMissedCallsList1->setVisible(!shown);
}

}  // namespace

TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(WithDefaults(std::move(services))),
      ui_(std::make_unique<Ui::TMainForm>()),
      registry_(services_.registryDirectory),
      store_(registry_, services_.arguments,
             [this](const std::string& text) {
               MessageBoxes::Show(DialogParent(), DecodeWindows1252(text),
                                  DecodeWindows1252(ApplicationTitle()), MessageBoxButtons::Ok,
                                  MessageBoxIcon::None);
             }),
      preferencesStore_(registry_, services_.autostart),
      ddeClientConv1_(services_.bus) {
  ui_->setupUi(this);
  ConstructionGuard guard(*ui_, this);
  // The column titles come with the form.
  activeList_ = std::make_unique<RowListModel>(
      *ui_->ListView1, ui_->ListView1->property("columnTitles").toStringList());
  missedList_ = std::make_unique<RowListModel>(
      *ui_->ListView2, ui_->ListView2->property("columnTitles").toStringList());
  BindActions();
  BindMenuItems();
  BindLists();
  BindContacts();

  // The cool bar: the menu band above the tool band.
  menuBand_ = ui_->CoolBar1->AddBand(ui_->ToolBar2, kMenuBandMinimumHeight);
  toolBand_ = ui_->CoolBar1->AddBand(ui_->ToolBar1, kToolBandMinimumHeight);
  ui_->Splitter1->SetPanels(ui_->PanelCalls, ui_->PanelMissedCalls);
  ui_->MainMenu1->hide();

  // The help file. The search may end on a bare name; the help engine looks
  // such a name up in the help folder.
  helpFile_.clear();
  const HelpSearch helpSearch = HelpSearch::FromEnvironment();
  {
    const Registry::ReadScope once(registry_);  // the brand and the language together
    helpFile_ = findHelpFile(ApplicationTitle(), registry_, helpSearch);
  }
  SetHelpFolders({helpSearch.helpDirectory});
  // Menu items that open a dialog say so (before the shortcut a menu shows).
  for (QAction* item : {ui_->Open1, ui_->About1}) {
    QString caption = item->text();
    caption.insert(caption.indexOf('\t') < 0 ? caption.size() : caption.indexOf('\t'), "...");
    item->setText(caption);
  }
  // Alt+F and Alt+H open the two drop-down menus.
  ui_->ToolButtonFile1->setText("&" + ui_->ToolButtonFile1->text());
  ui_->ToolButtonHelp1->setText("&" + ui_->ToolButtonHelp1->text());
  // The session: the call record manager now, the link when shown.
  SessionSetup setup;
  setup.ports = services_.ports;
  setup.showRasCalls = [this] { return settings_.showRasCalls; };
  session_ = std::make_unique<Session>(*this, *activeList_, *missedList_, std::move(setup));
  connectionBar_ = std::make_unique<ConnectionStatusBar>(*session_, *this, *statusBar(),
                                                         *ui_->ListView1, *missedList_);
  notificationClient_ =
      std::make_unique<NotificationClient>(services_.bus, linnet::ApplicationTitle());
  CallNotifierHooks hooks;
  hooks.sendToSibling = [this](const char* topic, const std::string& text) {
    return SendToAnySibling(topic, text);
  };
  hooks.showMissedCall = [this](const std::vector<std::string>& row) { ShowMissedCall(row); };
  hooks.missedCallHandled = [this](const std::vector<std::string>& row) { MissedCallHandled(row); };
  hooks.showWindow = [this] { BringUp(); };
  hooks.alert = [this] { QApplication::alert(this); };
  hooks.connectionText = [this] { return connectionBar_->Text(); };
  hooks.displayName = [this](const std::string& number) {
    return phonebook_ ? ContactDisplayText(number).toStdString() : std::string();
  };
  callNotifier_ = std::make_unique<CallNotifier>(*session_, *this, connectionBar_->Status(),
                                                 *notificationClient_, std::move(hooks));
  tray_ = std::make_unique<TrayIcon>(*this, services_.trayAvailable);
  connect(this, &TMainForm::PreferencesChanged, this, [this] {
    callNotifier_->SetPreferences(preferences_.notifications);
    tray_->SetWanted(preferences_.tray.showIcon);
  });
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
  guard.Completed();
}

TMainForm::~TMainForm() {
  // Ended while in the tray (the desktop's session ended): the window was
  // never hidden, so its end comes now, as a hide would have brought it.
  if (std::exchange(inTray_, false)) FormHide();
  delete history_;
  // The lists outlive this object's own members while the widgets are torn
  // down: stop them from calling back into it.
  DetachLists(*ui_, this);
  // The link logs out into the lists and the window; both must still exist,
  // and so must the session while it tells them (a window ended without a hide).
  delete notifier_;
  notifier_ = nullptr;
  if (session_ && session_->HasLink()) session_->CloseLink();
  // What ended is written; the journal leaves the session before it goes.
  delete journal_;
  journal_ = nullptr;
  tray_.reset();
  callNotifier_.reset();
  connectionBar_.reset();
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
      ui_->CallsMakeCallAction,   ui_->ConPreferencesAction,   ui_->ConExitAction,
      ui_->HelpContentsAction,    ui_->HelpUsingAction,        ui_->HelpAboutAction,
      ui_->CallsHistoryAction};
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
  connect(ui_->ConPreferencesAction, &QAction::triggered, this,
          &TMainForm::ConPreferencesActionExecute);
  ui_->CallsHistoryAction->setIcon(GetHistoryIcon(HistoryIcon::CallHistory));
  connect(ui_->CallsHistoryAction, &QAction::triggered, this,
          &TMainForm::CallsHistoryActionExecute);
  connect(ui_->ConExitAction, &QAction::triggered, this, &TMainForm::ConExitActionExecute);
  // Ctrl+Q beside Alt+F4, as desktop programs quit; menus show the first.
  QList<QKeySequence> exitKeys = ui_->ConExitAction->shortcuts();
  exitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
  ui_->ConExitAction->setShortcuts(exitKeys);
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
    const bool mainMenu =
        ui_->File1->actions().contains(item) || ui_->Help1->actions().contains(item);
    if (mainMenu && !action->shortcut().isEmpty()) {
      // Shown beside the item of the main menu (the pop-ups stay short); the
      // action itself holds the working shortcut.
      caption += "\t" + action->shortcut().toString(QKeySequence::NativeText);
    }
    BindMenuItem(item, action, caption);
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
  for (QTreeView* list : {ui_->ListView1, ui_->ListView2}) {
    // The manager sorts; Qt's own sorting is off (which also makes the header
    // unclickable, so clickable comes after it).
    list->setSortingEnabled(false);
    list->header()->setStretchLastSection(false);
    list->header()->setSortIndicatorShown(false);
    list->header()->setSectionsClickable(true);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainForm::ActionListUpdate);
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, &TMainForm::ActionListUpdate);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::ActionListUpdate);
    connect(list->model(), &QAbstractItemModel::modelReset, this, &TMainForm::ActionListUpdate);
  }
  // The header's arrow shows the direction the manager's toggle sorted in.
  connect(ui_->ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    Manager().ListView1ColumnClick(column);
    ShowSortArrow(ui_->ListView1, column, Manager().SortDirection1(column));
  });
  connect(ui_->ListView2->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    Manager().ListView2ColumnClick(column);
    ShowSortArrow(ui_->ListView2, column, Manager().SortDirection2(column));
  });
  connect(ui_->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ui_->PopupMenu1->popup(ui_->ListView1->viewport()->mapToGlobal(pos));
  });
  connect(ui_->ListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ui_->PopupMenu2->popup(ui_->ListView2->viewport()->mapToGlobal(pos));
  });
}

void TMainForm::ShowSortArrow(QTreeView* list, int column, bool ascending) {
  if (column < 0 || column >= list->model()->columnCount()) return;
  list->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  list->header()->setSortIndicatorShown(true);
}

// Return acts on the selected row as a double-click does (Steal Call with its
// question, or Call); Shift+F10 and the Menu key open the row's pop-up.
bool TMainForm::ListKeyPressed(QTreeView* list, const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  const bool enter =
      (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
  const bool menu = (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                    (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
  if (enter) {
    if (!list->selectionModel()->hasSelection()) return false;
    if (list == ui_->ListView1) {
      CalllsStealActionCheck();
    } else {
      CallsMakeCallActionExecute();
    }
    return true;
  }
  if (!menu) return false;
  // At the current row, else at the list's top-left corner.
  const QModelIndex current = list->currentIndex();
  QPoint at(0, 0);
  if (current.isValid() && list->selectionModel()->isRowSelected(current.row(), current.parent())) {
    at = list->visualRect(current).bottomLeft();
  }
  QMenu* popup = list == ui_->ListView1 ? ui_->PopupMenu1 : ui_->PopupMenu2;
  popup->popup(list->viewport()->mapToGlobal(at));
  return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == ui_->ListView1 || watched == ui_->ListView2)) {
    if (ListKeyPressed(static_cast<QTreeView*>(watched), *static_cast<QKeyEvent*>(event))) {
      return true;
    }
  }
  if (event->type() == QEvent::Paint && watched == ui_->ListView1->viewport()) {
    if (startupPending_) QueueFormShowConnect(showGeneration_);
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == ui_->ListView1->viewport()) {
      ListDoubleClicked(ui_->ListView1, position);
    } else if (watched == ui_->ListView2->viewport()) {
      ListDoubleClicked(ui_->ListView2, position);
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
  return EncodeWindows1252(linnet::ApplicationTitle());
}

void TMainForm::SetCaption(const std::string& caption) {
  // The system's name is part of it: no control character reaches the title.
  setWindowTitle(DecodeWindows1252ForDisplay(caption));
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
  return MessageBoxes::Show(DialogParent(), DecodeWindows1252(text), DecodeWindows1252(caption),
                            buttons, icon);
}

void TMainForm::ReportLinkEvent(LinkEvent) { ActionListUpdate(); }

// ---------------------------------------------------------------- lifecycle

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  if (inTray_) {
    inTray_ = false;  // back from the tray: the session never stopped
    tray_->Update();
    return;
  }
  FormShow();
}

void TMainForm::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  if (!event->spontaneous() && !inTray_) FormHide();
}

// With "close to tray" the window goes to the tray instead, as long as the
// tray is there to bring it back; Exit always ends the program.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (!exiting_ && preferences_.tray.ClosesToTray() && tray_->IsShown()) {
    event->ignore();
    HideToTray();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TMainForm::HideToTray() {
  if (!tray_->IsShown() || !isVisible()) return;
  inTray_ = true;
  hide();
  tray_->Update();
}

void TMainForm::ShowFromTray() { BringUp(); }

QAction* TMainForm::HistoryAction() const { return ui_->CallsHistoryAction; }

// Steps 1 to 8 run before the window appears, so it appears with its stored
// geometry; the connection steps follow once it is on the screen, since they
// wait for the system while the event loop keeps running anyway.
void TMainForm::FormShow() {
  SetCaption(ApplicationTitle());
  {
    // The settings and the preferences from one reading of each file. A file
    // that cannot be read was reported by the settings' load.
    const Registry::ReadScope once(registry_);
    store_.loadSettings(settings_);
    ApplyPreferences(preferencesStore_.Load());
  }
  const QRect desktop = QGuiApplication::primaryScreen()->geometry();
  if (!SettingsStore::layoutFits(settings_.layout, desktop.width(), desktop.height())) {
    settings_.layout = WindowLayout::Default();
  }
  const WindowLayout& layout = settings_.layout;
  // The client area, as CaptureLayout saves it. A window manager frames the
  // window outside it; saving one and restoring the other moved the window
  // by the frame's size on every start.
  setGeometry(layout.Left(), layout.Top(), layout.Width(), layout.Height());
  ui_->CoolBar1->SetBandWidth(menuBand_, layout.MenuBandWidth());
  ui_->CoolBar1->SetBandBreak(menuBand_, layout.MenuBandBreak());

  // The loaded view switches, as they are; the window keeps its stored size.
  ui_->CallsShowRASAction->setChecked(settings_.showRasCalls);
  ShowMissedCallsPanel(*ui_, settings_.showMissedCalls);
  ActionListUpdate();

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
  // "Start hidden": the first show goes on in the tray.
  if (!std::exchange(shownBefore_, true) && preferences_.tray.StartsHidden()) HideToTray();

  socketError_.clear();
  if (session_->OpenLink(&socketError_)) {
    notifier_ = new QSocketNotifier(session_->SocketHandle(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TMainForm::ReceivePending);
    connectionBar_->LinkChanged();
  } else {
    // Without a socket nothing can reach the system; say so once rather than
    // showing an empty window that never fills.
    connectionBar_->LinkChanged();
    MessageBoxes::Show(
        DialogParent(),
        tr("Cannot open the network socket: %1").arg(QString::fromLocal8Bit(socketError_.c_str())),
        DecodeWindows1252(ApplicationTitle()), MessageBoxButtons::Ok, MessageBoxIcon::Stop);
  }
  ActionListUpdate();

  // The window may be closed while the start-up waits: the session then
  // ends the link once the wait is over and goes no further.
  const std::string password = settings_.Password();
  if (!PasswordFitsRequests(password.c_str())) SayPasswordTooLong();
  if (services_.recordJournal && journal_ == nullptr) StartJournal();
  session_->Start(settings_.systemAddress, password.c_str());
}

// The journal records from the first connection on; the missed calls of the
// last days come back before the system's calls arrive.
void TMainForm::StartJournal() {
  journal_ = new JournalDesk(*session_, preferences_.journal, this);
  journalStatus_ = new QLabel(this);
  journalStatus_->setObjectName(QStringLiteral("JournalStatus"));
  journalStatus_->hide();
  statusBar()->addPermanentWidget(journalStatus_);
  connect(journal_, &JournalDesk::StatusChanged, this, [this](const QString& text) {
    journalStatus_->setText(text);
    journalStatus_->setVisible(!text.isEmpty());
  });
  connect(journal_, &JournalDesk::Failure, this,
          [this](const QString& message) { statusBar()->showMessage(message, kStatusMessageMs); });
  // An open history shows what this desk records and what other desks mark.
  connect(journal_, &JournalDesk::JournalChanged, this, [this] {
    if (history_) history_->JournalChanged();
  });
  journal_->RestoreMissed(settings_.systemAddress, preferences_.journal.restoreMissedDays,
                          JournalUtcFromLocalDateTime(DateTime()));
  ActionListUpdate();
}

// The link will not send a password the system cannot be given whole (it
// could log in but never subscribe). Such a password comes from the command
// line or the stored settings; the Open dialog takes no longer one.
void TMainForm::SayPasswordTooLong() {
  MessageBoxes::Show(DialogParent(),
                     tr("The password of the telephone system is too long: Linnet "
                        "can send at most %1 characters of it. Enter the password "
                        "with Open... in the File menu.")
                         .arg(ScrambledPasswordLimit()),
                     DecodeWindows1252(ApplicationTitle()), MessageBoxButtons::Ok,
                     MessageBoxIcon::Stop);
}

void TMainForm::FormHide() {
  ++showGeneration_;  // a pending connection step of the last show is void now
  startupPending_ = false;
  CaptureLayout();
  SaveContactColumnWidth();
  delete notifier_;
  notifier_ = nullptr;
  session_->CloseLink();
  connectionBar_->LinkChanged();
  ActionListUpdate();
  store_.saveSettings(settings_);
}

void TMainForm::CaptureLayout() {
  WindowLayout& layout = settings_.layout;
  // The client area, without the window manager's frame: what FormShow restores.
  const QRect client = geometry();
  layout.SetTop(client.y());
  layout.SetLeft(client.x());
  layout.SetHeight(client.height());
  layout.SetWidth(client.width());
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
      MessageBoxes::Show(DialogParent(), tr("No Version Info"), tr("Ver: \"comctl32.dll\""),
                         MessageBoxButtons::OkCancel, MessageBoxIcon::None);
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

void TMainForm::RegisterRestart() { store_.registerRestart(ExecutablePath()); }

// ---------------------------------------------------------------- commands

void TMainForm::ConChoosePBXActionExecute() {
  if (!selectionDialog_) return;
  selectionDialog_->Edit1()->setText(
      QString::fromStdString(IpAddress(settings_.systemAddress).format()));
  selectionDialog_->Edit2()->setText(DecodeWindows1252(settings_.Password()));
  if (selectionDialog_->exec() != TOldSelPbxDlg::mrOk) return;

  const IpAddress address = IpAddress::parse(EncodeWindows1252(selectionDialog_->Edit1()->text()));
  if (address.value != settings_.systemAddress) settings_.systemAddress = address.value;
  const std::string password = EncodeWindows1252(selectionDialog_->Edit2()->text());
  if (password != settings_.Password()) settings_.SetPassword(password);

  const std::string stored = settings_.Password();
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
  ShowMissedCallsPanel(*ui_, shown);
  if (sender && !shown) {
    // Let the window's minimum size forget the panel before shrinking.
    ui_->centralwidget->layout()->activate();
    layout()->activate();
    resize(width(), height() - delta);
  }
  ActionListUpdate();
}

void TMainForm::CallsClearMissedActionExecute() { session_->ClearMissed(); }

QPersistentModelIndex TMainForm::SelectedIndex(QAbstractItemView* list) const {
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.size() == 1 ? QPersistentModelIndex(rows.first()) : QPersistentModelIndex();
}

TMainForm::ChosenRow TMainForm::ChosenCall() const {
  ChosenRow chosen;
  const QPersistentModelIndex selected = SelectedIndex(ui_->ListView1);
  if (!selected.isValid()) return chosen;
  const Row row = activeList_->RowOfIndex(selected);
  const CallRecord* record = row ? Manager().RecordOfRow(row) : nullptr;
  if (record == nullptr) return chosen;
  chosen.row = selected;
  chosen.text = record->key.Text();
  return chosen;
}

TMainForm::ChosenRow TMainForm::ChosenMissedCall() const {
  ChosenRow chosen;
  const QPersistentModelIndex selected = SelectedIndex(ui_->ListView2);
  const Row row = missedList_->RowOfIndex(selected);
  if (row == nullptr) return chosen;
  chosen.row = selected;
  // The Number column: the second text after the row caption.
  chosen.text = missedList_->Cell(row, 1);
  return chosen;
}

// The row still exists and is still the one selected. (A row is its call's
// for as long as it exists, so its key cannot have changed.)
bool TMainForm::StillChosen(QAbstractItemView* list, const ChosenRow& chosen) const {
  return chosen.row.isValid() && SelectedIndex(list) == chosen.row;
}

void TMainForm::SayNotSent(QAbstractItemView* list, const ChosenRow& chosen) {
  bool ended = false;
  if (list == ui_->ListView1) {
    ended = true;
    for (size_t i = 0; i < Manager().RecordCount(); ++i) {
      if (Manager().RecordAt(i).key.Text() == chosen.text) ended = false;
    }
  }
  statusBar()->showMessage(
      ended ? tr("The call has ended.") : tr("The call is no longer selected."), kStatusMessageMs);
}

bool TMainForm::ConnectSibling(const char* topic, QAbstractItemView* list) {
  for (const char* const* service = DdeServiceNames; **service != '\0'; ++service) {
    if (!ddeClientConv1_.SetLink(*service, topic)) continue;
    if (list->selectionModel()->selectedRows().isEmpty()) continue;
    if (ddeClientConv1_.OpenLink()) return true;
  }
  return false;
}

// Sends what was taken when the user asked, and only while the row it came
// from is still the selected one: a list that changed meanwhile must not
// turn the command onto another call.
bool TMainForm::SendToSibling(const char* topic, QAbstractItemView* list, const ChosenRow& chosen) {
  const SiblingSend sent = TrySendToSibling(topic, list, chosen);
  if (sent == SiblingSend::NotChosen) SayNotSent(list, chosen);
  return sent == SiblingSend::Sent;
}

// Calling a missed caller back handles that missed call in the journal.
void TMainForm::DialMissedCall(const ChosenRow& chosen) {
  const Row row = missedList_->RowOfIndex(chosen.row);
  if (!SendToSibling(kDdeTopicDial, ui_->ListView2, chosen)) return;
  if (journal_ != nullptr && row != nullptr) journal_->MarkHandled(row);
}

SiblingSend TMainForm::TrySendToSibling(const char* topic, QAbstractItemView* list,
                                        const ChosenRow& chosen) {
  if (!ConnectSibling(topic, list)) return SiblingSend::NoSibling;
  if (services_.siblingOpened) services_.siblingOpened();
  if (!StillChosen(list, chosen)) {
    ddeClientConv1_.CloseLink();
    return SiblingSend::NotChosen;
  }
  ddeClientConv1_.ExecuteMacro(chosen.text, false);
  ddeClientConv1_.CloseLink();
  return SiblingSend::Sent;
}

SiblingSend TMainForm::DialFromList(QAbstractItemView* list, const QPersistentModelIndex& row,
                                    const std::string& number) {
  if (!StillChosen(list, {row, {}})) return SiblingSend::NotChosen;
  return TrySendToSibling(kDdeTopicDial, list,
                          {row, EncodeWindows1252(QString::fromStdString(number))});
}

bool TMainForm::SendToAnySibling(const char* topic, const std::string& text) {
  for (const char* const* service = DdeServiceNames; **service != '\0'; ++service) {
    if (!ddeClientConv1_.SetLink(*service, topic) || !ddeClientConv1_.OpenLink()) continue;
    const bool sent = ddeClientConv1_.ExecuteMacro(text, false);
    ddeClientConv1_.CloseLink();
    if (sent) return true;
  }
  return false;
}

void TMainForm::BringUp() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

// The missed-calls row with this caption and these cells; invalid when the
// list no longer holds it.
QModelIndex TMainForm::FindMissedRow(const std::vector<std::string>& row) {
  missedList_->Publish();
  for (int index = 0; index < missedList_->rowCount(); ++index) {
    const QModelIndex candidateIndex = missedList_->index(index, 0);
    const Row candidate = missedList_->RowOfIndex(candidateIndex);
    if (candidate == nullptr) continue;
    bool same = !row.empty() && missedList_->Caption(candidate) == row.front();
    for (size_t cell = 1; same && cell < row.size(); ++cell) {
      same = missedList_->Cell(candidate, static_cast<int>(cell - 1)) == row[cell];
    }
    if (same) return candidateIndex;
  }
  return {};
}

void TMainForm::ShowMissedCall(const std::vector<std::string>& row) {
  BringUp();
  if (!settings_.showMissedCalls) CallsShowMissedActionExecute(nullptr);
  const QModelIndex found = FindMissedRow(row);
  if (!found.isValid()) return;
  ui_->ListView2->selectionModel()->select(
      found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ui_->ListView2->setCurrentIndex(found);
  ui_->ListView2->scrollTo(found);
  ui_->ListView2->setFocus(Qt::OtherFocusReason);
}

// Called back from its notification: handled in the journal as by the Call
// command.
void TMainForm::MissedCallHandled(const std::vector<std::string>& row) {
  if (journal_ == nullptr) return;
  const QModelIndex found = FindMissedRow(row);
  if (found.isValid()) journal_->MarkHandled(missedList_->RowOfIndex(found));
}

void TMainForm::CallsStealActionExecute() {
  const ChosenRow chosen = ChosenCall();
  if (chosen.row.isValid()) SendToSibling(kDdeTopicRecall, ui_->ListView1, chosen);
}

void TMainForm::CalllsStealActionCheck() {
  const ChosenRow chosen = ChosenCall();
  if (chosen.row.isValid()) AskAndSteal(chosen);
}

void TMainForm::AskAndSteal(const ChosenRow& chosen) {
  Beep(BeepKind::Question);
  const std::string question = loadResString(kStrStealConfirm).value_or(std::string());
  if (MessageBox(question, ApplicationTitle(), MessageBoxButtons::OkCancel,
                 MessageBoxIcon::Question) != MessageBoxAnswer::Ok) {
    return;
  }
  // The call may have ended, or the list changed, while the question was open.
  if (!StillChosen(ui_->ListView1, chosen)) {
    SayNotSent(ui_->ListView1, chosen);
    return;
  }
  SendToSibling(kDdeTopicRecall, ui_->ListView1, chosen);
}

void TMainForm::CallsMakeCallActionExecute() {
  const ChosenRow chosen = ChosenMissedCall();
  if (chosen.row.isValid()) DialMissedCall(chosen);
}

// A double-click acts on the row under it only when the first click of the
// pair selected that very row. Rows that moved between the two clicks (a call
// above ended, or new rows scrolled the list) put another row under the
// second click: that click then only selects it, as a single click would.
void TMainForm::ListDoubleClicked(QTreeView* list, const QPoint& position) {
  const QModelIndex hit = list->indexAt(position);
  const bool active = list == ui_->ListView1;
  const ChosenRow chosen = active ? ChosenCall() : ChosenMissedCall();
  if (!hit.isValid() || !chosen.row.isValid() || hit.row() != chosen.row.row()) return;
  // After the view has seen the double-click.
  QTimer::singleShot(0, this, [this, list, active, chosen] {
    if (!StillChosen(list, chosen)) {
      SayNotSent(list, chosen);
    } else if (active) {
      AskAndSteal(chosen);
    } else {
      DialMissedCall(chosen);
    }
  });
}

void TMainForm::ConPreferencesActionExecute() {
  // The start at login as the desktop has it now: another tool may have
  // changed the autostart entry since the window was shown.
  Preferences current = preferences_;
  current.startAtLogin = preferencesStore_.GetAutostart().IsEnabled();
  PreferencesDialog dialog(current, DialogParent());
  if (dialog.exec() != QDialog::Accepted) return;
  const Preferences chosen = dialog.GetPreferences();
  const std::string problems = preferencesStore_.Save(chosen);
  if (!problems.empty()) {
    MessageBoxes::Show(DialogParent(), QString::fromStdString(problems), linnet::ApplicationTitle(),
                       MessageBoxButtons::Ok, MessageBoxIcon::Warning);
  }
  // What could not be stored still holds for this run.
  ApplyPreferences(chosen);
}

HistoryWindow* TMainForm::GetHistoryWindow() const { return history_; }

void TMainForm::CallsHistoryActionExecute() {
  if (!history_) {
    HistoryServices services;
    services.location = preferences_.journal.location;
    services.dial = [this](QAbstractItemView* list, const QPersistentModelIndex& row,
                           const std::string& number) { return DialFromList(list, row, number); };
    services.phonebook = [this] { return phonebook_->Index(); };
    services.nameNumber = [this](QWidget* parent, const std::string& number) {
      NameNumber(number, number, parent);
    };
    history_ = new HistoryWindow(std::move(services));
    history_->setAttribute(Qt::WA_DeleteOnClose);
    connect(phonebook_.get(), &PhonebookService::Updated, history_,
            &HistoryWindow::ContactsChanged);
  }
  history_->show();
  history_->raise();
  history_->activateWindow();
}

void TMainForm::ApplyPreferences(const Preferences& preferences) {
  if (history_) history_->SetLocation(preferences.journal.location);
  const Preferences previous = std::exchange(preferences_, preferences);
  emit PreferencesChanged(previous);
}

void TMainForm::ConExitActionExecute() {
  exiting_ = true;
  if (inTray_) {
    // Hidden in the tray: the window's end comes without a hide.
    inTray_ = false;
    FormHide();
    tray_->SetWanted(false);
    close();
    QCoreApplication::quit();
  } else {
    close();
  }
  exiting_ = false;
}

void TMainForm::HelpContentsActionExecute() { WinHelp(helpFile_, HELP_FINDER, 0); }

void TMainForm::HelpUsingActionExecute() { WinHelp(helpFile_, HELP_HELPONHELP, 0); }

void TMainForm::HelpAboutActionExecute() {
  if (aboutBox_) aboutBox_->exec();
}

void TMainForm::ListView1Exit() {
  if (ui_->ListView1->selectionModel()->hasSelection()) ui_->ListView1->clearSelection();
}

void TMainForm::ListView2Exit() {
  if (ui_->ListView2->selectionModel()->hasSelection()) ui_->ListView2->clearSelection();
}

// ---------------------------------------------------------------- enable rules

void TMainForm::CallsRefreshActionUpdate() {
  ui_->CallsRefreshAction->setEnabled(session_->IsLoggedIn());
}

void TMainForm::CallsClearMissedActionUpdate() {
  ui_->CallsClearMissedAction->setEnabled(settings_.showMissedCalls && missedList_->RowCount() > 0);
}

void TMainForm::CallsStealActionUpdate() {
  ui_->CallsStealAction->setEnabled(ui_->ListView1->selectionModel()->hasSelection());
}

void TMainForm::CallsMakeCallActionUpdate() {
  ui_->CallsMakeCallAction->setEnabled(ui_->ListView2->selectionModel()->hasSelection());
}

void TMainForm::ActionListUpdate() {
  CallsRefreshActionUpdate();
  CallsClearMissedActionUpdate();
  CallsStealActionUpdate();
  CallsMakeCallActionUpdate();
}

}  // namespace linnet
