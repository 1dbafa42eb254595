/*
 * Drives gui::LogWidget through the global logger and reads back what its text area holds. The
 * fixture attaches a console StreamHandler that writes into a string before the panel is built,
 * and detaches it only after the panel is gone, so each message reaches both the panel and
 * console_text. The tests cover line format and colours, the progress-line markers, muting of
 * event lines, the shared level choice, clearing, wrapping, the line bound, deferred painting,
 * detaching and saving to a file.
 */
#include "gui/main_window/log_widget.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sstream>

namespace {

class LogPanel : public ::testing::Test {
protected:
    void SetUp() override {
        console = std::make_shared<logging::StreamHandler>(&console_text);
        console->set_formatter(std::make_shared<logging::CustomFormatter>());
        logging::logger().add_handler(console);
        panel = std::make_unique<gui::LogWidget>();
    }
    void TearDown() override {
        panel.reset();
        logging::logger().remove_handler(console);
    }

    QStringList lines() const {
        QStringList out;
        for (QTextBlock b = panel->text_area()->document()->begin(); b.isValid(); b = b.next()) out << b.text();
        // When the text ends in a line break, the document has a last empty block; dropping it
        // keeps the count equal to the lines shown.
        if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
        return out;
    }
    QColor colour_of_line(int n) const {
        const QTextBlock b = panel->text_area()->document()->findBlockByNumber(n);
        return QTextCursor(b).charFormat().foreground().color();
    }
    void choose_level(const QString& name) {
        panel->level_list()->setCurrentText(name);
        // setCurrentText alone does not emit activated, which Qt sends only on a user pick, so the
        // signal is raised by hand to reach the panel's level handler.
        Q_EMIT panel->level_list()->activated(panel->level_list()->currentIndex());
    }

    std::ostringstream console_text;
    std::shared_ptr<logging::StreamHandler> console;
    std::unique_ptr<gui::LogWidget> panel;
};

TEST_F(LogPanel, InfoLineHasTimeStampLevelAndBlueStyle) {
    logging::info("Connected to COM3");
    ASSERT_EQ(lines().size(), 1);
    const QRegularExpression shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - INFO : Connected to COM3$)");
    EXPECT_TRUE(shape.match(lines()[0]).hasMatch()) << lines()[0].toStdString();
    EXPECT_EQ(colour_of_line(0), QColor("#0000FF"));
}

TEST_F(LogPanel, ErrorsAreDarkRedBoldCourier) {
    logging::error("x");
    logging::warning("y");
    const QTextCharFormat err = QTextCursor(panel->text_area()->document()->findBlockByNumber(0)).charFormat();
    EXPECT_EQ(err.foreground().color(), QColor(0x8B, 0, 0));
    EXPECT_EQ(err.font().family(), "Courier");
    EXPECT_EQ(err.font().pointSize(), 10);
    EXPECT_TRUE(err.font().bold());
    EXPECT_EQ(colour_of_line(1), QColor(0xFF, 0x45, 0x00));
}

// Traces the progress markers: [new] starts a line and each [!n] piece appends without a break,
// giving "Wait ▉▉". The error then takes its own line, and the next piece redraws the whole
// progress text below it, so the third line is "Wait ▉▉▉ Done" while the first keeps "Wait ▉▉".
TEST_F(LogPanel, ProgressLineIsRedrawnAfterAnInterruption) {
    logging::info("Wait [new][!n]");
    logging::info("\u2589[!n]");
    logging::info("\u2589[!n]");
    logging::error("Boom");
    logging::info("\u2589[!n]");
    logging::info(" Done[!n]");
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 3) << l.join("|").toStdString();
    EXPECT_EQ(l[0], QString::fromUtf8("Wait \u2589\u2589"));
    EXPECT_TRUE(l[1].endsWith(" - ERROR : Boom"));
    EXPECT_EQ(l[2], QString::fromUtf8("Wait \u2589\u2589\u2589 Done"));
}

// [!Events] hides the Event: and Received: lines that follow it, and [Events] shows them again;
// neither marker line is shown itself.
TEST_F(LogPanel, MutedEventLinesStayOffThePanelUntilUnmuted) {
    logging::error("[!Events]");
    logging::error("Event: CRC_error");
    logging::error("Received: [1, 2]");
    logging::info("plain line");
    logging::error("[Events]");
    logging::error("Event: No_response");
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 2) << l.join("|").toStdString();
    EXPECT_TRUE(l[0].endsWith("INFO : plain line"));
    EXPECT_TRUE(l[1].endsWith("ERROR : Event: No_response"));
}

// The early debug line is missing from the console too, so both the starting level and the chosen
// one filter every handler, not just the panel; the console wraps an error line in the ANSI red
// sequence.
TEST_F(LogPanel, LevelChoiceFiltersPanelAndConsole) {
    logging::debug("hidden at start");
    choose_level("ERROR");
    logging::info("not shown");
    logging::error("shown");
    EXPECT_EQ(lines().size(), 1);
    EXPECT_EQ(console_text.str().find("not shown"), std::string::npos);
    EXPECT_EQ(console_text.str().find("hidden at start"), std::string::npos);
    EXPECT_NE(console_text.str().find("\x1b[31;20mERROR - shown\x1b[0m"), std::string::npos);
    choose_level("DEBUG");
    logging::debug("now shown");
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(colour_of_line(1), QColor(0x32, 0xCD, 0x32));
}

// Clearing empties only the view: the handler still holds "Load ▉▉" as its current line and keeps
// extending it, while the cleared area shows just the newly appended piece.
TEST_F(LogPanel, ClearEmptiesTextButKeepsTheProgressLine) {
    logging::info("Load [new][!n]");
    logging::info("\u2589[!n]");
    QTest::mouseClick(panel->clear_button(), Qt::LeftButton);
    EXPECT_TRUE(panel->text_area()->toPlainText().isEmpty());
    logging::info("\u2589[!n]");
    EXPECT_EQ(lines(), QStringList{QString::fromUtf8("\u2589")});
    EXPECT_EQ(panel->handler()->current_line(), "Load \u2589\u2589");
}

// Neither the hidden marker line nor the typed keys and Return reach the text; only the progress
// piece is there.
TEST_F(LogPanel, UserCannotTypeIntoTheTextArea) {
    panel->show();
    logging::info("[!Events]");
    logging::info("step[!n]");
    panel->text_area()->setFocus();
    QTest::keyClicks(panel->text_area(), "typed");
    QTest::keyClick(panel->text_area(), Qt::Key_Return);
    EXPECT_EQ(panel->text_area()->toPlainText(), "step");
    EXPECT_TRUE(panel->text_area()->isReadOnly());
}

TEST_F(LogPanel, LongLinesWrapInsteadOfScrollingSideways) {
    panel->resize(600, panel->sizeHint().height());
    panel->show();
    // A path has no spaces: it must still wrap.
    const std::string path = "/home/tech/configs/" + std::string(300, 'x') + ".json";
    logging::error("Save tables failed: " + path);
    // Layout is done in the event loop; without this step the block may not yet have a line count.
    QCoreApplication::processEvents();
    const QTextBlock block = panel->text_area()->document()->firstBlock();
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 1);
    EXPECT_EQ(panel->text_area()->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(lines()[0].endsWith(QString::fromStdString(path)));
}

TEST_F(LogPanel, KeepsABoundedNumberOfLines) {
    for (int i = 0; i < gui::TextHandler::max_lines + 50; ++i) logging::info("line " + std::to_string(i));
    const QStringList l = lines();
    EXPECT_LE(l.size(), gui::TextHandler::max_lines);
    // Lines are numbered from 0, so the last one written is max_lines + 49.
    EXPECT_TRUE(l.back().endsWith("line " + QString::number(gui::TextHandler::max_lines + 49)));
}

TEST_F(LogPanel, ABurstIsPaintedOnceTheEventLoopRunsAgain) {
    panel->show();
    for (int i = 0; i < 50; ++i) logging::info("burst " + std::to_string(i));
    EXPECT_EQ(lines().size(), 50);  // the text is all there at once
    // Painting may be held off during a burst; qWaitFor spins the event loop for up to 1000 ms
    // until updates are back on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text_area()->updatesEnabled(); }, 1000));
}

TEST_F(LogPanel, DetachesFromTheLoggerWhenDestroyed) {
    // The handler is kept here so it can be searched for among the logger's handlers once the
    // panel is gone.
    auto handler = panel->handler();
    panel.reset();
    const auto attached = logging::logger().handlers();
    EXPECT_EQ(std::find(attached.begin(), attached.end(), handler), attached.end());
    logging::info("no panel any more");  // must not touch a deleted widget
}

TEST_F(LogPanel, SaveLogsWritesExactlyWhatThePanelShows) {
    logging::info("Connected to COM3");
    logging::error("Modbus read registers failed: Empty frame");
    logging::info("Processing [new][!n]");
    logging::info("\u2589[!n]");
    const QString shown = panel->text_area()->toPlainText();
    QTemporaryDir dir;
    const QString path = dir.filePath("day.txt");
    panel->set_chooser([&](QWidget*) { return path; });
    QTest::mouseClick(panel->save_button(), Qt::LeftButton);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the panel's plain text plus one final line break.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), shown + "\n");
    EXPECT_EQ(lines().size(), 4);  // the progress line, then where the logs went
    EXPECT_TRUE(lines().back().endsWith("INFO : Logs saved to " + path));

    // Cancelling writes nothing; a folder that does not exist is an error line.
    panel->set_chooser([](QWidget*) { return QString(); });
    QTest::mouseClick(panel->save_button(), Qt::LeftButton);
    EXPECT_EQ(lines().size(), 4);
    // Called directly, save_logs reports the failure by returning false and logs the path it could
    // not write.
    EXPECT_FALSE(panel->save_logs(dir.filePath("no/such/folder/day.txt")));
    EXPECT_TRUE(lines().back().contains("ERROR : Save logs failed: " + dir.filePath("no/such/folder/day.txt")));
}

}  // namespace
