#include "cabinet/extraction_note.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/path_parts.h"
#include "platform/system_error.h"

namespace {

constexpr std::string_view kHeading = "tessival extraction note 1";
// After the pulse record file's name, in the note's.
constexpr std::string_view kNoteSuffix = ".extracted-by-tessival";
// A note records a file or two: anything longer is no note of this
// program's.
constexpr size_t kMaxNoteBytes = 1 << 16;
// The longest file name the common file systems take (ext4, NTFS, ...): a
// longer pulse record file's name is cut in the note's name (its line holds
// it whole).
constexpr size_t kMaxNameLength = 255;
// UTF-8 continuation bytes are 10xxxxxx: a name is cut before one.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
// Bytes of a name written as "%XX": the controls and the space (which
// separate the fields and end the lines), '%' itself, and DEL.
constexpr unsigned char kFirstPlainByte = 0x21;
constexpr unsigned char kDeleteByte = 0x7F;
constexpr char kEscape = '%';
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kHexBase = 16;
constexpr int kHexDigitBits = 4;
constexpr unsigned char kLowDigitMask = 0x0F;
constexpr size_t kEscapeLength = 3;
// A file's line: device, file number, size and change stamp, then the name.
constexpr int kNumberFields = 4;

std::string NoteNameFor(std::string_view pl1Name) {
  size_t keep = pl1Name.size();
  const size_t room = kMaxNameLength - 1 - kNoteSuffix.size();
  if (keep > room) {
    keep = room;
    while (keep > 0 && (static_cast<unsigned char>(pl1Name[keep]) & kContinuationMask) == kContinuation) --keep;
  }
  return "." + std::string(pl1Name.substr(0, keep)) + std::string(kNoteSuffix);
}

bool Escaped(unsigned char byte) { return byte < kFirstPlainByte || byte == kDeleteByte || byte == kEscape; }

std::string EscapedName(std::string_view name) {
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (!Escaped(byte)) {
      text += c;
      continue;
    }
    text += kEscape;
    text += kHexDigits[byte >> kHexDigitBits];
    text += kHexDigits[byte & kLowDigitMask];
  }
  return text;
}

// False for a text no note of this program's holds.
bool UnescapedName(std::string_view text, std::string& name) {
  name.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (Escaped(byte) && byte != kEscape) return false;
    if (byte != kEscape) {
      name += text[i];
      continue;
    }
    unsigned value = 0;
    const char* const digits = text.data() + i + 1;
    if (i + kEscapeLength > text.size() ||
        std::from_chars(digits, digits + kEscapeLength - 1, value, kHexBase).ptr != digits + kEscapeLength - 1 ||
        !Escaped(static_cast<unsigned char>(value))) {
      return false;
    }
    name += static_cast<char>(value);
    i += kEscapeLength - 1;
  }
  // A name in the folder itself, nothing that leads elsewhere.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(kFolderSeparators) == std::string::npos;
}

template <typename Number>
bool ParsedNumber(std::string_view text, Number& number) {
  return !text.empty() &&
         std::from_chars(text.data(), text.data() + text.size(), number).ptr == text.data() + text.size();
}

// Whether `text` is a note of this program's; its files into `records`.
template <typename Record>
bool Parsed(std::string_view text, std::vector<Record>& records) {
  if (text.substr(0, kHeading.size()) != kHeading || text.substr(kHeading.size(), 1) != "\n") return false;
  text.remove_prefix(kHeading.size() + 1);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::string_view fields[kNumberFields];
    for (std::string_view& field : fields) {
      const size_t space = line.find(' ');
      if (space == std::string_view::npos) return false;
      field = line.substr(0, space);
      line.remove_prefix(space + 1);
    }
    Record record;
    if (!ParsedNumber(fields[0], record.stamp.identity.device) ||
        !ParsedNumber(fields[1], record.stamp.identity.file) || !ParsedNumber(fields[2], record.stamp.size) ||
        !ParsedNumber(fields[3], record.stamp.changed) || !UnescapedName(line, record.name)) {
      return false;
    }
    record.stamp.identity.known = true;
    records.push_back(std::move(record));
  }
  return true;
}

}  // namespace

CExtractionNote::CExtractionNote(const std::string& folder, const std::string& pl1Name)
    : m_folder(folder), m_path(folder + NoteNameFor(pl1Name)) {}

std::vector<CExtractionNote::Finding> CExtractionNote::ClearEarlierRun() {
  using What = Finding::What;
  std::vector<Finding> findings;
  std::string bytes;
  switch (m_note.TakeOver(m_path, kMaxNoteBytes + 1, bytes)) {
    case platform::NoteFile::Taken::kTaken:
      break;
    case platform::NoteFile::Taken::kNone:
      return findings;
    case platform::NoteFile::Taken::kInUse:
      m_bNameTaken = true;
      findings.push_back({What::kNoteInUse, m_path, ""});
      return findings;
    case platform::NoteFile::Taken::kOther:
      m_bNameTaken = true;
      findings.push_back({What::kNoteNotOurs, m_path, ""});
      return findings;
    case platform::NoteFile::Taken::kFailed:
      m_bNameTaken = true;
      findings.push_back({What::kNoteUnreadable, m_path, platform::LastErrorText()});
      return findings;
  }
  std::vector<Record> earlier;
  if (bytes.size() > kMaxNoteBytes || !Parsed(bytes, earlier)) {
    m_note.LetGo();
    m_bNameTaken = true;
    findings.push_back({What::kNoteNotOurs, m_path, ""});
    return findings;
  }
  for (Record& record : earlier) {
    const std::string path = m_folder + record.name;
    switch (platform::RemoveFileIfUnchanged(path, record.stamp)) {
      case platform::StampedRemoval::kRemoved:
        findings.push_back({What::kRemoved, path, ""});
        break;
      case platform::StampedRemoval::kFailed:
        findings.push_back({What::kNotRemoved, path, platform::LastErrorText()});
        m_records.push_back(std::move(record));
        break;
      case platform::StampedRemoval::kChanged:
      case platform::StampedRemoval::kGone:
        // The user's now, or nobody's.
        break;
    }
  }
  // What stays noted keeps the note, held; a note with nothing left goes.
  m_bSaved = !m_records.empty();
  std::string why;
  if (m_records.empty()) static_cast<void>(Save(why));
  return findings;
}

bool CExtractionNote::Note(const std::string& name, std::string& why) {
  if (m_bNameTaken) return true;
  Record record{name, {}};
  if (!platform::StampOfFile(m_folder + name, record.stamp)) {
    why = platform::LastErrorText();
    return false;
  }
  for (Record& noted : m_records) {
    if (noted.name == name) {
      noted = std::move(record);
      return Save(why);
    }
  }
  m_records.push_back(std::move(record));
  return Save(why);
}

bool CExtractionNote::Forget(const std::string& name, std::string& why) {
  if (m_bNameTaken) return true;
  for (auto noted = m_records.begin(); noted != m_records.end(); ++noted) {
    if (noted->name == name) {
      m_records.erase(noted);
      return Save(why);
    }
  }
  return true;
}

bool CExtractionNote::Notes(const std::string& name) const {
  if (!m_bSaved) return false;
  for (const Record& noted : m_records) {
    if (noted.name == name) return true;
  }
  return false;
}

bool CExtractionNote::Save(std::string& why) {
  m_bSaved = false;
  if (m_records.empty()) {
    if (m_note.Remove()) return true;
    why = platform::LastErrorText();
    return false;
  }
  std::string text = std::string(kHeading) + "\n";
  for (const Record& record : m_records) {
    text += std::to_string(record.stamp.identity.device) + " " + std::to_string(record.stamp.identity.file) + " " +
            std::to_string(record.stamp.size) + " " + std::to_string(record.stamp.changed) + " " +
            EscapedName(record.name) + "\n";
  }
  m_bSaved = m_note.Write(m_path, text);
  if (!m_bSaved) why = platform::LastErrorText();
  return m_bSaved;
}
