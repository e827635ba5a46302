/*
 * Builds the one-line discovery reply from a system identity, using the bound address when no
 * address is set and stripping characters that would break the quoted fields.
 */
#include "system_identity.h"

namespace linnet::pbxsim {

namespace {

std::string Clean(const std::string& value) {
  std::string out;
  for (char c : value) {
    // NUL is dropped as well as quotes and line ends; every other character passes through, and
    // lengths are left unchanged.
    if (c != '"' && c != '\r' && c != '\n' && c != '\0') out += c;
  }
  return out;
}

}  // namespace

std::string FormatDiscoveryLine(const SystemIdentity& identity, const std::string& boundAddress) {
  const std::string& ipa = identity.ipa.empty() ? boundAddress : identity.ipa;
  return "mac=\"" + Clean(identity.mac) + "\" ipa=\"" + Clean(ipa) + "\" type=\"" +
         Clean(identity.type) + "\" class=\"" + Clean(identity.klass) + "\" icon=\"" +
         Clean(identity.icon) + "\" ver=\"" + Clean(identity.ver) + "\" name=\"" +
         Clean(identity.name) + "\"\r\n";
}

}  // namespace linnet::pbxsim
