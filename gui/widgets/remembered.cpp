/*
 * The organisation and application names, the latter carrying the build configuration, choose the
 * store that every default QSettings() opens afterwards.
 */
#include "gui/widgets/remembered.h"

#include <QCoreApplication>
#include <QSettings>

namespace gui {

void use_store_of(const std::string& configuration) {
    QCoreApplication::setOrganizationName("flash-service");
    QCoreApplication::setApplicationName("service_software-" + QString::fromStdString(configuration));
}

QVariant remembered(const QString& key) { return QSettings().value(key); }

void remember(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }

}  // namespace gui
