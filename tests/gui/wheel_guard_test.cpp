// The program's application object keeps the mouse wheel off spin boxes and
// combo boxes the user has not put the focus in.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds one downward wheel notch (angle delta -120, one standard step) at the widget's centre. It
// sends the event straight to the widget, so no real mouse or window focus is needed to deliver
// it.
void turn_wheel_down(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

TEST(WheelGuard, OnlyAFocusedSpinOrComboBoxTakesTheWheel) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* elsewhere = new QLineEdit;
    auto* spin = new QSpinBox;
    spin->setRange(0, 9999);
    spin->setValue(5145);
    auto* decimal = new QDoubleSpinBox;
    decimal->setValue(12.5);
    auto* combo = new QComboBox;
    combo->addItems({"one", "two", "three"});
    combo->setCurrentIndex(1);
    // The casts give the braced list a single element type, QWidget*, so one loop can add all four
    // fields to the layout.
    for (QWidget* w : {static_cast<QWidget*>(elsewhere), static_cast<QWidget*>(spin), static_cast<QWidget*>(decimal),
                       static_cast<QWidget*>(combo)})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Each case reads its field's value as text, so one before/after comparison covers both spin
    // boxes and the combo box.
    const struct {
        const char* what;
        QWidget* field;
        std::function<QString()> value;
    } cases[] = {
        {"spin box", spin, [&] { return spin->text(); }},
        {"decimal spin box", decimal, [&] { return decimal->text(); }},
        {"combo box", combo, [&] { return combo->currentText(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A wheel must not hand the field the focus on its way.
        EXPECT_EQ(c.field->focusPolicy(), Qt::StrongFocus);
        // The focus is first put in the line edit, so the wheel reaches a field that does not hold
        // it. Its value must stay as it was, and it must not take the focus either.
        elsewhere->setFocus();
        const QString before = c.value();
        turn_wheel_down(c.field);
        EXPECT_EQ(c.value(), before);
        EXPECT_FALSE(c.field->hasFocus());

        // Once the field has the focus, the same notch must change the value. For example, the
        // spin box steps from 5145 to 5144.
        c.field->setFocus();
        ASSERT_TRUE(c.field->hasFocus());
        turn_wheel_down(c.field);
        EXPECT_NE(c.value(), before);
    }
}

}  // namespace
