// The fixed material of the demo data set: invented clients with their addresses and
// contacts, status codes, payment terms, project kinds and descriptions of work. Plain
// constant tables (ASCII text); the generator picks from them with a fixed seed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hwdata::demo {

struct ClientSeed {
  const char* code;      // 6 characters at most
  const char* name;      // 30
  const char* street;    // 30
  const char* address2;  // 30
  const char* city;      // 15
  const char* state;     // 2
  int32_t zip;
  int32_t zip4;
  int areaCode;
  const char* attention;  // 25
  const char* status;     // a status code, cut to 6 characters as clients keep it
  const char* terms;      // a terms code of 2 characters
  int rate;               // whole dollars an hour
  const char* memo;       // 300 at most, may be empty
};

struct StatusSeed {
  const char* code;  // 8 characters at most
};

struct TermsSeed {
  const char* code;         // 7 characters at most
  const char* description;  // 25
};

struct ProjectKind {
  const char* description;  // 30 characters at most
  const char* const* jobs;  // descriptions of work done on such a project, 50 at most
  int jobCount;
};

std::span<const ClientSeed> clients();
std::span<const StatusSeed> statuses();
std::span<const TermsSeed> terms();
std::span<const ProjectKind> projectKinds();

// How many projects the client at `index` of clients() has: none for a prospect, one for a
// client that is not active, one to three for an active one.
int projectCount(size_t index);

}  // namespace hwdata::demo
