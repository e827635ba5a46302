#pragma once

#include <QDBusConnection>
#include <QString>
#include <string>
#include <string_view>

// Client side of a DDE conversation with a sibling application, carried over the D-Bus session
// bus: service S and topic T are the bus name "dde.S", the object path "/dde/T" and the interface
// "dde.Topic", whose method Execute(s) receives each command text. The main window owns one
// (DDEClientConv1) and opens it for one command at a time.
namespace linnet {

class DdeClientConv {
 public:
  // Talks on the given bus; the session bus by default.
  explicit DdeClientConv(const QDBusConnection& bus = QDBusConnection::sessionBus());
  ~DdeClientConv();
  DdeClientConv(const DdeClientConv&) = delete;
  DdeClientConv& operator=(const DdeClientConv&) = delete;

  // Closes any open conversation and names the new partner. False, with nothing named, when
  // the service or topic cannot be carried in a D-Bus name (empty, bad characters, too long).
  bool SetLink(std::string_view service, std::string_view topic);

  // True when some application owns the service's bus name; the conversation then goes to
  // that owner until CloseLink. False without a link, without an owner or without a bus.
  bool OpenLink();

  // Sends a command text (Windows-1252 bytes) to the open conversation. Without waitFlg the
  // call is sent with no reply expected and the result tells only that it was handed to the
  // bus; with waitFlg it waits (at most 2 s, handling events meanwhile) for the partner to
  // acknowledge it.
  bool ExecuteMacro(std::string_view command, bool waitFlg = false);

  void CloseLink();

  bool IsOpen() const;
  const std::string& DdeService() const;
  const std::string& DdeTopic() const;

  // The D-Bus names a service and topic map to, and whether D-Bus can carry them.
  static QString BusNameFor(std::string_view service);
  static QString ObjectPathFor(std::string_view topic);
  static bool IsValidBusName(const QString& name);
  static bool IsValidObjectPath(const QString& path);

 private:
  QDBusConnection bus_;
  std::string service_;
  std::string topic_;
  QString busName_;
  QString objectPath_;
  QString peer_;  // unique name of the owner while open
  bool linked_ = false;
  bool open_ = false;
};

// The interface and method the sibling applications export.
inline constexpr const char* kDdeInterface = "dde.Topic";
inline constexpr const char* kDdeExecuteMethod = "Execute";

}  // namespace linnet
