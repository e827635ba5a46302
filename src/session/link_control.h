#pragma once

#include <cstdint>

// The part of the link the system selection dialog drives: log out, try a
// login, subscribe. The session implements it over its link (a missing link is
// never logged in); dialog tests use a fake.
namespace linnet {

class LinkControl {
 public:
  virtual ~LinkControl() = default;
  virtual bool IsLoggedIn() const = 0;
  virtual void Logout() = 0;
  // Address 0 keeps the link's current address.
  virtual bool Login(uint32_t address, const char* password) = 0;
  virtual void RequestCallList() = 0;
};

}  // namespace linnet
