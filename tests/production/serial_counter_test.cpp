// The serial number counter: numbers go on across runs, the start number can
// move it forward, it stops at the last number, and several processes taking
// numbers at once never get the same one.
#include "production/serial_counter.h"

#include "tests/production/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using production::SerialCounter;
using ::testing::HasSubstr;

class SerialCounterTest : public production_test::ScratchDirTest {
protected:
    std::filesystem::path file() const { return dir / "serial.counter"; }
};

// With no file, the start 5 is given. Next comes 6. A start of 1 gives 7, because the stored count
// wins over a lower start. A start of 100 gives 100, then 101.
TEST_F(SerialCounterTest, NumbersGoOnAcrossRunsAndAHigherStartWins) {
    EXPECT_EQ(SerialCounter(file(), 5).allocate(), 5);  // no file yet
    EXPECT_EQ(SerialCounter(file(), 5).allocate(), 6);
    EXPECT_EQ(SerialCounter(file(), 1).allocate(), 7);  // a lower start does not go back
    SerialCounter moved(file(), 100);
    EXPECT_EQ(moved.allocate(), 100);
    EXPECT_EQ(moved.allocate(), 101);
}

// 9999 is the last number. Each later allocate throws an error naming 9999, and a refused attempt
// does not move the counter, so the second attempt is refused too.
TEST_F(SerialCounterTest, RefusesToGoPastTheLastNumber) {
    SerialCounter counter(file(), 9998);
    EXPECT_EQ(counter.allocate(), 9998);
    EXPECT_EQ(counter.allocate(), 9999);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            counter.allocate();
            ADD_FAILURE() << "10000 given";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("9999"));
        }
    }
}

// None of these texts is a whole number, though two begin like one. Allocating must throw an error
// naming the file, and the file's bytes must stay exactly as written.
TEST_F(SerialCounterTest, AFileWithoutANumberIsRefusedRatherThanStartedAgainAndLeftAsItWas) {
    const std::string texts[] = {
        "12x\n",
        "-0\n",
        // Garbage past a beginning that reads as a number.
        std::string(32, '0') + "x",
        "12" + std::string(40, ' ') + "x",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
        try {
            SerialCounter(file(), 1).allocate();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(file().string()));
        }
        std::ifstream in(file(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
}

// 3 processes × 2 threads × 150 numbers make 900 numbers. Sorted, they must be exactly 1 to 900,
// with no duplicate and no gap.
TEST_F(SerialCounterTest, ProcessesAndThreadsTakingNumbersAtOnceGetNoDuplicates) {
    constexpr int processes = 3, threads = 2, each = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each thread writes the numbers it got to a file of its own.
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back([this, p, t] {
                    // Every thread has its own counter object, so only the shared file keeps their
                    // numbers apart.
                    SerialCounter counter(file(), 1);
                    std::ofstream out(dir / ("taken_" + std::to_string(p) + "_" + std::to_string(t)));
                    for (int i = 0; i < each; ++i) out << counter.allocate() << "\n";
                });
            for (auto& w : workers) w.join();
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that crashed or exited with an error fails the test here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<int> taken;
    for (int p = 0; p < processes; ++p)
        for (int t = 0; t < threads; ++t) {
            std::ifstream in(dir / ("taken_" + std::to_string(p) + "_" + std::to_string(t)));
            for (int n; in >> n;) taken.push_back(n);
        }
    std::sort(taken.begin(), taken.end());
    std::vector<int> expected(processes * threads * each);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(taken, expected);
}

}  // namespace
