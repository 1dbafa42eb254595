// The log panel at the bottom of the main window and its output handler.
// Every message of the program-wide logger lands here; long operations draw
// in-line progress lines with the "[new]"/"[!n]" markers and mute the link's
// event lines with "[!Events]" / "[Events]".
#pragma once
#include "logging/logging.h"

#include <QGroupBox>
#include <QPointer>
#include <QTextCharFormat>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QComboBox;
class QGridLayout;
class QPlainTextEdit;
class QPushButton;
class QThread;

namespace gui {

class LogWidget;

class TextHandler : public logging::Handler {
public:
    // Lines kept in the text area; older lines are dropped so that a full
    // working day of messages stays cheap to show.
    static constexpr int max_lines = 5000;
    // Messages closer together than this share one repaint; a message after
    // a quieter spell is painted at once.
    static constexpr std::chrono::milliseconds redraw_interval{20};

    TextHandler(QPlainTextEdit* text, LogWidget* panel);

    // Deletes all text; the in-line state is kept on purpose.
    void clear();

    bool silent_events() const { return silent_events_; }
    const std::string& current_line() const { return current_line_; }
    bool in_line() const { return in_line_; }

    // Text style of a level (colour, and bold Courier for errors).
    static QTextCharFormat style_of(int level);

protected:
    // From any thread: a message of another thread (the device session's)
    // is shown once the window's thread is free, after those before it.
    void emit(const logging::Record& record) override;

private:
    void show(const logging::Record& record);
    void insert(const std::string& text, int level, bool line_break);
    // Scrolls to the end. Nothing here processes the window's events: a
    // click never starts inside the work that logs.
    void show_now();
    // During a burst of messages the text is painted at most once per
    // redraw_interval.
    void pace_painting();
    void hold_painting(bool hold);

    QPointer<QPlainTextEdit> text_;
    QPointer<LogWidget> panel_;
    QThread* const window_thread_;
    std::atomic<int> queued_{0};  // messages of other threads not shown yet
    bool silent_events_ = false;
    std::string current_line_;
    bool in_line_ = false;
    std::chrono::steady_clock::time_point last_paint_{};
    bool painting_held_ = false;
};

class LogWidget : public QGroupBox {
    Q_OBJECT
public:
    explicit LogWidget(QWidget* parent = nullptr, const QString& text = "Logs", int height = 12, int width = 80,
                       int level = logging::INFO, const std::string& format = logging::Formatter::default_format);
    ~LogWidget() override;

    // Asks for the file to save the logs to; empty when the user cancels.
    using ChooseFile = std::function<QString(QWidget* parent)>;

    void set_formatter(const std::string& format);
    void clear();
    // Applies the level named in the drop-down list to the program-wide logger.
    void change_level();
    // "Save logs…": writes what the panel shows, line by line with its time
    // stamps and levels, to `path` (replaced in one step). False, with an
    // error line, when it cannot be written.
    bool save_logs(const QString& path);
    // Puts another button into the "Log options" frame, beside the others.
    void add_option(QWidget* control);
    // Puts a line of status under the options, across the frame.
    void add_status(QWidget* status);

    QPlainTextEdit* text_area() const { return text_; }
    QComboBox* level_list() const { return levels_; }
    QPushButton* clear_button() const { return clear_button_; }
    QPushButton* save_button() const { return save_button_; }
    const std::shared_ptr<TextHandler>& handler() const { return handler_; }
    // Tests hand in their own chooser; the default is a save dialog.
    void set_chooser(ChooseFile choose) { choose_ = std::move(choose); }

private:
    void on_click_save();

    QPlainTextEdit* text_;
    QComboBox* levels_;
    QPushButton* clear_button_;
    QPushButton* save_button_;
    QGridLayout* options_layout_;
    int options_ = 0;
    std::shared_ptr<TextHandler> handler_;
    ChooseFile choose_;
};

}  // namespace gui
