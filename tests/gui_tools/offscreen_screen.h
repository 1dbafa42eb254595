// A screen of a chosen size for the offscreen platform, set before the
// QApplication exists: the tool windows fit themselves to the screen they
// open on, and the offscreen platform's own is a small 800 x 600.
#pragma once
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

namespace tools_test {

// Writes the platform's screen description and points QT_QPA_PLATFORM at
// it. Returns the file, to be removed once the QApplication exists; empty
// when it could not be written.
inline QString use_offscreen_screen(int width, int height) {
    const QString path = QDir::temp().filePath(QString("offscreen_screen_%1.json").arg(getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QString(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit().constData(), 1);
    return path;
}

}  // namespace tools_test
