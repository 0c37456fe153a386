#include "controls/skin_error_box.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace heyu {

void ShowSkinErrorBox(const QString& message) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), message, QMessageBox::Ok);
    box.exec();
}

} // namespace heyu
