/*
 * Makes a throwaway certificate authority and server certificates by running the openssl tool,
 * with files in one folder. The constructor creates the authority and records success in m_ok;
 * issue() needs that key and certificate and returns false without them. Each openssl run goes
 * through RunOpenssl, which turns a failure into a test failure.
 */
#include "test_certificates.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStringList>

namespace heyu::test {

namespace {

// P-256 keys: made in milliseconds, and accepted by every TLS library the client may use.
const QStringList kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

bool RunOpenssl(const QStringList& args) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    // waitForFinished is also false when openssl could not be started; the output is then empty
    // and errorString gives the reason.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString()
                      << " failed: " << openssl.readAll().toStdString()
                      << openssl.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace

TestCertificates::TestCertificates(const QString& dir) : m_dir(dir) {
    if (!QDir().mkpath(dir)) {
        ADD_FAILURE() << "cannot create " << dir.toStdString();
        return;
    }
    m_ok = RunOpenssl(QStringList{"req", "-x509"} + kNewKey +
                      QStringList{"-keyout", m_dir + "/ca.key", "-out", ca(), "-days", "2", "-subj",
                                  "/CN=Heyu Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestCertificates::issue(const QString& name, const QString& subjectAltName) {
    if (!m_ok)
        return false;
    const QString request = m_dir + "/" + name + ".csr";
    const QString extensions = m_dir + "/" + name + ".ext";
    if (!WriteFile(extensions, QStringLiteral("basicConstraints=CA:FALSE\n"
                                              "extendedKeyUsage=serverAuth\n"
                                              "subjectAltName=%1\n")
                                   .arg(subjectAltName)
                                   .toUtf8())) {
        ADD_FAILURE() << "cannot write " << extensions.toStdString();
        return false;
    }
    // The first run makes the key and the request, the second signs the request with the
    // authority's key; && skips the signing when there is no request.
    return RunOpenssl(QStringList{"req", "-new"} + kNewKey +
                      QStringList{"-keyout", key(name), "-out", request, "-subj", "/CN=" + name}) &&
           RunOpenssl({"x509", "-req", "-in", request, "-CA", ca(), "-CAkey", m_dir + "/ca.key",
                       "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", certificate(name)});
}

} // namespace heyu::test
