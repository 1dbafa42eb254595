// A read-only value field: grooved border, coloured background by state
// ("white", "greenyellow", "darkorange", "red", "yellow"), `chars` wide.
#pragma once
#include <QLabel>

namespace gui {

class ValueField : public QLabel {
    Q_OBJECT
public:
    explicit ValueField(int chars, QWidget* parent = nullptr);

    void set_colour(const QString& colour);
    QString colour() const;

Q_SIGNALS:
    void double_clicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace gui
