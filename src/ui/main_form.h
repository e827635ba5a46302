#pragma once

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link_host.h"
#include "link/link_ports.h"
#include "platform/common_controls/common_controls.h"
#include "platform/dde_client/dde_client_conv.h"
#include "platform/registry/registry.h"
#include "session/session.h"
#include "shell/app_settings.h"
#include "shell/autostart.h"
#include "shell/preferences.h"
#include "shell/settings_store.h"
#include "ui/phonebook_service.h"
#include "ui/row_list_model.h"
#include "ui/sibling_send.h"

namespace Ui {
class TMainForm;
}

class QAbstractItemView;
class QAction;
class QKeyEvent;
class QLabel;
class QSocketNotifier;
class QTimer;
class QTreeView;

namespace linnet {

class JournalDesk;
class HistoryWindow;
class TAboutBox;
class TOldSelPbxDlg;
class ConnectionStatusBar;
class NotificationClient;
class CallNotifier;
class TrayIcon;

// What the main window takes from its surroundings. The defaults are the real
// ones; tests replace the ports, the registry folder and the probe (and the
// clock, by overriding the LinkHost time functions).
struct MainFormServices {
  std::vector<std::string> arguments;  // command line after the program name
  std::filesystem::path registryDirectory = Registry::DefaultDirectory();
  LinkPorts ports = LinkPorts::FromEnvironment();
  std::function<ComctlProbe()> commonControls;          // default: ProbeCommonControls
  QDBusConnection bus = QDBusConnection::sessionBus();  // where the sibling applications live
  // Test seam: runs once a conversation with a sibling is open, before anything is sent.
  std::function<void()> siblingOpened;
  // Where the start at login is written (the user's XDG autostart folder).
  Autostart autostart = Autostart::FromEnvironment();
  // Whether the desktop has a tray (default: as Qt finds it).
  std::function<bool()> trayAvailable;
  // Record the calls in the call journal (the preferences name where) and
  // put the missed calls of the last days back at start.
  bool recordJournal = false;
};

// The main window: holds the settings and the widgets, hosts the session
// (the link to the telephone system from show to hide, the call model on the
// models of the two lists), routes socket readiness and the one-second tick
// to it, and carries every command of the File and Help menus. Created first
// by the program entry; lives until the program ends.
class TMainForm : public QMainWindow, public LinkHost {
  Q_OBJECT

 public:
  static constexpr int kTimerInterval = 1000;
  static constexpr uint32_t kStartupRefreshDelay = Session::kStartupRefreshDelay;
  static constexpr int kPaintFallback = 500;  // ms; see FormShow
  static constexpr int kStatusMessageMs = 10000;

  explicit TMainForm(MainFormServices services = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The two dialogs are built after the main window and handed over here.
  void SetSelectionDialog(TOldSelPbxDlg* dialog);
  // The call journal, once the window has connected with recordJournal on.
  JournalDesk* Journal() const { return journal_; }
  void SetAboutBox(TAboutBox* box);

  // LinkHost. The time functions are the machine's clock; tests override them.
  std::string ApplicationTitle() const override;
  void SetCaption(const std::string& caption) override;
  bool TimerEnabled() const override;
  void SetTimerEnabled(bool enabled) override;
  bool firstRun() const override;
  void ProcessMessages() override;
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  double DateTime() override;
  void Beep(BeepKind kind) override;
  MessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) override;
  void ReportLinkEvent(LinkEvent event) override;

  // Form events.
  void FormShow();
  void FormHide();
  void Timer1Timer();
  void ReceivePending();
  void RegisterRestart();

  // Commands. `sender` is null when the window applies a setting itself.
  void ConChoosePBXActionExecute();
  void CallsRefreshActionExecute();
  void CallsShowRASActionExecute(QObject* sender);
  void CallsShowMissedActionExecute(QObject* sender);
  void CallsClearMissedActionExecute();
  void CallsStealActionExecute();
  void CalllsStealActionCheck();
  void CallsMakeCallActionExecute();
  void ConPreferencesActionExecute();
  // Opens the call history (or brings it to the front).
  void CallsHistoryActionExecute();
  void ConExitActionExecute();
  void HelpContentsActionExecute();
  void HelpUsingActionExecute();
  void HelpAboutActionExecute();
  void ListView1Exit();
  void ListView2Exit();
  // "Name this number…" on the selected row of a list (ListView1 or ListView2).
  void NameThisNumber(QTreeView* list);
  // "Name this number…" for `number` (UTF-8, as stored); `shown` is the text
  // the phonebook is asked about; the dialog sits on `parent`.
  void NameNumber(const std::string& number, const std::string& shown, QWidget* parent);

  // Takes these preferences as the window's own and tells whoever applies
  // them (PreferencesChanged). Runs at every show with the stored ones and
  // after the Preferences dialog's OK with the chosen ones.
  void ApplyPreferences(const Preferences& preferences);

  // The Call command's way to a sibling application, for the call history's
  // list: `number` (UTF-8) goes on the topic "Dial" to the first service
  // that answers, while `row` is still the selected row of `list`.
  SiblingSend DialFromList(QAbstractItemView* list, const QPersistentModelIndex& row,
                           const std::string& number);

  // Enable rules; ActionListUpdate runs all four.
  void CallsRefreshActionUpdate();
  void CallsClearMissedActionUpdate();
  void CallsStealActionUpdate();
  void CallsMakeCallActionUpdate();
  void ActionListUpdate();

  // Read access for the program entry, tests and tools.
  Ui::TMainForm& Form() const { return *ui_; }
  QTimer* Timer1() const { return timer1_; }
  // The session; the selection dialog drives its link through it.
  Session& GetSession() const { return *session_; }
  MgNIC* Link() const { return session_->Link(); }
  CallRecordMgr& Manager() const { return session_->Calls(); }
  RowListModel& ActiveList() { return *activeList_; }
  RowListModel& MissedList() { return *missedList_; }
  // The status bar's section about the connection and the missed calls.
  ConnectionStatusBar& ConnectionBar() { return *connectionBar_; }
  // The desktop notifications of calls and of the connection.
  NotificationClient& Notifications() { return *notificationClient_; }
  CallNotifier& Notifier() { return *callNotifier_; }
  // Sends `text` to the first sibling application that answers on `topic`
  // (Recall, Dial), whatever the lists show; false when none did.
  bool SendToAnySibling(const char* topic, const std::string& text);
  // Shows the window with the missed call of this row (caption and cells as
  // the list holds them) selected.
  void ShowMissedCall(const std::vector<std::string>& row);
  // A missed call called back from its notification: marked handled in the
  // journal (when recording), as the Call command does.
  void MissedCallHandled(const std::vector<std::string>& row);
  // Brings the window up (shown, raised, active).
  void BringUp();
  // The tray icon; the window hides to it (the link stays up) and comes back.
  TrayIcon& Tray() { return *tray_; }
  void HideToTray();
  void ShowFromTray();
  bool InTray() const { return inTray_; }
  // The history window's command (File → Call History…).
  QAction* HistoryAction() const;
  AppSettings& Settings() { return settings_; }
  SettingsStore& GetSettingsStore() { return store_; }
  const Preferences& GetPreferences() const { return preferences_; }
  PreferencesStore& GetPreferencesStore() { return preferencesStore_; }
  Registry& GetRegistry() { return registry_; }
  bool classicMenu() const { return classicMenu_; }
  const std::string& HelpFile() const { return helpFile_; }
  const std::string& settingsKeyPath() const { return store_.settingsKeyPath(); }
  // The names for numbers, from the contact files and the user's own entries.
  PhonebookService& Phonebook() { return *phonebook_; }
  // What the window shows for a number the system sent (its Windows-1252
  // bytes): "Anna Berg — Harbour Marine (work)", or empty. For notifications.
  QString ContactDisplayText(const std::string& number) const;
  // "Name this number…" of each list's pop-up.
  QAction* NameNumberAction(QTreeView* list) const;
  // True between the show and the end of its connection steps.
  bool StartupPending() const { return startupPending_; }
  // The call history window while it is open.
  HistoryWindow* GetHistoryWindow() const;
  // The text of the socket failure shown at the last show; empty when none.
  const std::string& SocketError() const { return socketError_; }

 signals:
  // The preferences changed; `previous` are the ones the window held before
  // (the defaults before the first show). Features beside the lists (tray,
  // notifications, journal, phonebook) apply what differs.
  void PreferencesChanged(const linnet::Preferences& previous);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BindActions();
  void BindMenuItems();
  void BindLists();
  void BindContacts();
  void ApplyContactPreferences();
  void SaveContactColumnWidth();
  void SortByContact(QTreeView* list);
  void QueueFormShowConnect(unsigned generation);
  void FormShowConnect(unsigned generation);
  void SayPasswordTooLong();
  void ApplyLayout();
  void CaptureLayout();
  void CheckCommonControls();
  // The row a Steal Call or Call acts on and the text it sends (the call's
  // key or the missed caller's number), both taken when the user asks.
  struct ChosenRow {
    QPersistentModelIndex row;
    std::string text;
  };
  ChosenRow ChosenCall() const;
  ChosenRow ChosenMissedCall() const;
  bool StillChosen(QAbstractItemView* list, const ChosenRow& chosen) const;
  void SayNotSent(QAbstractItemView* list, const ChosenRow& chosen);
  bool ConnectSibling(const char* topic, QAbstractItemView* list);
  // True when the text was sent.
  bool SendToSibling(const char* topic, QAbstractItemView* list, const ChosenRow& chosen);
  SiblingSend TrySendToSibling(const char* topic, QAbstractItemView* list, const ChosenRow& chosen);
  // The Call command's path: dials the chosen missed call and marks it handled.
  void DialMissedCall(const ChosenRow& chosen);
  QModelIndex FindMissedRow(const std::vector<std::string>& row);
  void StartJournal();
  void AskAndSteal(const ChosenRow& chosen);
  void ListDoubleClicked(QTreeView* list, const QPoint& position);
  bool ListKeyPressed(QTreeView* list, const QKeyEvent& key);
  void ShowSortArrow(QTreeView* list, int column, bool ascending);
  QPersistentModelIndex SelectedIndex(QAbstractItemView* list) const;
  QWidget* DialogParent();

  MainFormServices services_;
  std::unique_ptr<Ui::TMainForm> ui_;
  Registry registry_;
  SettingsStore store_;
  AppSettings settings_;
  PreferencesStore preferencesStore_;
  Preferences preferences_;
  QSocketNotifier* notifier_ = nullptr;
  JournalDesk* journal_ = nullptr;
  QLabel* journalStatus_ = nullptr;
  bool classicMenu_ = false;
  std::string helpFile_;
  std::unique_ptr<PhonebookService> phonebook_;  // before the lists that read it
  std::unique_ptr<RowListModel> activeList_;
  std::unique_ptr<RowListModel> missedList_;
  std::unique_ptr<Session> session_;                    // after the lists it writes
  std::unique_ptr<ConnectionStatusBar> connectionBar_;  // listens to the session
  std::unique_ptr<NotificationClient> notificationClient_;
  std::unique_ptr<CallNotifier> callNotifier_;  // listens to the session
  std::unique_ptr<TrayIcon> tray_;
  bool inTray_ = false;   // hidden to the tray: the session goes on
  bool exiting_ = false;  // Exit chosen: closing ends the program
  bool shownBefore_ = false;
  QTimer* timer1_ = nullptr;
  DdeClientConv ddeClientConv1_;
  QPointer<TOldSelPbxDlg> selectionDialog_;
  QPointer<TAboutBox> aboutBox_;
  QPointer<HistoryWindow> history_;
  bool startupPending_ = false;
  bool connectQueued_ = false;
  unsigned showGeneration_ = 0;
  std::string socketError_;
  QAction* nameNumber1_ = nullptr;
  QAction* nameNumber2_ = nullptr;
  bool contactSortAscending_[2] = {false, false};
  int menuBand_ = -1;
  int toolBand_ = -1;
};

}  // namespace linnet
