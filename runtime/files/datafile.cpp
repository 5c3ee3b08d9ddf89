// The public operations of a data file. Each is one call on the file's back end
// (runtime/files/internal/backend.h), after what every back end shares:
// whether the file is open and whether a key number is one of the layout's keys.
#include "runtime/files/datafile.h"

#include "runtime/base/errors.h"
#include "runtime/files/internal/backend.h"
#include "runtime/files/internal/record_codec.h"

namespace rt {
namespace {

// The lower bound is tested before the cast, which would turn a negative key into a huge number.
// With two keys, 1 and 2 pass while 0 and 3 do not.
bool validKey(const storage::Backend& b, int key) {
  return key >= 1 && static_cast<size_t>(key) <= b.layout.keys.size();
}

// Whether the operation may go on with `key`: the file is open and `key` is one of its keys
// (44 when it is not, after the back end's own check of an open file).
bool openWithKey(storage::Backend& b, int key) {
  // Asked before the key number, so on a file that cannot be used the caller gets that error and
  // not 44.
  if (!b.enter()) return false;
  if (validKey(b, key)) return true;
  return fail(err::BadKey, "Invalid Key " + std::to_string(key) + ": " + b.layout.fileName);
}

}  // namespace

// The back end exists from here on, so layout(), path() and the buffers can be asked for before
// any open.
DataFile::DataFile(const FileLayout& layout, void* record, char* memo)
    : backend_(storage::makeBackend(layout, record, memo)) {}

// Defined here because the header only declares Backend, and unique_ptr needs the complete type to
// delete it.
DataFile::~DataFile() = default;

const FileLayout& DataFile::layout() const { return backend_->layout; }
std::string DataFile::path() const { return backend_->path(); }
bool DataFile::isOpen() const { return backend_->isOpen(); }
void* DataFile::record() const { return backend_->record; }
char* DataFile::memo() const { return backend_->memo; }
void DataFile::setDirectory(std::string directory) { backend_->directory = std::move(directory); }

// --- Opening ----------------------------------------------------------------------------------

void DataFile::open() {
  // Run before each operation that opens or inspects the store, so that the back end suits the
  // place where the directory's data set is kept now. It is given the owning pointer itself, so
  // keep no reference to the back end across this call.
  storage::fitBackend(backend_);
  backend_->open(true);
}

void DataFile::share() {
  storage::fitBackend(backend_);
  backend_->open(false);
}

void DataFile::close() {
  // Checked while the back end still has its open state, which close() ends.
  backend_->checkInvariants();
  // The error is cleared only when close() succeeds; otherwise the error of a failed last commit
  // would be lost.
  if (backend_->close()) clearError();
}

void DataFile::create() {
  storage::fitBackend(backend_);
  backend_->create();
}

void DataFile::buildKeys() {
  storage::fitBackend(backend_);
  backend_->buildKeys();
}

bool DataFile::inspect(Inspection& out, const RecordVisit& visit, bool fillBuffers) {
  storage::fitBackend(backend_);
  return backend_->inspect(out, visit, fillBuffers);
}

// --- Positioning ------------------------------------------------------------------------------

void DataFile::setKey(int key) {
  // The last argument is a record number and counts only with AtRecord; the other places pass 0.
  if (openWithKey(*backend_, key)) backend_->position(key, storage::Place::Start, 0);
}

void DataFile::setKeyEnd(int key) {
  if (openWithKey(*backend_, key)) backend_->position(key, storage::Place::End, 0);
}

void DataFile::setKeyAtBuffer(int key) {
  if (openWithKey(*backend_, key)) backend_->position(key, storage::Place::AtValue, 0);
}

void DataFile::setKeyAt(int key, int32_t recordNumber) {
  // Records with the same key value are ordered by number, so the number picks the exact one among
  // duplicates.
  if (openWithKey(*backend_, key)) backend_->position(key, storage::Place::AtRecord, recordNumber);
}

void DataFile::setPhysical() {
  // Key 0 stands for record-number order. openWithKey would refuse it with 44, so only the check
  // of the open file is made here.
  if (backend_->enter()) backend_->position(0, storage::Place::Start, 0);
}

void DataFile::next() { backend_->move(true); }
void DataFile::previous() { backend_->move(false); }
// True whenever anyBeyond() answers false, so a loop that runs until eof() also stops on such an
// answer when it comes with an error; check the error code after the loop.
bool DataFile::eof() { return !backend_->anyBeyond(true); }
bool DataFile::bof() { return !backend_->anyBeyond(false); }
void DataFile::skip(int32_t n) { backend_->skip(n); }
int64_t DataFile::nextSkipping(const NumberTest& passOver) { return backend_->nextSkipping(passOver); }
void DataFile::expectReads(int n) { backend_->expectReads(n); }

// --- Reading ----------------------------------------------------------------------------------

void DataFile::get(Key key) {
  // The argument's type chooses the overload: get(Key{2}) looks up the buffer's value in the
  // second key, while get(2) reads record number 2.
  if (openWithKey(*backend_, key)) backend_->getByKey(key);
}

// The number goes on unchecked, since 0 is a valid request that leaves no record current.
void DataFile::get(int32_t recordNumber) { backend_->getByNumber(recordNumber); }
int32_t DataFile::pointer() const { return backend_->pointer(); }
int64_t DataFile::recordsRead() const { return backend_->recordsRead(); }
int64_t DataFile::roundTrips() const { return backend_->roundTrips(); }
bool DataFile::othersWaitedSince(std::chrono::steady_clock::time_point since) const {
  return backend_->othersWaitedSince(since);
}
int32_t DataFile::records() { return backend_->records(); }

// --- Writing ----------------------------------------------------------------------------------

void DataFile::add() { backend_->add(); }
void DataFile::put() { backend_->put(); }
void DataFile::remove() { backend_->remove(); }

// Also false when the file is closed or the key number is invalid, so false means "no duplicate"
// only when no error is set.
bool DataFile::duplicate(int key) { return openWithKey(*backend_, key) && backend_->duplicate(key); }

// --- Stations ---------------------------------------------------------------------------------

void DataFile::hold(int seconds) { backend_->hold(seconds); }
void DataFile::release() { backend_->release(); }
void DataFile::lock(int seconds) { backend_->lock(seconds); }
void DataFile::unlock() { backend_->unlock(); }

// --- Buffering --------------------------------------------------------------------------------

void DataFile::stream() { backend_->stream(); }
void DataFile::flush() { backend_->flush(); }
void DataFile::discard() { backend_->discard(); }
// The side of the call matters: this file is the host, and the other file's statements go over its
// connection.
void DataFile::streamJoint(DataFile& other) { backend_->streamJoint(*other.backend_); }
void DataFile::setStreamGroup(int writes) { backend_->setStreamGroup(writes); }
int DataFile::streamGroup() const { return backend_->streamGroup(); }

void DataFile::bufferKey(int key, double factor) {
  // Though buffering is only a hint, a wrong key number is still reported as 44 and not passed
  // over.
  if (openWithKey(*backend_, key)) backend_->bufferKey(key, factor);
}

void DataFile::unbufferKey(int key) {
  if (openWithKey(*backend_, key)) backend_->unbufferKey(key);
}

// --- Buffers ----------------------------------------------------------------------------------

void DataFile::clear(Fill fill) {
  // Works only on the program's buffers, so it needs no open file and makes no check for one. The
  // error is cleared afterwards because no back end operation runs here that would set it.
  storage::clearRecord(backend_->layout, backend_->record, backend_->memo, fill);
  clearError();
}

// --- Owner password ---------------------------------------------------------------------------

void DataFile::setOwnerPassword(std::string_view password) { backend_->setOwnerPassword(password); }

}  // namespace rt
