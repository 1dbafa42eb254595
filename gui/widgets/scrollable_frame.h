// A frame whose content scrolls vertically only. The content goes into
// interior(); the frame follows the content's width so nothing is cut off
// sideways, and it never scrolls horizontally.
#pragma once
#include <QScrollArea>

namespace gui {

class VerticalScrolledFrame : public QScrollArea {
    Q_OBJECT
public:
    explicit VerticalScrolledFrame(QWidget* parent = nullptr);

    QWidget* interior() const { return interior_; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow_interior_width();

    QWidget* interior_;
};

}  // namespace gui
