/*
 * Routes every record of the program-wide logger into a read-only text area, queueing calls from
 * other threads onto the window's thread in arrival order. Markers in a message mute or unmute
 * link event lines, or build a progress line piece by piece. Repaints are paced during bursts.
 * LogWidget builds the text area, level list and Clear and Save buttons, registers its TextHandler
 * with the logger on construction and removes it on destruction.
 */
#include "gui/main_window/log_widget.h"

#include "gui/session/gui_thread.h"
#include "gui/widgets/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace gui {

namespace {

constexpr std::string_view mute_marker = "[!Events]";
constexpr std::string_view unmute_marker = "[Events]";
constexpr std::string_view inline_marker = "[!n]";
constexpr std::string_view new_line_marker = "[new]";

bool contains(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

void remove_all(std::string& text, std::string_view what) {
    for (size_t pos; (pos = text.find(what)) != std::string::npos;) text.erase(pos, what.size());
}

bool is_link_event_line(const std::string& text) { return contains(text, "Event:") || contains(text, "Received:"); }

struct LevelStyle {
    int level;
    const char* colour;
    bool bold_courier;
};

// "lime green", "blue", "orange red", "dark red", "red".
// clang-format off
constexpr LevelStyle level_styles[] = {
    {logging::DEBUG, "#32CD32", false},   {logging::INFO, "#0000FF", false},
    {logging::WARNING, "#FF4500", false}, {logging::ERROR, "#8B0000", true},
    {logging::CRITICAL, "#FF0000", true},
};
// clang-format on

}  // namespace

TextHandler::TextHandler(QPlainTextEdit* text, LogWidget* panel)
    : text_(text), panel_(panel), window_thread_(QThread::currentThread()) {}

QTextCharFormat TextHandler::style_of(int level) {
    QTextCharFormat f;
    // A level missing from the table gets an empty format, so the text area's default look; only
    // ERROR and CRITICAL switch to bold 10-point Courier.
    for (const LevelStyle& s : level_styles) {
        if (s.level != level) continue;
        f.setForeground(QColor(s.colour));
        if (s.bold_courier) {
            QFont courier("Courier");
            courier.setStyleHint(QFont::TypeWriter);
            courier.setPointSize(10);
            courier.setBold(true);
            f.setFont(courier);
        }
    }
    return f;
}

void TextHandler::emit(const logging::Record& record) {
    // Shows directly only on the window's thread with nothing pending, so order holds: once a
    // session-thread record is queued, a window-thread record queues behind it instead of jumping
    // ahead.
    if (QThread::currentThread() == window_thread_ && queued_ == 0) {
        show(record);
        return;
    }
    ++queued_;
    post_to_gui(panel_, [this, record] {
        --queued_;
        show(record);
    });
}

void TextHandler::show(const logging::Record& record) {
    std::string m = record.message;
    // Marker messages only switch the mute state and are never shown themselves.
    if (contains(m, mute_marker)) {
        silent_events_ = true;
        return;
    }
    if (contains(m, unmute_marker)) {
        silent_events_ = false;
        return;
    }
    if (silent_events_ && is_link_event_line(m)) return;

    pace_painting();
    if (contains(m, inline_marker)) {
        remove_all(m, inline_marker);
        // Trace: "[!n][new]Reading 10%" shows "Reading 10%", then "[!n] 20%" appends " 20%" on
        // that line; after a normal message, "[!n] 30%" redraws "Reading 10% 20% 30%" on a new
        // line.
        if (contains(m, new_line_marker)) {
            remove_all(m, new_line_marker);
            current_line_ = m;
            insert(m, record.levelno, false);
        } else if (!in_line_) {
            // Another message broke the progress line: draw it again in full.
            current_line_ += m;
            insert(current_line_, record.levelno, false);
        } else {
            current_line_ += m;
            insert(m, record.levelno, false);
        }
        in_line_ = true;
    } else {
        // Closes the open progress line first, so the normal message starts on its own line.
        if (in_line_) insert("", record.levelno, true);
        insert(format(record), record.levelno, true);
        in_line_ = false;
    }
    show_now();
}

void TextHandler::insert(const std::string& text, int level, bool line_break) {
    if (!text_) return;
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat style = style_of(level);
    cursor.insertText(QString::fromStdString(text), style);
    // Without a line break the last block stays open, and the next insert continues it on the same
    // line.
    if (line_break) cursor.insertBlock(QTextBlockFormat(), style);
}

void TextHandler::show_now() {
    if (!text_) return;
    QScrollBar* bar = text_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TextHandler::pace_painting() {
    // A burst of messages (thousands during a transfer) would otherwise pay
    // one full repaint each; input and timers are still processed every time.
    const auto now = std::chrono::steady_clock::now();
    // The first message paints at once because last_paint_ starts at the clock's epoch; later ones
    // within redraw_interval of the last paint hold updates.
    if (now - last_paint_ >= redraw_interval) {
        hold_painting(false);
        last_paint_ = now;
    } else {
        hold_painting(true);
    }
}

void TextHandler::hold_painting(bool hold) {
    // Acts only on a change of state, so a burst schedules one release timer rather than one per
    // message.
    if (hold == painting_held_ || !text_) return;
    painting_held_ = hold;
    text_->setUpdatesEnabled(!hold);
    // The held text shows at the latest when the event loop runs again.
    if (hold)
        QTimer::singleShot(redraw_interval, text_, [this, text = text_] {
            if (text) hold_painting(false);
        });
}

void TextHandler::clear() {
    if (text_) text_->clear();
}

LogWidget::LogWidget(QWidget* parent, const QString& text, int height, int width, int level, const std::string& format)
    : QGroupBox(text, parent),
      text_(new QPlainTextEdit),
      levels_(new QComboBox),
      clear_button_(new QPushButton("Clear logs")),
      save_button_(new QPushButton("Save logs…")),
      options_layout_(nullptr),
      choose_([](QWidget* parent) {
          // The suggested name is the prefix plus the current date and time as yyyyMMdd-HHmmss.
          const QString name = "service-log-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".txt";
          return save_file_dialog(parent, "Save logs", "Text files (*.txt);;All files (*)", "txt", name);
      }) {
    text_->setReadOnly(true);
    text_->setUndoRedoEnabled(false);
    // Long lines (paths, register dumps) wrap so that their end stays in view.
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setMaximumBlockCount(TextHandler::max_lines);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(font().pointSize());
    text_->setFont(mono);
    const QFontMetrics fm(mono);
    const int frame = 2 * text_->frameWidth() + 2 * static_cast<int>(text_->document()->documentMargin());
    // Sizes are in characters of the fixed font: width counts '0' advances and height counts line
    // spacings, each plus frame and document margins on both sides, e.g. 80 by 12 with the
    // defaults.
    text_->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * width + frame);
    text_->setFixedHeight(fm.lineSpacing() * height + frame);

    for (int l : logging::named_levels()) levels_->addItem(QString::fromStdString(logging::level_name(l)));
    levels_->setMinimumContentsLength(10);
    levels_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    levels_->setCurrentText(QString::fromStdString(logging::level_name(level)));

    // The buttons side by side and the level below them, so that the frame
    // stays as low as a few text lines.
    auto* options = new QGroupBox("Log options");
    options_layout_ = new QGridLayout(options);
    // Row 0 holds the option buttons, row 1 the level list and row 2 the status, and the empty row
    // 3 takes any spare height.
    options_layout_->setRowStretch(3, 1);
    options_layout_->addWidget(levels_, 1, 0);
    add_option(clear_button_);
    add_option(save_button_);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(options, 0);

    connect(clear_button_, &QPushButton::clicked, this, &LogWidget::clear);
    connect(save_button_, &QPushButton::clicked, this, &LogWidget::on_click_save);
    connect(levels_, &QComboBox::activated, this, &LogWidget::change_level);

    // The handler is made after the text area is set up. Its formatter and the logger level are
    // set before it joins the logger, so the first record it receives is already formatted and
    // filtered.
    handler_ = std::make_shared<TextHandler>(text_, this);
    set_formatter(format);
    logging::logger().set_level(level);
    logging::logger().add_handler(handler_);
}

// Removing the handler stops the logger from calling into a handler whose panel is being
// destroyed.
LogWidget::~LogWidget() { logging::logger().remove_handler(handler_); }

void LogWidget::set_formatter(const std::string& format) {
    handler_->set_formatter(std::make_shared<logging::Formatter>(format));
}

void LogWidget::clear() { handler_->clear(); }

// Each added control takes the next column of row 0: Clear is column 0, Save column 1, and a
// further control column 2.
void LogWidget::add_option(QWidget* control) { options_layout_->addWidget(control, 0, options_++); }

void LogWidget::add_status(QWidget* status) { options_layout_->addWidget(status, 2, 0, 1, -1); }

void LogWidget::on_click_save() {
    const QString path = choose_(window());
    if (!path.isEmpty()) save_logs(path);
}

bool LogWidget::save_logs(const QString& path) {
    QString text = text_->toPlainText();
    // A final newline is added so the file ends with a complete line; an empty log stays empty.
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed open, a
    // short write or a failed commit leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() || !file.commit()) {
        logging::error("Save logs failed: " + path.toStdString() + ": " + file.errorString().toStdString());
        return false;
    }
    logging::info("Logs saved to " + path.toStdString());
    return true;
}

void LogWidget::change_level() {
    logging::logger().set_level(logging::level_from_name(levels_->currentText().toStdString()));
}

}  // namespace gui
