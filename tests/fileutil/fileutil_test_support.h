#pragma once
// Helpers of the file utility tests: status lines switched off. Temporary folders, whole-file
// bytes, output capture, redirection, the working folder and child processes come from
// tests/common; the POSIX tests' own helpers are in fileutil_posix_test_support.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fileutil/code_page.h"
#include "fileutil/file_utils.h"
#include "tests/common/child_process.h"
#include "tests/common/output_capture.h"
#include "tests/common/scoped_working_folder.h"
#include "tests/common/test_files.h"

// Status lines off for the object's life.
class MessagesOff {
 public:
  MessagesOff() { SFPSUMessages = false; }
  MessagesOff(const MessagesOff&) = delete;
  MessagesOff& operator=(const MessagesOff&) = delete;
  ~MessagesOff() { SFPSUMessages = true; }
};

// A copy of a file onto another name of the same file: refused with 006 naming that name, the
// file kept as it was.
inline void ExpectCopyOntoItselfRefused(const std::string& file, const std::string& other,
                                        const std::string& contents) {
  SCOPED_TRACE(other);
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SCopyFile(file, other, false, ""), 1); }),
            "SFPSU: SCopyFile: 006 File is read-only (" + other + ").\n");
  EXPECT_EQ(ReadFileBytes(file), contents);
}

// The source code page set for the object's life.
class CodePageSetting {
 public:
  explicit CodePageSetting(const std::string& name) : saved_(SourceCodePage) { SourceCodePage = name; }
  CodePageSetting(const CodePageSetting&) = delete;
  CodePageSetting& operator=(const CodePageSetting&) = delete;
  ~CodePageSetting() { SourceCodePage = saved_; }

 private:
  std::string saved_;
};
