// Where Qt may load plugins from: only where Qt itself was installed (the single file has its
// plugins inside it and loads none), never the folder of the executable nor one a qt.conf beside
// it names. A file planted there (an image-format plugin, say) would otherwise run inside the
// installer, as root too, at the first picture read.
#pragma once

#include <QStringList>

namespace heyu {

// The plugin folders to use: Qt's own, after the folders of QT_PLUGIN_PATH when the process does
// not run as root; none at all in a static build.
QStringList OwnPluginFolders();

// Call before the application object exists: drops QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH
// when running as root and sets the library paths to OwnPluginFolders(), so that the constructor,
// which looks for the platform plugin and its theme, never searches the executable's folder; the
// paths are set once more inside it (a pre-routine), before any other plugin is looked for.
void UseOnlyQtsOwnPlugins();

} // namespace heyu
