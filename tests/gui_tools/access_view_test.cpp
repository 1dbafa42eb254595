// The access rights editor window against the simulated Ze-DAD, and against
// a device of another kind than the build's.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/file_kinds.h"
#include "configs/json_file.h"
#include "gui/tools/access_view.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

using gui::AccessView;
using tools_test::ToolsTest;

// Each test starts the simulated device before it builds a view, because the view reads from the
// device while it opens.
class AccessViewTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
    }
    // Read from the device as it opens.
    std::unique_ptr<AccessView> make_view() {
        // The view gets no parent, plus the fixture's bridge and file choosers; settle() then lets
        // the opening read finish before any box is checked.
        auto view = std::make_unique<AccessView>(nullptr, bridge(), choosers());
        settle();
        return view;
    }

    // Every box's state, registers first.
    static std::vector<bool> ticks(const AccessView& v) {
        // Register boxes come first and command boxes after, each in index order, so two snapshots
        // compare element by element.
        std::vector<bool> t;
        for (std::size_t i = 0; i < v.rights().register_boxes().size(); ++i)
            t.push_back(v.register_box(i)->isChecked());
        for (std::size_t i = 0; i < v.rights().command_boxes().size(); ++i) t.push_back(v.command_box(i)->isChecked());
        return t;
    }
};

TEST_F(AccessViewTest, OpensOnTheDevicesBitmapAndBoxesOnOneCoilMoveTogether) {
    // FLASH's right (coil 0 + 128 for UNLOCK/LOCK is flag 128) and the table right.
    std::vector<std::uint16_t> bitmap = simulator().access_bitmap();
    // Word 12, bit 0 is flag 12 × 16 + 0 = 192, counting 16 flags per register word.
    bitmap[12] |= 1;  // flag 192: "ftime table"
    // The bitmap is written at 512 between UNLOCK with the factory key and LOCK, so the device is
    // locked again when the view opens.
    run(session::Use::write, [&](session::JobContext& ctx) {
        ctx.device().execute_cmd("UNLOCK", configs::FACTORY_KEY);
        ctx.device().write_registers(512, bitmap);
        ctx.device().execute_cmd("LOCK");
    });

    auto view = make_view();
    EXPECT_EQ(view->windowTitle(), "Access' rights management");
    EXPECT_EQ(view->rights().bitmap(), bitmap);
    const auto& registers = view->rights().register_boxes();
    // The second-to-last register box is the table right that was set above; the last one stays
    // clear.
    EXPECT_EQ(registers[registers.size() - 2].label, "ftime table");
    EXPECT_TRUE(view->register_box(registers.size() - 2)->isChecked());
    EXPECT_FALSE(view->register_box(registers.size() - 1)->isChecked());

    QCheckBox* unlock = view->command_box("UNLOCK");
    QCheckBox* lock = view->command_box("LOCK");
    ASSERT_TRUE(unlock && lock);
    // UNLOCK and LOCK share flag 128, so ticking either box flips the other and the flag in
    // rights() as well.
    ASSERT_EQ(unlock->isChecked(), lock->isChecked());
    const bool was = unlock->isChecked();
    unlock->click();
    EXPECT_EQ(lock->isChecked(), !was);
    EXPECT_EQ(view->rights().flag(128), !was);
    lock->click();
    EXPECT_EQ(unlock->isChecked(), was);

    // The commands fill columns of 30.
    auto* frame = lock->parentWidget();
    EXPECT_EQ(qobject_cast<QGroupBox*>(frame)->title(), "Commands access settings");
}

TEST_F(AccessViewTest, WriteNeedsAnOpenDeviceAndSaveKeepsTheRights) {
    auto view = make_view();
    const std::vector<std::uint16_t> before = simulator().access_bitmap();
    view->command_box("FLASH")->click();

    // The device is still locked here, so the write fails with a Modbus error and the unlock hint,
    // and the simulator's bitmap is unchanged.
    view->on_click_write();  // no UNLOCK from the editor
    settle();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Modbus write registers failed: "));
    EXPECT_FALSE(log->has_containing(logging::INFO, "Access settings written"));
    EXPECT_TRUE(log->has(logging::INFO, "Hint: the device is locked: write through a loader, or Unlock first"));
    EXPECT_EQ(simulator().access_bitmap(), before);

    // After an UNLOCK, a write followed by a save puts the view's bitmap in both the live and the
    // saved copies in the simulator. Nothing locks the device again.
    run(session::Use::write,
        [](session::JobContext& ctx) { ctx.device().execute_cmd("UNLOCK", configs::FACTORY_KEY); });
    log->clear();
    view->on_click_write();
    settle();
    view->on_click_save();
    settle();
    EXPECT_FALSE(log->has_containing(logging::ERROR, ""));
    EXPECT_TRUE(log->has(logging::INFO, "Access settings written to the device"));
    EXPECT_TRUE(log->has(logging::INFO, "Access settings saved in the device"));
    EXPECT_EQ(simulator().access_bitmap(), view->rights().bitmap());
    EXPECT_EQ(simulator().saved_access_bitmap(), view->rights().bitmap());
    EXPECT_NE(view->rights().bitmap(), before);
    EXPECT_TRUE(simulator().unlocked()) << "nor LOCK after";

    // With the port closed the write is refused at once, in one line.
    run(session::Use::read, [](session::JobContext& ctx) { ctx.close_port(); });
    log->clear();
    const auto seen = simulator().requests_seen();
    view->on_click_write();
    settle();
    const std::vector<tools_test::CapturedLog::Line> lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::ERROR);
    EXPECT_EQ(lines[0].message, "Nothing sent: the port is closed: open it first");
    EXPECT_EQ(simulator().requests_seen(), seen);
}

TEST_F(AccessViewTest, ASavedFileLoadsBackIntoEveryBox) {
    auto view = make_view();
    // Every third box ticked, the rest clear.
    for (std::size_t i = 0; i < view->rights().register_boxes().size(); ++i)
        view->register_box(i)->setChecked(i % 3 == 0);
    for (std::size_t i = 0; i < view->rights().command_boxes().size(); ++i)
        if (view->command_box(i)->isEnabled()) view->command_box(i)->setChecked(i % 3 == 1);
    const std::vector<bool> saved = ticks(*view);
    // Saved under the proposed name, the one the settings loaders look for.
    chosen = {QString::fromStdString(temp_dir.string() + "/")};
    view->on_click_save_to_file();
    settle();
    ASSERT_EQ(proposed_names.size(), 1u);
    EXPECT_TRUE(configs::name_matches(proposed_names[0].toStdString(), configs::FileKind::Access))
        << proposed_names[0].toStdString();
    const auto path = temp_dir / proposed_names[0].toStdString();
    EXPECT_TRUE(log->has(logging::INFO, "Access settings saved to " + path.string()));
    const configs::Json file = configs::read_json_file(path.string());
    // The file holds the same value under both table keys.
    EXPECT_EQ(file["CURRENT_TABLE_ACCESS"], file["FTIME_TABLE_ACCESS"]);

    for (std::size_t i = 0; i < view->rights().register_boxes().size(); ++i) view->register_box(i)->setChecked(false);
    for (std::size_t i = 0; i < view->rights().command_boxes().size(); ++i) view->command_box(i)->setChecked(false);
    // An empty answer stands for a cancelled chooser, so the cleared boxes must stay cleared and
    // differ from the saved snapshot.
    chosen = {QString()};  // cancelled: nothing changes
    view->on_click_load_file();
    EXPECT_NE(ticks(*view), saved);
    chosen = {QString::fromStdString(path.string())};
    view->on_click_load_file();
    EXPECT_EQ(ticks(*view), saved);
    EXPECT_TRUE(log->has(logging::INFO, "Access settings loaded from " + path.string()));
    EXPECT_FALSE(log->has_containing(logging::ERROR, "Set Access registers failed"));
}

// A Ri-ZE 1.x behind a Ri-ZE 2.x build: its bitmap has another layout. The
// session refuses to read it as this kind's, to write into it and to save
// it, each time with the gate's line: nothing is written, nothing read.
class AccessViewOnAnotherKind : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // The fixture is started with a device of another kind than the build, so every access to
        // its bitmap should meet the kind check.
        start_other_kind();
    }
};

TEST_F(AccessViewOnAnotherKind, ReadWriteAndSaveAreRefusedWithNothingSent) {
    AccessView view(nullptr, bridge(), choosers());
    settle();
    // The only refusal so far comes from the read the view makes while it opens.
    EXPECT_EQ(log->count(logging::ERROR, other_kind_refusal), 1) << "the read as it opens";
    view.command_box("FLASH")->click();  // something to write
    const std::vector<std::uint16_t> shown = view.rights().bitmap();
    for (const char* button : {"Read from device", "Write to device", "Save access settings"}) {
        SCOPED_TRACE(button);
        // Buttons are matched by their text among the first five, so this does not depend on their
        // order.
        for (int b = 0; b < 5; ++b)
            if (view.button(b)->text() == button) view.button(b)->click();
        settle();
        EXPECT_TRUE(view.button(0)->isEnabled());
    }
    // Four refusals: the one from opening, plus one for each of the three buttons.
    EXPECT_EQ(log->count(logging::ERROR, other_kind_refusal), 4);
    EXPECT_FALSE(log->has_containing(logging::INFO, "Access settings"));
    EXPECT_EQ(view.rights().bitmap(), shown) << "nothing read into the boxes";
    EXPECT_TRUE(received_writes().empty());
    // No frame may be a read (function 3) aimed at the bitmap's base address.
    const int bitmap = static_cast<int>(device().access_base_addr);
    for (const std::string& frame : received_frames())
        EXPECT_FALSE(tools_test::function_of(frame) == 3 && tools_test::address_in(frame) == bitmap) << frame;
}

}  // namespace
