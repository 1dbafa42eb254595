// The device session: the one owner of a port, its link, the driver of the
// configured kind and the kind verdict. Its clients (the windows, flashsvc,
// each production station) post jobs; the session runs them one at a time,
// in order, on a thread of its own, so that no request ever begins inside
// another and a window's thread never waits for the bus.
//
// Every write passes one gate here, not in each procedure: before a job that
// does more than read, the verdict is renewed where it no longer holds and
// asked (write_gate.h); the job then runs under that answer to its end. The
// link asks the session before each write frame it sends (functions 5, 6, 15
// and 16), so a job cleared only to read cannot write by mistake either.
//
//   session::DeviceSession s(std::move(link), std::move(driver));
//   s.post({.name = "Write all", .use = session::Use::write,
//           .work = [&](session::JobContext& ctx) { loader.write_all(); }});
#pragma once
#include "session/job.h"
#include "session/session_state.h"
#include "session/write_gate.h"
#include "trov_modbus/feedback.h"
#include "trov_modbus/modbus.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace devices {
class Device;
}

namespace session {

// A write frame sent outside a job cleared to write: refused by the link
// before anything reaches the line.
class WriteRefusedError : public core::IoError {
public:
    using IoError::IoError;
    const char* class_name() const noexcept override { return "WriteRefusedError"; }
};

// What the session tells its clients. Called on the session's thread; an
// observer that shows things hands them to its own thread.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // After every change: a job begins, ends or is posted, the port, the
    // address or the verdict changed.
    virtual void state_changed(const SessionState&) {}
    // Every feedback record of the link (frames sent, reception events).
    virtual void feedback(const trov_modbus::Feedback&) {}
    // A check reached a verdict. `new_device`: the first since the port
    // opened or the address changed, one after the verdict had stopped
    // holding (a restart, a silence), or a verdict or serial number other
    // than the last: what the window shows of the device is to be read again.
    // A verdict is said in the log only when it differs from the last said.
    virtual void device_reached(const devices::KindCheck&, bool /*new_device*/) {}
    // The port closed itself during a job (an adapter removed): the session
    // is closed, its verdict gone.
    virtual void port_lost(const std::string& /*port*/) {}
};

struct SessionOptions {
    // flashsvc --force: a device of another kind is written and programmed
    // all the same (said once as a warning). Never lets "cannot tell" through.
    bool force_other_kind = false;
    // Called first on the session's own thread (a production line tags each
    // station's log lines by thread).
    std::function<void()> thread_started;
};

class DeviceSession {
public:
    // Takes the link and the driver made on it (Device::modbus_link).
    DeviceSession(std::unique_ptr<trov_modbus::Modbus> link, std::unique_ptr<devices::Device> device,
                  SessionOptions options = {});
    // Jobs still waiting are dropped; the one running finishes first; the
    // port is closed.
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // From any thread. Runs after the jobs posted before it.
    JobId post(Job job);
    // The same, not before `delay` has passed (a sweep's next point).
    JobId post_after(std::chrono::milliseconds delay, Job job);
    // Drops a job that has not begun (its `ended` says dropped); false when
    // it has begun or is unknown.
    bool cancel(JobId id);
    // Posts and waits for the end, from a thread other than the session's
    // (flashsvc, a station). Returns how it ended.
    JobEnd run(Job job);
    // Blocks until no job runs or waits (timed jobs not yet due aside).
    void wait_idle();
    // A job runs (until its `ended` has returned) or waits.
    bool busy() const;

    // The running job's JobContext::stop_requested() becomes true.
    void request_stop();
    // A held procedure is over: its later jobs are dropped, and the others
    // waiting for it run. From the session's thread (a job of the hold, or a
    // hook one calls).
    void end_hold(const std::shared_ptr<Hold>& hold);

    SessionState state() const;
    void set_observer(SessionObserver* observer);
    // A second observer of every feedback record, for traffic recordings;
    // empty removes it. From any thread.
    void set_traffic_tap(trov_modbus::FeedbackHandler tap);

    // The driver's map (registers, commands, flags, kind), to build windows
    // and plans from. Talking to the device goes through jobs only.
    const devices::Device& device() const { return *device_; }
    devices::Device& map() { return *device_; }

private:
    friend class JobContext;

    struct Queued {
        JobId id;
        Job job;
    };
    struct Timed {
        std::chrono::steady_clock::time_point due;
        JobId id;
        Job job;
    };

    void serve();
    // The first job that may run now, or none: while a held procedure is
    // under way, jobs of anyone else that do more than read wait for it.
    std::optional<Queued> take_runnable();
    JobEnd execute(Queued& queued);
    // Asks the gate for a job of `use`, renewing the verdict where it must;
    // logs a refusal. Empty when allowed.
    std::optional<std::string> ask_gate(Use use);
    const devices::KindCheck& reach(bool say);
    bool confirm_device(std::optional<bool> in_bootloader);
    void guard_write(const trov_modbus::WriteIntent& intent);
    void on_feedback(const trov_modbus::Feedback& record);
    void after_job();
    void make_stale();
    void forget_device();
    void notify();
    SessionState snapshot_locked() const;
    bool holding_locked() const;

    std::unique_ptr<trov_modbus::Modbus> link_;
    std::unique_ptr<devices::Device> device_;
    SessionOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // new work, a due time, the end
    std::condition_variable idle_;  // a job ended
    std::deque<Queued> queue_;
    std::multimap<std::chrono::steady_clock::time_point, Queued> timed_;
    JobId next_id_ = 1;
    bool ending_ = false;
    std::optional<std::string> running_;
    bool running_holds_ = false;
    bool stop_requested_ = false;
    bool finishing_ = false;  // the running job is over, its `ended` not yet called
    // Mirrors of what the session thread keeps, for state().
    bool open_ = false;
    std::string port_;
    bool port_lost_ = false;
    int address_ = 1;
    Verdict verdict_;

    // The session thread's own.
    std::shared_ptr<Hold> active_hold_;
    Use permit_ = Use::read;  // what the running job was cleared for
    bool gated_ = false;      // the running job asked the gate: its time-outs are its own
    bool recovery_ = false;   // the check's own NORMAL_SPEED at 460800 baud
    bool restarted_ = false;  // the running job restarted or reprogrammed the device
    std::optional<std::uint64_t> checked_serial_;
    std::optional<devices::KindCheck> last_reached_;

    // Recursive: an observer may post (and so notify) from its callback.
    std::recursive_mutex observer_mutex_;
    SessionObserver* observer_ = nullptr;
    std::mutex tap_mutex_;
    trov_modbus::FeedbackHandler tap_;

    std::thread thread_;
};

// What a job has while it runs, on the session's thread.
class JobContext {
public:
    devices::Device& device();
    trov_modbus::Modbus& link();
    const std::string& job_name() const { return name_; }
    // The user asked the running job to stop (a scan's Stop).
    bool stop_requested() const;

    // The session's own operations, for the jobs that open, close and aim
    // the port. Opens at the link's rate with these direction settings;
    // trov_modbus::SerialPortError when the port refuses (it stays closed).
    void open_port(const std::string& name, const trov_modbus::Rs485Settings& rs485);
    void close_port();
    // Another address is another device: its verdict is still to be made.
    // core::ValueError outside 0..247 (the address stays).
    void set_address(int address);
    // Reaches the device as at an opening: a device left at 460800 baud is
    // brought back, then its software id and the kind check. A verdict on a
    // new device is said once, unless `say` is false (the caller says it).
    const devices::KindCheck& reach_device(bool say = true);
    // The refresh's look, after a good reading: a verdict that no longer
    // holds is renewed, and a device of this kind is asked its serial number,
    // renewed too when another one answers. `in_bootloader`: what the
    // reading's STATUS flag says; a device that entered or left its
    // bootloader is checked again. True when a check ran.
    bool confirm_device(std::optional<bool> in_bootloader = std::nullopt);
    // The held procedure this job belongs to is over.
    void end_hold();
    Verdict verdict() const;

private:
    friend class DeviceSession;
    JobContext(DeviceSession& session, std::string name) : session_(session), name_(std::move(name)) {}
    DeviceSession& session_;
    std::string name_;
};

}  // namespace session
