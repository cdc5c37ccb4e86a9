#include "batch/batch_driver.h"

#include "cabinet/convert_cab_entry.h"
#include "core/entry_text.h"
#include "pl1/convert_pl1_file.h"

namespace {

std::string KindOf(const std::string& entry) {
  std::string kind(LastOf(entry, kKindLength));
  for (char& c : kind) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return kind;
}

}  // namespace

void CBatchDriver::ImportPaths(const std::vector<std::string>& paths) {
  m_inputList.assign(paths.begin(), paths.end());
  SortAndRemoveDuplicates(m_inputList, [this](const std::string& dropped, const std::string& kept) {
    m_frontEnd.EntryDropped(dropped, kept);
  });
  RefreshControls(false, true);
}

void CBatchDriver::ConvertAll() {
  RefreshControls(true, false);
  for (size_t i = 0; i < m_inputList.size(); ++i) {
    const EntryOutcome outcome = ConvertEntry(m_inputList[i]);
    m_frontEnd.EntryFinished(i, m_inputList[i], outcome);
    if (m_frontEnd.StopRequested()) break;
  }
  RefreshControls(false, false);
}

EntryOutcome CBatchDriver::ConvertEntry(std::string& entry) {
  const std::string kind = KindOf(entry);
  EntryOutcome outcome;
  if (kind == "CAB") {
    outcome = ConvertCabEntry(entry, m_frontEnd, m_options);
  } else if (kind == "DBT") {
    outcome = ConvertDbtFile(m_frontEnd, m_dbt, entry, m_options);
  } else {
    outcome = ConvertPl1File(m_frontEnd, entry, m_options);
  }
  if (const char* mark = MarkOf(outcome)) {
    MarkEntry(entry, mark);
    RefreshControls(true, false);
  }
  return outcome;
}

void CBatchDriver::RefreshControls(bool busy, bool offerExport) {
  ControlState state;
  state.importEnabled = !busy;
  state.exportEnabled = !busy && offerExport && !m_inputList.empty();
  state.rows = m_inputList;
  m_frontEnd.RefreshControls(state);
}

void MarkEntry(std::string& entry, const char* mark) { entry.insert(0, mark); }
