#pragma once

#include <string>

// One row content computed from a call record: what the active-calls list
// shows for the Out, In or In/Out view of a call. Texts are 8-bit bytes.
namespace linnet {

struct CallView {
  std::string extension;
  std::string number;
  std::string otherParty;
  std::string direction;
  std::string status;
  int image = 0;  // state picture index; codes beyond the image list have none
};

}  // namespace linnet
