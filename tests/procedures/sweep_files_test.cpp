#include "procedures/sweep.h"
#include "procedures/sweep_files.h"
#include "procedures/sweep_progress.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using procedures::SweepPoint;
using procedures::SweepSettings;

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SweepPacing, PauseIsTheEnergysDeliveryTimeAtTheTargetPowerNeverBelowTheMinimum) {
    const struct {
        double energy;
        int power, min_period;
        long period;
        // clang-format off
    } cases[] = {
        {12.34, 20, 100, 617},   // 1000 · 12.34 / 20 = 617
        {0.5, 20, 100, 100},     // 25 ms is below the minimum
        {2.0, 20, 100, 100},     // exactly the minimum
        {2.01, 20, 100, 100},    // 100.5 ms rounds down
        {0.0, 20, 250, 250},
        {90.0, 1, 100, 90000},
        {50.0, 20, 100, 2500},   // a kind that reads whole joules
    };
    // clang-format on
    for (const auto& c : cases) {
        SweepSettings s;
        s.power = c.power;
        s.min_period = c.min_period;
        EXPECT_EQ(procedures::sweep_period(s, c.energy), c.period) << c.energy << " J at " << c.power << " W";
    }
}

TEST(SweepEnergyUnit, FromTheFlashEnergyRegistersFormat) {
    const struct {
        std::string pformat, unit;
        double divisor;  // 0: refused
        // clang-format off
    } cases[] = {
        {"/100", "J", 100}, {"dec", "J", 1}, {"/10", "J", 10},
        {"/100", "mJ", 0},   {"hex", "J", 0},   {"/", "J", 0},     {"/0", "J", 0}, {"/1e2", "J", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        devices::Register flash_energy("FLASH_ENERGY", "Flash energy", 279, 3, "ro", c.pformat);
        flash_energy.unit = c.unit;
        SCOPED_TRACE(c.pformat + " " + c.unit);
        if (c.divisor == 0) {
            EXPECT_THROW(procedures::energy_divisor(flash_energy), core::ValueError);
        } else {
            EXPECT_EQ(procedures::energy_divisor(flash_energy), c.divisor);
        }
    }
}

TEST(SweepFiles, EnergiesInTheirShortestFormWithAPointZeroOnWholeValues) {
    const struct {
        long register_value;
        const char* text;
    } cases[] = {{7, "0.07"}, {250, "2.5"}, {100, "1.0"}, {0, "0.0"}, {1234, "12.34"}, {65535, "655.35"}};
    for (const auto& c : cases) EXPECT_EQ(procedures::energy_text(c.register_value / 100.0), c.text);
}

TEST(SweepFiles, ListHoldsThePointsInMeasurementOrder) {
    const std::vector<SweepPoint> points = {{155, 40, 0.07}, {155, 42, 0.0}, {160, 40, 1.0}};
    EXPECT_EQ(procedures::sweep_list_csv(points),
              "voltage, ftime, energy\n155 , 40 , 0.07\n155 , 42 , 0.0\n160 , 40 , 1.0\n");
    EXPECT_EQ(procedures::sweep_list_csv({}), "voltage, ftime, energy\n");
}

TEST(SweepFiles, MatrixHasALineForEveryFlashTimeBelowStopPlusIncrement) {
    SweepSettings s;
    s.start_ftime = 40;
    s.stop_ftime = 999;
    s.increment = 2;
    // A zero measured at 155 V, a repeated point (the first counts), nothing at 160 V.
    const std::vector<SweepPoint> points = {{155, 40, 0.0}, {155, 42, 0.25}, {164, 40, 3.5}, {155, 42, 9.0}};
    const std::vector<std::string> lines = lines_of(procedures::sweep_matrix_csv(s, points));

    ASSERT_EQ(lines.size(), 1u + 481u) << "40, 42, ..., 1000";
    EXPECT_EQ(lines[0].substr(0, 27), "ftime, 155, 160, 164, 168, ");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), ", 288");
    EXPECT_EQ(lines[1].substr(0, 20), "40, 0.0, 0, 3.5, 0, ");
    EXPECT_EQ(lines[2].substr(0, 19), "42, 0.25, 0, 0, 0, ");
    std::string zeros = "1000";
    for (int i = 0; i < 32; ++i) zeros += ", 0";
    EXPECT_EQ(lines.back(), zeros) << "the line past the last flash time holds only zeros";
}

TEST(SweepFiles, BeforeAnyRunTheMatrixIsItsHeaderAlone) {
    const std::vector<std::string> lines = lines_of(procedures::sweep_matrix_csv(std::nullopt, {}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ftime, 155, ", 0), 0u);
}

TEST(SweepProgress, ForeseesTheRestFromTheCurvesMeasuredSoFar) {
    SweepSettings s;
    s.start_ftime = 100;
    s.stop_ftime = 400;
    s.increment = 100;
    s.min_period = 100;
    s.power = 20;

    // Nothing measured yet: every point at the minimum period.
    procedures::SweepProgress p = procedures::foresee(s, {}, 0, 100, 30.0);
    EXPECT_EQ(p.done, 0);
    EXPECT_EQ(p.to_go, 32 * 4);
    EXPECT_DOUBLE_EQ(p.ms_left, 32 * 4 * 100.0);

    // The first voltage gave 1, 2, 3 and 4 J; at 288 V the same flash times
    // give (288/155)² as much, each paced at 20 W.
    const std::vector<SweepPoint> first = {{155, 100, 1.0}, {155, 200, 2.0}, {155, 300, 3.0}, {155, 400, 4.0}};
    const double r = (288.0 / 155) * (288.0 / 155);
    p = procedures::foresee(s, first, 31, 100, 30.0);
    EXPECT_EQ(p.done, 4);
    EXPECT_EQ(p.to_go, 4);
    EXPECT_DOUBLE_EQ(p.ms_left, std::floor(50 * r) + std::floor(100 * r) + std::floor(150 * r) + std::floor(200 * r));

    // With a maximum of 5 J a curve ends at its first point above it: four
    // points up to 198 V, three from 202 V (3 J · r > 5 J), two from 249 V.
    s.max_energy = 5;
    EXPECT_EQ(procedures::foresee(s, first, 1, 100, 30.0).to_go, 10 * 4 + 11 * 3 + 10 * 2);
}

}  // namespace
