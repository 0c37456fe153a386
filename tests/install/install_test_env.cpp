/*
 * Turns what the HTTP test server logged into records a test can compare, and gives the tests the
 * sample packages' paths and their digests.
 */
#include "install_test_env.h"

#include "engine/md5.h"
#include "test_env.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace heyu::test {

std::vector<LoggedRequest> ReadRequestLog(const QString& logFile) {
    std::vector<LoggedRequest> out;
    for (const QByteArray& line : ReadFile(logFile).split('\n')) {
        // Splitting leaves an empty piece after the final newline; without this skip it would
        // count as one more request with empty fields.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.push_back({o.value("path").toString(), o.value("query").toString(), o.value("target").toString(),
                       o.value("user_agent").toString()});
    }
    return out;
}

QString SampleSetupPath() {
    return QStringLiteral(HEYU_SAMPLE_SETUP);
}
QString SampleSetupFailPath() {
    return QStringLiteral(HEYU_SAMPLE_SETUP_FAIL);
}

QString Md5Of(const QByteArray& bytes) {
    return QString::fromStdString(MD5Hex(bytes.constData(), static_cast<std::int32_t>(bytes.size())));
}

} // namespace heyu::test
