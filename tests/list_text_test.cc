// Name lists as Windows writes them, read into UTF-8: by the mark at their
// start, or else as UTF-8 or the console's code page.
#include "batch/list_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// UTF-16 LE of the ASCII, BMP and supplementary characters used below,
// unit by unit.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

const std::string kUtf16Mark = "\xFF\xFE";
const std::string kUtf8Mark = "\xEF\xBB\xBF";
// 数据\路 一.pl1 in code page 936 (GBK), as `dir /b > list` writes it in a
// Chinese console; its UTF-8.
const std::string kGbkName = "\xCA\xFD\xBE\xDD\\\xC2\xB7 \xD2\xBB.pl1";
const std::string kGbkNameUtf8 = "数据\\路 一.pl1";
// 表.pl1 in code page 932, whose second byte is that of '\'.
const std::string kShiftJisName = "\x95\x5C.pl1";

TEST(ListText, ReadsEachEncodingWindowsWrites) {
  struct Case {
    const char* label;
    std::string bytes;
    bool nulSeparated;
    std::string codePage;
    std::string text;
  } cases[] = {
      {"utf16_with_its_mark", kUtf16Mark + Utf16Le(u"a.pl1\r\n数据\\路 一.pl1\r\n"), false, "936",
       "a.pl1\n数据\\路 一.pl1\n"},
      {"utf16_beyond_the_first_plane", kUtf16Mark + Utf16Le(u"\U00020000.pl1\r\n"), false, "936", "\U00020000.pl1\n"},
      {"utf16_nul_separated", kUtf16Mark + Utf16Le(u"a.pl1\0b\r\n.pl1\0"s), true, "936", "a.pl1\0b\n.pl1\0"s},
      {"utf8_with_its_mark", kUtf8Mark + "a.pl1\r\n数据.pl1", false, "936", "a.pl1\n数据.pl1"},
      {"utf8_throughout", "a.pl1\n数据.pl1\r\n", false, "936", "a.pl1\n数据.pl1\n"},
      // Its bytes spell other characters in code page 936: UTF-8 comes first.
      {"utf8_that_is_gbk_too", "\xE9\x8C\xA6.pl1\n", false, "936", "\xE9\x8C\xA6.pl1\n"},
      {"console_code_page_936", "a.pl1\r\n" + kGbkName + "\r\n", false, "936", "a.pl1\n" + kGbkNameUtf8 + "\n"},
      {"console_code_page_932", kShiftJisName + "\r\n", false, "932", "表.pl1\n"},
      {"code_page_nul_separated", kGbkName + "\0"s + kGbkName + "\0"s, true, "936",
       kGbkNameUtf8 + "\0"s + kGbkNameUtf8 + "\0"s},
      // A CR not before a LF is left for the name to be refused as it is.
      {"lone_carriage_return_kept", "a\r.pl1\n", false, "936", "a\r.pl1\n"},
      {"empty", "", false, "936", ""},
      {"only_a_mark", kUtf16Mark, false, "936", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = "earlier";
    size_t badLine = 0;
    std::string why;
    EXPECT_TRUE(ReadListText(c.bytes, c.nulSeparated, c.codePage, text, badLine, why)) << why;
    EXPECT_EQ(text, c.text);
  }
}

// A part that cannot be read names its line (with -0, its name's number),
// and nothing is read: a name read wrongly is another file's.
TEST(ListText, PartThatCannotBeReadNamesItsLine) {
  struct Case {
    const char* label;
    std::string bytes;
    bool nulSeparated;
    std::string codePage;
    size_t badLine;
    std::string why;
  } cases[] = {
      {"utf16_lone_high_surrogate", kUtf16Mark + Utf16Le(u"a.pl1\r\n\r\nb\xD800.pl1\r\n"), false, "936", 3,
       "not UTF-16, though the list begins with its mark (a lone surrogate)"},
      {"utf16_lone_low_surrogate", kUtf16Mark + Utf16Le(u"\xDC00.pl1"), false, "936", 1,
       "not UTF-16, though the list begins with its mark (a lone surrogate)"},
      {"utf16_high_surrogate_last", kUtf16Mark + Utf16Le(u"a\0\xD800"s), true, "936", 2,
       "not UTF-16, though the list begins with its mark (a lone surrogate)"},
      {"utf16_cut_short", kUtf16Mark + Utf16Le(u"a.pl1\r\nb") + "\x2E", false, "936", 2,
       "the list ends within a UTF-16 character"},
      {"utf8_mark_then_other_bytes", kUtf8Mark + "a.pl1\n" + kGbkName + "\n", false, "936", 2,
       "not UTF-8, though the list begins with its mark"},
      {"not_of_the_code_page", "a.pl1\n\n" + kGbkName + "\nb\x81\nc.pl1\n", false, "936", 4,
       "neither UTF-8 nor text of code page 936"},
      {"code_page_character_cut_at_a_nul", kGbkName + "\0b\x81\0"s, true, "936", 2,
       "neither UTF-8 nor text of code page 936"},
      {"unknown_code_page", "a.pl1\n" + kGbkName + "\n", false, "99999", 2,
       "not UTF-8, and code page 99999 cannot be read here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = "earlier";
    size_t badLine = 0;
    std::string why;
    EXPECT_FALSE(ReadListText(c.bytes, c.nulSeparated, c.codePage, text, badLine, why));
    EXPECT_EQ(badLine, c.badLine);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(text, "earlier");
  }
}

}  // namespace
