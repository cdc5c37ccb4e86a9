/*
 * Wraps one CStdioFile: Open turns a refusal into words in `why`, while WriteAndClose turns the
 * platform's exception into the batch's own.
 */
#include "batch/report_file.h"

#include "batch/batch_error.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

CReportFile::CReportFile() : m_file(std::make_unique<platform::CStdioFile>()) {}

// Defaulted here because the header only forward-declares CStdioFile, and unique_ptr needs the
// complete type to delete it.
CReportFile::~CReportFile() = default;

bool CReportFile::Open(const std::string& path, bool force, std::string& why) {
  using platform::CStdioFile;
  const auto links = force ? CStdioFile::Links::kReplace : CStdioFile::Links::kRefuse;
  // No input to keep it from: the front end refuses the names the batch reads.
  const CStdioFile::OpenResult opened = m_file->Open(path, platform::FileIdentity{}, links);
  if (opened == CStdioFile::OpenResult::kOpened) return true;
  why = platform::OpenRefusalText(opened);
  return false;
}

const std::vector<platform::LeftoverTemporary>& CReportFile::Leftovers() const { return m_file->Leftovers(); }

void CReportFile::WriteAndClose(std::string_view text) {
  try {
    m_file->WriteString(text);
    // Inside the try as well, so that a CFileException from closing is translated too.
    m_file->Close();
  } catch (const platform::CFileException& e) {
    throw CBatchFileError(e.Path(), e.what());
  }
}
