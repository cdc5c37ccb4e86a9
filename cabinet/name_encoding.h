// How the names stored in a cabinet are read. A cabinet flags a name that
// is UTF-8; any other is in the code page of the system that wrote it,
// which the cabinet does not tell: the user's choice, or the system's
// default (platform::DefaultCodePageName).
#ifndef TESSIVAL_CABINET_NAME_ENCODING_H_
#define TESSIVAL_CABINET_NAME_ENCODING_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion_options.h"
#include "core/utf8_text.h"
#include "platform/code_page.h"

// The stored attribute bit that flags a name as UTF-8.
inline constexpr uint16_t kStoredNameIsUtf8 = 0x80;

class StoredNameDecoder {
 public:
  // `encoding`: empty for the system's default code page, kNameEncodingBytes
  // to keep the stored bytes, or a code page name (platform::CodePageDecoder).
  // False, with the reason in `why`, for a code page this system lacks, and
  // for one that does not keep ASCII (every byte 0x01 to 0x7F read alone as
  // itself: UTF-7, UTF-16, EBCDIC, ISO-2022-JP...). The name checks look for
  // '\', '/', '.' and ':' in the stored bytes' reading, and such a code page
  // could spell them, or a NUL that cuts a name short, with other bytes.
  bool Open(const std::string& encoding, std::string& why);

  // The stored name `stored` with attributes `attribs` as UTF-8: a name
  // flagged UTF-8 is taken as it is, and must be UTF-8; any other is read in
  // the code page. With kNameEncodingBytes both keep their bytes. False,
  // with the reason (naming the stored bytes) in `why`, for a name that is
  // not a text of its encoding. The '\' separators are still in `name`: a
  // double-byte character may end in the byte of '\' and must stay whole.
  bool Decode(std::string_view stored, uint16_t attribs, std::string& name, std::string& why);

 private:
  bool m_bKeepBytes = false;
  std::string m_codePageName;
  platform::CodePageDecoder m_codePage;
};

// Why `encoding` cannot be used: this system has no code page of that
// name.
std::string UnknownNameEncodingText(const std::string& encoding);

// `bytes` with every byte outside printable ASCII written as \xHH, to name
// a stored name that is not a text in a message.
std::string EscapedBytes(std::string_view bytes);



#endif  // TESSIVAL_CABINET_NAME_ENCODING_H_
