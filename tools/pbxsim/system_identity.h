#pragma once

#include <string>

// Who the simulated telephone system says it is, and the discovery reply line
// it sends for "mgsystem/who_is".
namespace linnet::pbxsim {

struct SystemIdentity {
  std::string mac = "00:0B:82:3C:41:7E";
  std::string ipa;  // empty: the address the simulator is bound to
  std::string type = "TORRENT SUITE";
  std::string klass = "PBX";
  std::string icon = "pbx1";
  std::string ver = "4.2.17";
  std::string name = "Front Desk";
};

// mac="..." ipa="..." type="..." class="..." icon="..." ver="..." name="..."
// followed by CR LF. Double quotes, CR and LF inside values are dropped, since
// they would end the value or the line early; lengths are left alone, so a
// long value can test a client's 32-character limit.
std::string FormatDiscoveryLine(const SystemIdentity& identity, const std::string& boundAddress);

}  // namespace linnet::pbxsim
