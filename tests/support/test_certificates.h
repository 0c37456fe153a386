// A certificate authority of one test's own, made with the openssl command-line tool, and the
// server certificates it signs. Nothing outside the test trusts it: a client verifies against it
// only when told to use ca() as its bundle.
#pragma once

#include <QString>

namespace heyu::test {

class TestCertificates {
public:
    // Creates the authority's key and certificate in `dir`. Fails the current test when openssl
    // cannot make them.
    explicit TestCertificates(const QString& dir);

    bool ok() const { return m_ok; }
    // The authority's certificate (PEM): the bundle a client that trusts it is given.
    QString ca() const { return m_dir + "/ca.pem"; }

    // Issues a server certificate `name`.pem with key `name`.key for `subjectAltName` (for example
    // "IP:127.0.0.1" or "DNS:mirror.example"); false, with a test failure, when openssl fails.
    bool issue(const QString& name, const QString& subjectAltName);
    QString certificate(const QString& name) const { return m_dir + "/" + name + ".pem"; }
    QString key(const QString& name) const { return m_dir + "/" + name + ".key"; }

private:
    QString m_dir;
    bool m_ok = false;
};

} // namespace heyu::test
