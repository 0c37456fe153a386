// heyu-publish: the publisher's side of the installer's mirror manifest.
#include "publish/cli.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.push_back(QString::fromLocal8Bit(argv[i]));
    return heyu::publish::RunCommandLine(args, stdout, stderr);
}
