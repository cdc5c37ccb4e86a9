#include "plot/plot_org_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/entry_text.h"
#include "core/path_parts.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"
#include "platform/text_file.h"
#include "plot/picture_content.h"

namespace {

constexpr std::string_view kOrgExtension = ".org";
// Bytes read at a time; a longer line makes room for itself.
constexpr size_t kReadChunk = 4 << 20;

std::string_view WithoutLineEnd(const char* begin, const char* end) {
  if (end > begin && end[-1] == '\r') --end;
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Reads the lines of `file` into `reader`, warning of malformed ones; false
// (the reason in the last error) when the file cannot be read.
bool ReadLines(const platform::ReadOnlyFile& file, const std::string& path, PictureContentReader& reader,
               IConversionReporter& reporter) {
  std::string buffer;
  size_t held = 0;  // bytes of a line not yet complete, at the buffer's start
  uint64_t offset = 0;
  uint64_t lineNumber = 0;
  uint64_t named = 0;
  auto take = [&](std::string_view line) {
    ++lineNumber;
    const std::string reason = reader.AddLine(line.data(), line.size());
    if (reason.empty()) return;
    if (++named <= kMalformedLinesNamed) reporter.Warning(path, "line " + std::to_string(lineNumber) + ": " + reason + "; skipped");
  };
  const uint64_t size = file.Size();
  while (offset < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, size - offset));
    if (buffer.size() < held + want) buffer.resize(std::max(held + want, buffer.size() * 2));
    if (!file.ReadAt(offset, buffer.data() + held, want)) return false;
    offset += want;
    const char* const begin = buffer.data();
    const char* const end = begin + held + want;
    const char* start = begin;
    // Lines end in LF (CR LF in our files); a line not ended by the chunk
    // waits for the next.
    for (const char* lf; (lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)))) != nullptr;
         start = lf + 1) {
      take(WithoutLineEnd(start, lf));
    }
    held = static_cast<size_t>(end - start);
    if (start != begin) std::memmove(buffer.data(), start, held);
  }
  // A last line without its line end.
  if (held > 0) take(WithoutLineEnd(buffer.data(), buffer.data() + held));
  if (named > kMalformedLinesNamed) {
    reporter.Warning(path, std::to_string(named - kMalformedLinesNamed) + " more malformed lines skipped");
  }
  return true;
}

std::string RefusalText(platform::CStdioFile::OpenResult result) {
  using Result = platform::CStdioFile::OpenResult;
  switch (result) {
    case Result::kIsInput:
      return "it is the ORG file itself";
    case Result::kIsLink:
      return "is a symbolic link; it was left untouched (-f replaces the link itself)";
    case Result::kReadOnly:
      return "is read-only; it was left untouched";
    case Result::kNotRegular:
      return "is not a regular file; it was left untouched";
    default:
      return platform::LastErrorText();
  }
}

bool WritePicture(const std::string& picturePath, const std::string& bytes, const platform::FileIdentity& input,
                  const PlotSettings& settings, IConversionReporter& reporter) {
  platform::CStdioFile file;
  const auto links = settings.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  const platform::CStdioFile::OpenResult opened = file.Open(picturePath, input, links);
  if (opened != platform::CStdioFile::OpenResult::kOpened) {
    reporter.ReportProblem(picturePath, "cannot write the picture: " + RefusalText(opened));
    return false;
  }
  try {
    file.WriteString(bytes);
    file.Close();
  } catch (const platform::CFileException& e) {
    reporter.ReportProblem(e.Path(), e.Operation() + ": " + e.Reason());
    return false;
  }
  return true;
}

}  // namespace

std::string PictureNameFor(std::string_view orgPath, const PlotSettings& settings) {
  std::string_view stem = orgPath;
  if (EndsWithIgnoringAsciiCase(stem, kOrgExtension)) stem.remove_suffix(kOrgExtension.size());
  std::string name(settings.outputFolder.empty() ? stem : LeafOf(stem));
  name = settings.outputFolder + name + (settings.format == PictureFormat::kSvg ? ".svg" : ".png");
  return name;
}

bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  platform::ReadOnlyFile file;
  PictureContentReader reader(std::string(LeafOf(orgPath)), settings.stripLimit);
  std::string bytes;
  std::string failure;
  try {
    if (!file.Open(orgPath, platform::Sharing::kShared) || !ReadLines(file, orgPath, reader, reporter)) {
      reporter.ReportProblem(orgPath, "cannot read: " + platform::LastErrorText());
      return false;
    }
    if (!RenderPicture(reader.Content(), settings.format, bytes, failure)) {
      reporter.ReportProblem(PictureNameFor(orgPath, settings), "cannot draw the picture: " + failure);
      return false;
    }
  } catch (const std::bad_alloc&) {
    reporter.ReportProblem(orgPath, "cannot draw the picture: out of memory");
    return false;
  }
  return WritePicture(PictureNameFor(orgPath, settings), bytes, file.Identity(), settings, reporter);
}
