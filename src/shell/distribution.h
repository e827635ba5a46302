#pragma once

#include <cstddef>
#include <string>

#include "platform/registry/registry.h"

// The installed brand, told by "dstrbtn.if" in the current directory or by the
// "Distribution" value an installer writes. Nothing is cached: every question reads
// both sources again.
namespace linnet {

enum class Distribution : int { None = 0, MG = 1, TD = 2, CDHX = 3, VX900 = 4, Unrecognised = 255 };

inline constexpr size_t kDistributionBufferSize = 64;

// The text up to its first NUL (or all 64 bytes): "" None, then exact, case-sensitive
// "MG", "TD", "CDHX", "VX900"; anything else Unrecognised.
Distribution ClassifyDistribution(const char (&buffer)[kDistributionBufferSize]);

// Reads at most 64 bytes of "dstrbtn.if" in the current directory.
Distribution readDistributionFile();

// "Distribution" under HKEY_LOCAL_MACHINE\Software\Marrow\Generic, or, only when that
// key cannot be opened, under Software\Velmora\VX900\Generic. A value that does not
// fit 64 bytes, or an unreadable hive, counts as no value.
Distribution readDistributionRegistry(Registry& registry);

// The file's code equals code, or else the registry's does.
bool isDistribution(Registry& registry, Distribution code);

// "Software\Marrow\" for MG or CDHX, else "Software\Tandry Flux\" for TD, else
// "Software\Velmora\VX900\".
std::string registryRoot(Registry& registry);

// Two lines separated by "\n", Windows-1252: Tandry's for TD, Velmora's otherwise.
std::string copyrightNotice(Registry& registry);

}  // namespace linnet
