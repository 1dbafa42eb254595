// "Record traffic…": a toggle in the log panel that records every frame the
// link sends and receives to a CSV file the user chooses, and shows while it
// does. A disk that fills up ends the recording with an error line; the bus
// operation under way is never disturbed by it.
#pragma once
#include <QPushButton>

#include <atomic>
#include <functional>
#include <string>
#include <memory>

namespace session {
class DeviceSession;
}
namespace trov_modbus {
class TrafficRecorder;
}

namespace gui {

class TrafficToggle : public QPushButton {
    Q_OBJECT
public:
    // Asks for the file to record to; empty when the user cancels.
    using ChooseFile = std::function<QString(QWidget* parent)>;

    explicit TrafficToggle(session::DeviceSession& session, QWidget* parent = nullptr);
    ~TrafficToggle() override;

    // Starts a fresh recording in `file`; false, with an error line, when the
    // file cannot be written.
    bool start(const QString& file);
    void stop();
    bool recording() const { return recorder_ != nullptr; }
    QString file() const;

    // Tests hand in their own chooser; the default is a save dialog.
    void set_chooser(ChooseFile choose) { choose_ = std::move(choose); }

private:
    void on_clicked();
    void show_state();
    void report_failure(const std::string& error);

    session::DeviceSession& session_;
    std::unique_ptr<trov_modbus::TrafficRecorder> recorder_;
    ChooseFile choose_;
    std::atomic<bool> failure_pending_ = false;
};

}  // namespace gui
