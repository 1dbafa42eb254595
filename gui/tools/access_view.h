// The access rights editor: the device's access-rights bitmap as check
// boxes, one per read-write register, per table and per command, read from
// and written to the device, saved by it, and kept in access rights files.
// The flags and their file live in procedures::AccessRights; this window
// only shows them. Its transfers are jobs of the device session, the reads
// and writes refused on a device it cannot vouch is of this kind.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "procedures/access_rights.h"

#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace gui {

class SessionBridge;

class AccessView : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxes_per_column = 30;

    // A window of its own; reads the bitmap from the device at once.
    AccessView(QWidget* root, SessionBridge& session, FileChoosers choosers = FileChoosers::dialogs());

    void on_click_read();
    // The flags to the device: no UNLOCK before and no LOCK after, so the
    // device must already accept them (factory access or unlocked).
    void on_click_write();
    void on_click_load_file();
    void on_click_save_to_file();
    void on_click_save();

    const procedures::AccessRights& rights() const { return rights_; }
    // Boxes in the order of rights().register_boxes() and command_boxes().
    QCheckBox* register_box(std::size_t i) const { return register_boxes_.at(i); }
    QCheckBox* command_box(std::size_t i) const { return command_boxes_.at(i); }
    // The box of a command by its name ("UNLOCK"); null if the kind has none.
    QCheckBox* command_box(const std::string& name) const;
    QPushButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

private:
    QGroupBox* build_commands();
    QGroupBox* build_registers();
    QGroupBox* build_command_rights();
    QCheckBox* new_box(const procedures::AccessBox& box, QWidget* frame);
    // Every box shows its flag; boxes sharing a flag move together.
    void show_flags();

    void save_to_chosen_file(const std::string& proposed);

    SessionBridge& session_;
    FileChoosers choosers_;
    procedures::AccessRights rights_;
    std::vector<QCheckBox*> register_boxes_;
    std::vector<QCheckBox*> command_boxes_;
    std::array<QPushButton*, 5> buttons_{};
};

}  // namespace gui
