#include "platform/dde_client/dde_client_conv.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "base/qt_windows_1252.h"
#include "platform/dde_client/dde_service_names.h"

namespace linnet {

namespace {

constexpr int kMaxBusNameLength = 255;
// Bound on an acknowledged execute, so a hung partner cannot freeze the window for long.
constexpr int kExecuteWaitMs = 2000;

bool IsNameChar(QChar c, bool allowHyphen) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
         (allowHyphen && u == '-');
}

}  // namespace

DdeClientConv::DdeClientConv(const QDBusConnection& bus) : bus_(bus) {}

DdeClientConv::~DdeClientConv() { CloseLink(); }

QString DdeClientConv::BusNameFor(std::string_view service) {
  return QStringLiteral("dde.") + DecodeWindows1252(service);
}

QString DdeClientConv::ObjectPathFor(std::string_view topic) {
  return QStringLiteral("/dde/") + DecodeWindows1252(topic);
}

// A well-known bus name: two or more non-empty elements of [A-Za-z0-9_-] separated by dots,
// none beginning with a digit, at most 255 characters.
bool DdeClientConv::IsValidBusName(const QString& name) {
  if (name.isEmpty() || name.size() > kMaxBusNameLength) return false;
  const QStringList elements = name.split(QLatin1Char('.'));
  if (elements.size() < 2) return false;
  for (const QString& element : elements) {
    if (element.isEmpty() || element.front().isDigit()) return false;
    for (QChar c : element) {
      if (!IsNameChar(c, true)) return false;
    }
  }
  return true;
}

// An object path: "/" or "/"-separated non-empty elements of [A-Za-z0-9_], no trailing "/".
bool DdeClientConv::IsValidObjectPath(const QString& path) {
  if (path.isEmpty() || path.front() != QLatin1Char('/')) return false;
  if (path.size() == 1) return true;
  const QStringList elements = path.mid(1).split(QLatin1Char('/'));
  for (const QString& element : elements) {
    if (element.isEmpty()) return false;
    for (QChar c : element) {
      if (!IsNameChar(c, false)) return false;
    }
  }
  return true;
}

bool DdeClientConv::SetLink(std::string_view service, std::string_view topic) {
  CloseLink();
  linked_ = false;
  service_.clear();
  topic_.clear();
  const QString busName = BusNameFor(service);
  const QString objectPath = ObjectPathFor(topic);
  if (!IsValidBusName(busName) || !IsValidObjectPath(objectPath)) return false;
  service_.assign(service);
  topic_.assign(topic);
  busName_ = busName;
  objectPath_ = objectPath;
  linked_ = true;
  return true;
}

bool DdeClientConv::OpenLink() {
  if (open_) return true;
  if (!linked_ || !bus_.isConnected()) return false;
  QDBusConnectionInterface* daemon = bus_.interface();
  if (daemon == nullptr) return false;
  // Address the owner itself, so every command of this conversation reaches the application
  // that answered, even if the name changes hands meanwhile.
  const QDBusReply<QString> owner = daemon->serviceOwner(busName_);
  if (!owner.isValid() || owner.value().isEmpty()) return false;
  peer_ = owner.value();
  open_ = true;
  return true;
}

bool DdeClientConv::ExecuteMacro(std::string_view command, bool waitFlg) {
  if (!open_) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      peer_, objectPath_, QLatin1String(kDdeInterface), QLatin1String(kDdeExecuteMethod));
  call.setAutoStartService(false);
  // The command is a C string, and D-Bus strings cannot carry a NUL either.
  call << DecodeWindows1252(command.substr(0, command.find('\0')));
  if (!waitFlg) {
    // send() marks a method call as expecting no reply.
    return bus_.send(call);
  }
  // Like every wait of the program, keep handling events while the partner answers.
  const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, kExecuteWaitMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void DdeClientConv::CloseLink() {
  open_ = false;
  peer_.clear();
}

bool DdeClientConv::IsOpen() const { return open_; }

const std::string& DdeClientConv::DdeService() const { return service_; }

const std::string& DdeClientConv::DdeTopic() const { return topic_; }

}  // namespace linnet
