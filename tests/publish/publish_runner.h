// Runs the heyu-publish program built with the tests and collects what it said.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace heyu::test {

struct PublishRun {
    int exitCode = -1; // -1 when it did not start or crashed
    QByteArray out;
    QByteArray err;
};

PublishRun RunPublish(const QStringList& args, const QString& workingDir, int timeoutMs = 60000);

} // namespace heyu::test
