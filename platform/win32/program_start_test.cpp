/*
 * Exercises program lookup, real and recorded starts, and the opening of links and documents
 * against a temporary installation tree. SetUp puts a shell script there as the program, and the
 * tests mostly reach it by paths relative to korlan/bin. Real starts are not waited for, so those
 * tests poll for a file that the script renames into place as its last step. Once a
 * ProgramRecorder is in scope, starts are only recorded.
 */
#include "platform/win32/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/win32/path.h"
#include "platform/win32/shell_execute.h"

namespace {

using kwin::testing::ProgramRecorder;

class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.LayOutInstallation();
    // Writes its arguments, one a line, and its current folder to out.txt in that folder.
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/Echo",
                                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > out.tmp\n"
                                "pwd >> out.tmp\nmv out.tmp out.txt\n"));
    // FindProgramFile demands execute permission; notes.txt is not given it and serves as the file
    // that is no program.
    chmod(tree_.Path("korlan/bin/Echo").c_str(), 0755);
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/notes.txt", "x"));
    ASSERT_TRUE(tree_.MakeFolder("korlan/tool"));
  }
  kwin::testing::TempTree tree_;
};

TEST_F(ProgramStartTest, FindsTheProgramFileOfAPathOfTheSystemsForm) {
  const std::string echo = tree_.Path("korlan/bin/Echo");
  // Relative to the program folder, a missing ".exe" dropped; a plain file is no program.
  EXPECT_EQ(FindProgramFile(".\\Echo.exe"), echo);
  EXPECT_EQ(FindProgramFile("..\\bin\\echo"), echo);
  EXPECT_EQ(FindProgramFile(tree_.WindowsPath("korlan/bin/Echo").c_str()), echo);
  EXPECT_EQ(FindProgramFile("notes.txt"), "");
  EXPECT_EQ(FindProgramFile("Nodrek.exe"), "");
  EXPECT_EQ(FindProgramFile(""), "");
}

TEST_F(ProgramStartTest, RecordsTheArgumentVectorUnsplit) {
  ProgramRecorder recorder;
  // A shell would split the first argument, strip the quotes and run $(id), so the comparison
  // below shows that the vector is kept as given.
  EXPECT_TRUE(StartProgram(".\\Echo.exe", {"-HIDE-a b", "\"x\"", "$(id)"}, "..\\tool"));
  EXPECT_FALSE(StartProgram(".\\Echo.exe", {}, "..\\nowhere"));
  EXPECT_FALSE(StartProgram("Missing.exe", {}));
  ASSERT_EQ(recorder.Started().size(), 1u);
  const ProgramRecorder::Start s = recorder.Started()[0];
  EXPECT_EQ(s.program, tree_.Path("korlan/bin/Echo"));
  EXPECT_EQ(s.args, (std::vector<std::string>{"-HIDE-a b", "\"x\"", "$(id)"}));
  EXPECT_EQ(s.workDir, tree_.Path("korlan/tool"));
}

TEST_F(ProgramStartTest, TheProgramGetsItsArgumentsAndFolder) {
  ASSERT_TRUE(StartProgram("Echo", {"a b", "-runbykorlan"}, "..\\tool"));
  // Polls up to 3000 times 10 ms, about 30 seconds; the script's final mv makes out.txt appear
  // only when it is complete.
  for (int i = 0; i < 3000 && !tree_.Exists("korlan/tool/out.txt"); ++i) usleep(10 * 1000);
  EXPECT_EQ(tree_.ReadFile("korlan/tool/out.txt"), "a b\n-runbykorlan\n" + tree_.Path("korlan/tool") + "\n");
}

// The secret goes over the standard input, which ends after it; the arguments stay as given.
TEST_F(ProgramStartTest, TheProgramReadsItsInputFromAPipe) {
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/Reader",
                              "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.tmp\ncat > input.tmp\n"
                              "mv args.tmp args.txt; mv input.tmp input.txt\n"));
  chmod(tree_.Path("korlan/bin/Reader").c_str(), 0755);
  // The byte e5 followed by t is not valid UTF-8, so this also checks that the input passes as raw
  // bytes.
  const std::string secret = "s3cr\xe5t \"; x";
  ASSERT_TRUE(StartProgramWithInput("Reader.exe", {"-Ua", "-I00"}, secret.data(), secret.size(), "..\\tool"));
  for (int i = 0; i < 3000 && !tree_.Exists("korlan/tool/input.txt"); ++i) usleep(10 * 1000);
  EXPECT_EQ(tree_.ReadFile("korlan/tool/args.txt"), "-Ua\n-I00\n");
  EXPECT_EQ(tree_.ReadFile("korlan/tool/input.txt"), secret);

  // Declared only after the real start, which it would otherwise have recorded instead of run.
  ProgramRecorder recorder;
  const std::string big(4097, 'x');
  EXPECT_FALSE(StartProgramWithInput("Reader", {}, big.data(), big.size()));
  EXPECT_TRUE(StartProgramWithInput("Reader", {"-L"}, "pw", 2));
  EXPECT_FALSE(StartProgramWithInput("Missing", {}, "pw", 2));
  ASSERT_EQ(recorder.Started().size(), 1u);
  EXPECT_EQ(recorder.Started()[0].input, "pw");
}

TEST_F(ProgramStartTest, OpensWebLinksAndLocalFilesOnly) {
  ProgramRecorder programs;
  kwin::testing::ShellRecorder links;
  EXPECT_TRUE(OpenLinkOrDocument("https://example.com/manual"));
  EXPECT_TRUE(OpenLinkOrDocument("notes.txt"));
  for (const char* refused : {"mailto:a@b.c", "file:///etc/passwd", "javascript:alert(1)", "missing.txt",
                              "..\\tool", "", "http://"})
    EXPECT_FALSE(OpenLinkOrDocument(refused)) << refused;
  EXPECT_EQ(links.Opened(), std::vector<std::string>{"https://example.com/manual"});
  EXPECT_EQ(programs.Documents(), std::vector<std::string>{tree_.Path("korlan/bin/notes.txt")});
}

}  // namespace
