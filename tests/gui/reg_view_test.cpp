/*
 * Opens the register dialog gui::RegView from rows of the main window of the simulated device, and
 * checks how the dialog splits a register word into parts and puts them back together. open_dialog
 * writes a value into the simulator, reads the row, then double-clicks its field; dialog finds the
 * RegView among the view's children. before_open lets a subclass change the simulator before SetUp
 * opens the port.
 */
#include "view_fixture.h"

#include "gui/main_window/reg_view.h"
#include "gui/widgets/value_field.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

namespace {

class RegViewTest : public ViewTest {
protected:
    // Reads the row from the device, then opens its dialog as a double click does.
    gui::RegView* open_dialog(const std::string& name, std::uint16_t device_value) {
        const int row = row_of(name);
        // The R click reads the register back, so the dialog starts from device_value rather than
        // from whatever the row held.
        sim_.set_holding_register(static_cast<std::uint16_t>(rows().rw_register(row).address), device_value);
        rows().on_click_R(row);
        settle();
        QTest::mouseDClick(rows().field(row), Qt::LeftButton);
        return dialog();
    }
    gui::RegView* dialog() const { return view_->findChild<gui::RegView*>(); }
    static QComboBox* combo(gui::RegView* d, int part) { return qobject_cast<QComboBox*>(d->editor(part)); }
    static QSpinBox* spin(gui::RegView* d, int part) { return qobject_cast<QSpinBox*>(d->editor(part)); }
    static void choose(QComboBox* c, const QString& text) {
        c->setCurrentIndex(c->findText(text));
        // Setting the index does not emit activated, so the signal is raised as a user pick would
        // raise it.
        Q_EMIT c->activated(c->currentIndex());
    }

    void SetUp() override {
        ViewTest::SetUp();
        before_open();
        open_port();
    }
    virtual void before_open() {}
};

// A device that does not give its date code: the row is never read.
class UnreadRowRegViewTest : public RegViewTest {
protected:
    void before_open() override { refuse_row("DATE_CODE"); }
};

TEST_F(RegViewTest, DateCodeShowsWeekAndYearAndRecomposes) {
    // 5900 is 0x170C and 6156 is 0x180C: choosing 2024 moves the high byte from 23 to 24 and keeps
    // week 12 in the low byte.
    gui::RegView* d = open_dialog("DATE_CODE", 5900);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Date code (YY,WW)");
    ASSERT_NE(spin(d, 0), nullptr);
    EXPECT_EQ(spin(d, 0)->value(), 12);
    EXPECT_EQ(spin(d, 0)->minimum(), 1);
    EXPECT_EQ(spin(d, 0)->maximum(), 52);
    ASSERT_NE(combo(d, 1), nullptr);
    EXPECT_EQ(combo(d, 1)->currentText(), "2023");
    EXPECT_EQ(combo(d, 1)->count(), 100);
    choose(combo(d, 1), "2024");
    EXPECT_EQ(d->compiled_value(), 6156);
    EXPECT_EQ(d->compiled_label()->text(), "6156");
    d->on_ok();
    const int row = row_of("DATE_CODE");
    EXPECT_EQ(rows().rw_value(row), 6156);
    EXPECT_EQ(rows().spin_box(row)->value(), 6156);
    EXPECT_EQ(rows().field(row)->colour(), "yellow");
    EXPECT_EQ(rows().field(row)->text(), "w12 2023");  // renewed at the next read or write
}

TEST_F(RegViewTest, PowerLimitsUnchangedOkLeavesTheRowAlone) {
    // 25645 is 0x642D, which the dialog shows as 45 and 100; pressing OK with nothing changed
    // leaves the row in its read colour.
    gui::RegView* d = open_dialog("POWER_LIMITS", 25645);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(spin(d, 0)->value(), 45);
    EXPECT_EQ(spin(d, 1)->value(), 100);
    d->on_ok();
    EXPECT_EQ(rows().field(row_of("POWER_LIMITS"))->colour(), "greenyellow");
}

TEST_F(RegViewTest, TypedFieldValuesCannotSpillIntoTheFieldAbove) {
    gui::RegView* d = open_dialog("POWER_LIMITS", 25645);
    QSpinBox* overtemp = spin(d, 0);
    overtemp->selectAll();
    QTest::keyClicks(overtemp, "300");
    EXPECT_LE(overtemp->value(), 100);
    // The typed 300 is held within the spin box's range, so nothing carries into the upper byte.
    EXPECT_EQ(d->compiled_value() >> 8, 100);  // Maximum power untouched
}

TEST_F(RegViewTest, InputPolarityChoiceSetsItsBit) {
    gui::RegView* d = open_dialog("INPUTS_CONF", 0);
    ASSERT_NE(combo(d, 2), nullptr);
    EXPECT_EQ(combo(d, 2)->currentText(), "Active low / Falling edge");
    choose(combo(d, 2), "Active high / Rising edge");
    EXPECT_EQ(d->compiled_value(), 1 << 2);
    d->on_cancel();
    EXPECT_EQ(rows().rw_value(row_of("INPUTS_CONF")), 0);
}

TEST_F(RegViewTest, TriggerModeChangeClearsBitsNoPartCovers) {
    gui::RegView* d = open_dialog("TRIGGER_MODE", 0xFF01);
    choose(combo(d, 1), "On");
    // 0xFF01 with the mode set to On compiles to 0x0003: the high bits that no part covers are
    // dropped.
    EXPECT_EQ(d->compiled_value(), 0x0003);
}

TEST_F(UnreadRowRegViewTest, RowNeverReadShowsUnknownEntriesThatKeepTheirBits) {
    const int row = row_of("DATE_CODE");
    QTest::mouseDClick(rows().field(row), Qt::LeftButton);
    gui::RegView* d = dialog();
    ASSERT_NE(d, nullptr);
    // -1 marks a row that was never read; its parts read 255 and are shown as entries outside
    // their lists.
    EXPECT_EQ(d->compiled_value(), -1);
    EXPECT_EQ(combo(d, 1)->currentText(), gui::RegView::unknown_entry_text(255));
    EXPECT_EQ(spin(d, 0)->value(), 255);  // shown as it is, not clamped to 52
    d->on_ok();
    EXPECT_EQ(rows().field(row)->colour(), "white");
}

TEST_F(RegViewTest, RegistersWithoutPartsOpenNothing) {
    const int row = row_of("SERIAL");
    // A register with no parts opens no dialog when its field is double-clicked.
    QTest::mouseDClick(rows().field(row), Qt::LeftButton);
    EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
