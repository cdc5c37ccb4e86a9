#include "batch/batch_driver.h"

#include <atomic>
#include <future>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "batch/batch_lanes.h"
#include "platform/file_system.h"
#include "platform/leftover_temporaries.h"
#include "platform/run_outputs.h"
#include "platform/text_file.h"

std::vector<std::string> CBatchDriver::MeetingOutputs() const {
  std::vector<std::string> refusals(m_inputList.size());
  // An output folder brings files of different folders together; even
  // without one, a.dbt and a_H.pl1 beside it would both write a_H.org. Paths
  // are compared as the files they name: x/a_H.org and ./x/a_H.org are one.
  std::map<platform::NameKey, std::vector<size_t>> writers;
  // Each entry's own spelling of the name, for its message.
  std::map<std::pair<platform::NameKey, size_t>, std::string> spelled;
  platform::NameKeys keys;
  for (size_t i = 0; i < m_inputList.size(); ++i) {
    const InputKind* kind = KindOf(m_inputList[i]);
    if (kind == nullptr) continue;
    for (const std::string& org : kind->orgFiles(m_inputList[i], m_options)) {
      const platform::NameKey key = keys.Of(org);
      spelled.emplace(std::make_pair(key, i), org);
      std::vector<size_t>& those = writers[key];
      if (those.empty() || those.back() != i) those.push_back(i);
    }
  }
  for (const auto& [key, those] : writers) {
    if (those.size() < 2) continue;
    for (size_t i : those) {
      std::string others;
      for (size_t j : those) {
        if (j != i) others += (others.empty() ? "" : " and ") + m_inputList[j];
      }
      if (!refusals[i].empty()) continue;  // named for its first meeting only
      refusals[i] = "not converted: " + others + " would write the same ORG file " + spelled[{key, i}] + "; " +
                    (those.size() == 2 ? "neither is" : "none of them is") + " converted";
    }
  }
  return refusals;
}

void CBatchDriver::ImportPaths(const std::vector<std::string>& paths) {
  m_inputList.assign(paths.begin(), paths.end());
  SortAndRemoveDuplicates(m_inputList, [this](const std::string& dropped, const std::string& kept) {
    m_frontEnd.EntryDropped(dropped, kept);
  });
  RefreshControls(false, true);
}

void CBatchDriver::ConvertAll() {
  // What the batch puts in place is never replaced by a later output of it.
  const platform::RunOutputs run;
  RefreshControls(true, false);
  // What runs that did not finish left beside the outputs is looked for
  // afresh in each batch, not as the dialog's last batch found it.
  platform::ForgetListedFolders();
  if (m_options.jobs > 1) {
    // Which entries meet is worked out beside the refusals: both look up
    // every entry in the file system, and a long list took as long again.
    std::future<std::vector<size_t>> lanes;
    try {
      lanes = std::async(std::launch::async, [this] { return BatchLanes(m_inputList, m_options); });
    } catch (const std::system_error&) {
      // No thread for it: after the refusals, on this one.
    }
    const std::vector<std::string> refusals = MeetingOutputs();
    if (ConvertConcurrently(refusals, lanes.valid() ? lanes.get() : BatchLanes(m_inputList, m_options))) {
      RefreshControls(false, false);
    }
    return;
  }
  // Refused before anything is written.
  const std::vector<std::string> refusals = MeetingOutputs();
  for (size_t i = 0; i < m_inputList.size(); ++i) {
    std::string path;  // the entry before its mark, to name it
    try {
      path = m_inputList[i];
      m_frontEnd.EntryStarted(i, m_inputList.size(), m_inputList[i]);
      EntryOutcome outcome = EntryOutcome::kUnmarked;
      if (refusals[i].empty()) {
        outcome = ConvertEntry(m_inputList[i]);
      } else {
        m_frontEnd.ReportProblem(m_inputList[i], refusals[i]);
      }
      m_frontEnd.EntryFinished(i, m_inputList[i], outcome);
    } catch (const std::bad_alloc&) {
      throw OutOfMemoryError(path.empty() ? m_inputList[i] : path);
    }
    if (m_frontEnd.StopRequested()) break;
  }
  RefreshControls(false, false);
}

namespace {

std::atomic<EntryOptionsObserver> s_entryOptionsObserver{nullptr};

}  // namespace

void SetEntryOptionsObserverForTests(EntryOptionsObserver observer) { s_entryOptionsObserver.store(observer); }

EntryOutcome CBatchDriver::Dispatch(const InputKind& kind, std::string& entry, IConversionReporter& reporter,
                                    const ConversionOptions& options) {
  if (const EntryOptionsObserver observer = s_entryOptionsObserver.load()) observer(options);
  try {
    return kind.convert(entry, reporter, options, m_carried);
  } catch (const platform::CFileException& e) {
    throw CBatchFileError(e.Path(), e.what());
  }
}

EntryOutcome CBatchDriver::ConvertEntry(std::string& entry) {
  const InputKind* kind = KindOf(entry);
  if (kind == nullptr) {
    m_frontEnd.EntryNotAWaveformFile(entry, NotAWaveformFileText());
    return EntryOutcome::kUnmarked;
  }
  const EntryOutcome outcome = Dispatch(*kind, entry, m_frontEnd, m_options);
  if (const char* mark = MarkOf(outcome)) {
    MarkEntry(entry, mark);
    RefreshControls(true, false);
  }
  return outcome;
}

void CBatchDriver::RefreshControls(bool busy, bool offerExport) {
  // The rows are a copy of the whole list: made only for controls to show.
  if (m_pControls == nullptr) return;
  ControlState state;
  state.importEnabled = !busy;
  state.exportEnabled = !busy && offerExport && !m_inputList.empty();
  state.rows = m_inputList;
  m_pControls->RefreshControls(state);
}

std::vector<std::string> CBatchDriver::ConvertedOrgFiles(size_t index) const {
  if (index >= m_inputList.size()) return {};
  const std::string_view mark = MarkOf(EntryOutcome::kConverted);
  const std::string_view entry = m_inputList[index];
  if (entry.substr(0, mark.size()) != mark) return {};
  const std::string path(entry.substr(mark.size()));
  const InputKind* kind = KindOf(path);
  if (kind == nullptr) return {};
  return kind->orgFiles(path, m_options);
}

void MarkEntry(std::string& entry, const char* mark) { entry.insert(0, mark); }
