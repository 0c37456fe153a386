/*
 * Tries the mirrors of a manifest one by one and reports what each delivers. CheckMirrors measures
 * the connect time, asks for the file without its body, and then either judges the announced size
 * (quick) or downloads and hashes the package. What it learns gathers in a MirrorRow, which
 * Problem reduces to one reason or to nothing; only a row without a reason is ok. The mirror with
 * the best connect time is then chosen, and FormatTable and FormatJson render the finished result
 * without asking the network again.
 */
#include "publish/mirror_check.h"

#include "engine/connect_probe.h"
#include "engine/downloader.h"
#include "engine/settings.h"
#include "install/package_check.h"
#include "platform/enum_names.h"
#include "platform/text.h"
#include "publish/printable.h"
#include "publish/quiet_stderr.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace heyu::publish {

namespace {

// A request without body still hands libcurl's description of the file (FTP) to the write
// callback; nothing of it is wanted.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    // Claiming every byte as taken keeps the transfer going: libcurl treats a smaller count as a
    // write error and aborts.
    return size * count;
}

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// The answer to a request without body (HTTP HEAD, FTP SIZE).
struct BodilessAnswer {
    QString status;
    bool ok = false;
    std::int64_t size = -1;
    QString redirect;
};

// Performs one blocking request and sorts its outcome into status text, success, size and redirect
// target. Failures come back in the status too, with ok left false and size -1, so the caller
// needs no separate error path.
BodilessAnswer AskWithoutBody(const QString& url) {
    // A function-local static runs the global initialisation once per process and remembers its
    // outcome, so a failure there is reported for each later mirror as well.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    BodilessAnswer answer;
    const std::unique_ptr<CURL, EasyCleanup> curl(initialised ? curl_easy_init() : nullptr);
    if (!curl) {
        answer.status = QStringLiteral("libcurl cannot be started");
        return answer;
    }
    const ServerSettings& settings = Settings();
    const QByteArray narrow = url.toUtf8();
    // Each option is required: without the protocol list, say, the answer would not be the one
    // the installer gets.
    CURLcode refused = CURLE_OK;
    // Keeps the first refusal and lets the remaining options pass through, so that one test after
    // the list covers them all and names the option error that came first.
    const auto set = [&](CURLoption option, auto value) {
        if (const CURLcode code = curl_easy_setopt(curl.get(), option, value); code != CURLE_OK && !refused)
            refused = code;
    };
    set(CURLOPT_URL, narrow.constData());
    set(CURLOPT_NOBODY, 1L);
    set(CURLOPT_WRITEFUNCTION, &Discard);
    set(CURLOPT_HEADERFUNCTION, &Discard);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.downloadConnectTimeoutS));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.downloadStallTimeoutS));
    if (refused != CURLE_OK) {
        answer.status =
            QStringLiteral("libcurl refused an option: ") + QString::fromUtf8(curl_easy_strerror(refused));
        return answer;
    }
    const CURLcode result = curl_easy_perform(curl.get());

    long code = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    const char* scheme = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_SCHEME, &scheme);
    const bool ftp = scheme && QByteArray(scheme).compare("ftp", Qt::CaseInsensitive) == 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const char* redirect = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &redirect);

    // Code 0 means no server reply was received, so libcurl's error text is all there is to show.
    // A failed FTP transfer also gets that text, with the reply code appended, as in "... (FTP
    // 550)". An HTTP error keeps its code and is handled below.
    if (code == 0 || (ftp && result != CURLE_OK)) {
        answer.status = QString::fromUtf8(curl_easy_strerror(result));
        if (code != 0)
            answer.status += QStringLiteral(" (FTP %1)").arg(code);
        return answer;
    }
    answer.status = QStringLiteral("%1 %2").arg(ftp ? u"FTP" : u"HTTP").arg(code);
    // Redirects are not followed, libcurl's default, so a 301 arrives here as the final answer: ok
    // stays false and the target lands in redirect. FTP reply codes follow another scheme, so
    // there the transfer result decides alone.
    answer.ok = ftp ? result == CURLE_OK : (result == CURLE_OK && code >= 200 && code < 300);
    // libcurl gives -1 when the server announced no length; a length of 0 is a real answer and is
    // kept.
    answer.size = length >= 0 ? static_cast<std::int64_t>(length) : -1;
    if (redirect)
        answer.redirect = QString::fromUtf8(redirect);
    return answer;
}

// Why an installation from this mirror would not be verified, or nothing when it would. A full
// check judges the bytes the installer's downloader got, as the installer does; the bodiless
// answer only explains a failure (a server may refuse HEAD and still serve the file).
QString Problem(const MirrorRow& row, const CheckOptions& options, const PackageStatement& statement) {
    if (row.latency < 0)
        return QStringLiteral("no TCP connection");
    // An absent signature verdict counts as holding, because without keys none is ever set. With
    // keys, the NotChecked test below still stops a mirror whose package was never hashed.
    const bool signatureHolds = !row.signature || *row.signature == SignatureVerdict::Valid;
    // Without keys only an MD5 match verifies. With keys a valid signature is enough when the
    // manifest has no MD5, but an MD5 that is present must still match.
    const bool verified = options.keys.empty() ? row.md5 == Md5Verdict::Match
                                               : signatureHolds && row.md5 != Md5Verdict::Mismatch &&
                                                     row.md5 != Md5Verdict::NotChecked;
    // Comes before the redirect and status tests on purpose: a server that answers HEAD with 405
    // but delivers the right package has no problem in a full check.
    if (!options.quick && verified)
        return QString();
    if (!row.redirect.isEmpty())
        return QStringLiteral("redirects (the installer does not follow)");
    if (!row.statusOk)
        return QStringLiteral("answers %1").arg(row.status);
    // A quick check has no bytes to judge: md5 is still NotChecked here, so this branch must
    // return before the MD5 tests below, which would otherwise fail every mirror.
    if (options.quick) {
        if (row.size < 0)
            return QStringLiteral("announces no size");
        if (!signatureHolds)
            return QStringLiteral("signature %1").arg(QString::fromLatin1(VerdictName(*row.signature)));
        if (!statement.isEmpty() && statement.size != QString::number(row.size))
            return QStringLiteral("size differs from the signed %1").arg(statement.size);
        return QString();
    }
    if (row.md5 == Md5Verdict::NotChecked)
        return QStringLiteral("nothing could be downloaded to check");
    if (row.md5 == Md5Verdict::Mismatch)
        return QStringLiteral("MD5 differs");
    if (!signatureHolds)
        return QStringLiteral("signature %1").arg(QString::fromLatin1(VerdictName(*row.signature)));
    // Only one case gets this far: no keys were given, and the package was hashed but the manifest
    // had no MD5 to compare it with.
    return QStringLiteral("no MD5 in the manifest: the package would run unchecked");
}

// Ticks are nanoseconds, so 12345678 is shown as "12.3 ms"; a negative value means unreachable and
// becomes a dash.
QString LatencyText(std::int64_t ticks) {
    if (ticks < 0)
        return QStringLiteral("-");
    return QStringLiteral("%1 ms").arg(static_cast<double>(ticks) / 1e6, 0, 'f', 1);
}

QString SignatureText(const MirrorRow& row) {
    return row.signature ? QString::fromLatin1(VerdictName(*row.signature)) : QStringLiteral("-");
}

} // namespace

// NotChecked has no entry in the table. FormatJson tests for it beforehand and writes null instead
// of asking for a name.
const char* Md5VerdictName(Md5Verdict verdict) {
    static constexpr EnumName<Md5Verdict> kNames[] = {
        {Md5Verdict::Match, "match"},
        {Md5Verdict::Mismatch, "mismatch"},
        {Md5Verdict::NoDigest, "none"},
    };
    return NameOf(kNames, verdict, "-");
}

// The test for rows is needed because all_of is true for an empty range, and a check of no mirrors
// must not count as a success.
bool CheckResult::allOk() const {
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const MirrorRow& r) { return r.ok; });
}

// Adds exactly one row per entry, in order, also for unreachable mirrors. A row's index therefore
// equals its position, which FormatTable relies on when it looks up the chosen row.
CheckResult CheckMirrors(const std::vector<MirrorEntry>& entries, const CheckOptions& options,
                         const CheckProgress& progress) {
    CheckResult result;
    // Lives for the whole check and is deleted with its contents on return. If it cannot be
    // created, full checks download nothing and their md5 stays NotChecked, which Problem reports.
    QTemporaryDir scratch;
    const int count = static_cast<int>(entries.size());
    for (int i = 0; i < count; ++i) {
        const MirrorEntry& entry = entries[static_cast<std::size_t>(i)];
        MirrorRow row;
        row.index = i;
        row.url = entry.url;
        // The callback may be empty, and calling an empty std::function throws, hence the test.
        const auto step = [&](const char* what) {
            if (progress)
                progress(i, count, QString::fromLatin1(what));
        };

        step("connecting");
        row.latency = MeasureConnectLatency(entry.url);
        if (row.latency < 0) {
            // The installer never downloads from an unreachable mirror while another answers.
            row.status = QStringLiteral("unreachable");
            row.problem = Problem(row, options, entry.sign);
            result.rows.push_back(row);
            continue;
        }

        step("asking");
        const BodilessAnswer answer = AskWithoutBody(entry.url);
        row.status = answer.status;
        row.statusOk = answer.ok;
        row.redirect = answer.redirect;

        // Only the announced size is known here, so the statement is checked without package
        // facts; Problem compares its signed size with the announced one.
        if (options.quick) {
            row.size = answer.size;
            if (!options.keys.empty())
                row.signature = CheckStatement(entry.sign, options.keys, options.nowUnix, std::nullopt);
        } else if (scratch.isValid()) {
            step("downloading");
            const QString file = scratch.filePath(QStringLiteral("package"));
            CDownloader downloader;
            // The lambda limits QuietStderr to the download itself, so the progress reports before
            // and after it are made outside its scope.
            const bool created = [&] {
                const QuietStderr quiet;
                return downloader.Download(entry.url, file, WindowHandle{}) != 0;
            }();
            if (created) {
                step("hashing");
                PackageSha256 sha256;
                const PackageDigest md5 = PackageMd5Hex(file, &sha256);
                const PackageFacts facts = sha256.finish();
                // The facts count only after a complete read. Otherwise size and md5 keep their
                // defaults, and the mirror is reported as one from which nothing could be checked.
                if (md5.read == PackageRead::Whole) {
                    row.size = facts.size;
                    // Compared as the installer compares.
                    row.md5 = entry.md5.isEmpty()           ? Md5Verdict::NoDigest
                              : SameMd5(md5.hex, entry.md5) ? Md5Verdict::Match
                                                            : Md5Verdict::Mismatch;
                    // Unlike the quick check, this passes the size and SHA-256 of the delivered
                    // bytes, so the statement is judged against this mirror's own package.
                    if (!options.keys.empty())
                        row.signature = CheckStatement(entry.sign, options.keys, options.nowUnix, facts);
                }
            }
            // Every mirror downloads to the same name. Removing the file each round keeps one
            // mirror's bytes from being hashed as the next one's and holds disk use to one
            // package.
            QFile::remove(file);
        }
        row.problem = Problem(row, options, entry.sign);
        row.ok = row.problem.isEmpty();
        result.rows.push_back(row);
    }

    // The installer's ranking picks the mirror: the shortest connect, the first listed among equal
    // ones, an unreachable mirror (-1) only when no other answered.
    const auto ranksBefore = [](const MirrorRow& a, const MirrorRow& b) {
        // The leading flag is needed because -1 would otherwise sort before every real time. With
        // latencies -1, 8, 5 and 5, the flag puts the first mirror last, and min_element returns
        // index 2, the earlier of the two fives.
        return std::make_tuple(a.latency < 0, a.latency) < std::make_tuple(b.latency < 0, b.latency);
    };
    const auto best = std::min_element(result.rows.begin(), result.rows.end(), ranksBefore);
    if (best != result.rows.end())
        result.chosen = best->index;
    return result;
}

// Builds the text in one pass: header, a line per mirror with indented notes under it, the chosen
// mirror, and a closing count of the rows that are not ok.
QString FormatTable(const CheckResult& result, const CheckOptions& options) {
    // Column widths; the URL comes last and takes what it needs.
    constexpr int kIndex = 2, kConnect = 12, kStatus = 20, kSize = 11, kMd5 = 8, kSignature = 14, kOk = 3;
    // A cell never grows past its column: a long text is cut with an ellipsis (the row's notes
    // below it give the whole), so every column stays where the header puts it.
    const auto cell = [](const QString& text, int width) {
        // Made printable before it is measured, so the width is that of the text actually shown. A
        // 25-character status in the 20-wide column becomes 19 characters and the ellipsis.
        const QString shown = PrintableText(text);
        return shown.size() <= width ? shown : shown.left(width - 1) + QStringLiteral("…");
    };
    QString out;
    const auto line = [&](const QString& a, const QString& b, const QString& c, const QString& d,
                          const QString& e, const QString& f, const QString& g, const QString& h) {
        // Negative widths align to the left. The URL has to be the last argument: each arg call
        // scans the text inserted so far for place markers, and an escape such as %20 in a URL
        // would be taken for one.
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(cell(a, kIndex), kIndex)
                   .arg(cell(b, kConnect), -kConnect)
                   .arg(cell(c, kStatus), -kStatus)
                   .arg(cell(d, kSize), -kSize)
                   .arg(cell(e, kMd5), -kMd5)
                   .arg(cell(f, kSignature), -kSignature)
                   .arg(cell(g, kOk), -kOk)
                   .arg(PrintableText(h));
    };
    line(QStringLiteral("#"), QStringLiteral("connect"), QStringLiteral("status"), QStringLiteral("size"),
         QStringLiteral("md5"), QStringLiteral("signature"), QStringLiteral("ok"), QStringLiteral("url"));
    for (const MirrorRow& row : result.rows) {
        line(QString::number(row.index), LatencyText(row.latency), row.status,
             row.size >= 0 ? QString::number(row.size) : QStringLiteral("-"),
             QString::fromLatin1(Md5VerdictName(row.md5)), SignatureText(row), row.ok ? u"yes"_qs : u"no"_qs,
             row.url);
        // The full status is repeated only when the column cut it and the problem does not already
        // quote it, as "answers ..." does.
        if (PrintableText(row.status).size() > kStatus && !row.problem.contains(row.status))
            out += QStringLiteral("   status: %1\n").arg(PrintableText(row.status));
        if (!row.redirect.isEmpty())
            out += QStringLiteral("   redirects to %1; the installer does not follow\n")
                       .arg(PrintableText(row.redirect));
        if (!row.problem.isEmpty())
            out += QStringLiteral("   %1\n").arg(PrintableText(row.problem));
    }
    if (result.chosen >= 0) {
        const MirrorRow& chosen = result.rows[static_cast<std::size_t>(result.chosen)];
        out += QStringLiteral("installer would choose: %1 %2\n")
                   .arg(chosen.index)
                   .arg(PrintableText(chosen.url));
    }
    const auto bad =
        std::count_if(result.rows.begin(), result.rows.end(), [](const MirrorRow& r) { return !r.ok; });
    const QString what = options.quick ? QStringLiteral("answer with the right size")
                                       : QStringLiteral("give a verified installation");
    if (bad == 0)
        out += QStringLiteral("all %1 mirrors %2\n").arg(result.rows.size()).arg(what);
    else
        out += QStringLiteral("%1 of %2 mirrors do not %3\n").arg(bad).arg(result.rows.size()).arg(what);
    return out;
}

// Each mirror object carries the same set of keys; an unknown or absent value is written as null,
// not left out, so scripts need not test for a key. Texts go in as they are, without the
// PrintableText pass the table uses.
QByteArray FormatJson(const QString& source, const CheckResult& result, const CheckOptions& options) {
    QJsonArray mirrors;
    for (const MirrorRow& row : result.rows) {
        QJsonObject o;
        o[u"index"_qs] = row.index;
        o[u"url"_qs] = row.url;
        o[u"connect_ms"_qs] =
            row.latency >= 0 ? QJsonValue(static_cast<double>(row.latency) / 1e6) : QJsonValue();
        o[u"status"_qs] = row.status;
        // JSON numbers are doubles here, which hold whole byte counts exactly up to 2^53.
        o[u"size"_qs] = row.size >= 0 ? QJsonValue(static_cast<double>(row.size)) : QJsonValue();
        o[u"redirect"_qs] = row.redirect.isEmpty() ? QJsonValue() : QJsonValue(row.redirect);
        o[u"md5"_qs] = row.md5 == Md5Verdict::NotChecked ? QJsonValue() : QJsonValue(Md5VerdictName(row.md5));
        o[u"signature"_qs] = row.signature ? QJsonValue(VerdictName(*row.signature)) : QJsonValue();
        o[u"ok"_qs] = row.ok;
        o[u"problem"_qs] = row.problem.isEmpty() ? QJsonValue() : QJsonValue(row.problem);
        mirrors.append(o);
    }
    QJsonObject top;
    top[u"source"_qs] = source;
    top[u"quick"_qs] = options.quick;
    // The number of keys, not the keys: 0 tells a reader that the signature fields are null
    // because none were checked.
    top[u"keys"_qs] = static_cast<int>(options.keys.size());
    top[u"mirrors"_qs] = mirrors;
    top[u"chosen"_qs] = result.chosen >= 0 ? QJsonValue(result.chosen) : QJsonValue();
    top[u"all_ok"_qs] = result.allOk();
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace heyu::publish
