// The lines of one ORG output, their sample list texts made and written to
// the file by a thread of their own while the frames go on being scanned:
// formatting the samples is the larger part of the work on small frames.
//
// Lines are queued in order and reach the file in that order. A line with
// more samples than a batch holds is made on the caller's thread once the
// queue is empty, so that no list is ever copied whole. The file's
// CFileException (and any other raised while a batch is written) is raised
// on the caller's thread by the next hand-over or by Finish; the file is not
// touched by the caller between Add and Finish. An output whose lines all
// fit one batch is made by the caller at Finish, without a thread.
#ifndef TESSIVAL_DBT_ORG_LINES_BEHIND_H_
#define TESSIVAL_DBT_ORG_LINES_BEHIND_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/job_thread.h"
#include "platform/text_file.h"

class OrgLinesBehind {
 public:
  explicit OrgLinesBehind(platform::CStdioFile& file) : m_file(file) {}
  // Waits for the batch being written; a failure is dropped (the file is
  // being given up).
  ~OrgLinesBehind() = default;
  OrgLinesBehind(const OrgLinesBehind&) = delete;
  OrgLinesBehind& operator=(const OrgLinesBehind&) = delete;

  // Queues the line `head`, the sample list text of `samples`, `tail`.
  void Add(std::string_view head, const std::vector<uint32_t>& samples, std::string_view tail);
  // Every queued line in the file (its buffer): raises what writing raised.
  void Finish();

 private:
  // A batch's samples and texts: sized so that a hand-over is rare and a
  // batch's memory small.
  static constexpr size_t kBatchSamples = 1 << 16;
  static constexpr size_t kBatchText = 1 << 16;

  struct Line {
    size_t head;
    size_t samples;
    size_t tail;
  };
  struct Batch {
    std::string text;
    std::vector<uint32_t> samples;
    std::vector<Line> lines;
    bool Empty() const { return lines.empty(); }
    void Clear();
  };

  void HandOver();
  static void Write(platform::CStdioFile& file, const Batch& batch);

  platform::CStdioFile& m_file;
  Batch m_batches[2];
  int m_nFilling = 0;
  // Declared last: destroyed first, so no batch goes while it is written.
  platform::JobThread m_writer;
};

#endif  // TESSIVAL_DBT_ORG_LINES_BEHIND_H_
