#include "runtime/files/internal/backend.h"

namespace rt::storage {
namespace {

// The factory of new DataFiles' back ends; only a BackendChoice changes it.
BackendFactory chosen = &makeSqliteBackend;

}  // namespace

std::unique_ptr<Backend> makeBackend(const FileLayout& layout, void* record, char* memo) {
  return chosen(layout, record, memo);
}

BackendChoice::BackendChoice(BackendFactory factory) : previous_(chosen) { chosen = factory; }
BackendChoice::~BackendChoice() { chosen = previous_; }

}  // namespace rt::storage
