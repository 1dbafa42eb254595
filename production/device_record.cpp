/*
 * Builds the JSON record of one device run from the checked recipe, the station's report and the
 * program's facts. Optional values become JSON null rather than being left out, so every line
 * carries the same members, while backup, step messages and the failure reason appear only when
 * present. Timestamps are UTC text with milliseconds.
 */
#include "production/device_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace production {

namespace {

using configs::Json;

// Maps an empty optional to JSON null and a present one to its value.
template <class T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::string utc_text(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    // Milliseconds since the epoch, modulo 1000, give the fraction that to_time_t drops:
    // 1700000000123 ms gives 123.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    // struct tm counts years from 1900 and months from 0, hence the +1900 and +1.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

Json record_line(const CheckedRecipe& recipe, const DeviceReport& report, const ProgramFacts& program) {
    Json line = Json::object();
    line["time"] = utc_text(report.time);
    line["station"] = report.station;
    line["kind"] = recipe.kind->id;
    line["configuration"] = recipe.config->module;
    line["recipe"] = recipe.recipe.file.string();
    line["serial_before"] = or_null(report.serial_before);
    line["serial_after"] = or_null(report.serial_after);
    line["date_code"] = or_null(report.date_code);
    line["firmware"] = Json::array();
    for (const FirmwareImage& f : recipe.firmware)
        line["firmware"].push_back({{"processor", f.side}, {"file", f.path.filename().string()}, {"sha256", f.sha256}});
    line["settings"] = Json::array();
    for (const SettingsFile& f : recipe.settings)
        line["settings"].push_back({{"kind", f.kind_text},
                                    {"file", f.path.filename().string()},
                                    {"checksum", or_null(f.checksum)},
                                    {"sha256", f.sha256}});
    if (report.backup_folder) line["backup"] = *report.backup_folder;
    line["steps"] = Json::array();
    for (const StepResult& s : report.steps) {
        Json step = {
            {"step", s.step}, {"result", s.ok ? "ok" : "failed"}, {"seconds", std::round(s.seconds * 1000) / 1000}};
        if (!s.message.empty()) step["message"] = s.message;
        line["steps"].push_back(step);
    }
    line["verdict"] = report.passed ? "passed" : "failed";
    // A passed line has no reason member at all.
    if (!report.passed) line["reason"] = report.reason;
    line["version"] = program.version;
    line["build"] = program.build_configuration;
    return line;
}

}  // namespace production
