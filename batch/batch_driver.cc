#include "batch/batch_driver.h"

#include <cstring>

#include "cabinet/convert_cab_entry.h"
#include "dbt/convert_dbt_file.h"
#include "pl1/convert_pl1_file.h"

namespace {

// Dispatch looks at this many trailing characters, upper-cased.
constexpr size_t kKindLength = 3;

std::string KindOf(const std::string& entry) {
  std::string kind = entry.size() > kKindLength ? entry.substr(entry.size() - kKindLength) : entry;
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
    ConvertEntry(m_inputList[i]);
    m_frontEnd.EntryFinished(i, m_inputList[i]);
  }
  RefreshControls(false, false);
}

void CBatchDriver::ConvertEntry(std::string& entry) {
  const std::string kind = KindOf(entry);
  if (kind == "CAB") {
    ConvertCabEntry(entry, *this);
  } else if (kind == "DBT") {
    ConvertDbtFile(*this, entry);
  } else {
    ConvertPl1File(*this, entry);
  }
}

void CBatchDriver::RefreshControls(bool busy, bool offerExport) {
  ControlState state;
  state.importEnabled = !busy;
  state.exportEnabled = !busy && offerExport && !m_inputList.empty();
  state.rows = m_inputList;
  m_frontEnd.RefreshControls(state);
}

void MarkEntry(std::string& entry, const char* mark) { entry.insert(0, mark); }
