// The current table editor against the simulated device.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/json_file.h"
#include "gui/tools/current_widget.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using gui::field_colour;
using tools_test::ToolsTest;

// The editor's grid is three rows by twelve columns, filled column by column: field i sits in row
// i % 3 + 1 and column i / 3 + 1. For example, field 35 is at row 3, column 12.
constexpr int table_size = 36;

// The values run 100, 107, … up to 100 + 7·35 = 345. All of them are different and fit in 16 bits,
// so a field written to the wrong register or read from the wrong one gives a mismatch.
std::vector<std::uint16_t> distinct_table() {
    std::vector<std::uint16_t> t(table_size);
    for (int i = 0; i < table_size; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(100 + 7 * i);
    return t;
}

class CurrentWidgetTest : public ToolsTest {
protected:
    // Every test here starts from a running simulated device, so the editor's read and write jobs
    // have something to talk to.
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
    }

    // The fixture's choosers answer file dialogs with whatever the test has put in `chosen`. That
    // is how the export and import steps below get their paths.
    std::unique_ptr<gui::CurrentWidget> make_editor() {
        return std::make_unique<gui::CurrentWidget>(nullptr, bridge(), "Current table management", choosers());
    }

    // The table lives in holding registers 1024 to 1059. Setting them on the simulator puts a
    // known table in the device without going through the editor.
    void load_table_into_device(const std::vector<std::uint16_t>& table) {
        for (int i = 0; i < table_size; ++i)
            simulator().set_holding_register(static_cast<std::uint16_t>(1024 + i), table[static_cast<std::size_t>(i)]);
    }

    // The colours come back in field order, so they can be compared in one step against a vector
    // of colour names.
    std::vector<QString> colours(const gui::CurrentWidget& w) {
        std::vector<QString> c;
        for (int i = 0; i < table_size; ++i) c.push_back(field_colour(w.field(i)));
        return c;
    }
};

TEST_F(CurrentWidgetTest, ReadEditWriteSaveExportSignImportRoundTrip) {
    const std::vector<std::uint16_t> original = distinct_table();
    load_table_into_device(original);
    auto editor = make_editor();

    // The read runs as a job on the session thread. settle() lets it finish before the fields are
    // checked.
    editor->on_click_read();
    settle();
    for (int i = 0; i < table_size; ++i)
        EXPECT_EQ(editor->field(i)->text().toInt(), original[static_cast<std::size_t>(i)]);
    // Green-yellow marks every field whose value has just come from the device.
    EXPECT_EQ(colours(*editor), std::vector<QString>(table_size, "greenyellow"));

    // MAX_FREQUENCY_4 and a decimal entry, cut to its integer part.
    editor->field(13)->setText("777");
    // "12.9" must be written as 12: the fraction is cut off, not rounded.
    editor->field(35)->setText("12.9");
    editor->on_click_write();
    settle();
    std::vector<std::uint16_t> expected = original;
    expected[13] = 777;
    expected[35] = 12;
    EXPECT_EQ(simulator().current_table(), expected);
    // A write unlocks the device and locks it again. A false here shows the final LOCK went out.
    EXPECT_FALSE(simulator().unlocked());

    editor->on_click_save();
    settle();
    // Saving copies the live current table into the saved one, again ending locked.
    EXPECT_EQ(simulator().saved_current_table(), expected);
    EXPECT_FALSE(simulator().unlocked());

    // The name keeps the "CT - " that an import requires, so the same file can be loaded back
    // below.
    const auto exported = temp_dir / "Line 2 CT - edited.json";
    chosen = {QString::fromStdString(exported.string())};
    editor->on_click_save_to_file();
    settle();
    const configs::Json file = configs::read_json_file(exported.string());
    ASSERT_EQ(file.size(), static_cast<std::size_t>(table_size));
    EXPECT_EQ(file.begin().key(), "CURRENT_0");
    EXPECT_EQ(file["MAX_FREQUENCY_4"], 777);
    // The export carries no CHECKSUM. sign() adds one, without which the import refuses the file
    // as corrupted.
    EXPECT_FALSE(file.contains("CHECKSUM"));

    sign(exported);
    // Zeroing every field first makes sure the values checked after the import came from the file.
    for (int i = 0; i < table_size; ++i) editor->field(i)->setText("0");
    chosen = {QString::fromStdString(exported.string())};
    editor->on_click_load_file();
    EXPECT_EQ(editor->field_values(), expected);
    // Cornflower blue marks every field whose value came from an imported file.
    EXPECT_EQ(colours(*editor), std::vector<QString>(table_size, "cornflowerblue"));
}

TEST_F(CurrentWidgetTest, TypedFieldsStayYellowUntilWrittenOrExported) {
    load_table_into_device(distinct_table());
    auto editor = make_editor();
    // Text set by the program does not count as typed. The colours taken right after become the
    // unmarked baseline.
    for (int i = 0; i < table_size; ++i) editor->field(i)->setText("1");
    const std::vector<QString> unmarked = colours(*editor);
    // Selecting all and then sending key clicks replaces the text the way a user would. Only this
    // path marks a field yellow.
    const auto type_into = [&](int i, const QString& text) {
        editor->field(i)->selectAll();
        QTest::keyClicks(editor->field(i), text);
    };

    // Values put in by the program (read, import) are not marked; typed ones are.
    type_into(4, "41");
    type_into(30, "42");
    std::vector<QString> expected = unmarked;
    expected[4] = expected[30] = "yellow";
    EXPECT_EQ(colours(*editor), expected);

    // A failed export keeps the marks; a good one takes them away.
    chosen = {QString::fromStdString((temp_dir / "no such folder" / "CT - x.json").string())};
    editor->on_click_save_to_file();
    settle();
    EXPECT_EQ(colours(*editor), expected);
    chosen = {QString::fromStdString((temp_dir / "CT - edited.json").string())};
    editor->on_click_save_to_file();
    settle();
    // After a successful export, fields 4 and 30 return to their baseline colours.
    EXPECT_EQ(colours(*editor), unmarked);

    editor->on_click_read();
    settle();
    type_into(13, "777");
    EXPECT_EQ(field_colour(editor->field(13)), "yellow");
    editor->on_click_write();
    settle();
    // A successful write turns every field green-yellow, the typed field 13 included.
    EXPECT_EQ(colours(*editor), std::vector<QString>(table_size, "greenyellow"));
    EXPECT_EQ(simulator().current_table().at(13), 777);
}

TEST_F(CurrentWidgetTest, ColumnHeadedOneHoldsTheFirstSetting) {
    load_table_into_device(distinct_table());
    auto editor = make_editor();
    editor->on_click_read();
    settle();
    auto* grid = editor->findChildren<QGridLayout*>().back();
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 1)->widget())->text(), "1");
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 12)->widget())->text(), "12");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(grid->itemAtPosition(row + 1, 1)->widget(), editor->field(row)) << "row " << row;
    EXPECT_EQ(grid->itemAtPosition(3, 12)->widget(), editor->field(35));
    EXPECT_EQ(editor->to_json().begin().key(), "CURRENT_0");
}

TEST_F(CurrentWidgetTest, ImportMarksMissingMembersGreyAndKeepsTheirValue) {
    auto editor = make_editor();
    for (int i = 0; i < table_size; ++i) editor->field(i)->setText("5");
    // Setting every field to 5 makes to_json() give a full table. Dropping one member and changing
    // another then shows both behaviours of a partial import.
    configs::Json table = editor->to_json();
    table.erase("MAX_FTIME_3");
    table["CURRENT_0"] = 1234;
    const auto file = write_file("CT - partial.json", configs::editor_text(table));
    sign(file);

    chosen = {QString::fromStdString(file.string())};
    editor->on_click_load_file();
    // MAX_FTIME_3 is field 11 (third row, fourth column), following the column-by-column layout.
    const int max_ftime_3 = 3 * 3 + 2;
    // A member missing from the file is shown grey and keeps the value that was already in the
    // field.
    EXPECT_EQ(field_colour(editor->field(max_ftime_3)), "grey");
    EXPECT_EQ(editor->field(max_ftime_3)->text(), "5");
    EXPECT_EQ(editor->field(0)->text(), "1234");
    for (int i = 0; i < table_size; ++i)
        if (i != max_ftime_3) {
            EXPECT_EQ(field_colour(editor->field(i)), "cornflowerblue") << i;
        }
}

TEST_F(CurrentWidgetTest, RefusedImportsLeaveTheFieldsUntouched) {
    auto editor = make_editor();
    // Each file holds a full table of 9s, so a wrongly accepted import would be plain to see in
    // the fields.
    for (int i = 0; i < table_size; ++i) editor->field(i)->setText("9");
    const configs::Json table = editor->to_json();
    const auto unsigned_file = write_file("CT - unsigned.json", configs::editor_text(table));
    const auto misnamed = write_file("CT-misnamed.json", configs::editor_text(table));
    sign(misnamed);

    struct Case {
        QString path;
        std::string message;
    };
    // An empty path from a cancelled chooser fails the same name check as a misnamed file, so both
    // cases share this message.
    const std::string misnamed_text = "Json file name does not match expected format (the name must contain \"CT - \")";
    const Case cases[] = {
        {QString::fromStdString(unsigned_file.string()), "Json file is corrupted (bad checksum)"},
        {QString::fromStdString(misnamed.string()), misnamed_text},
        {QString(), misnamed_text},  // chooser cancelled
    };
    for (const Case& c : cases) {
        // The fields are reset to 1 before each case, so any change a refused import made would
        // show.
        for (int i = 0; i < table_size; ++i) editor->field(i)->setText("1");
        chosen = {c.path};
        editor->on_click_load_file();
        EXPECT_TRUE(log->has(logging::ERROR, "Error while loading Json file: " + c.message)) << c.message;
        EXPECT_EQ(editor->field_values(), std::vector<std::uint16_t>(table_size, 1)) << c.message;
        // Clearing the log keeps has() from matching a line left by the previous case.
        log->clear();
    }
}

TEST_F(CurrentWidgetTest, FailedSaveTablesStillLocksTheDevice) {
    auto editor = make_editor();
    // UNLOCK passes, SAVE_TABLES is refused, then LOCK must follow.
    simulator().inject({.kind = sim::FaultKind::silent, .count = 1, .probability = 0.0});
    simulator().inject({.kind = sim::FaultKind::exception, .count = 1});
    // This failure is printed to standard output rather than sent to the logger, so stdout is
    // captured around the save.
    testing::internal::CaptureStdout();
    editor->on_click_save();
    settle();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Save tables command failed: Failed to execute SAVE_TABLES command"), std::string::npos) << out;
    // When the save fails, every field turns red.
    EXPECT_EQ(colours(*editor), std::vector<QString>(table_size, "red"));
    EXPECT_FALSE(simulator().unlocked());
}

TEST_F(CurrentWidgetTest, WriteRefusesAFieldThatIsNotANumberBeforeSending) {
    auto editor = make_editor();
    for (int i = 0; i < table_size; ++i) editor->field(i)->setText("10");
    // The bad inputs are: "abc" is not a number, "-1" is below 0, "65536" is one above the 16-bit
    // maximum of 65535, and "" is empty.
    for (const char* bad : {"abc", "-1", "65536", ""}) {
        editor->field(20)->setText(bad);
        const auto seen = simulator().requests_seen();
        // Both buttons throw at once, in the calling thread, before any job is queued.
        EXPECT_THROW(editor->on_click_write(), core::ValueError) << bad;
        EXPECT_THROW(editor->on_click_save_to_file(), core::ValueError) << bad;
        settle();
        // An unchanged request count after settle() proves nothing reached the device for any of
        // the bad inputs.
        EXPECT_EQ(simulator().requests_seen(), seen) << bad;
    }
}

TEST_F(CurrentWidgetTest, SilentDeviceTurnsEveryFieldRed) {
    auto editor = make_editor();
    simulator().set_silent(true);
    editor->on_click_read();
    settle();
    EXPECT_EQ(colours(*editor), std::vector<QString>(table_size, "red"));
    // The read fails once per field, so the error line appears 36 times.
    EXPECT_EQ(log->count(logging::ERROR, "Modbus read registers failed: Empty frame"), table_size);

    for (int i = 0; i < table_size; ++i) editor->field(i)->setText("3");
    // The write fails, LOCK is still tried, and its failure is the
    // operation's: the application reports it as unhandled.
    editor->on_click_write();
    settle();
    EXPECT_EQ(take_unhandled_errors(), "Unhandled error: IOError: Failed to execute LOCK command\n");
    // The UNLOCK failure is logged once per field, 36 times in all, before the unhandled LOCK
    // error.
    EXPECT_EQ(log->count(logging::ERROR, "Modbus write registers failed: Failed to execute UNLOCK command"),
              table_size);
}

}  // namespace
