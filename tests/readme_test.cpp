// The documents' command blocks run as written: each command of the block,
// from the top of the source tree, must end with status 0, say nothing on
// standard error, and print what its comment says. Only the two paths that
// differ on this machine are put in: the build folder for "build/", and a
// fresh file for "/tmp/disk.img", so that tests running side by side do not
// share it.
#include <gtest/gtest.h>

#include <sstream>

#include "case_names.h"
#include "host_programs.h"
#include "sector.h"

namespace {

struct DocumentBlock {
    std::string what;
    std::string document;  // from the top of the source tree
    std::string heading;   // the line that opens the section whose first sh block runs
    // mbrtrace's outcomes in the comments, in order: what the block must show.
    std::vector<std::string> traced;
};

void PrintTo(const DocumentBlock& c, std::ostream* out) { *out << c.what; }

std::vector<std::string> firstShellBlock(const std::string& document, const std::string& heading)
{
    std::istringstream text(readFile(std::string(MBR_SOURCE_DIR) + "/" + document));
    std::vector<std::string> lines;
    bool inSection = false, inBlock = false;
    for (std::string line; std::getline(text, line);) {
        if (!inSection) {
            inSection = line == heading;
        } else if (!inBlock) {
            inBlock = line == "```sh";
        } else if (line == "```") {
            break;
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// "BIGDOS: Can Boot YES, Boot Part NO" names a row of the table by its cells.
bool isRowComment(const std::string& comment, std::string* row)
{
    const size_t colon = comment.find(": Can Boot ");
    const size_t part = comment.find(", Boot Part ");
    if (colon == std::string::npos || part == std::string::npos)
        return false;
    auto cell = [](const std::string& value) { return std::string(4 - value.size(), ' ') + value; };
    *row = "│" + comment.substr(0, colon) + "│" + cell(comment.substr(colon + 11, part - colon - 11)) + "│" +
           cell(comment.substr(part + 12)) + "│";
    return true;
}

class DocumentCommands : public testing::TestWithParam<DocumentBlock> {};

TEST_P(DocumentCommands, RunAsWritten)
{
    const DocumentBlock& c = GetParam();
    const std::vector<std::string> lines = firstShellBlock(c.document, c.heading);
    ASSERT_FALSE(lines.empty()) << "no sh block under " << c.heading << " in " << c.document;
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    std::vector<std::string> traced;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const size_t hash = line.find("  # ");
        const std::string command = trimmed(line.substr(0, hash));
        const std::string comment =
            hash == std::string::npos ? "" : replaced(trimmed(line.substr(hash + 4)), "/tmp/disk.img", disk);
        std::string run = replaced(command, "/tmp/disk.img", disk);
        if (run.rfind("build/", 0) == 0)
            run = std::string(MBR_BUILD_DIR) + "/" + run.substr(6);
        ProcessResult result = runProgram("/bin/sh", {"-c", "cd '" + std::string(MBR_SOURCE_DIR) + "' && " + run},
                                          {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        if (comment.empty())
            continue;
        std::string row;
        if (isRowComment(comment, &row)) {
            EXPECT_NE(result.output.find(row), std::string::npos) << result.output;
            continue;
        }
        EXPECT_NE(("\n" + result.output).find("\n" + comment + "\n"), std::string::npos)
            << "not a line of its output:\n" << result.output;
        if (command.find("mbrtrace") != std::string::npos)
            traced.push_back(comment.substr(disk.size() + 2, comment.find_first_of(": ", disk.size() + 2) -
                                                                 disk.size() - 2));
    }
    EXPECT_EQ(traced, c.traced);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentCommands,
    testing::Values(DocumentBlock{"the README's quick start", "README.md", "## Quick start",
                                  {"boots", "stops", "boots"}},
                    DocumentBlock{"the cycle of invalidating and validating", "docs/invalidating-and-validating.md",
                                  "# Invalidating and validating", {}}),
    NamedByWhat());

}  // namespace
