// One very long line: memory stays bounded, and a line with no end is refused
// at the page limit after reading what the pages can hold, not the whole file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

std::string cli() { return std::string(QUORVEL_CLI); }

TEST(LongLine, TwoHundredMegabytesInOneLineTakeLittleMemory) {
    ASSERT_EQ(run("/usr/bin/time -f %M true").first, 0) << "GNU time is missing: run scripts/setup.sh";
    test::TempDir dir;
    const std::string input = dir.path("long.txt");
    {
        const std::string words = "a long line of text (with escapes \\), cut after its break characters; ";
        std::string block;
        while (block.size() < (1u << 20)) block += words;
        std::ofstream out(input, std::ios::binary);
        for (int mb = 0; mb < 200; ++mb) out.write(block.data(), 1 << 20);
        out << "\n";
    }
    // Peak resident memory in KB on the last line of the output.
    auto [status, output] = run("/usr/bin/time -f 'peak %M' " + cli() + " -q -o " + quoted(dir.path("out.pdf")) + " " +
                                quoted(input));
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("The text needs more than 1664 pages"), std::string::npos) << output;
    const std::size_t peak = output.rfind("peak ");
    ASSERT_NE(peak, std::string::npos) << output;
    std::cout << "peak memory for a 200 MB line: " << output.substr(peak + 5);
    EXPECT_LT(std::stol(output.substr(peak + 5)), 20000) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.pdf")));
}

TEST(LongLine, AnEndlessLineIsRefusedAfterWhatThePagesHold) {
    if (run("strace -V").first != 0) GTEST_SKIP() << "strace is missing (scripts/setup.sh installs it)";
    test::TempDir dir;
    // 2 GiB of zero bytes: one line of characters that break nowhere, a sparse file that costs no disk.
    const std::string input = dir.path("endless.txt");
    std::filesystem::resize_file(dir.write("endless.txt", "x"), std::uintmax_t{2} << 30);
    const std::string trace = dir.path("reads.txt");
    auto [status, output] = run("strace -f -e trace=read -e signal=none -o " + quoted(trace) + " " + cli() +
                                " -q --font Courier --size 8 --paper ledger -o " + quoted(dir.path("out.pdf")) + " " +
                                quoted(input));
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("The text needs more than 1664 pages"), std::string::npos) << output;
    // Courier 8 on ledger paper: 75 lines of 189 characters a page, 23.6 MB in 1664 pages.
    std::ifstream reads(trace);
    std::uintmax_t total = 0;
    for (std::string line; std::getline(reads, line);) {
        const std::size_t equals = line.rfind("= ");
        if (line.find("read(") != std::string::npos && equals != std::string::npos && line[equals + 2] != '-')
            total += std::stoull(line.substr(equals + 2));
    }
    std::cout << "read of a 2 GiB line before the refusal: " << total << " bytes\n";
    EXPECT_GT(total, 20'000'000u);
    EXPECT_LT(total, 40'000'000u);
}

}  // namespace
}  // namespace quorvel
