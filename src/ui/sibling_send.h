#pragma once

// What became of a request to a sibling telephony application.
namespace linnet {

enum class SiblingSend {
  Sent,       // a sibling took the command text
  NoSibling,  // no service answered; nothing was sent
  NotChosen,  // the row it came from was gone or no longer selected; nothing was sent
};

}  // namespace linnet
