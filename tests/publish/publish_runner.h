// Runs the heyu-publish program built with the tests and collects what it said.
#pragma once

#include "program_run.h"

#include <QString>
#include <QStringList>

namespace heyu::test {

using PublishRun = ProgramRun;

PublishRun RunPublish(const QStringList& args, const QString& workingDir, int timeoutMs = 60000);

} // namespace heyu::test
