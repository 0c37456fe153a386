#include "shell/folder_browser.h"

#include <QFileDialog>

#include <utility>

namespace heyu {

namespace {
FolderBrowser& Slot() {
    static FolderBrowser browser;
    return browser;
}
} // namespace

FolderBrowser SetFolderBrowser(FolderBrowser browser) {
    return std::exchange(Slot(), std::move(browser));
}

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    if (const FolderBrowser& browser = Slot())
        return browser(owner, title, startFolder);
    return QFileDialog::getExistingDirectory(owner, title, startFolder);
}

} // namespace heyu
