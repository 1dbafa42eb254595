// The Ri-ZE 2.x builds' main windows offscreen against the simulated
// Ri-ZE 2.x on a pseudo-terminal: a healthy device shows no red or
// darkorange field, every flag lamp has its place, commands behave.
#include <QPushButton>
#include <QTest>

#include "configs/selection.h"
#include "gui/main_window/commands_panel.h"
#include "gui/main_window/flags_panel.h"
#include "gui/widgets/led_widget.h"
#include "gui/widgets/value_field.h"
#include "view_fixture.h"

namespace {

// HT start and switch times are set to zero so the simulated device is ready at once.
sim::Options rize2_options() {
    sim::Options o;
    o.kind = "rize2";
    o.ht_start_time = o.ht_switch_time = std::chrono::milliseconds(0);
    return o;
}

// A ViewTest built from the factory configuration with a simulated rize2 device.
class RiZE2FactoryView : public ViewTest {
protected:
    RiZE2FactoryView() : ViewTest(configs::rize2_factory_config(), rize2_options()) {}

    // Finds the command button at the index of its name in the commands list; an unknown name
    // fails the test and yields nullptr.
    QPushButton* button(const std::string& command) const {
        const auto& names = view_->commands().names();
        for (std::size_t b = 0; b < names.size(); ++b)
            if (names[b] == command) return view_->commands().button(static_cast<int>(b));
        ADD_FAILURE() << "no button for " << command;
        return nullptr;
    }
};

// Reads both the supervision rows and the read/write rows, then checks that every field is
// greenyellow and that each flag group has its lamps.
TEST_F(RiZE2FactoryView, RefreshShowsAHealthyDeviceAndEveryFlagLamp) {
    EXPECT_EQ(view_->windowTitle(), "Ri-ZE Factory software v2.0");
    open_port();
    view_->refresh();
    settle();
    rows().on_click_read_all_rw();
    settle();
    const gui::SupervisionPanel& supervision = view_->supervision();
    for (int i = 0; i < supervision.rows(); ++i) {
        const auto& reg = supervision.reg(i);
        SCOPED_TRACE(reg.name + " " + supervision.text(i));
        // Flag registers show lamps instead of a field, with one lamp for each flag of the group
        // the register names.
        if (reg.pformat == "bitfield") {
            const auto* group = configs::flags_group(config_, reg.name);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(view_->flags().leds(i).size(), group->list.size()) << "a lamp for each flag of the group";
            continue;
        }
        ASSERT_NE(supervision.field(i), nullptr);
        EXPECT_EQ(supervision.field(i)->colour(), "greenyellow");
    }
    for (int i = 0; i < rows().rows(); ++i)
        EXPECT_EQ(rows().field(i)->colour(), "greenyellow") << rows().rw_register(i).name;
    // HT_STATUS and HT_COM_ERRORS read the same word and show as two groups.
    EXPECT_EQ(view_->flags().leds(ro_row_of("HT_STATUS")).size(), 7u);
    EXPECT_EQ(view_->flags().leds(ro_row_of("HT_COM_ERRORS")).size(), 5u);
    // The lit STATUS lamps, paired with their labels by index, must be exactly these five, in this
    // order.
    const auto& status = view_->flags().leds(ro_row_of("STATUS"));
    std::vector<std::string> on;
    const std::vector<std::string> labels = view_->flags().labels(ro_row_of("STATUS"));
    for (std::size_t b = 0; b < status.size(); ++b)
        if (status[b]->is_on()) on.push_back(labels[b]);
    EXPECT_EQ(on, (std::vector<std::string>{"Configured", "Initialized", "Ready", "HT started", "Fully charged"}));
}

TEST_F(RiZE2FactoryView, CommandAndFactoryCommands) {
    open_port();
    view_->refresh();
    settle();
    // FLASH_COUNT before the click; the click must add exactly one.
    const auto flashes = sim_.holding_register(295);
    ASSERT_TRUE(button("FLASH")->isEnabled()) << "a right the device grants";
    button("FLASH")->click();
    settle();
    EXPECT_EQ(sim_.holding_register(295), *flashes + 1) << "FLASH_COUNT";

    // The factory commands have no right bit: the bitmap leaves their buttons
    // alone (their would-be bits are the table rights), and a locked device
    // refuses them.
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    sim_.set_holding_register(512 + 12, 0x0003);  // both table rights
    view_->read_access();
    settle();
    // FLASH loses its right, while the factory commands stay enabled even though bits 0 and 1 of
    // word 12 are set.
    EXPECT_FALSE(button("FLASH")->isEnabled());
    for (const char* name : {"LINK_CORRUPT_CRC", "LINK_ADD_ONE_BYTE", "LINK_OVERFLOW", "RELEASE_FLASH_N"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    sim_.set_holding_register(512 + 12, 0);
    view_->read_access();
    settle();
    EXPECT_TRUE(button("LINK_CORRUPT_CRC")->isEnabled()) << "no table right disables it either";
    // While still locked, the device refuses LINK_OVERFLOW and the failure is logged.
    button("LINK_OVERFLOW")->click();
    settle();
    EXPECT_TRUE(log_text().contains("LINK_OVERFLOW command: Failed: Failed to execute LINK_OVERFLOW command"))
        << log_text().toStdString();
    // UNLOCK goes through on_click_cmd directly, and a refresh follows before the buttons are
    // checked again.
    view_->commands().on_click_cmd("UNLOCK");
    settle();
    ASSERT_TRUE(sim_.unlocked());
    view_->refresh();
    settle();
    for (const char* name : {"LINK_OVERFLOW", "FORCE_FLASH_N"}) EXPECT_TRUE(button(name)->isEnabled()) << name;
    // FORCE_FLASH_N holds the flash line, so the FLASH after it must add one error to
    // FLASH_ERR_COUNT at 282; RELEASE_FLASH_N then frees the line and LOCK relocks the device.
    button("FORCE_FLASH_N")->click();
    settle();
    QTest::qWait(1000);  // the charger refills the bank after the first flash
    button("FLASH")->click();
    settle();
    EXPECT_EQ(sim_.holding_register(282), 1) << "FLASH_ERR_COUNT: the held line kept the tube dark";
    button("RELEASE_FLASH_N")->click();
    settle();
    button("LOCK")->click();
    settle();
    EXPECT_FALSE(sim_.unlocked());
}

class RiZE2CustomerView : public ViewTest {
protected:
    RiZE2CustomerView() : ViewTest(configs::rize2_customer_config(), rize2_options()) {}
};

// The customer build fits without scrolling and offers two menu buttons; after a refresh every
// supervision field is greenyellow, and rows without a field are skipped.
TEST_F(RiZE2CustomerView, FitsASmallScreenAndRefreshesClean) {
    EXPECT_EQ(view_->windowTitle(), "Ri-ZE Service software v2.0");
    EXPECT_FALSE(view_->scrolled());
    EXPECT_EQ(view_->menu_buttons().size(), 2u) << "the bootloader and the settings loader";
    open_port();
    view_->refresh();
    settle();
    const gui::SupervisionPanel& supervision = view_->supervision();
    for (int i = 0; i < supervision.rows(); ++i) {
        if (!supervision.field(i)) continue;  // flag registers show lamps
        EXPECT_EQ(supervision.field(i)->colour(), "greenyellow")
            << supervision.reg(i).name << " " << supervision.text(i);
    }
}

}  // namespace
