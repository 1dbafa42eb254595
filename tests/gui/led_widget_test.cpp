/*
 * Renders gui::LedWidget offscreen and checks it in two ways: flag-colour names map to lamp
 * colours, and a pixel just off the centre of the rendered lamp is brighter when lit and dominated
 * by the lamp's hue. centre_pixel paints the widget onto a white ARGB image of its own size, so
 * each reading stands alone.
 */
#include "gui/widgets/led_widget.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QColor centre_pixel(gui::LedWidget& led) {
    QImage img(led.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    led.render(&img);
    return img.pixelColor(img.width() / 2 + 2, img.height() / 2 + 2);
}

TEST(LedWidget, FlagColourNamesMapToLampColours) {
    using C = gui::LedWidget::Colour;
    EXPECT_EQ(gui::LedWidget::from_flag_colour("VERT"), C::green);
    EXPECT_EQ(gui::LedWidget::from_flag_colour("JAUNE"), C::yellow);
    EXPECT_EQ(gui::LedWidget::from_flag_colour("ROUGE"), C::red);
    // A name that is not one of the three mapped above falls back to grey.
    EXPECT_EQ(gui::LedWidget::from_flag_colour("BLEU"), C::grey);
}

TEST(LedWidget, LitLampIsBrighterThanDarkOneAndShowsItsHue) {
    gui::LedWidget led(15, gui::LedWidget::Colour::red, false);
    EXPECT_EQ(led.diameter(), 15);
    const QColor dark = centre_pixel(led);
    led.set_on(true);
    const QColor lit = centre_pixel(led);
    EXPECT_GT(lit.value(), dark.value());
    EXPECT_GT(lit.red(), 2 * lit.green());
    led.set_state(gui::LedWidget::Colour::green, true);
    const QColor green = centre_pixel(led);
    EXPECT_GT(green.green(), 2 * green.red());
}

}  // namespace
