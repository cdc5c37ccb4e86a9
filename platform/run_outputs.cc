#include "platform/run_outputs.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace platform {

namespace {

struct Record {
  std::mutex mutex;
  bool running = false;
  std::set<std::pair<uint64_t, uint64_t>> files;
};

Record& TheRecord() {
  static Record s_record;
  return s_record;
}

}  // namespace

RunOutputs::RunOutputs() {
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> lock(record.mutex);
  record.running = true;
  record.files.clear();
}

RunOutputs::~RunOutputs() {
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> lock(record.mutex);
  record.running = false;
  record.files.clear();
}

bool IsOutputOfThisRun(const FileIdentity& file) {
  if (!file.known) return false;
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> lock(record.mutex);
  return record.running && record.files.count({file.device, file.file}) != 0;
}

void NoteOutputOfThisRun(const FileIdentity& file) {
  if (!file.known) return;
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> lock(record.mutex);
  if (!record.running) return;
  // Without memory for the record, the file goes unrecorded: the check is a
  // backstop behind the batch's own, not what the run stands on.
  try {
    record.files.insert({file.device, file.file});
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace platform
