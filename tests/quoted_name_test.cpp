// Names quoted for messages: a table of expected forms, the same forms as the
// core utilities' ls gives, and a program's reason line naming such a disk.
#include <gtest/gtest.h>

#include "case_names.h"
#include "host_programs.h"
#include "messages.h"
#include "quoted_name.h"
#include "sector.h"

namespace {

struct QuoteCase {
    std::string what;
    std::string name;
    std::string quoted;  // --quoting-style=shell-escape
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.what; }

std::vector<QuoteCase> quoteCases()
{
    return {
        {"plain", "disk-1.img", "disk-1.img"},
        {"path", "/dev/sdb", "/dev/sdb"},
        {"empty", "", "''"},
        {"blank", "my disk", "'my disk'"},
        {"apostrophe", "it's", "\"it's\""},
        {"apostrophe and dollar", "it's$", "'it'\\''s$'"},
        {"line feed", "a\nb", "'a'$'\\n''b'"},
        {"line feed first", "\nb", "''$'\\n''b'"},
        {"line feed last", "a\n", "'a'$'\\n'"},
        {"two escapes together", "a\r\tb", "'a'$'\\r\\t''b'"},
        {"escape then apostrophe", "\n'a", "''$'\\n'\\''a'"},
        {"escape character", "a\033[2J", "'a'$'\\033''[2J'"},
        {"delete", "a\x7F", "'a'$'\\177'"},
        {"byte FFh", "a\xFF" "b", "'a'$'\\377''b'"},
        {"surrogate", "\xED\xA0\x80", "''$'\\355\\240\\200'"},
        {"truncated character", "a\xE2\x82", "'a'$'\\342\\202'"},
        {"C1 control", "a\xC2\x85", "'a'$'\\302\\205'"},
        {"line separator", "a\xE2\x80\xA8", "'a'$'\\342\\200\\250'"},
        {"right to left override", "a\xE2\x80\xAE" "b", "'a'$'\\342\\200\\256''b'"},
        {"right to left isolate", "a\xE2\x81\xA7", "'a'$'\\342\\201\\247'"},
        {"right to left mark", "a\xE2\x80\x8F", "'a'$'\\342\\200\\217'"},
        {"UTF-8 letters", "caf\xC3\xA9-\xF0\x9F\x98\x80", "caf\xC3\xA9-\xF0\x9F\x98\x80"},
        {"backslash", "a\\b", "'a\\b'"},
        {"question mark", "a?", "'a?'"},
        {"hash first", "#a", "'#a'"},
        {"hash later", "a#", "a#"},
        {"tilde first", "~a", "'~a'"},
        {"brace alone", "{", "'{'"},
        {"brace with more", "a{b}", "a{b}"},
        {"equals", "a=b", "'a=b'"},
        {"at", "a@b", "a@b"},
    };
}

class QuotedNames : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedNames, AsTheCoreUtilitiesQuoteThem)
{
    const QuoteCase& c = GetParam();
    EXPECT_EQ(QuotedName(c.name.c_str()).text, c.quoted);
    std::string always = c.quoted == c.name ? "'" + c.name + "'" : c.quoted;
    EXPECT_EQ(QuotedName(c.name.c_str(), Quoting::always).text, always);
}

// The same names through ls itself. Names with a slash cannot be files,
// coreutils 9.1 misquotes an apostrophe before an escape, and ls leaves the
// bidirectional controls as they are, so those are left out.
TEST_P(QuotedNames, AgreeWithLs)
{
    const QuoteCase& c = GetParam();
    if (c.name.empty() || c.name.find('/') != std::string::npos || c.what == "escape then apostrophe")
        GTEST_SKIP() << "not a file name ls can show as it is";
    if (c.what.find("right to left") == 0)
        GTEST_SKIP() << "ls shows the bidirectional controls as they are";
    TempDir dir;
    writeFile(dir.path(c.name), "");
    ProcessResult listed = runProgram(
        "/bin/sh", {"-c", "cd \"$1\" && exec ls -d --quoting-style=shell-escape -- \"$2\"", "sh",
                    dir.path(), c.name},
        {{"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(listed.output, std::string(QuotedName(c.name.c_str()).text) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Names, QuotedNames, testing::ValuesIn(quoteCases()), NamedByWhat());

TEST(QuotedNames, AWholeNameIsCountedWhenItDoesNotFit)
{
    char text[6];
    EXPECT_EQ(quoteName("a\nb", Quoting::whenNeeded, text, sizeof text), 11u);
    EXPECT_STREQ(text, "'a'$'");
}

// A disk's path cannot forge a line of the reason on standard error.
TEST(QuotedNames, InTheReasonLine)
{
    TempDir dir;
    std::string disk = dir.path("a\nmbrinval: forged\xFF.img");
    writeFile(disk, "short");
    for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
        ProcessResult result = runOn(program, disk);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, nameOf(program) + ": '" + dir.path("a") +
                                     "'$'\\n''mbrinval: forged'$'\\377''.img': shorter than "
                                     "512 bytes\n");
    }
}

// On standard output too: mbrtrace's line starts with the disk's name, which
// could otherwise forge an outcome line for a script that reads the text, or
// reach the terminal with its escape sequences.
TEST(QuotedNames, InTheTracesLineOnStandardOutput)
{
    struct NameCase {
        std::string name;
        std::string quoted;  // after the folder
    };
    TempDir dir;
    for (const NameCase& c :
         {NameCase{"x\nevil.img: boots partition 9 (system id 83h, sector 2048)",
                   "x'$'\\n''evil.img: boots partition 9 (system id 83h, sector 2048)'"},
          NameCase{"a\033[2J\xE2\x80\xAE.img", "a'$'\\033''[2J'$'\\342\\200\\256''.img'"}}) {
        std::string disk = dir.path(c.name);
        writeImage(disk, sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}}), 4096);
        ProcessResult result = runOn(mbrtrace, disk);
        EXPECT_EQ(result.status, 0) << result.errors;
        std::string start = "'" + dir.path() + "/" + c.quoted + ": ";
        EXPECT_EQ(result.output.substr(0, start.size()), start);
        const size_t firstEnd = result.output.find('\n');
        EXPECT_EQ(result.output.substr(firstEnd + 1), start + noSystemPartitionUnderUefi)
            << "two lines, the second under UEFI, each starting with the quoted name";
        EXPECT_EQ(result.output.find('\033'), std::string::npos);
    }
}

}  // namespace
