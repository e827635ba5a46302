#pragma once

#include "link/outgoing_packet.h"

// The call-list read request that subscribes to call events: opcode 1, then
// the file name "<file>/<scrambled password>/<client tag>", NUL, "octet", NUL,
// assembled in a zeroed 256-byte buffer. The password is given in plain text
// and scrambled on a copy. When the whole request does not fit the buffer
// (a scrambled password over 223 bytes with the tag "ln02") the packet is
// refused with PayloadTooLong rather than sent cut short, since the system
// would only reject a cut password.
namespace linnet {

inline constexpr const char* kCallListFileName = "mgsystem/call_list";

OutgoingPacket BuildCallListRequest(const char* fileName, const char* password,
                                    const char* clientTag);

}  // namespace linnet
