// flashsvc status: the supervision registers as the main window shows them,
// labels, values with their units and flags, once or every second.
#include "device_commands.h"
#include "core/csv.h"

#include "logging/logging.h"
#include "procedures/register_lists.h"
#include "procedures/supervision.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace flashsvc {

namespace {

using devices::Register;
using procedures::RegisterReading;

using core::csv_field;

// The registers shown, each with the flags its group shows.
struct Shown {
    std::vector<Register*> regs;
    std::vector<std::vector<std::size_t>> flags;  // per register, indices into its bitfield
};

// A flag register as its LEDs: "[x] Ready  [ ] Error ...".
std::string flags_text(const Register& reg, const std::vector<std::size_t>& shown, const RegisterReading& r) {
    std::string text;
    // Flag indices beyond the reading's flags are skipped rather than read.
    for (const std::size_t b : shown)
        if (b < r.flags.size())
            text += (text.empty() ? "" : "  ") + std::string(r.flags[b] ? "[x] " : "[ ] ") + reg.bitfield[b].label;
    return text;
}

// Labels are padded to the longest label plus two spaces, so values line up in one column. A
// reading that is not acceptable is marked "(unexpected)".
void print_table(const Shown& shown, const procedures::SupervisionReading& reading, std::ostream& out) {
    std::size_t width = 0;
    for (const Register* reg : shown.regs) width = std::max(width, reg->label.size());
    for (std::size_t i = 0; i < shown.regs.size(); ++i) {
        const Register& reg = *shown.regs[i];
        // Readings are indexed like shown.regs: one per register, in the same order.
        const RegisterReading& r = reading.registers[i];
        const bool is_flags = !reg.bitfield.empty();
        out << reg.label << std::string(width + 2 - reg.label.size(), ' ')
            << (is_flags ? flags_text(reg, shown.flags[i], r) : r.text) << (r.acceptable ? "" : "   (unexpected)")
            << "\n";
    }
}

void print_csv(const Shown& shown, const procedures::SupervisionReading& reading, const std::string& time,
               std::ostream& out) {
    for (std::size_t i = 0; i < shown.regs.size(); ++i) {
        const Register& reg = *shown.regs[i];
        const RegisterReading& r = reading.registers[i];
        // A flag register's text: the labels of the shown flags that are on.
        std::string text = r.text;
        // Unlike the table, the CSV lists only the flags that are on, separated by ";" so the
        // field needs no extra commas.
        if (!reg.bitfield.empty()) {
            text.clear();
            for (const std::size_t b : shown.flags[i])
                if (b < r.flags.size() && r.flags[b]) text += (text.empty() ? "" : ";") + reg.bitfield[b].label;
        }
        // An empty time means a single reading, matching the header written without a time column.
        if (!time.empty()) out << time << ",";
        out << csv_field(reg.name) << "," << csv_field(reg.label) << "," << r.value << "," << csv_field(text) << ","
            << (r.acceptable ? "yes" : "no") << "\n";
    }
}

std::string now_text() { return logging::Formatter::format_time(std::chrono::system_clock::now()); }

// Local time as ISO 8601, "2026-12-17T10:20:31.042": one CSV field, read as a
// time by spreadsheets.
std::string now_iso() {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Milliseconds within the second, appended after the seconds strftime writes.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills the caller's struct instead of the shared static storage localtime
    // returns.
    localtime_r(&secs, &local);
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    // strftime returns the length it wrote, so the milliseconds go right after it, as in ".042".
    std::snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(ms));
    return buf;
}

}  // namespace

int run_status(const CliArgs& args, const StatusRequest& request, Streams s) {
    DeviceSession session(args, s, true);
    const configs::Configuration& config = session.config();
    devices::Device& device = session.device();
    Shown shown;
    // The configuration's supervision list is resolved against the device's registers; each
    // register then gets its shown flags at the same index.
    shown.regs = procedures::build_object_list(config.supervision_reg_list, device.reg_list);
    for (const Register* reg : shown.regs) shown.flags.push_back(procedures::shown_flags(*reg, config));
    const procedures::ValueRules rules{device.kind()};

    // The header is written once, with a time column only when watching.
    if (request.csv) s.out << (request.watch ? "time," : "") << "name,label,value,text,expected\n";
    int status = 0;
    // With no count, readings go on until the loop breaks; with a count of N, at most N are taken.
    for (long taken = 0; !request.count || taken < *request.count; ++taken) {
        // One second between readings, none before the first.
        if (taken > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        procedures::SupervisionReading reading;
        // A session run that fails ends the command at once with status 1, unlike a failed
        // reading.
        if (!session.run(session::Use::read,
                         [&](devices::Device& d) { reading = procedures::read_supervision(d, shown.regs, rules); }))
            return 1;
        // A failed reading has been logged; watching goes on.
        if (!reading.outcome) {
            // The exit status keeps the failure even if later readings succeed.
            status = 1;
        } else if (request.csv) {
            print_csv(shown, reading, request.watch ? now_iso() : std::string(), s.out);
        } else {
            if (request.watch) s.out << "--- " << now_text() << "\n";
            print_table(shown, reading, s.out);
        }
        // Flushed after each reading, so each reading shows up at once even when the output is
        // piped.
        s.out.flush();
        // Without watching, only one reading is taken, whatever the count.
        if (!request.watch) break;
    }
    return status;
}

}  // namespace flashsvc
