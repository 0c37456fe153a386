// Where Qt may load plugins from: only where Qt itself was installed (the single file has its
// plugins inside it and loads none), never the folder of the executable nor one a qt.conf beside
// it names. A file planted there (an image-format plugin, say) would otherwise run inside the
// installer, as root too, at the first picture read.
#pragma once

#include <QStringList>

namespace heyu {

// The plugin folders to use: Qt's own (none in a static build), after the folders of
// QT_PLUGIN_PATH when the process does not run as root.
QStringList OwnPluginFolders();

// Call before the application object exists: drops QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH
// when running as root and sets the library paths to OwnPluginFolders(). Their constructor adds
// the executable's folder again, so the paths are set once more inside it (a pre-routine), before
// any plugin but the platform's is loaded; the platform plugin is looked for in Qt's folder first.
void UseOnlyQtsOwnPlugins();

} // namespace heyu
