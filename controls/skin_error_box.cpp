#include "controls/skin_error_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

namespace heyu {

void ShowSkinErrorBox(const QString& message) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    // Titled with the program's file name, the application's name before the window renames it.
    const QString title = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::Ok);
    box.exec();
}

} // namespace heyu
