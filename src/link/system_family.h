#pragma once

#include <string>

#include "link/who_is_id.h"

// The model table: which family of telephone systems a model name belongs to,
// and the window caption that names the identified system.
namespace linnet {

// 0 = not identified; 1, 2 and 3 are the model families.
inline constexpr int kFamilyUnknown = 0;

// The family for the model text `type` (case-insensitive prefix match, first
// entry wins), given the family known so far. An unlisted model keeps
// `current`; "LEGACYTX" gives 2 only while `current` is still 0.
int ClassifySystemFamily(const char (&type)[kWhoIsFieldSize], int current);

// "<title> [<name>]", the name cut at 32 characters.
std::string SystemCaption(const std::string& applicationTitle, const WhoIsID& id);

}  // namespace linnet
