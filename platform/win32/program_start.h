// Starting a program by its file with an argument vector, never through a shell, and opening a
// link or a local document with the desktop's handler.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// The program file of a path of the system's form (relative paths against the current folder,
// which is the program folder): the absolute POSIX path of the executable file; a missing
// "name.exe" is looked for as "name". "" with ERROR_FILE_NOT_FOUND when there is no executable
// file there (ERROR_PATH_NOT_FOUND and the mapper's errors as they come).
KWIN_API std::string FindProgramFile(const char* path);

// Starts the program of the path (FindProgramFile) with args as its arguments after its own
// name, each passed as it stands: nothing is split, quoted or read by a shell. workDir (system
// form, empty: the current folder) becomes the program's current folder. The program inherits
// no descriptors, is not waited for and is reaped when it ends. False with the last error set
// when the file is missing, not executable or cannot be started.
KWIN_API bool StartProgram(const char* path, const std::vector<std::string>& args,
                           const char* workDir = nullptr);
// As StartProgram, with the program's standard input a pipe that holds the inputSize bytes of
// input and then ends: the way to hand a secret over, since every local user can read a
// program's arguments. The bytes are in the pipe before the program starts (at most 4096;
// more is refused with ERROR_INVALID_PARAMETER).
KWIN_API bool StartProgramWithInput(const char* path, const std::vector<std::string>& args,
                                    const char* input, size_t inputSize, const char* workDir = nullptr);

// Opens an http or https address (through ShellExecuteA's checks) or an existing local file
// (system form, relative to the current folder; "file:" addresses are not taken) with the
// desktop's handler. Any other address or a missing file is refused (false, nothing opened).
KWIN_API bool OpenLinkOrDocument(const char* target);

namespace kwin::testing {

// While it exists, StartProgram and the documents of OpenLinkOrDocument are recorded instead
// of started or opened; the checks still run. Links go to ShellRecorder. Not nested.
class KWIN_API ProgramRecorder {
 public:
  struct Start {
    std::string program;  // the absolute POSIX file
    std::vector<std::string> args;
    std::string workDir;  // POSIX, "" for the current folder
    std::string input;    // what StartProgramWithInput put on the standard input
  };
  ProgramRecorder();
  ~ProgramRecorder();
  ProgramRecorder(const ProgramRecorder&) = delete;
  ProgramRecorder& operator=(const ProgramRecorder&) = delete;

  std::vector<Start> Started() const;
  // The local documents handed over (absolute POSIX paths).
  std::vector<std::string> Documents() const;
  void Clear();

  void RecordStart(Start start);
  void RecordDocument(const std::string& path);

 private:
  mutable std::mutex lock_;
  std::vector<Start> started_;
  std::vector<std::string> documents_;
};

}  // namespace kwin::testing
