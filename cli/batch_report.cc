/*
 * Gathers what happens to the entries of a run and renders it as one JSON document. Dropped
 * entries wait in m_dropped until SetList merges them with the kept list into m_entries; from then
 * on m_listAt maps a list index to its entry's place there. Started makes one entry current, the
 * calls that follow add reasons, warnings and outputs to it, and Finished, Planned or FileError
 * settles its outcome and leaves none current. Json reads the gathered state and adds the totals.
 * The lock is recursive because Finished and Planned call Started while they hold it.
 */
#include "cli/batch_report.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "batch/input_kinds.h"
#include "batch/input_list.h"
#include "core/utf8_text.h"

namespace {

using Json = nlohmann::ordered_json;

// Names that say what the report is, and which shape of it.
constexpr const char kFormat[] = "tessival report";
// 2: a picture that was not written is a reason of its entry, and an H
// file replaced before its L file failed is among the entry's outputs;
// reasons and warnings are objects of a code and a text, and a cabinet's
// entry names its member and the extracted files that stay.
constexpr int kFormatVersion = 2;
// These strings are both an entry's outcome and the key of its count in the totals. A new one must
// join the list in Json as well: a count not set to 0 there is null, and reading it as a number
// throws.
constexpr const char kConverted[] = "converted";
constexpr const char kNotConverted[] = "not_converted";
constexpr const char kDropped[] = "dropped";
constexpr const char kNotVisited[] = "not_visited";
constexpr const char kNotAWaveformFile[] = "not_a_waveform_file";
constexpr const char kUpToDate[] = "up_to_date";
constexpr const char kWouldConvert[] = "would_convert";
// The reason of an entry an interrupt caught in progress.
constexpr const char kInterrupted[] = "interrupted";

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Taken as unsigned char because a plain char may be negative, and its shifted value would then
  // index outside kDigits. The byte 0xB1 gives "b1".
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

// `object[key]` = `text`, with its bytes in `key`_hex beside it when it is
// not UTF-8 (the string itself is mended when the document is dumped).
void PutBytes(Json& object, const std::string& key, const std::string& text) {
  object[key] = text;
  // Mending loses the original bytes, so a reader that has to find the very file takes them from
  // here.
  if (!IsUtf8(text)) object[key + "_hex"] = Hex(text);
}

Json PathObject(const std::string& path) {
  Json object = Json::object();
  PutBytes(object, "path", path);
  return object;
}

// {"code": ..., "text": ...}
Json ReasonObject(const Reason& reason) {
  Json object = Json::object();
  object["code"] = std::string(CodeName(reason.code));
  object["text"] = reason.text;
  return object;
}

Json ReasonArray(const std::vector<Reason>& reasons) {
  Json array = Json::array();
  for (const Reason& reason : reasons) array.push_back(ReasonObject(reason));
  return array;
}

// The name of the input's kind; empty for a name of none.
std::string ReportedKind(const std::string& input) {
  const InputKind* kind = KindOf(input);
  return kind != nullptr ? std::string(KindName(*kind)) : std::string();
}

}  // namespace

// The entry goes straight into m_entries and gets no place in m_listAt, so no list index leads to
// it. With `waveform` false, Json writes its kind as null.
void CBatchReport::NotAWaveformFile(const std::string& path, const ::Reason& reason) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  Entry entry;
  entry.input = path;
  entry.outcome = kNotAWaveformFile;
  entry.reasons.push_back(reason);
  entry.waveform = false;
  m_entries.push_back(std::move(entry));
}

void CBatchReport::Dropped(const std::string& dropped, const std::string& kept, const ::Reason& reason) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  Entry entry;
  entry.input = dropped;
  entry.outcome = kDropped;
  entry.keptInstead = kept;
  entry.reasons.push_back(reason);
  m_dropped.push_back(std::move(entry));
}

// Call it after the last Dropped: an entry dropped later would stay in m_dropped, which Json does
// not read. With a and c dropped, b and c kept and m_entries empty before, the order becomes a, b,
// c (dropped), c (kept), and m_listAt holds 1 and 3.
void CBatchReport::SetList(const std::vector<std::string>& entries) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Both are in list order: a dropped entry goes before the first kept one
  // that does not sort before it (a dropped entry precedes its equal).
  size_t d = 0;
  for (const std::string& text : entries) {
    while (d < m_dropped.size() && !BytesLess(text, m_dropped[d].input)) m_entries.push_back(m_dropped[d++]);
    Entry entry;
    entry.input = text;
    // This outcome stands until the entry is settled, so one the run never reaches is reported as
    // not visited.
    entry.outcome = kNotVisited;
    // Recorded before the push, while the size is still the index the entry is about to get.
    m_listAt.push_back(m_entries.size());
    m_entries.push_back(std::move(entry));
  }
  while (d < m_dropped.size()) m_entries.push_back(m_dropped[d++]);
  m_dropped.clear();
  m_inProgress.assign(m_listAt.size(), false);
}

// Callers hold m_lock while they use the pointer, which is good only until m_entries next grows;
// that is why m_current keeps an index. Null means that no entry is current.
CBatchReport::Entry* CBatchReport::Current() { return m_current ? &m_entries[*m_current] : nullptr; }

// Marks the entry as in progress without making it current, so several can bear the mark at once
// while reports go to another. The mark matters only to Json after an interrupt.
void CBatchReport::Running(size_t index) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (index < m_inProgress.size()) m_inProgress[index] = true;
}

void CBatchReport::Started(size_t index) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  // An index outside the list leaves no entry current: reasons that follow then go to the run's
  // errors, and warnings, outputs and extracted files are not recorded.
  m_current = index < m_listAt.size() ? std::optional<size_t>(m_listAt[index]) : std::nullopt;
  if (m_current) {
    m_currentIndex = index;
    m_inProgress[index] = true;
  }
}

void CBatchReport::Reason(ReasonCode code, const std::string& text) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (Entry* entry = Current()) {
    entry->reasons.push_back({code, text});
  } else {
    m_errors.push_back(text);
  }
}

void CBatchReport::Warning(ReasonCode code, const std::string& text) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (Entry* entry = Current()) entry->warnings.push_back({code, text});
}

void CBatchReport::Extracted(const std::string& member, const std::vector<std::string>& staying) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (Entry* entry = Current()) {
    // An empty `member` keeps the one told earlier, whereas the list of staying files is replaced
    // by each call.
    if (!member.empty()) entry->member = member;
    entry->extracted = staying;
  }
}

void CBatchReport::Output(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (Entry* entry = Current()) entry->outputs.push_back({path, bytes, lines, samples});
}

void CBatchReport::Finished(size_t index, const std::string& row, EntryOutcome outcome, double seconds) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Makes this entry current whichever was before. Started also sets the in-progress mark, so the
  // mark has to be cleared after this call, not ahead of it.
  Started(index);
  if (index < m_inProgress.size()) m_inProgress[index] = false;
  if (Entry* entry = Current()) {
    entry->outcome = IsConverted(outcome) ? kConverted : outcome == EntryOutcome::kUpToDate ? kUpToDate : kNotConverted;
    // An entry left alone prints no row.
    if (outcome != EntryOutcome::kUpToDate) entry->row = row;
    entry->seconds = seconds;
  }
  m_current.reset();
}

void CBatchReport::Planned(size_t index, const EntryPlan& plan, const ::Reason& reason) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  Started(index);
  if (Entry* entry = Current()) {
    switch (plan.action) {
      case EntryPlan::Action::kConvert:
        entry->outcome = kWouldConvert;
        entry->wouldWrite = plan.outputs;
        break;
      case EntryPlan::Action::kUpToDate:
        entry->outcome = kUpToDate;
        break;
      // Only these two actions record `reason`; for the others it is ignored.
      case EntryPlan::Action::kRefused:
      case EntryPlan::Action::kNoKind:
        entry->outcome = kNotConverted;
        entry->reasons.push_back(reason);
        break;
    }
  }
  if (index < m_inProgress.size()) m_inProgress[index] = false;
  m_current.reset();
}

void CBatchReport::FileError(ReasonCode code, const std::string& text, double seconds) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (Entry* entry = Current()) {
    // Needs no range check: Started sets m_currentIndex together with m_current, and only for an
    // index within the list. Outputs told before the failure stay with the entry.
    m_inProgress[m_currentIndex] = false;
    entry->outcome = kNotConverted;
    entry->reasons.push_back({code, text});
    entry->seconds = seconds;
  } else {
    m_errors.push_back(text);
  }
  m_current.reset();
}

void CBatchReport::Error(const std::string& text) {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_errors.push_back(text);
}

std::string CBatchReport::Json(int exitStatus, bool interrupted) const {
  const std::lock_guard<std::recursive_mutex> hold(m_lock);
  // The entries an interrupt caught in progress, by their place here.
  std::vector<bool> cut(m_entries.size(), false);
  if (interrupted) {
    for (size_t i = 0; i < m_inProgress.size(); ++i) {
      // m_inProgress counts by list index and `cut` by place in m_entries: with m_listAt holding 1
      // and 3, a mark at index 1 cuts entry 3.
      if (m_inProgress[i]) cut[m_listAt[i]] = true;
    }
  }
  ::Json entries = ::Json::array();
  struct {
    uint64_t outputs = 0, bytes = 0, lines = 0, samples = 0;
    double seconds = 0;
  } sums;
  ::Json counts = ::Json::object();
  // Starting each count at 0 puts all the outcomes in the totals, even those that did not occur,
  // and in this order, since ordered_json keeps the order of insertion.
  for (const char* outcome :
       {kConverted, kNotConverted, kDropped, kNotVisited, kNotAWaveformFile, kUpToDate, kWouldConvert}) {
    counts[outcome] = 0;
  }
  for (size_t at = 0; at < m_entries.size(); ++at) {
    const Entry& e = m_entries[at];
    // A cut entry is reported and counted as not converted, while the stored entry keeps its own
    // outcome.
    const std::string& outcome = cut[at] ? std::string(kNotConverted) : e.outcome;
    ::Json entry = ::Json::object();
    entry["input"] = PathObject(e.input);
    entry["kind"] = e.waveform ? ::Json(ReportedKind(e.input)) : ::Json(nullptr);
    entry["outcome"] = outcome;
    if (e.row) {
      PutBytes(entry, "row", *e.row);
    } else {
      entry["row"] = nullptr;
    }
    entry["kept_instead"] = e.keptInstead ? PathObject(*e.keptInstead) : ::Json(nullptr);
    entry["reasons"] = ReasonArray(e.reasons);
    if (cut[at]) entry["reasons"].push_back(ReasonObject({ReasonCode::kInterrupted, e.input + ": not converted: " + kInterrupted}));
    entry["warnings"] = ReasonArray(e.warnings);
    // A cabinet's: the file of it converted, and those that stay.
    entry["member"] = e.member ? PathObject(*e.member) : ::Json(nullptr);
    ::Json extracted = ::Json::array();
    for (const std::string& path : e.extracted) extracted.push_back(PathObject(path));
    entry["extracted"] = std::move(extracted);
    ::Json outputs = ::Json::array();
    uint64_t samples = 0;
    for (const OutputFile& o : e.outputs) {
      ::Json output = PathObject(o.path);
      output["bytes"] = o.bytes;
      output["lines"] = o.lines;
      output["samples"] = o.samples;
      outputs.push_back(std::move(output));
      samples += o.samples;
      ++sums.outputs;
      sums.bytes += o.bytes;
      sums.lines += o.lines;
    }
    entry["outputs"] = std::move(outputs);
    // The other keys are written for each entry, null or empty where there is nothing to tell;
    // this one appears only in a dry run, for an entry that would be converted.
    if (m_bDryRun && e.outcome == kWouldConvert) {
      ::Json wouldWrite = ::Json::array();
      for (const std::string& path : e.wouldWrite) wouldWrite.push_back(PathObject(path));
      entry["would_write"] = std::move(wouldWrite);
    }
    entry["samples"] = samples;
    entry["seconds"] = e.seconds;
    sums.samples += samples;
    sums.seconds += e.seconds;
    // Counted under the reported outcome, once per entry, so the outcome counts add up to the
    // number of entries.
    counts[outcome] = counts[outcome].get<uint64_t>() + 1;
    entries.push_back(std::move(entry));
  }
  ::Json totals = ::Json::object();
  totals["entries"] = m_entries.size();
  totals.update(counts);
  totals["outputs"] = sums.outputs;
  totals["bytes"] = sums.bytes;
  totals["lines"] = sums.lines;
  totals["samples"] = sums.samples;
  totals["seconds"] = sums.seconds;

  ::Json report = ::Json::object();
  report["format"] = kFormat;
  report["version"] = kFormatVersion;
  report["carry_over"] = m_carryOver;
  report["dry_run"] = m_bDryRun;
  report["entries"] = std::move(entries);
  report["totals"] = std::move(totals);
  report["errors"] = m_errors;
  report["interrupted"] = interrupted;
  report["exit_status"] = exitStatus;
  // Invalid UTF-8 in any text is mended to U+FFFD rather than refused.
  return report.dump(2, ' ', false, ::Json::error_handler_t::replace) + "\n";
}
