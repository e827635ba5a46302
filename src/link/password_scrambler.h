#pragma once

// The password scrambling routine used on the wire (login frame, call-list
// request) and for the stored password, and its inverse. Both work in place
// on a NUL-terminated 8-bit text. Scramble a copy when the plain text must
// survive. Unscrambling gives the text back for printable texts (32 to 126)
// of at most 20 bytes; longer texts need not come back.
namespace linnet {

void ScramblePassword(char* text);
void UnscramblePassword(char* text);

}  // namespace linnet
