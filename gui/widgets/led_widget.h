// A round indicator lamp: grey, green, yellow or red, lit or dark.
#pragma once
#include <QWidget>

namespace gui {

class LedWidget : public QWidget {
    Q_OBJECT
public:
    enum class Colour { grey, green, yellow, red };

    // `size` is the diameter in pixels (10 for flags, 15 for the port lamp).
    explicit LedWidget(int size = 10, Colour colour = Colour::grey, bool on = false, QWidget* parent = nullptr);

    void set_colour(Colour colour);
    void set_on(bool on);
    // Both at once, one repaint.
    void set_state(Colour colour, bool on);

    Colour colour() const { return colour_; }
    bool is_on() const { return on_; }
    int diameter() const { return size_; }

    // "VERT", "JAUNE", "ROUGE" of the flag records; anything else is grey.
    static Colour from_flag_colour(const std::string& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    Colour colour_;
    bool on_;
};

}  // namespace gui
