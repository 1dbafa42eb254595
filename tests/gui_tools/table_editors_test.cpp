// The energy and flash-time table editors against the simulated Ri-ZE 2.x,
// and against each kind that has the table where the case is shared; and
// against a device of another kind than the build's.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/json_file.h"
#include "configs/configurations.h"
#include "gui/tools/energy_widget.h"
#include "gui/tools/ftime_widget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using gui::field_colour;
using tools_test::ToolsTest;

constexpr std::uint16_t energy_base = 2048;
constexpr std::uint16_t ftime_base = 1024;

class TableEditorsTest : public ToolsTest {
protected:
    // The simulated kind.
    virtual std::string kind() const { return "rize2"; }

    void SetUp() override {
        ToolsTest::SetUp();
        sim::Options options;
        options.kind = kind();
        start_device(options);
    }

    // Words that differ from each other and from the device's own table.
    static std::vector<std::uint16_t> distinct_table(int size, int first) {
        std::vector<std::uint16_t> t(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(first + 3 * i);
        return t;
    }
    void load_into_device(std::uint16_t base, const std::vector<std::uint16_t>& table) {
        for (std::size_t i = 0; i < table.size(); ++i)
            simulator().set_holding_register(static_cast<std::uint16_t>(base + i), table[i]);
    }
    static std::vector<QString> colours(const gui::TableEditor& editor) {
        std::vector<QString> c;
        for (int p = 0; p < editor.look().table->size(); ++p) c.push_back(field_colour(editor.field(p)));
        return c;
    }
    static std::vector<QString> blocks_coloured(const std::vector<bool>& ok) {
        std::vector<QString> c;
        for (bool b : ok) c.insert(c.end(), 64, b ? "greenyellow" : "red");
        return c;
    }
    // Commands sent on coil 0: UNLOCK carries the key, LOCK zero.
    std::pair<int, int> unlocks_and_locks() const {
        int unlocks = 0, locks = 0;
        for (const trov_modbus::Bytes& f : sent_frames()) {
            if (f.size() < 6 || f[1] != 5 || f[2] != 0 || f[3] != 0) continue;
            (f[4] == 0 && f[5] == 0 ? locks : unlocks) += 1;
        }
        return {unlocks, locks};
    }
};

class TableEditorsOnKind : public TableEditorsTest, public testing::WithParamInterface<std::string> {
protected:
    std::string kind() const override { return GetParam(); }
};
// The kinds with an energy table, and those with a flash-time table too.
class EnergyEditorOnEachKind : public TableEditorsOnKind {};
class FtimeEditorOnEachKind : public TableEditorsOnKind {};

const auto kind_name = [](const auto& info) { return info.param; };

TEST_P(EnergyEditorOnEachKind, ReadWriteSaveExportSignImportRoundTrip) {
    // Energies of 20 to 200, which every kind can give (J/100 or J).
    const std::vector<std::uint16_t> original = distinct_table(64, 20);
    load_into_device(energy_base, original);
    gui::EnergyWidget editor(nullptr, bridge(), "Energy table management", choosers());

    editor.on_click_read();
    settle();
    EXPECT_EQ(editor.field_values(), original);
    EXPECT_EQ(colours(editor), std::vector<QString>(64, "greenyellow"));

    editor.field(4 * 7 + 2)->setText("321");  // MIN_FTIME_7
    editor.on_click_write();
    settle();
    std::vector<std::uint16_t> expected = original;
    expected[4 * 7 + 2] = 321;
    EXPECT_EQ(simulator().table("energy"), expected);
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_TRUE(log->has(logging::INFO, "Energy table written to the device"));
    editor.on_click_save();
    settle();
    EXPECT_EQ(simulator().saved_table("energy"), expected);
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_TRUE(log->has(logging::INFO, "Tables saved in the device"));

    // Saved under the name the dialog proposes, which the loaders recognise.
    chosen = {QString::fromStdString(temp_dir.string() + "/")};
    editor.on_click_save_to_file();
    settle();
    ASSERT_EQ(proposed_names.size(), 1u);
    const std::string name = proposed_names[0].toStdString();
    std::uint64_t serial = 0;
    run(session::Use::read, [&](session::JobContext& ctx) { serial = ctx.device().get_serial(); });
    EXPECT_EQ(name.rfind(device().kind().name + " ET - SN " + std::to_string(serial) + " ", 0), 0u) << name;
    const auto exported = temp_dir / name;
    EXPECT_FALSE(log->has_containing(logging::WARNING, "will not recognise"));
    EXPECT_TRUE(log->has(logging::INFO, "Energy table exported to " + exported.string()));
    const configs::Json file = configs::read_json_file(exported.string());
    ASSERT_EQ(file.size(), 64u);
    EXPECT_EQ(file.begin().key(), "ENERGY_0");
    EXPECT_EQ(file.at("MIN_FTIME_7"), 321);

    // An exported table goes back in only once it is signed.
    for (int p = 0; p < 64; ++p) editor.field(p)->setText("0");
    chosen = {QString::fromStdString(exported.string())};
    editor.on_click_load_file();
    EXPECT_TRUE(log->has(logging::ERROR, "Error while loading Json file: Json file is corrupted (bad checksum)"));
    EXPECT_EQ(editor.field_values(), std::vector<std::uint16_t>(64, 0));
    EXPECT_FALSE(log->has_containing(logging::INFO, "imported from"));
    sign(exported);
    chosen = {QString::fromStdString(exported.string())};
    editor.on_click_load_file();
    EXPECT_TRUE(log->has(logging::DEBUG, "Trying to load " + exported.string() + " as energy table file"));
    EXPECT_EQ(editor.field_values(), expected);
    EXPECT_EQ(colours(editor), std::vector<QString>(64, "cornflowerblue"));
    // After a refused file and a good one, the last word is the good one's.
    EXPECT_EQ(log->last(), "Energy table imported from " + exported.string());

    // A name of the user's own is saved all the same, with a warning.
    const auto own = temp_dir / "energy.json";
    chosen = {QString::fromStdString(own.string())};
    editor.on_click_save_to_file();
    settle();
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_TRUE(log->has(logging::WARNING,
                         "Saved, but the settings loaders will not recognise energy.json: its name does not "
                         "contain \"ET - \""));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EnergyEditorOnEachKind, testing::Values("rize2", "rize1", "morvane"), kind_name);

class MorvaneEnergyEditorTest : public TableEditorsTest {
protected:
    std::string kind() const override { return "morvane"; }
};

// The Morvane counts its energies in joules: a Ri-ZE table (J/100) would ask
// it for a hundred times too much, and is refused with the fields untouched.
TEST_F(MorvaneEnergyEditorTest, ImportRefusesATableInHundredthsOfAJoule) {
    copy_signed_examples(temp_dir / "rize2", "rize2");
    gui::EnergyWidget editor(nullptr, bridge(), "Energy table management", choosers());
    for (int p = 0; p < 64; ++p) editor.field(p)->setText("5");
    const std::vector<QString> before = colours(editor);

    chosen = {QString::fromStdString((temp_dir / "rize2/Ri-ZE ET - example.json").string())};
    editor.on_click_load_file();
    EXPECT_TRUE(log->has(logging::ERROR,
                         "Error while loading Json file: Ri-ZE ET - example.json does not fit a "
                         "Morvane: ENERGY_0, ENERGY_1, ENERGY_2, … above 200 J"));
    EXPECT_EQ(editor.field_values(), std::vector<std::uint16_t>(64, 5));
    EXPECT_EQ(colours(editor), before);
}

TEST_F(TableEditorsTest, EnergyImportLackingOneMemberTurnsThatFieldGrey) {
    gui::EnergyWidget editor(nullptr, bridge(), "Energy table management", choosers());
    for (int p = 0; p < 64; ++p) editor.field(p)->setText("5");
    configs::Json table = editor.to_json();
    table.erase("MAX_FTIME_3");
    table["ENERGY_15"] = 2500;
    const auto file = write_file("ET - partial.json", configs::editor_text(table));
    sign(file);

    chosen = {QString::fromStdString(file.string())};
    editor.on_click_load_file();
    const int max_ftime_3 = 4 * 3 + 3;
    for (int p = 0; p < 64; ++p)
        EXPECT_EQ(field_colour(editor.field(p)), p == max_ftime_3 ? "grey" : "cornflowerblue") << p;
    EXPECT_EQ(editor.field(max_ftime_3)->text(), "5");
    EXPECT_EQ(editor.field(4 * 15)->text(), "2500");
}

// Every block gets its own UNLOCK, the table one LOCK; a block the device
// refuses turns red alone and the blocks after it are written all the same.
TEST_P(FtimeEditorOnEachKind, WriteUnlocksEachBlockLocksOnceAndReddensOnlyTheFailedBlock) {
    gui::FtimeWidget editor(nullptr, bridge(), "Ftime table management", choosers());
    const std::vector<std::uint16_t> table = distinct_table(512, 1000);
    for (int p = 0; p < 512; ++p) editor.field(p)->setText(QString::number(table[static_cast<std::size_t>(p)]));

    // UNLOCK and write of blocks 0 to 2 and block 3's UNLOCK pass; block 3's
    // write gets an exception reply (the simulator spoils the reply only).
    simulator().inject({.kind = sim::FaultKind::silent, .count = 7, .probability = 0.0});
    simulator().inject({.kind = sim::FaultKind::exception, .count = 1});
    testing::internal::CaptureStdout();
    editor.on_click_write();
    settle();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(unlocks_and_locks(), std::make_pair(8, 1));
    EXPECT_EQ(colours(editor), blocks_coloured({true, true, true, false, true, true, true, true}));
    EXPECT_EQ(out.rfind("Modbus write registers fail: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(simulator().table("ftime"), table) << "the blocks after the failed one are written too";
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_FALSE(log->has_containing(logging::INFO, "written to the device"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FtimeEditorOnEachKind, testing::Values("rize2", "rize1"), kind_name);

// Column e, row u of the grid is the word at 1024 + 32·e + u.
TEST_F(TableEditorsTest, FtimeGridShowsEnergyLevelsAsColumnsAndVoltageLevelsAsRows) {
    load_into_device(ftime_base, distinct_table(512, 7));
    gui::FtimeWidget editor(nullptr, bridge(), "Ftime table management", choosers());
    editor.on_click_read();
    settle();
    EXPECT_EQ(colours(editor), std::vector<QString>(512, "greenyellow"));

    auto* grid = editor.findChildren<QGridLayout*>().back();
    const auto text_at = [&](int row, int col) {
        QWidget* w = grid->itemAtPosition(row, col)->widget();
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        return qobject_cast<QLineEdit*>(w)->text();
    };
    EXPECT_EQ(text_at(0, 0), "Energy level ->");
    EXPECT_EQ(text_at(0, 16), "15");
    EXPECT_EQ(text_at(32, 0), "Voltage level 31");
    for (const auto& [e, u] : {std::pair{0, 0}, {0, 31}, {1, 0}, {15, 31}, {9, 4}}) {
        const std::uint16_t word = *simulator().holding_register(static_cast<std::uint16_t>(ftime_base + 32 * e + u));
        EXPECT_EQ(text_at(u + 1, e + 1), QString::number(word)) << "E" << e << " U" << u;
    }
    EXPECT_EQ(editor.to_json().begin().key(), "E0 U0");
    EXPECT_EQ(std::next(editor.to_json().begin(), 32).key(), "E1 U0");
    EXPECT_EQ(editor.findChildren<QGroupBox*>().front()->title(), "Ftime tables");
}

TEST_F(TableEditorsTest, UnreachableDeviceReddensEveryFieldBlockByBlock) {
    simulator().set_silent(true);
    gui::FtimeWidget ftime(nullptr, bridge(), "Ftime table management", choosers());
    testing::internal::CaptureStdout();
    ftime.on_click_read();
    settle();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(colours(ftime), std::vector<QString>(512, "red"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 8) << "all eight blocks tried:\n" << out;

    gui::EnergyWidget energy(nullptr, bridge(), "Energy table management", choosers());
    energy.on_click_read();
    settle();
    EXPECT_EQ(colours(energy), std::vector<QString>(64, "red"));
    EXPECT_EQ(log->count(logging::ERROR, "Modbus read registers failed: Empty frame"), 64);
}

// A Save tables that fails still locks the device again.
TEST_F(TableEditorsTest, FailedSaveTablesStillLocksTheDevice) {
    gui::EnergyWidget editor(nullptr, bridge(), "Energy table management", choosers());
    simulator().inject({.kind = sim::FaultKind::silent, .count = 1, .probability = 0.0});
    simulator().inject({.kind = sim::FaultKind::exception, .count = 1});
    testing::internal::CaptureStdout();
    editor.on_click_save();
    settle();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Save tables command failed: "), std::string::npos) << out;
    EXPECT_EQ(colours(editor), std::vector<QString>(64, "red"));
    EXPECT_EQ(unlocks_and_locks(), std::make_pair(1, 1));
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_FALSE(log->has_containing(logging::INFO, "saved"));
}

TEST_F(TableEditorsTest, WithoutAFactoryKeyOnlyReadIsOffered) {
    gui_test::SessionHarness keyless(configs::rize2_factory_config());  // a driver without the key
    gui::EnergyWidget energy(nullptr, *keyless.bridge, "Energy table management", choosers());
    gui::FtimeWidget ftime(nullptr, *keyless.bridge, "Ftime table management", choosers());
    for (const gui::TableEditor* editor : std::initializer_list<const gui::TableEditor*>{&energy, &ftime}) {
        EXPECT_TRUE(editor->button(0)->isEnabled());
        for (int b = 1; b < 5; ++b)
            EXPECT_FALSE(editor->button(b)->isEnabled()) << editor->button(b)->text().toStdString();
    }
    gui::FtimeWidget keyed(nullptr, bridge(), "Ftime table management", choosers());
    for (int b = 0; b < 5; ++b) EXPECT_TRUE(keyed.button(b)->isEnabled());
}

// A Ri-ZE 1.x behind a Ri-ZE 2.x build: its tables lie elsewhere. Read and
// Write are refused by the session with the gate's line; nothing is read
// into the fields, nothing written.
class TableEditorOnAnotherKind : public TableEditorsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_other_kind();
    }
};

TEST_F(TableEditorOnAnotherKind, ReadAndWriteAreRefusedWithNothingSent) {
    gui::EnergyWidget editor(nullptr, bridge(), "Energy table management", choosers());
    for (int p = 0; p < 64; ++p) editor.field(p)->setText("5");
    const std::vector<QString> before = colours(editor);
    editor.button(0)->click();  // Read from device
    settle();
    editor.button(1)->click();  // Write to device
    settle();
    EXPECT_EQ(log->count(logging::ERROR, other_kind_refusal), 2);
    EXPECT_EQ(editor.field_values(), std::vector<std::uint16_t>(64, 5));
    EXPECT_EQ(colours(editor), before);
    EXPECT_FALSE(log->has_containing(logging::INFO, "written to the device"));
    EXPECT_TRUE(received_writes().empty());
    for (const std::string& frame : received_frames())
        EXPECT_FALSE(tools_test::function_of(frame) == 3 && tools_test::address_in(frame) == energy_base) << frame;
}

}  // namespace
