// The counter memory viewer: the device's 128 counter areas in four blocs of
// 32 columns, each area coloured by its state (erased, unreadable, valid,
// damaged), and the areas last read exported as CSV in the layout of
// `flashsvc areas --csv`.
#pragma once
#include "devices/nvm_model.h"
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"

#include <QGroupBox>
#include <QString>

#include <vector>

class QLineEdit;
class QPushButton;

namespace gui {

class SessionBridge;

class NvmWidget : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int blocs = 4;
    static constexpr int areas_per_bloc = devices::nb_areas / blocs;
    static constexpr int rows = 6;  // start, time and flash counts, min and max temperature, CRC

    NvmWidget(QWidget* parent, SessionBridge& session, const QString& text = "Nvm View",
              FileChoosers choosers = FileChoosers::dialogs());

    // Reads every area in a job (the windows wait for it) and fills its six fields.
    void on_click_read();
    // Writes the areas of the last reading to a CSV file of the user's choice.
    void on_click_export();

    QLineEdit* field(int area, int row) const;
    QPushButton* read_button() const { return read_button_; }
    QPushButton* export_button() const { return export_button_; }

private:
    QGroupBox* build_commands();
    QGroupBox* build_bloc(int bloc);
    void show_area(int index, const devices::Area& area);
    void show_areas(std::vector<devices::Area> areas);

    SessionBridge& session_;
    FileChoosers choosers_;
    QPushButton* read_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
    std::vector<QLineEdit*> fields_;    // area × rows + row
    std::vector<devices::Area> areas_;  // the last reading; empty before
};

}  // namespace gui
