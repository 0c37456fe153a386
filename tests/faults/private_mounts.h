// Mounts for the disk faults. They are made in a mount namespace private to the calling thread
// and to the threads and processes it starts afterwards (the install worker, the setup program),
// so nothing shows outside the test, and a test that dies leaves no mount behind.
#pragma once

#include <QString>
#include <QStringList>

namespace heyu::test {

class PrivateMounts {
public:
    // Whether mounts can be made: root, and the calling thread could be moved into a private mount
    // namespace (done once, on the first call).
    static bool Available();

    PrivateMounts() = default;
    ~PrivateMounts(); // unmounts what it mounted, newest first
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    bool mountTmpfs(const QString& dir, const char* size);
    bool bindReadOnly(const QString& dir);

private:
    QStringList m_mounted;
};

} // namespace heyu::test
