// The folder browser of the location page. Tests replace it, so that none ever opens a modal box.
#pragma once

#include "platform/service_slot.h"

#include <QString>
#include <QWidget>

namespace heyu {

// Returns the chosen folder, or an empty string when the user cancelled. The browser opens at
// `startFolder`.
using FolderBrowser =
    ServiceSlot<QString(QWidget* owner, const QString& title, const QString& startFolder)>::Function;

// Replaces the browser (empty: the system's folder dialog). Returns the previous one.
FolderBrowser SetFolderBrowser(FolderBrowser browser);

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder);

} // namespace heyu
