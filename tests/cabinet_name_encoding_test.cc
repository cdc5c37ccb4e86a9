// Stored names become UTF-8 file names: flagged UTF-8 names as they are,
// others from a code page, before '\' separates folders.
#include <gtest/gtest.h>

#include "cabinet/cabinet.h"
#include "cabinet/decoder_support.h"
#include "cabinet/name_encoding.h"
#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

// 线路 in GBK, and a GBK character (昞) whose second byte is that of '\'.
const std::string kLineGbk = "\xCF\xDF\xC2\xB7";
const std::string kTrail5cGbk = "\x95\x5C";
// kUtf8Archive below is this value with bit 0x80 added (0x20 + 0x80 = 0xA0). That bit is how a
// cabinet marks a stored name as UTF-8, so the two constants differ in nothing but the way the
// name's bytes are to be read.
constexpr uint16_t kArchive = 0x20;
constexpr uint16_t kUtf8Archive = 0xA0;

// One stored name and what decoding it must give. When ok is false, nameOrReason is searched for
// inside the message and need not be the whole of it.
struct DecodeCase {
  const char* label;
  std::string encoding;
  std::string stored;
  uint16_t attribs;
  bool ok;
  std::string nameOrReason;  // the name, or a part of the reason
};

// The fixture holds no state: each case opens a decoder of its own, so no encoding carries over
// from one case to the next.
class StoredNameDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

// Open chooses the encoding before Decode is called. Both report through the same string, so why
// holds Open's reason if the first check fails and Decode's after that.
TEST_P(StoredNameDecoderTest, ReadsNamesIntoUtf8) {
  const DecodeCase& c = GetParam();
  StoredNameDecoder decoder;
  std::string why;
  // A failed Open ends the case here, since a Decode result without its encoding would tell
  // nothing.
  ASSERT_TRUE(decoder.Open(c.encoding, why)) << why;
  // The start value equals no expected name, so a Decode that returns true without setting the
  // name is caught.
  std::string name = "unchanged";
  EXPECT_EQ(decoder.Decode(c.stored, c.attribs, name, why), c.ok);
  if (c.ok) {
    EXPECT_EQ(name, c.nameOrReason);
  } else {
    EXPECT_NE(why.find(c.nameOrReason), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredNameDecoderTest,
    ::testing::Values(
        DecodeCase{"GbkName", "936", kLineGbk + ".pl1", kArchive, true, "线路.pl1"},
        DecodeCase{"GbkByName", "GBK", kLineGbk + ".pl1", kArchive, true, "线路.pl1"},
        DecodeCase{"TrailByteOfBackslashStaysInItsCharacter", "936", kTrail5cGbk + "\\a.txt", kArchive, true,
                   "昞\\a.txt"},
        DecodeCase{"ShiftJis", "932", "\x95\x5C.txt", kArchive, true, "表.txt"},
        DecodeCase{"AsciiIsAscii", "936", "sub\\a.pl1", kArchive, true, "sub\\a.pl1"},
        DecodeCase{"Utf8FlagTakesTheBytesAsUtf8", "936", "线路.pl1", kUtf8Archive, true, "线路.pl1"},
        DecodeCase{"Utf8FlagOnBytesThatAreNot", "936", kLineGbk + ".pl1", kUtf8Archive, false,
                   "\"\\xCF\\xDF\\xC2\\xB7.pl1\" is flagged as UTF-8"},
        DecodeCase{"BytesKeepsAName", "bytes", kLineGbk + ".pl1", kArchive, true, kLineGbk + ".pl1"},
        DecodeCase{"BytesKeepsAFlaggedName", "bytes", kLineGbk, kUtf8Archive, true, kLineGbk},
        DecodeCase{"ByteTheCodePageLacks", "936", "a\xFF.pl1", kArchive, false,
                   "\"a\\xFF.pl1\" is not a text in code page 936"},
        DecodeCase{"CharacterCutOffAtTheEnd", "936", "a.pl1\xCF", kArchive, false, "\"a.pl1\\xCF\""},
        // A '\' is shown escaped, as it may be the byte of a character.
        DecodeCase{"BackslashShownEscaped", "936", "a\\\xFF.pl1", kArchive, false,
                   "\"a\\x5C\\xFF.pl1\" is not a text in code page 936"},
        DecodeCase{"LastSurrogateFlaggedAsUtf8", "936", "a\xED\xBF\xBF.pl1", kUtf8Archive, false,
                   "\"a\\xED\\xBF\\xBF.pl1\" is flagged as UTF-8 but is not UTF-8"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.label; });

TEST(StoredNameDecoder, RefusesAnEncodingTheSystemLacks) {
  for (const char* known : {"936", "cp936", "GBK", "bytes"}) {
    // A new decoder for each spelling, so that an earlier success cannot hide a failure to open
    // the next one.
    StoredNameDecoder decoder;
    std::string why;
    EXPECT_TRUE(decoder.Open(known, why)) << known << ": " << why;
  }
  StoredNameDecoder decoder;
  std::string why;
  EXPECT_FALSE(decoder.Open("no-such-code-page", why));
  // The whole text is compared because users see it: the command prints the same sentence after
  // its own name when --name-encoding is wrong.
  EXPECT_EQ(why, "unknown name encoding 'no-such-code-page' (a code page such as 936, or bytes)");
}

// A code page whose bytes 0x01 to 0x7F do not each read as themselves could
// spell '/', '.', ':' or NUL with other bytes, past the name checks: it is
// refused, by the names each system knows.
TEST(StoredNameDecoder, RefusesAnEncodingThatDoesNotKeepAscii) {
  const std::vector<std::string> unsafe =
      test::kOnWindows ? std::vector<std::string>{"65000", "37", "50220", "52936"}
                       : std::vector<std::string>{"UTF-7", "UTF-16", "UTF-16LE", "UTF-32", "UCS-2", "UCS-4", "WCHAR_T",
                                                  "ISO-2022-JP", "ISO-2022-CN", "EBCDIC-US", "IBM037"};
  for (const std::string& encoding : unsafe) {
    StoredNameDecoder decoder;
    std::string why;
    EXPECT_FALSE(decoder.Open(encoding, why)) << encoding;
    // Windows may lack one of them altogether.
    if (!test::kOnWindows || why.find("unknown") == std::string::npos) {
      EXPECT_EQ(why, "unsafe name encoding '" + encoding +
                         "' (take a code page that keeps ASCII: 936, GBK, SHIFT_JIS, UTF-8..., or bytes)");
    }
  }
  for (const char* safe : {"936", "GBK", "SHIFT_JIS", "sjis", "932", "BIG5", "UTF-8", "1252"}) {
    StoredNameDecoder decoder;
    std::string why;
    EXPECT_TRUE(decoder.Open(safe, why)) << safe << ": " << why;
  }
}

TEST(IsUtf8, AcceptsOnlyWellFormedUtf8) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"a.pl1", true},
      {"线路", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xC0\xAF", false},          // '/' overlong
      {"\xE0\x80\xAF", false},      // '/' overlong in three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xED\xBF\xBF", false},      // the last surrogate
      {"\xED\x9F\xBF", true},       // U+D7FF, the last before them
      {"\xEE\x80\x80", true},       // U+E000, the first after them
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE7\xBA", false},          // cut off
      {"\x80", false},              // a continuation byte first
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << EscapedBytes(c.text);
}

TEST(CabinetSetNames, ReadsTheNamesTheHeaderAnnounces) {
  // Builds the 36 fixed bytes of a cabinet header: 4 of signature, 26 zeros, the flags at offset
  // 30, and 4 more zeros. Whatever the flags announce follows from offset 36.
  const auto header = [](uint16_t flags, const std::string& afterFixed) {
    return "MSCF" + std::string(26, '\0') + test::U16(flags) + std::string(4, '\0') + afterFixed;
  };
  // Flag 1 announces a previous cabinet, 2 a next one and 4 a reserved area. Each cabinet name is
  // followed by a disk name, both ended by a zero byte, so the literals need explicit lengths:
  // "n.cab", 0, "d2", 0 makes 9. In "reserve", failing to skip the two bytes "xy" would give
  // "xyn.cab". A name without its ending zero comes back empty, yet the flags still say the
  // cabinet is in a set.
  const struct {
    const char* label;
    std::string header;
    bool inSet;
    std::string previous;
    std::string next;
  } cases[] = {
      {"alone", header(0, ""), false, "", ""},
      {"next", header(2, std::string("n.cab\0d2\0", 9)), true, "", "n.cab"},
      {"both", header(3, std::string("p.cab\0d1\0n.cab\0d2\0", 18)), true, "p.cab", "n.cab"},
      // A reserved area of 2 bytes lies before the names.
      {"reserve", header(6, test::U16(2) + std::string("\0\0xyn.cab\0d\0", 12)), true, "", "n.cab"},
      {"names cut off", header(2, "n.c"), true, "", ""},
      {"header cut off", std::string("MSCF", 4), false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both names start non-empty, so the empty results expected below prove that the call clears
    // them.
    std::string previous = "x";
    std::string next = "x";
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.header.data());
    EXPECT_EQ(CabinetSetNames(bytes, c.header.size(), previous, next), c.inSet);
    EXPECT_EQ(previous, c.previous);
    EXPECT_EQ(next, c.next);
  }
}

// Extraction: the names decide where the files go.
TEST(CabinetNameEncoding, ExtractsUnderTheDecodedNames) {
  const struct {
    const char* label;
    std::string encoding;
    std::vector<test::CabEntry> files;
    bool ok;
    std::vector<std::string> namesAfter;  // beside the cabinet, sorted
    std::string reasonHas;
  } cases[] = {
      {"gbk name", "", {{kLineGbk + ".pl1", "p", kArchive}}, true, {"c.cab", "线路.pl1"}, ""},
      // Split at the byte of '\' the name would lead into a folder "\x95",
      // which does not exist.
      {"trail byte of backslash", "", {{kTrail5cGbk + ".txt", "t", kArchive}}, true, {"c.cab", "昞.txt"}, ""},
      {"flagged utf-8", "", {{"线路.pl1", "p", kUtf8Archive}}, true, {"c.cab", "线路.pl1"}, ""},
      {"undecodable name after a good one",
       "",
       {{"a.txt", "a", kArchive}, {"b\xFF.txt", "b", kArchive}},
       false,
       {"a.txt", "c.cab"},
       "the stored name \"b\\xFF.txt\" is not a text in code page 936"},
      {"unknown encoding", "no-such-code-page", {{"a.txt", "a", kArchive}}, false, {"c.cab"},
       "unknown name encoding 'no-such-code-page'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::CabContents contents;
    contents.files = c.files;
    test::WriteFile(dir / "c.cab", test::BuildStoredCabinet(contents));
    ConversionOptions options;
    options.nameEncoding = c.encoding;
    Reason why;
    EXPECT_EQ(CCabinet().Extract(dir / "c.cab", options, why), c.ok) << why.text;
    EXPECT_EQ(test::NamesIn(dir.Path()), c.namesAfter);
    if (!c.reasonHas.empty()) {
      EXPECT_NE(why.text.find(c.reasonHas), std::string::npos) << why.text;
    }
  }
}

// Kept bytes are a POSIX file name as they are.
TEST(CabinetNameEncoding, BytesKeepTheStoredName) {
  if (test::kOnWindows) {
    GTEST_SKIP() << "file names on Windows are UTF-16 texts, which cannot hold stored bytes that are not a text";
  }
  test::TempDir dir;
  test::CabContents contents;
  contents.files = {{kLineGbk + ".pl1", "p", kArchive}};
  test::WriteFile(dir / "c.cab", test::BuildStoredCabinet(contents));
  ConversionOptions options;
  options.nameEncoding = "bytes";
  Reason why;
  EXPECT_TRUE(CCabinet().Extract(dir / "c.cab", options, why)) << why.text;
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"c.cab", kLineGbk + ".pl1"}));
}

}  // namespace
