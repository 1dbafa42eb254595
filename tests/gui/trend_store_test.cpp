// The trends history fed from recorded supervision blocks, as the main
// window's tick hands them over: which series, their units and scaling,
// the bound of the ring, the drawing view and the CSV.
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "gui/trends/trend_decimation.h"
#include "gui/trends/trend_store.h"
#include "procedures/register_lists.h"
#include "procedures/supervision.h"
#include "trov_modbus/modbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <sstream>

namespace {

using gui::TrendStore;

// Every register built here has the label "Reg", so a single quantity is labelled "Reg" and split
// ones "Reg #1", "Reg #2" and so on.
devices::RegisterDef reg(const std::string& format, const std::string& unit, const std::string& size = "16") {
    devices::RegisterDef def;
    def.name = "R";
    def.label = "Reg";
    def.pformat = format;
    def.unit = unit;
    def.size = size;
    return def;
}

// The numbers and the unit drawn are those the window's text shows.
TEST(TrendQuantities, FollowTheDisplayFormat) {
    struct Case {
        const char* format;
        std::uint64_t value;
        std::vector<double> numbers;
        const char* unit;  // as drawn
    };
    // Worked values: dec8s reads 246 as a signed byte, -10; /10 reads 65526 as a signed word, -10,
    // then divides to -1.0; x16 gives 3 × 16 = 48; 2xdec16/10 yields the high word 2510 first
    // (251.0), then the low 2400 (240.0); 4x/100_rev yields the low word first, while 4xdec16
    // yields the high word first.
    const std::vector<Case> cases = {
        {"/1000", 24123, {24.123}, "V"},
        {"dec8s", 246, {-10}, "V"},
        {"/10", 65526, {-1.0}, "V"},
        {"/100", 1234, {12.34}, "V"},
        {"x16", 3, {48}, "V"},
        {"dec", 4000000000u, {4000000000.0}, "V"},
        {"2xdec16/10", (2510u << 16) | 2400u, {251.0, 240.0}, "V"},
        {"2xdec8", (30u << 8) | 45u, {30, 45}, "V"},
        {"2xdec8s", (0xF6u << 8) | 5u, {-10, 5}, ""},
        {"4x/100_rev", 0x0004000300020001ull, {0.01, 0.02, 0.03, 0.04}, "V"},
        {"4xdec16", 0x0004000300020001ull, {4, 3, 2, 1}, "V"},
        {"x10", 7, {7}, ""},  // any other name: the bare value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::vector<gui::Quantity> q = gui::quantities_of(reg(c.format, "V"));
        ASSERT_EQ(q.size(), c.numbers.size());
        for (std::size_t k = 0; k < q.size(); ++k) {
            EXPECT_DOUBLE_EQ(q[k].of(c.value), c.numbers[k]) << k;
            EXPECT_EQ(q[k].unit, c.unit);
            EXPECT_EQ(q[k].label, q.size() == 1 ? "Reg" : "Reg #" + std::to_string(k + 1));
        }
    }
    // These formats give no quantity at all, so registers shown with them get no series.
    for (const char* format : {"bitfield", "hex", "soft_id_rev", "dict", "A.00", "parts", "input_select"})
        EXPECT_TRUE(gui::quantities_of(reg(format, "V")).empty()) << format;
}

// Sets TZ for one test and puts the old one back.
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        // An unset TZ is remembered as an empty optional, so the destructor unsets it rather than
        // setting some value.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // tzset makes the C library's local-time conversion use the new TZ at once.
        tzset();
    }
    ~LocalZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(TrendCsv, TimesAreLocalIso8601WithMillisecondsAndOffset) {
    // A POSIX zone one hour east of UTC, with summer time from the last Sunday of March to the
    // last Sunday of October, so both offsets can be checked.
    LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 1797512709042 ms is 13:05:09.042 UTC, shown in winter as 14:05:09.042 at +01:00; the CSV
    // test below shows the same instant at +00:00.
    EXPECT_EQ(gui::iso_local_time(1797512709042), "2026-12-17T14:05:09.042+01:00");
    EXPECT_EQ(gui::iso_local_time(1782000000005), "2026-06-21T02:00:00.005+02:00");
    // One millisecond before the epoch gives .999 of the previous second, not .001, so negative
    // times must be split by flooring.
    EXPECT_EQ(gui::iso_local_time(-1), "1970-01-01T00:59:59.999+01:00");
}

// Splits one CSV record (RFC 4180 quoting).
std::vector<std::string> fields_of(const std::string& line) {
    // Starting with one empty field makes an empty line one empty field, and a trailing comma adds
    // a final empty one.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote is one literal quote; the index is advanced past the
        // second one.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += line[++i];
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    // Text left after the last CRLF fails this expectation and is not returned as a record.
    EXPECT_EQ(at, text.size()) << "every record ends with CRLF";
    return out;
}

// The Ze-DAD customer build's supervision list, read from recorded blocks.
class ZeDadTrends : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is built on a link whose port is never opened; only its register map and kind
        // are used.
        device_ = configs::create_device(config_, &link_);
        regs_ = procedures::build_object_list(config_.supervision_reg_list, device_->reg_list);
        // plan_ gives the first address and word count of the block that covers the supervision
        // registers; reading() places words by it.
        plan_ = procedures::plan_block(regs_);
    }

    // A block as the device gives it, with these words at these addresses.
    procedures::SupervisionReading reading(const std::map<int, std::uint16_t>& words) const {
        std::vector<std::uint16_t> block(static_cast<std::size_t>(plan_.count), 0);
        // Each word goes to its address minus plan_.first; .at throws for an address outside the
        // block, so a wrong address fails loudly.
        for (const auto& [address, word] : words) block.at(static_cast<std::size_t>(address - plan_.first)) = word;
        return procedures::decode_supervision(regs_, plan_, block, {device_->kind()});
    }

    std::size_t series_of(const std::string& label) const {
        for (std::size_t i = 0; i < store().series().size(); ++i)
            if (store().series()[i].quantity.label == label) return i;
        // A missing label fails the test, but 0 is returned so the test can go on.
        ADD_FAILURE() << label;
        return 0;
    }
    TrendStore& store() const { return *store_; }

    const configs::Configuration& config_ = configs::zedad_customer_config();
    trov_modbus::Modbus link_{std::nullopt, 19200, 0.1};
    std::unique_ptr<devices::Device> device_;
    std::vector<devices::Register*> regs_;
    procedures::BlockPlan plan_;
    std::unique_ptr<TrendStore> store_;
};

TEST_F(ZeDadTrends, SeriesAreTheMeasuredRegistersByLabelScaledAsShown) {
    store_ = std::make_unique<TrendStore>(regs_);
    std::vector<std::string> titles;
    for (const gui::TrendSeries& s : store().series()) titles.push_back(s.quantity.label + "|" + s.quantity.unit);
    for (const char* expected : {"Input voltage|V", "Temperature|°C", "Flash voltages #1|V", "Flash voltages #2|V",
                                 "Min and Max temp. #1|°C", "Max Ftime 0|µs", "Total flash count|", "Sync Period|µs"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << expected;
    for (const gui::TrendSeries& s : store().series())
        EXPECT_NE(s.reg_name, "STATUS") << "flag registers are lamps, not curves";

    // INPUT_VOLTAGE 268, TEMPERATURE 269, FLASH_VOLTAGES 272-273, TOT_FLASH_CNT 285-286.
    ASSERT_TRUE(store().add(1000, reading({{268, 24123}, {269, 246}, {272, 2400}, {273, 2510}, {285, 1}, {286, 2}})));
    // Words not given here stay 0 in the block.
    ASSERT_TRUE(store().add(2000, reading({{268, 23500}, {269, 31}})));
    ASSERT_EQ(store().size(), 2u);
    EXPECT_DOUBLE_EQ(store().value_at(series_of("Input voltage"), 0), 24.123);
    EXPECT_DOUBLE_EQ(store().value_at(series_of("Input voltage"), 1), 23.5);
    EXPECT_DOUBLE_EQ(store().value_at(series_of("Temperature"), 0), -10);
    EXPECT_DOUBLE_EQ(store().value_at(series_of("Flash voltages #1"), 0), 251.0);
    EXPECT_DOUBLE_EQ(store().value_at(series_of("Flash voltages #2"), 0), 240.0);
    EXPECT_DOUBLE_EQ(store().value_at(series_of("Total flash count"), 0), 1 + 2 * 65536.0);
    EXPECT_EQ(store().time_at(1), 2000);
    // sample_at returns the last sample at or before the time, so 1999 finds the one at 1000; 999
    // lies before the first sample and finds none.
    EXPECT_EQ(store().sample_at(series_of("Temperature"), 1999)->value, -10);
    EXPECT_FALSE(store().sample_at(0, 999));
}

TEST_F(ZeDadTrends, RecordsOnlyGoodReadingsInTimeOrder) {
    store_ = std::make_unique<TrendStore>(regs_);
    procedures::SupervisionReading failed;
    failed.outcome = procedures::Outcome::failure(nullptr, "Modbus read registers failed: no answer", true);
    EXPECT_FALSE(store().add(1000, failed));

    procedures::SupervisionReading in_bootloader = reading({{268, 24000}});
    // One register of the reading marked unavailable makes add refuse the whole reading.
    in_bootloader.registers[5].available = false;
    EXPECT_FALSE(store().add(1000, in_bootloader)) << "values the bootloader does not give";

    EXPECT_TRUE(store().add(2000, reading({{268, 24000}})));
    // Times must strictly increase: an earlier or equal time is refused, so the store ends with
    // two samples.
    EXPECT_FALSE(store().add(1999, reading({{268, 1}}))) << "a clock put back";
    EXPECT_FALSE(store().add(2000, reading({{268, 2}}))) << "two samples at one time";
    EXPECT_TRUE(store().add(2001, reading({{268, 2}})));
    EXPECT_EQ(store().size(), 2u);
}

TEST_F(ZeDadTrends, RingKeepsTheNewestAndHoldsItsMemory) {
    // A capacity of 5 with 12 readings leaves seconds 8 to 12, each t × 1000 mV, so t volts.
    store_ = std::make_unique<TrendStore>(regs_, 5);
    const std::size_t bytes = store().memory();
    for (int t = 1; t <= 12; ++t) store().add(t * 1000, reading({{268, static_cast<std::uint16_t>(t * 1000)}}));
    ASSERT_EQ(store().size(), 5u);
    // Memory is the same after twelve adds as when empty, so what the ring uses is set by its
    // capacity, not by the samples held.
    EXPECT_EQ(store().memory(), bytes);
    const std::size_t volts = series_of("Input voltage");
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(store().time_at(i), static_cast<std::int64_t>(8 + i) * 1000);
        EXPECT_DOUBLE_EQ(store().value_at(volts, i), static_cast<double>(8 + i));
    }
    // The held times are 8000, 9000, 10000 and on, so the first at or after 9500 is index 2.
    EXPECT_EQ(store().first_at_or_after(9500), 2u);

    // A day of this build's block at one reading a second.
    const TrendStore day(regs_);
    // 86400 is one reading a second for 24 hours, the default capacity.
    EXPECT_EQ(day.capacity(), 86400u);
    EXPECT_LT(day.memory(), 8u * 1024 * 1024);
}

TEST_F(ZeDadTrends, DrawingKeepsEveryPeakWithinTwoPointsPerPixelAndFollowsAsItWouldRebuild) {
    store_ = std::make_unique<TrendStore>(regs_);
    const std::size_t volts = series_of("Input voltage");
    // An hour at 24 V with one sag to 18 V and one spike to 30 V.
    const auto add = [&](int s) {
        // Apart from the two peaks the value wanders by s % 7 mV above 24 V.
        const std::uint16_t mv = s == 1234 ? 18000 : s == 2345 ? 30000 : 24000 + s % 7;
        store().add(s * 1000LL, reading({{268, mv}}));
    };
    for (int s = 0; s < 3000; ++s) add(s);
    gui::TrendDecimation followed;
    // 2,399,000 ms at 24,000 ms a pixel is about 100 columns; at two points a column over 101
    // columns and two points beyond the edges the bound is 2 × 101 + 2.
    followed.rebuild(store(), volts, 600'000, 2'999'000, 24'000);  // 100 pixels
    const std::vector<gui::TrendPoint> drawn = followed.points();
    EXPECT_LE(drawn.size(), 2u * 101 + 2);
    EXPECT_TRUE(
        std::is_sorted(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.time_ms < b.time_ms; }));
    EXPECT_LT(drawn.front().time_ms, 600'000) << "the line reaches the left edge";
    const auto has = [](const std::vector<gui::TrendPoint>& points, std::int64_t t, double v) {
        return std::any_of(points.begin(), points.end(), [&](const auto& p) { return p.time_ms == t && p.value == v; });
    };
    EXPECT_TRUE(has(drawn, 1'234'000, 18.0));
    EXPECT_TRUE(has(drawn, 2'345'000, 30.0));
    double lo = 0, hi = 0;
    // The range from 600,000 ms on is set by the two peaks, 18 V and 30 V.
    ASSERT_TRUE(followed.range(600'000, lo, hi));
    EXPECT_EQ(lo, 18.0);
    EXPECT_EQ(hi, 30.0);

    // Ten minutes more, taken sample by sample as the chart follows them:
    // the same picture as drawing the last 40 minutes anew (from the first
    // whole pixel column on; the one across the edge may hold more).
    for (int s = 3000; s < 3600; ++s) {
        add(s);
        // Each new sample moves the left edge to 40 minutes before it, as a chart following the
        // newest sample would.
        followed.follow(store(), s * 1000LL - 2'400'000);
    }
    gui::TrendDecimation rebuilt;
    // The same 40 minutes drawn anew: 1,199,000 to 3,599,000 ms, again 24,000 ms a column.
    rebuilt.rebuild(store(), volts, 1'199'000, 3'599'000, 24'000);
    const auto inside = [](std::vector<gui::TrendPoint> points) {
        // The column across the left edge may hold points the fresh drawing lacks, so points
        // before 1,200,000 are dropped before comparing.
        std::erase_if(points, [](const auto& p) { return p.time_ms < 1'200'000; });
        return points;
    };
    EXPECT_LT(followed.points().front().time_ms, 1'199'000);
    // The followed line starts before the edge, but by at most one column of 24,000 ms.
    EXPECT_GE(followed.points().front().time_ms, 1'199'000 - 24'000);
    const std::vector<gui::TrendPoint> a = inside(followed.points()), b = inside(rebuilt.points());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].time_ms, b[i].time_ms) << i;
        EXPECT_EQ(a[i].value, b[i].value) << i;
    }

    // Few enough samples: all of them, as they are.
    gui::TrendDecimation near;
    // At 100 ms a pixel the 10 s stretch holds only 11 samples, so all are drawn plus one beyond
    // each edge: 13 points from 1,229,000, which puts the sag at index 5.
    near.rebuild(store(), volts, 1'230'000, 1'240'000, 100);
    const std::vector<gui::TrendPoint> points = near.points();
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points[5].time_ms, 1'234'000);
}

TEST_F(ZeDadTrends, CsvParsesBackWithOneColumnPerSeriesAndUnitsInTheHeader) {
    LocalZone zone("UTC0");
    // A comma and quotes force the header field to be quoted, which fields_of undoes.
    regs_[5]->label = "Input voltage, \"main\"";  // a label that needs quoting
    store_ = std::make_unique<TrendStore>(regs_);
    const std::size_t volts = series_of("Input voltage, \"main\"");
    const std::size_t temp = series_of("Temperature");
    const std::size_t count = series_of("Total flash count");
    // 24123 mV gives 24.123 and 100 mV gives 0.1; 269 holds 31, then 246 (-10 as a signed byte);
    // 286 stays 0, so the counts are 7 and 8.
    store().add(1797512709042, reading({{268, 24123}, {269, 31}, {285, 7}}));
    store().add(1797512710042, reading({{268, 100}, {269, 246}, {285, 8}}));

    const std::vector<std::string> lines = lines_of(store().csv({volts, temp, count}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(fields_of(lines[0]), (std::vector<std::string>{"Time", "Input voltage, \"main\" (V)", "Temperature (°C)",
                                                             "Total flash count"}));
    // Under UTC0 the instant from the time test reads 13:05:09.042+00:00.
    EXPECT_EQ(fields_of(lines[1]), (std::vector<std::string>{"2026-12-17T13:05:09.042+00:00", "24.123", "31", "7"}));
    EXPECT_EQ(fields_of(lines[2]), (std::vector<std::string>{"2026-12-17T13:05:10.042+00:00", "0.1", "-10", "8"}));

    // Every series at once: as many fields in every record as in the header.
    std::vector<std::size_t> all(store().series().size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const std::vector<std::string> wide = lines_of(store().csv(all));
    // Each record has the Time field plus one per series, even with a label that holds a comma.
    for (const std::string& line : wide) EXPECT_EQ(fields_of(line).size(), all.size() + 1) << line;
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
    // wide[2] is the second sample, checked for the full ISO form with milliseconds and offset.
    EXPECT_TRUE(std::regex_match(fields_of(wide[2])[0], iso));
}

}  // namespace
