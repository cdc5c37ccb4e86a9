// What the tests share on every system: files as byte strings and the
// pulse record builders. The system halves (test_support_posix.cc,
// test_support_win32.cc) make temporary folders and start programs.
#include "tests/test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test {

namespace fs = std::filesystem;

// The char8_t string is what makes std::filesystem take the bytes as UTF-8 on every system. The
// size goes along, so nothing here depends on a terminating zero.
fs::path FsPath(const std::string& path) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

std::string Utf8Path(const fs::path& path) {
  // Held in a variable because u8string() returns a temporary, whose bytes must outlive both uses
  // below.
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

TempDir::~TempDir() {
  // Both steps report into an error code instead of throwing, as an exception leaving a destructor
  // would end the test process.
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(FsPath(m_path), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Comes before the increment, which is what opens a folder to go into it. A failure here does
    // not end the walk, as the increment replaces ec with its own result before the loop tests it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(FsPath(m_path), ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps Windows from turning each LF into CR LF, which would shift every offset in a
  // record file.
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  // Room for the whole file at once: the large inputs are read back too.
  // The file is read to its end all the same, whatever its size said.
  std::error_code ec;
  const uintmax_t size = fs::file_size(FsPath(path), ec);
  if (!ec) bytes.reserve(size);
  constexpr size_t kPieceBytes = 1 << 16;
  // A read that runs short fails yet still delivers bytes, so the loop looks at gcount() too. With
  // 70000 bytes the first read gives 65536, the second fails with 4464, and the third gives 0 and
  // ends the loop.
  char piece[kPieceBytes];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) bytes.append(piece, static_cast<size_t>(in.gcount()));
  // Reaching the end sets only the eof and fail bits; the bad bit means that reading itself went
  // wrong.
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::string ViewPattern(size_t n) {
  std::string s(n, '\0');
  // Values run from 1 to 250. The step of 7 alone would repeat every 250 bytes, so i / 251 moves
  // the sequence on by one every 251: positions 0 and 250 both hold 1, but 251 holds 9 where 1
  // holds 8. Position 4096 holds 189, so a view one 4 KiB page off does not match.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(1 + (i * 7 + i / 251) % 250);
  return s;
}

std::string ExpectedView(const std::string& content, uint64_t offset, size_t length) {
  // The test comes first because substr throws for a start beyond the end. substr itself clips the
  // length: 256 bytes at 200 of a 300-byte file give 100 bytes here and 156 zeros from the resize.
  std::string bytes = offset < content.size() ? content.substr(static_cast<size_t>(offset), length) : "";
  bytes.resize(length, '\0');
  return bytes;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // A link counts, whether or not what it names is there.
  return fs::exists(fs::symlink_status(FsPath(path), ec));
}

std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FsPath(path))) names.push_back(Utf8Path(entry.path().filename()));
  // Directory iteration has no fixed order, so tests could not compare the lists without this.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> SnapshotOf(const std::string& path) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(FsPath(path))) {
    std::string name = Utf8Path(entry.path().lexically_relative(FsPath(path)));
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string full = path + "/" + name;
    std::string what = IdentityOf(full);
    // is_regular_file() follows links, so without the second test a link to a file would be
    // recorded with its target's time and bytes.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      what += " written " + std::to_string(ModifiedTime(full)) + " bytes " + ReadFile(full);
    }
    snapshot[name] = what;
  }
  return snapshot;
}

void WriteRepeated(const std::string& path, const std::string& block, size_t times) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  // Testing the stream each time stops at the first failed write, instead of going through all the
  // remaining repeats on a full disk.
  for (size_t i = 0; i < times && out; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void MakeSparseFile(const std::string& path, uint64_t size) {
  // Growing an empty file writes nothing: the file system leaves a hole.
  WriteFile(path, "");
  std::error_code ec;
  // resize_file needs a file that exists, and since WriteFile has just emptied it, no earlier
  // bytes remain below the new size.
  fs::resize_file(FsPath(path), size, ec);
  if (ec) throw std::runtime_error("cannot size " + path);
}

void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the present contents and fails when the file is
  // missing; out alone would empty it.
  std::fstream file(FsPath(path), std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Pushes the buffered bytes out before the check, so that a write the system refuses is seen
  // there.
  file.flush();
  if (!file) throw std::runtime_error("cannot write into " + path);
}

void MakeFolder(const std::string& path) {
  std::error_code ec;
  // create_directory also returns false, without an error, when the folder is already there, so an
  // existing folder throws too.
  if (!fs::create_directory(FsPath(path), ec)) throw std::runtime_error("cannot make the folder " + path);
}

void MakeSymlinkForCase(const std::string& target, const std::string& link) {
  if (!MakeSymlink(target, link)) throw NoSymlinks{};
}

void MakeHardLink(const std::string& existing, const std::string& link) {
  std::error_code ec;
  fs::create_hard_link(FsPath(existing), FsPath(link), ec);
  if (ec) throw std::runtime_error("cannot link " + link + " to " + existing + ": " + ec.message());
}

void MakeReadOnly(const std::string& path) {
  std::error_code ec;
  // Only the write bits go: 0644 becomes 0444 and 0755 becomes 0555. TempDir's destructor gives
  // the owner's bits back before it removes things.
  fs::permissions(FsPath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
  if (ec) throw std::runtime_error("cannot make " + path + " read-only: " + ec.message());
}

std::string KindAt(const std::string& path) {
  std::error_code ec;
  switch (fs::symlink_status(FsPath(path), ec).type()) {
    case fs::file_type::not_found:
      return "none";
    case fs::file_type::regular:
      return "file";
    case fs::file_type::directory:
      return "folder";
    case fs::file_type::symlink:
      return "link";
    case fs::file_type::fifo:
      return "pipe";
    // Devices and sockets come here, and so does file_type::none, which stands for a status that
    // could not be read, not for an empty place.
    default:
      return "other";
  }
}

namespace {

// The name a gcab cabinet is kept by: a hash (FNV-1a) of the flags and of
// each file's name and bytes, which is all the cabinet is made of (times
// aside, which the tests that share cabinets do not look at).
std::string GcabCabinetName(const std::string& folder, const std::string& flags,
                            const std::vector<std::string>& names) {
  constexpr uint64_t kOffsetBasis = 14695981039346656037u;
  constexpr uint64_t kPrime = 1099511628211u;
  uint64_t hash = kOffsetBasis;
  auto add = [&](const std::string& bytes) {
    // Taken as unsigned char, since a negative char would be sign-extended and change the upper
    // bits too. The product wraps at 64 bits, as FNV-1a intends.
    for (unsigned char c : bytes) hash = (hash ^ c) * kPrime;
    hash = (hash ^ 0xFF) * kPrime;  // ends each part, so that parts cannot shift
  };
  // The folder's path is left out, so a run in another temporary folder arrives at the same name.
  // The order of the names does count.
  add(flags);
  for (const std::string& name : names) {
    add(name);
    add(ReadFile(folder + "/" + name));
  }
  // Sixteen hex digits, padded with zeros, and the terminator.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text) + ".cab";
}

}  // namespace

bool MakeGcabCabinet(const std::string& folder, const std::string& cabinet, const std::string& flags,
                     const std::vector<std::string>& names) {
  const char* kept = std::getenv("TESSIVAL_GCAB_CABINETS");
  // The hash, which reads every input file, is worked out only when the variable is set and not
  // empty.
  const std::string keptAs = kept && *kept ? std::string(kept) + "/" + GcabCabinetName(folder, flags, names) : "";
  if (kOnWindows) {
    if (keptAs.empty() || !FileExists(keptAs)) return false;
    WriteFile(cabinet, ReadFile(keptAs));
    return true;
  }
  // Changing into the folder first lets gcab be given bare names. `cabinet` must therefore be an
  // absolute path: gcab would look for a relative one from `folder`, ReadFile below from the
  // process's own folder. Paths and names must hold no single quote, which would end the shell's
  // quoting; `flags` stands unquoted, so "" adds no argument.
  std::string command = "cd '" + folder + "' && gcab -c " + flags + " '" + cabinet + "'";
  for (const std::string& name : names) command += " '" + name + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("gcab failed: " + command);
  if (!keptAs.empty()) {
    std::error_code ec;
    // A failure is not looked at here because WriteFile then throws, having no folder to write
    // into.
    fs::create_directories(FsPath(kept), ec);
    WriteFile(keptAs, ReadFile(cabinet));
  }
  return true;
}

// Low byte first: 0x1234 gives 34 12. Bits above the sixteenth are dropped.
std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

std::string Pl1Record(uint32_t tag, const std::string& contents) {
  std::string record = U32(tag) + contents;
  // The tag takes 4 bytes, which leaves 508 for the contents: shorter ones are filled with zeros,
  // longer ones cut without notice.
  record.resize(512, '\0');
  return record;
}

std::string Pl1Sample(uint32_t raw) { return Pl1Record(0, U16(raw)); }

std::string Pl1Sentence(const std::string& text) { return Pl1Record(0x81000000, text); }

void WriteLargePl1(const std::string& path, uint64_t bytes) {
  // Written in pieces of about this size, a whole number of records each.
  constexpr size_t kPieceBytes = 1 << 20;
  constexpr size_t kRecordBytes = 512;
  std::string block;
  // Even numbers make samples, odd ones sentences. At 512 bytes a record the loop stops after 2048
  // of them, so i * 7919 stays far below the limit of int.
  for (int i = 0; block.size() < kPieceBytes; ++i) {
    block += i % 2 == 1 ? Pl1Sentence(std::to_string(i) + ",2018-07-16 08:30:05,a,b,c,12.5,x,y,z")
                          : Pl1Sample(static_cast<uint32_t>(i * 7919 % 65536));
  }
  // Cuts to whole records, so that each repeat starts on a record boundary. With the present sizes
  // the block is already exactly 1 MiB.
  block.resize(block.size() / kRecordBytes * kRecordBytes);
  // Rounded up to whole blocks: 1500000 bytes asked for become 2 blocks, 2097152 bytes, and 0
  // gives an empty file. Sentence numbers start over in each block.
  WriteRepeated(path, block, static_cast<size_t>((bytes + block.size() - 1) / block.size()));
}

// The same bytes as Pl1Sample(0), since both the tag and the raw value are zero.
std::string Pl1ZeroRecord() { return std::string(512, '\0'); }

std::string Pl1ManySentences(int sentences) {
  std::string records;
  for (int i = 0; i < sentences; ++i) {
    // Three records, or 1536 bytes, for each sentence.
    records += Pl1Sample(100 + i) + Pl1Sample(7) +
               Pl1Sentence(std::to_string(i) + ",2018-07-16 08:30:05,a,b,c,12.5,x,y,z");
  }
  return records;
}

std::string Pl1TwoSentenceFile() {
  return Pl1Sample(1000) + Pl1Sentence("17,2018-07-16 08:30:05,a,b,c,12.5,x1,y1,z1") + Pl1Sample(1234) +
         Pl1Sample(5) + Pl1Sentence("18,2018-07-16 08:30:06,a,b,c,12.6,x2,y2,z2") + Pl1Sample(77);
}

const std::string kTwoSentenceOrgLine1 =
    "17,2018-07-16,08:30:05,,,,,x1,y1,z1,,,,,,,,,,,12.5#0,12.5,,,,,,,,,,,,,,\r\n";
// 12.340 and 0.050 are the raw samples 1234 and 5 in hundredths, while 12.6 is the sentence's own
// field. Neither 1000 nor 77 shows in these lines.
const std::string kTwoSentenceOrgLine2 =
    "18,2018-07-16,08:30:06,,,,,x2,y2,z2,,,,,,,,,,,12.340*0.050#0,12.6,,,,,,,,,,,,,,\r\n";

bool IsTemporaryOf(const std::string& name, const std::string& outputName) {
  constexpr size_t kRandomLength = 6;
  const std::string front = "." + outputName + ".tessival-";
  // The length is compared first, which keeps the start of the all_of range inside the name. For
  // "a.org" the front has 16 characters, so only names of 22 can match. The cast is needed because
  // isalnum is undefined for negative values.
  return name.size() == front.size() + kRandomLength && name.compare(0, front.size(), front) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(front.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::vector<std::string> TemporariesIn(const std::string& path) {
  std::vector<std::string> temporaries = NamesIn(path);
  std::erase_if(temporaries, [](const std::string& name) { return name.find(".tessival-") == std::string::npos; });
  return temporaries;
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  // -1 stands for no descriptor, so stdout is captured.
  return RunProgramWithStdout(program, args, cwd, -1);
}

namespace {

// Waits for `started` to end and gathers what it gave.
CommandResult ResultOf(StartedProgram& started) {
  // Waiting comes first, so that the output is complete when it is gathered.
  const int status = started.Wait();
  CommandResult result;
  result.status = ExitStatusOf(status);
  result.out = started.Out();
  result.err = started.Err();
  return result;
}

}  // namespace

CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, int out) {
  StartedProgram started(program, args, cwd, out);
  return ResultOf(started);
}

CommandResult RunProgramAsTyped(const std::string& program, const std::string& typed, const std::string& cwd) {
  // The argument after the -c text becomes $0, so the program's path needs no quoting of its own
  // while sh still splits and expands `typed`. exec puts the program in the shell's place, so the
  // status gathered is the program's own.
  if (!kOnWindows) return RunProgram("/bin/sh", {"-c", "exec \"$0\" " + typed, program}, cwd);
  StartedProgram started(StartedProgram::Typed{typed}, program, cwd);
  return ResultOf(started);
}

CommandResult RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::string& input) {
  StartedProgram started(program, args, cwd, -1, input);
  return ResultOf(started);
}

}  // namespace test
