/*
 * Runs every exchange with one device on a single worker thread: callers post jobs to a queue or a
 * timed map, serve() takes them one at a time, execute() asks the write gate for the job's use,
 * runs its work with a JobContext, then after_job() renews the verdict and notices a lost port.
 * The link's write guard checks each write against permit_, which only a cleared job raises, and
 * throws WriteRefusedError otherwise. The verdict, its fresh flag, the queue, the running job and
 * the active hold are shared under mutex_; observers and the traffic tap have their own mutexes. A
 * hold, once cleared, lets its own jobs skip the gate while other writers wait.
 */
#include "session/device_session.h"

#include "core/errors.h"
#include "devices/device.h"
#include "logging/logging.h"
#include "procedures/device_check.h"

#include <algorithm>
#include <cassert>

namespace session {

namespace {

using devices::KindVerdict;

// Commands after which the device is not the one checked: it restarts, or
// leaves or enters its application.
bool restarts_device(const devices::Device& device, long coil) {
    // Names of commands whose coil restarts the device or switches between bootloader and
    // application.
    static const char* const restarting[] = {"RESET", "APP", "BOOTLOADER"};
    // A coil write counts as a restart only when its address is that of one of these commands in
    // the device's own command list.
    return std::any_of(device.cmd_list.begin(), device.cmd_list.end(), [&](const devices::Cmd& c) {
        return c.address == coil &&
               std::find(std::begin(restarting), std::end(restarting), c.name) != std::end(restarting);
    });
}

// Two checks agree when verdict and other kind agree; other members, such as the reason text, are
// not compared.
bool same_verdict(const devices::KindCheck& a, const devices::KindCheck& b) {
    return a.verdict == b.verdict && a.other == b.other;
}

}  // namespace

DeviceSession::DeviceSession(std::unique_ptr<trov_modbus::Modbus> link, std::unique_ptr<devices::Device> device,
                             SessionOptions options)
    : link_(std::move(link)), device_(std::move(device)), options_(options) {
    address_ = device_->modbus_addr();
    open_ = link_->is_open();
    link_->register_feedback_handler([this](const trov_modbus::Feedback& r) { on_feedback(r); });
    // The tap is called under tap_mutex_, so set_traffic_tap can swap it while the link is
    // reporting.
    link_->set_traffic_tap([this](const trov_modbus::Feedback& r) {
        const std::lock_guard lock(tap_mutex_);
        if (tap_) tap_(r);
    });
    // Installed before the worker starts, so every write through the link passes guard_write.
    link_->set_write_guard([this](const trov_modbus::WriteIntent& w) { guard_write(w); });
    // Started last, once every member and handler above is in place.
    thread_ = std::thread([this] { serve(); });
}

DeviceSession::~DeviceSession() {
    std::deque<Queued> dropped;
    {
        const std::lock_guard lock(mutex_);
        // The running job is not interrupted: serve() sees ending_ only when it looks for its next
        // job, so join waits for the current one to end.
        ending_ = true;
        dropped.swap(queue_);
        for (auto& [due, q] : timed_) dropped.push_back(std::move(q));
        timed_.clear();
    }
    wake_.notify_all();
    thread_.join();
    // Waiting and timed jobs are told they were dropped only after the worker has stopped and with
    // no lock held, so their callbacks may call back into the session's queries.
    for (Queued& q : dropped)
        if (q.job.ended) q.job.ended({JobStatus::dropped, "the session ended", nullptr});
    // The handlers are removed before closing, so nothing the link reports from here on reaches
    // the session being destroyed.
    link_->set_write_guard({});
    link_->set_traffic_tap({});
    link_->register_feedback_handler({});
    link_->close();
}

JobId DeviceSession::post(Job job) {
    JobId id;
    {
        const std::lock_guard lock(mutex_);
        // Ids come from one counter shared with post_after, so cancel can look for an id in both
        // the queue and the timed map.
        id = next_id_++;
        if (!ending_) queue_.push_back({id, std::move(job)});
    }
    wake_.notify_all();
    // Observers hear of the new waiting job at once, before the worker takes it.
    notify();
    return id;
}

JobId DeviceSession::post_after(std::chrono::milliseconds delay, Job job) {
    JobId id;
    {
        const std::lock_guard lock(mutex_);
        id = next_id_++;
        // The job waits in the timed map until its due time; serve() then moves it to the back of
        // the queue.
        if (!ending_) timed_.emplace(std::chrono::steady_clock::now() + delay, Queued{id, std::move(job)});
    }
    wake_.notify_all();
    return id;
}

// Only a job still waiting can be cancelled; a running one is not found, and false is returned.
bool DeviceSession::cancel(JobId id) {
    std::optional<Queued> found;
    {
        const std::lock_guard lock(mutex_);
        const auto q = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& j) { return j.id == id; });
        if (q != queue_.end()) {
            found = std::move(*q);
            queue_.erase(q);
        }
        const auto t = std::find_if(timed_.begin(), timed_.end(), [&](const auto& j) { return j.second.id == id; });
        if (!found && t != timed_.end()) {
            found = std::move(t->second);
            timed_.erase(t);
        }
    }
    if (!found) return false;
    if (found->job.ended) found->job.ended({JobStatus::dropped, "cancelled", nullptr});
    // Removing a job may have left the queue empty, which wait_idle is waiting for.
    idle_.notify_all();
    notify();
    return true;
}

JobEnd DeviceSession::run(Job job) {
    // Called on the worker thread this would wait forever, since that thread itself must run the
    // job.
    assert(std::this_thread::get_id() != thread_.get_id());
    std::mutex m;
    std::condition_variable cv;
    std::optional<JobEnd> end;
    auto ended = std::move(job.ended);
    // The caller's own callback is called first, then the waiting thread is released with the
    // job's end.
    job.ended = [&](const JobEnd& e) {
        if (ended) ended(e);
        const std::lock_guard lock(m);
        end = e;
        cv.notify_all();
    };
    post(std::move(job));
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return end.has_value(); });
    return *end;
}

void DeviceSession::wait_idle() {
    std::unique_lock lock(mutex_);
    // Jobs still in the timed map do not count: the session is idle once the queue is empty and
    // nothing runs.
    idle_.wait(lock, [&] { return queue_.empty() && !running_; });
}

void DeviceSession::request_stop() {
    const std::lock_guard lock(mutex_);
    // Asked with no job running, nothing is kept; serve() also clears the flag as each new job
    // starts.
    if (running_) stop_requested_ = true;
}

SessionState DeviceSession::state() const {
    const std::lock_guard lock(mutex_);
    return snapshot_locked();
}

bool DeviceSession::busy() const {
    const std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

// Called with mutex_ held. The windows are held while a hold is active, while a holding job runs
// and is not yet finishing, or while any queued job holds them.
bool DeviceSession::holding_locked() const {
    if (active_hold_) return true;
    if (running_ && running_holds_ && !finishing_) return true;
    return std::any_of(queue_.begin(), queue_.end(), [](const Queued& q) { return q.job.holds_windows; });
}

SessionState DeviceSession::snapshot_locked() const {
    SessionState s;
    s.open = open_;
    s.port = port_;
    s.port_lost = port_lost_;
    s.address = address_;
    s.verdict = verdict_.check;
    s.fresh = verdict_.fresh;
    // While finishing_ is set the job shows as over, even though its ended callback has not yet
    // run.
    s.running = finishing_ ? "" : running_.value_or("");
    for (const Queued& q : queue_) s.waiting.push_back(q.job.name);
    s.holding = holding_locked();
    if (active_hold_) s.holder = active_hold_->name();
    else if (running_ && running_holds_ && !finishing_) s.holder = *running_;
    else
        for (const Queued& q : queue_)
            if (q.job.holds_windows) {
                s.holder = q.job.name;
                break;
            }
    return s;
}

void DeviceSession::set_observer(SessionObserver* observer) {
    const std::lock_guard lock(observer_mutex_);
    observer_ = observer;
}

void DeviceSession::set_traffic_tap(trov_modbus::FeedbackHandler tap) {
    const std::lock_guard lock(tap_mutex_);
    tap_ = std::move(tap);
}

void DeviceSession::notify() {
    const SessionState s = state();
    const std::lock_guard lock(observer_mutex_);
    if (observer_) observer_->state_changed(s);
}

void DeviceSession::serve() {
    // The thread_started option runs before any job, on this thread.
    if (options_.thread_started) options_.thread_started();
    for (;;) {
        std::optional<Queued> next;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (ending_) return;
                const auto now = std::chrono::steady_clock::now();
                // Due timed jobs move to the back of the queue in order of their due times.
                while (!timed_.empty() && timed_.begin()->first <= now) {
                    queue_.push_back(std::move(timed_.begin()->second));
                    timed_.erase(timed_.begin());
                }
                next = take_runnable();
                if (next) break;
                // With timed jobs waiting, the wait ends at the earliest due time even if nobody
                // wakes the worker.
                if (timed_.empty()) wake_.wait(lock);
                else wake_.wait_until(lock, timed_.begin()->first);
            }
            running_ = next->job.name;
            running_holds_ = next->job.holds_windows;
            stop_requested_ = false;
        }
        notify();
        const JobEnd end = execute(*next);
        // The windows hear that the job is over before they hear what it came
        // to: what it held is given back first, and what its outcome enables
        // stays enabled.
        {
            const std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        notify();
        // The ended callback runs with no lock held, so it may post further jobs or read the
        // session's state.
        if (next->job.ended) next->job.ended(end);
        {
            const std::lock_guard lock(mutex_);
            running_.reset();
            running_holds_ = false;
            finishing_ = false;
        }
        idle_.notify_all();
    }
}

std::optional<DeviceSession::Queued> DeviceSession::take_runnable() {
    for (auto q = queue_.begin(); q != queue_.end(); ++q) {
        const Job& job = q->job;
        // While a hold is active, another holder's write or program job is skipped and waits;
        // reads pass, and so do jobs whose hold is no longer pending, which execute() then drops
        // or runs under it.
        const bool own = active_hold_ && job.hold == active_hold_;
        if (active_hold_ && !own && job.use != Use::read && !(job.hold && job.hold->state_ != Hold::State::pending))
            continue;
        Queued taken = std::move(*q);
        queue_.erase(q);
        return taken;
    }
    return std::nullopt;
}

JobEnd DeviceSession::execute(Queued& queued) {
    Job& job = queued.job;
    JobEnd end;
    // Each job starts with read-only permission, no gate cleared and no restart seen.
    permit_ = Use::read;
    gated_ = false;
    restarted_ = false;
    const std::shared_ptr<Hold>& hold = job.hold;
    // Jobs of a refused or ended hold are dropped without running their work.
    if (hold && (hold->state_ == Hold::State::refused || hold->state_ == Hold::State::ended)) {
        end = {JobStatus::dropped, hold->name() + " is over", nullptr};
    } else if (hold && hold->state_ == Hold::State::active) {
        permit_ = hold->use();
        gated_ = true;
    } else {
        const Use use = hold ? hold->use() : job.use;
        std::optional<std::string> refusal;
        try {
            refusal = ask_gate(use);
        } catch (const core::IoError& e) {
            // The port failed under the check: nothing of the job is sent.
            refusal = std::string("Nothing sent: ") + e.what();
            logging::error(*refusal);
        }
        if (refusal) {
            end = {JobStatus::refused, *refusal, nullptr};
            // A refused hold stays refused, so its later jobs are dropped without asking the gate
            // again.
            if (hold) hold->state_ = Hold::State::refused;
        } else {
            permit_ = use;
            // gated_ marks a cleared write, inside which on_feedback leaves time-outs to the
            // procedure.
            gated_ = use != Use::read;
            if (hold) {
                hold->state_ = Hold::State::active;
                const std::lock_guard lock(mutex_);
                // Set under mutex_ because snapshot_locked and take_runnable read it from other
                // threads.
                active_hold_ = hold;
            }
        }
    }
    // Work runs only when the job was neither refused nor dropped; anything it throws is kept in
    // the JobEnd for the poster.
    if (end.status == JobStatus::done && job.work) {
        JobContext ctx(*this, job.name);
        try {
            job.work(ctx);
        } catch (...) {
            end.error = std::current_exception();
        }
    }
    // Permission drops back to read before after_job, so no write slips through between jobs.
    permit_ = Use::read;
    after_job();
    return end;
}

void DeviceSession::after_job() {
    // A job that restarted or reprogrammed the device leaves a device that
    // must be checked again before anything is written to it.
    if (restarted_) make_stale();
    restarted_ = false;
    gated_ = false;
    {
        // A procedure may have checked the device again itself (a firmware
        // run that found it in its bootloader).
        const std::lock_guard lock(mutex_);
        // Only the check is copied; the fresh flag set by reach or make_stale is kept.
        verdict_.check = device_->kind_check;
    }
    bool lost = false;
    std::string port;
    {
        const std::lock_guard lock(mutex_);
        // The session believed the port open but the link has closed during the job: the port was
        // lost.
        if (open_ && !link_->is_open()) {
            open_ = false;
            port_lost_ = true;
            lost = true;
            port = port_;
        }
    }
    if (!lost) return;
    // Called after mutex_ is released, because forget_device takes it itself.
    forget_device();
    const std::lock_guard lock(observer_mutex_);
    if (observer_) observer_->port_lost(port);
}

std::optional<std::string> DeviceSession::ask_gate(Use use) {
    // Reads are never gated, even on a closed port.
    if (use == Use::read) return std::nullopt;
    if (!link_->is_open()) {
        const std::string refusal = "Nothing sent: the port is closed: open it first";
        logging::error(refusal);
        return refusal;
    }
    Verdict v;
    {
        const std::lock_guard lock(mutex_);
        v = verdict_;
    }
    const bool checked = needs_check(use, v);
    if (checked) {
        // Reached again without announcing; the announcement is made further down only when the
        // job may go.
        reach(false);
        const std::lock_guard lock(mutex_);
        v = verdict_;
    }
    // With force_other_kind set, a device of another kind is forced once, never for a checked read
    // and never when already forced.
    if (v.check.verdict == KindVerdict::other_kind && options_.force_other_kind && use != Use::checked_read &&
        !v.check.forced) {
        procedures::force_kind(*device_);
        const std::lock_guard lock(mutex_);
        verdict_.check = device_->kind_check;
        v = verdict_;
    }
    const GateAnswer answer = decide(use, v.check, *device_);
    if (!answer.allowed) {
        logging::error(answer.refusal);
        return answer.refusal;
    }
    // A verdict renewed on the way that lets the job go is said as at an opening.
    if (checked && last_reached_ && !same_verdict(*last_reached_, v.check)) procedures::say_verdict(*device_);
    // last_reached_ is only renewed by a check made here that lets the job go.
    if (checked) last_reached_ = v.check;
    return std::nullopt;
}

const devices::KindCheck& DeviceSession::reach(bool say) {
    bool was_fresh = false;
    {
        const std::lock_guard lock(mutex_);
        was_fresh = verdict_.fresh;
    }
    // recovery_ lets start_device write past the write guard; it is cleared on failure too before
    // the error goes on.
    recovery_ = true;
    try {
        procedures::start_device(*device_);
    } catch (...) {
        recovery_ = false;
        throw;
    }
    recovery_ = false;
    const devices::KindCheck check = device_->kind_check;
    std::optional<std::uint64_t> serial;
    // The serial number is read only from a device whose map is known; a failed read leaves it
    // empty and so out of the comparison.
    if (check.verdict == KindVerdict::matches || check.verdict == KindVerdict::other_kind) {
        try {
            serial = device_->get("SERIAL");
        } catch (const core::IoError&) {
        } catch (const core::ValueError&) {}
    }
    // A verdict that had stopped holding (a restart, a silence) may stand for
    // the same device with other settings, or for another one.
    const bool new_device = !was_fresh || !last_reached_ || !same_verdict(*last_reached_, check) ||
                            (serial && checked_serial_ && *serial != *checked_serial_);
    const bool said_before = last_reached_ && same_verdict(*last_reached_, check);
    if (say && !said_before) procedures::say_verdict(*device_);
    if (say) last_reached_ = check;
    // Overwritten even with an empty value, so a device whose serial could not be read is compared
    // afresh next time.
    checked_serial_ = serial;
    {
        const std::lock_guard lock(mutex_);
        verdict_ = {check, true};
    }
    notify();
    {
        const std::lock_guard lock(observer_mutex_);
        if (observer_) observer_->device_reached(check, new_device);
    }
    return device_->kind_check;
}

bool DeviceSession::confirm_device(std::optional<bool> in_bootloader) {
    Verdict v;
    {
        const std::lock_guard lock(mutex_);
        v = verdict_;
    }
    // Its bootloader runs and the verdict says otherwise, or the other way
    // round: it restarted without a command of ours.
    if (in_bootloader && *in_bootloader != (v.check.verdict == KindVerdict::bootloader) &&
        v.check.verdict != KindVerdict::other_kind)
        v.fresh = false;
    // A device that gave nothing at its check (switched on since) is checked
    // as soon as it answers; one that answered like no kind is not asked again
    // every second: the gate asks before anything is written.
    const bool silent_at_check = v.check.verdict == KindVerdict::cannot_tell && v.check.software_id.empty();
    // A stale, unchecked or silent device is reached again, and true says a new check was made.
    if (!v.fresh || v.check.verdict == KindVerdict::unchecked || silent_at_check) {
        reach(true);
        return true;
    }
    // A device of this kind or of another one known by its map: both keep
    // their serial number where the driver reads it.
    if (v.check.verdict != KindVerdict::matches && v.check.verdict != KindVerdict::other_kind) return false;
    std::uint64_t serial = 0;
    try {
        serial = device_->get("SERIAL");
    } catch (const core::IoError&) {
        return false;  // a time-out has made the verdict stale by itself
    }
    // The first serial seen is only recorded; later calls compare against it.
    if (!checked_serial_) {
        checked_serial_ = serial;
        return false;
    }
    if (*checked_serial_ == serial) return false;
    // A different serial number means another device on the port, checked anew at once.
    make_stale();
    reach(true);
    return true;
}

void DeviceSession::end_hold(const std::shared_ptr<Hold>& hold) {
    {
        const std::lock_guard lock(mutex_);
        // A null or already ended hold is ignored, so ending twice is harmless.
        if (!hold || hold->state_ == Hold::State::ended) return;
        hold->state_ = Hold::State::ended;
        if (active_hold_ == hold) active_hold_.reset();
    }
    // Jobs of other writers skipped while the hold was active may now run.
    wake_.notify_all();
    notify();
}

void DeviceSession::guard_write(const trov_modbus::WriteIntent& intent) {
    const bool cleared = permit_ == Use::write || permit_ == Use::program;
    // Writes by start_device during a check pass through recovery_ even when no job was cleared.
    if (!cleared && !recovery_) {
        std::string job;
        {
            const std::lock_guard lock(mutex_);
            job = running_.value_or("a request outside any job");
        }
        throw WriteRefusedError("Write refused: " + job + " was not cleared to write to the device");
    }
    // Function 5 writes one coil, 16 several registers; both may leave a device that must be
    // checked again, which after_job does through restarted_.
    if (intent.function == 5 && restarts_device(*device_, intent.address)) restarted_ = true;
    // Firmware records: the device runs another program afterwards.
    if (intent.function == 16 &&
        (intent.address == devices::BT_HEX_LINE_ADDR || intent.address == devices::HT_HEX_LINE_ADDR))
        restarted_ = true;
}

void DeviceSession::on_feedback(const trov_modbus::Feedback& record) {
    // Silence between procedures: the device may have been switched off,
    // or swapped. Inside a procedure cleared by the gate, a time-out is the
    // procedure's own to handle.
    if (record.event && *record.event == "No_response" && !gated_) make_stale();
    const std::lock_guard lock(observer_mutex_);
    if (observer_) observer_->feedback(record);
}

void DeviceSession::make_stale() {
    const std::lock_guard lock(mutex_);
    verdict_.fresh = false;
}

// Clears every trace of the device reached, so the next gated job must reach it again; called
// without mutex_ held.
void DeviceSession::forget_device() {
    device_->kind_check = {};
    checked_serial_.reset();
    last_reached_.reset();
    {
        const std::lock_guard lock(mutex_);
        verdict_ = {};
    }
    notify();
}

// JobContext

devices::Device& JobContext::device() { return *session_.device_; }
trov_modbus::Modbus& JobContext::link() { return *session_.link_; }

bool JobContext::stop_requested() const {
    // Under the session's mutex because request_stop sets the flag from another thread.
    const std::lock_guard lock(session_.mutex_);
    return session_.stop_requested_;
}

void JobContext::open_port(const std::string& name, const trov_modbus::Rs485Settings& rs485) {
    trov_modbus::Modbus& link = *session_.link_;
    // Any open port is closed first, even when reopening the same one.
    if (link.is_open()) link.close();
    {
        // Closed until the new opening succeeds.
        const std::lock_guard lock(session_.mutex_);
        // Marked closed before opening, so an opening that throws leaves the session closed and
        // the job ends with that error.
        session_.open_ = false;
    }
    session_.forget_device();
    link.set_rs485(rs485);
    link.open(name);
    {
        const std::lock_guard lock(session_.mutex_);
        session_.open_ = true;
        session_.port_ = name;
        session_.port_lost_ = false;
    }
    session_.notify();
}

void JobContext::close_port() {
    session_.link_->close();
    {
        const std::lock_guard lock(session_.mutex_);
        session_.open_ = false;
    }
    session_.forget_device();
}

void JobContext::set_address(int address) {
    devices::Device& device = *session_.device_;
    // The same address keeps the verdict; any other address means another device, so everything
    // known is forgotten.
    if (address == device.modbus_addr()) return;
    device.modbus_addr(address);
    {
        const std::lock_guard lock(session_.mutex_);
        session_.address_ = address;
    }
    session_.forget_device();
}

const devices::KindCheck& JobContext::reach_device(bool say) { return session_.reach(say); }

bool JobContext::confirm_device(std::optional<bool> in_bootloader) { return session_.confirm_device(in_bootloader); }

// Ends whichever hold is active, whatever job calls this.
void JobContext::end_hold() {
    std::shared_ptr<Hold> hold;
    {
        const std::lock_guard lock(session_.mutex_);
        hold = session_.active_hold_;
    }
    session_.end_hold(hold);
}

Verdict JobContext::verdict() const {
    const std::lock_guard lock(session_.mutex_);
    return session_.verdict_;
}

}  // namespace session
