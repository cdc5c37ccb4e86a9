#include "dbt/org_lines_behind.h"

#include "org/sample_text.h"

void OrgLinesBehind::Batch::Clear() {
  text.clear();
  samples.clear();
  lines.clear();
}

void OrgLinesBehind::Add(std::string_view head, const std::vector<uint32_t>& samples, std::string_view tail) {
  if (samples.size() > kBatchSamples) {
    // Too large to copy: made here, after everything before it.
    Finish();
    m_file.WriteString(head);
    WriteSampleListText(m_file, samples.data(), samples.size());
    m_file.WriteString(tail);
    return;
  }
  Batch& batch = m_batches[m_nFilling];
  batch.text.append(head);
  batch.text.append(tail);
  batch.samples.insert(batch.samples.end(), samples.begin(), samples.end());
  batch.lines.push_back({head.size(), samples.size(), tail.size()});
  if (batch.samples.size() >= kBatchSamples || batch.text.size() >= kBatchText) HandOver();
}

void OrgLinesBehind::HandOver() {
  Batch& batch = m_batches[m_nFilling];
  if (batch.Empty()) return;
  platform::CStdioFile& file = m_file;
  // Post waits for the other batch to be written; it is then free.
  if (m_writer.Post([&file, &batch] { Write(file, batch); })) {
    m_nFilling = 1 - m_nFilling;
    m_batches[m_nFilling].Clear();
    return;
  }
  // No thread to be had: the batch is written here.
  Write(m_file, batch);
  batch.Clear();
}

void OrgLinesBehind::Finish() {
  if (m_writer.Started()) {
    HandOver();
    m_writer.Wait();
    return;
  }
  // All the lines of a small output: not worth a thread.
  Batch& batch = m_batches[m_nFilling];
  Write(m_file, batch);
  batch.Clear();
}

void OrgLinesBehind::Write(platform::CStdioFile& file, const Batch& batch) {
  const char* text = batch.text.data();
  const uint32_t* samples = batch.samples.data();
  for (const Line& line : batch.lines) {
    file.WriteString(std::string_view(text, line.head));
    text += line.head;
    WriteSampleListText(file, samples, line.samples);
    samples += line.samples;
    file.WriteString(std::string_view(text, line.tail));
    text += line.tail;
  }
}
