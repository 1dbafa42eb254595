// A job: one procedure with its arguments, run by the device session on its
// own thread, and what the session must know of it before it runs: what it
// does with the device (which decides what the write gate asks), whether it
// holds the windows while it runs or waits, and whom to tell when it is over.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace session {

// What a job does with the device.
enum class Use {
    read,          // reads only, from a device of any kind: supervision, rows, identification, diagnostics
    checked_read,  // reads shown or filed as this kind's (backups, table and rights reads): this kind only
    write,         // settings, rights, tables, device commands: this kind, or another the user forced
    program,       // the firmware procedure's frames: this kind, its bootloader, or another kind forced
};

const char* use_name(Use use);

enum class JobStatus {
    done,     // the work ran (whatever it came to: a procedure says that in its own outcome)
    refused,  // the write gate refused it: nothing was sent
    dropped,  // never run: cancelled, or the session ended first
};

struct JobEnd {
    JobStatus status = JobStatus::done;
    std::string why;           // refused or dropped: the one line that says why
    std::exception_ptr error;  // done: an error the work let escape (its caller's to report)
};

class JobContext;
class Hold;

struct Job {
    std::string name;  // what the windows say while it runs or waits ("Write all")
    Use use = Use::read;
    // A tool's procedure: while it runs or waits, the windows disable the
    // controls that would start another.
    bool holds_windows = false;
    // Part of a procedure that spans several jobs (see Hold).
    std::shared_ptr<Hold> hold;
    std::function<void(JobContext&)> work;
    // Called on the session's thread once the job is over, whatever became of it.
    std::function<void(const JobEnd&)> ended;
};

using JobId = std::uint64_t;

// A procedure made of several jobs, such as the characterisation sweep: one
// job per point, paced by the clock, the refresh free to read between them.
// Its first job asks the write gate for the whole procedure; its later jobs
// run under that answer to the procedure's end, while jobs of anyone else
// that do more than read wait for it to end. A refused or ended hold's
// later jobs are dropped.
class Hold {
public:
    Hold(std::string name, Use use) : name_(std::move(name)), use_(use) {}
    const std::string& name() const { return name_; }
    Use use() const { return use_; }

private:
    friend class DeviceSession;
    enum class State { pending, active, refused, ended };
    const std::string name_;
    const Use use_;
    State state_ = State::pending;  // touched on the session's thread only
};

}  // namespace session
