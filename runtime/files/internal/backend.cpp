/*
 * Decides which store stands behind a DataFile: new ones come from the current factory, and a
 * closed one is exchanged when it does not match the place found for its directory.
 */
#include "runtime/files/internal/backend.h"

#include "runtime/files/data_set.h"

namespace rt::storage {
namespace {

// The factory of new DataFiles' back ends; only a BackendChoice changes it.
BackendFactory chosen = &makeSqliteBackend;

}  // namespace

std::unique_ptr<Backend> makeBackend(const FileLayout& layout, void* record, char* memo) {
  return chosen(layout, record, memo);
}

void fitBackend(std::unique_ptr<Backend>& b) {
  if (b->isOpen()) return;
  const std::optional<DatabasePlace> place = databaseOf(b->directory);
  const DatabasePlace* now = b->database();
  if (!place && !now) return;
  if (place && now && *place == *now) return;
  std::unique_ptr<Backend> fitted =
      place ? makePgBackend(b->layout, b->record, b->memo, *place) : makeBackend(b->layout, b->record, b->memo);
  // Neither value is a factory argument, so both are copied before the move destroys the old back
  // end.
  fitted->directory = b->directory;
  fitted->setStreamGroup(b->streamGroup());
  b = std::move(fitted);
}

// Nested choices must end in reverse order, since each puts back the factory it found.
BackendChoice::BackendChoice(BackendFactory factory) : previous_(chosen) { chosen = factory; }
BackendChoice::~BackendChoice() { chosen = previous_; }

}  // namespace rt::storage
