// The windows' side of the device session: its state, verdicts and lost
// port as queued signals on the window's thread, and jobs posted with a
// continuation that shows their outcome there. Nothing here waits for the
// bus; a widget posts a job and returns.
//
//   bridge.post<procedures::RowReading>(this, {"Read SERIAL"},
//       [reg](session::JobContext& ctx) { return procedures::read_row(ctx.device(), *reg); },
//       [this](const procedures::RowReading& r) { show(r); });
#pragma once
#include "session/device_session.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

Q_DECLARE_METATYPE(session::SessionState)
Q_DECLARE_METATYPE(devices::KindCheck)

namespace gui {

// What a window says of a job it posts.
struct JobSpec {
    std::string name;  // shown while it runs or waits
    session::Use use = session::Use::read;
    bool holds_windows = false;  // a tool's procedure: conflicting controls are disabled meanwhile
    std::shared_ptr<session::Hold> hold = {};
};

class SessionBridge : public QObject {
    Q_OBJECT
public:
    // Observes `session` from now on; lives on the window's thread.
    explicit SessionBridge(session::DeviceSession& session, QObject* parent = nullptr);
    ~SessionBridge() override;

    session::DeviceSession& session() { return session_; }
    // The driver's map, to build windows from; requests go through post().
    devices::Device& map() { return session_.map(); }
    const devices::Device& device() const { return session_.device(); }
    // The state as the last state_changed() delivered it to this thread.
    const session::SessionState& state() const { return state_; }

    // Runs `work` on the session's thread; `show` receives its result on the
    // window's thread, unless `receiver` is gone by then. A job the write
    // gate refused calls `refused` (its line is in the log already). An
    // error the work let escape is thrown on the window's thread, where the
    // application reports it as an unhandled error.
    template <typename R>
    session::JobId post(QObject* receiver, JobSpec spec, std::function<R(session::JobContext&)> work,
                        std::function<void(R)> show = {}, std::function<void(const std::string&)> refused = {});
    session::JobId post(QObject* receiver, JobSpec spec, std::function<void(session::JobContext&)> work,
                        std::function<void()> show = {}, std::function<void(const std::string&)> refused = {});
    // The same after `delay` (a sweep's pace).
    session::JobId post_after(std::chrono::milliseconds delay, QObject* receiver, JobSpec spec,
                              std::function<void(session::JobContext&)> work, std::function<void()> show = {});

    // On the session's thread, for every feedback record of the link as it
    // happens (the console's lines of each frame); empty: none.
    void set_feedback_handler(std::function<void(const trov_modbus::Feedback&)> handler);

Q_SIGNALS:
    void state_changed(const session::SessionState& state);
    // A check reached a verdict; `new_device`: what the windows show of the
    // device is to be read again.
    void device_reached(const devices::KindCheck& check, bool new_device);
    // The port closed itself (an adapter removed).
    void port_lost(const QString& port);
    // A link event ("No_response", "CRC_error"...), for the error counters.
    void link_event(const QString& event);

private:
    session::Job make_job(QObject* receiver, JobSpec spec, std::function<void(session::JobContext&)> work,
                          std::function<void()> show, std::function<void(const std::string&)> refused);

    // What the session tells, on its thread, handed to the window's.
    class Observer : public session::SessionObserver {
    public:
        explicit Observer(SessionBridge& bridge) : bridge_(bridge) {}
        void state_changed(const session::SessionState& state) override;
        void feedback(const trov_modbus::Feedback& record) override;
        void device_reached(const devices::KindCheck& check, bool new_device) override;
        void port_lost(const std::string& port) override;

    private:
        SessionBridge& bridge_;
    };

    session::DeviceSession& session_;
    Observer observer_{*this};
    session::SessionState state_;
    std::mutex mutex_;
    std::optional<session::SessionState> latest_;  // the newest state not yet delivered
    std::function<void(const trov_modbus::Feedback&)> feedback_handler_;
};

template <typename R>
session::JobId SessionBridge::post(QObject* receiver, JobSpec spec, std::function<R(session::JobContext&)> work,
                                   std::function<void(R)> show, std::function<void(const std::string&)> refused) {
    auto result = std::make_shared<std::optional<R>>();
    return post(
        receiver, std::move(spec), [work = std::move(work), result](session::JobContext& ctx) { *result = work(ctx); },
        [show = std::move(show), result] {
            if (show && *result) show(std::move(**result));
        },
        std::move(refused));
}

}  // namespace gui
