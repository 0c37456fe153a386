// Process-wide settings that must be in place before the application object is made, and the
// ones that need it.
#pragma once

class QCoreApplication;
class QTranslator;

namespace heyu {

// Call first in main, before QApplication exists.
void PrepareApplicationStart();

// Installs Qt's own Simplified Chinese translations (the window's language) into `app`, whatever
// the desktop's locale, and makes Simplified Chinese the default locale, so that standard buttons
// and dialogs speak it. Returns the translator, owned by `app`, or nullptr when no translations
// could be loaded (Qt's English texts remain).
QTranslator* InstallQtTranslations(QCoreApplication* app);

} // namespace heyu
