// The packager's check tool as a Windows console program.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "wine_fixture.h"

namespace {

// Output holds the tool's text as raw bytes; the checks also print it when they fail.
struct ToolRun {
    DWORD ExitCode;
    std::string Output;
};

// Runs the tool to its end with its output sent to a file. The file is read only after the exit
// code has arrived, so the text is complete. The target may be a product folder or the path of a
// log; the tests use one of each.
ToolRun RunLogcheck(const std::string& target) {
    std::string output = "C:\\logcheck-output.txt";
    bench::Process process = bench::Process::StartWithOutput(
        bench::BinDir() + "\\logcheck.exe " + bench::QuoteArgument(target), "C:\\", output);
    DWORD code = process.WaitForExitCode();
    return {code, fixture::ReadFileBytes(output)};
}

TEST(LogcheckOnWindows, TheSampleProductLoadsWithoutWarnings) {
    ToolRun run = RunLogcheck(bench::BuildDir() + "\\sample-product");
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    EXPECT_NE(run.Output.find("loadable"), std::string::npos) << run.Output;
    // The entry's name and its shortcut are separated by a tab, which is part of the expected
    // text.
    EXPECT_NE(run.Output.find("\"hello.exe\"\tshortcut \"Kestrow Sample\""), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("warning"), std::string::npos) << run.Output;
}

TEST(LogcheckOnWindows, ARefusedLogSaysWhyAndFails) {
    fixture::MakeFolder("C:\\bad");
    fixture::WriteFileBytes("C:\\bad\\Install.log", fixture::LogText({"QUORVEL Kestrow 2.0 - Install.log",
                                                                      "Nicht ver\xE4ndern, nicht l\xF6schen!", "P",
                                                                      "F", "G", "", "3a"}));
    ToolRun run = RunLogcheck("C:\\bad\\Install.log");
    // A refused log has to show in the exit code as well as in the text, so that a calling script
    // can notice it.
    EXPECT_EQ(run.ExitCode, 1u) << run.Output;
    EXPECT_NE(run.Output.find("count line \"3a\" (line 7) has a character that cannot stand there at column 2"),
              std::string::npos)
        << run.Output;
}

}  // namespace
