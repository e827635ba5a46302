#pragma once

#include <cstddef>

// How long a password the telephone system can be given. The scrambled
// password travels in two datagrams: the login frame (at most 242 bytes of
// payload) and the call-list request (223 bytes with the client tag "ln02").
// A password that fits the first but not the second would log in and never
// subscribe, so the link treats both limits as one.
namespace linnet {

// The client tag the link subscribes with.
inline constexpr const char* kClientTag = "ln02";

// The longest scrambled password both datagrams hold with this client tag.
size_t ScrambledPasswordLimit(const char* clientTag = kClientTag);

// The length of the password once scrambled (a byte that scrambles to zero
// ends it early); the plain length for a password beyond 255 characters, which
// no buffer of the link holds.
size_t ScrambledPasswordLength(const char* password);

// Whether the plain `password` fits both datagrams once scrambled.
bool PasswordFitsRequests(const char* password, const char* clientTag = kClientTag);

}  // namespace linnet
