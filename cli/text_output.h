// Where the command's texts go: the front end writes through this narrow
// interface rather than a stream of its own, so that it can be driven and
// watched without a console.
#ifndef TESSIVAL_CLI_TEXT_OUTPUT_H_
#define TESSIVAL_CLI_TEXT_OUTPUT_H_

#include <string_view>

#include "platform/console_output.h"

class ITextOutput {
 public:
  virtual ~ITextOutput() = default;
  // Writes the UTF-8 `text`, whose lines end in "\n", and hands it on at
  // once. False, with the reason in the last error, when it could not be
  // written.
  virtual bool Write(std::string_view text) = 0;
};

// The standard output or error, each line end the system's own.
class CStandardStreamOutput : public ITextOutput {
 public:
  explicit CStandardStreamOutput(platform::StandardStream stream) : m_stream(stream) {}
  bool Write(std::string_view text) override { return platform::WriteLines(m_stream, text); }

 private:
  platform::StandardStream m_stream;
};

#endif  // TESSIVAL_CLI_TEXT_OUTPUT_H_
