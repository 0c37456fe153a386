/*
 * Routes folder requests through one replaceable slot whose initial function opens Qt's directory
 * dialog.
 */
#include "shell/folder_browser.h"

#include <QFileDialog>

namespace heyu {

namespace {
ServiceSlot<QString(QWidget*, const QString&, const QString&)>& Browser() {
    // Constructed on first use, so a replacement made during another file's static initialisation
    // still finds the slot ready.
    static ServiceSlot<QString(QWidget*, const QString&, const QString&)> slot(
        [](QWidget* owner, const QString& title, const QString& startFolder) {
            return QFileDialog::getExistingDirectory(owner, title, startFolder);
        });
    return slot;
}
} // namespace

FolderBrowser SetFolderBrowser(FolderBrowser browser) {
    return Browser().replace(std::move(browser));
}

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    return Browser()(owner, title, startFolder);
}

} // namespace heyu
