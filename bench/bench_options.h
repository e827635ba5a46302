#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

// The few options the bench programs share: --quick for the smoke run, and
// --name=value numbers.
namespace linnet::bench {

inline bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

// The value of --name=<number>, or `fallback`.
inline double NumberOption(int argc, char** argv, const char* name, double fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      return std::strtod(argv[i] + prefix.size(), nullptr);
    }
  }
  return fallback;
}

}  // namespace linnet::bench
