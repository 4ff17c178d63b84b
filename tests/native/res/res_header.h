// Reads the IDS_ numbers of res/resource.h at run time, so the tests check
// the built tables against the header itself rather than against a list
// made by the same generator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace sb_test {

inline std::string HostPath(const char* path) {
#ifdef _WIN32
  // Under Wine the Unix root is drive Z:.
  std::string p = std::string("Z:") + path;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
#else
  return path;
#endif
}

// Name -> number of every "#define IDS_... <number>" line; empty on failure.
inline std::map<std::string, uint32_t> ReadStringIds(const char* header) {
  std::map<std::string, uint32_t> ids;
  FILE* f = std::fopen(HostPath(header).c_str(), "r");
  if (!f) return ids;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    char name[128];
    unsigned long number = 0;
    if (std::sscanf(line, " #define %127s %lu", name, &number) == 2 &&
        std::string(name).rfind("IDS_", 0) == 0)
      ids[name] = static_cast<uint32_t>(number);
  }
  std::fclose(f);
  return ids;
}

}  // namespace sb_test
