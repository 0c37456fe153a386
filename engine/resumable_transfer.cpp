/*
 * Runs one libcurl transfer that extends a partial file and sorts its outcome into an AttemptEnd.
 * TransferAttempt trims the file to the known prefix, asks for the rest and blocks in
 * easy_perform, during which the callbacks share one Attempt. Header lines gather validators; the
 * first body block makes BeginBody decide whether the file is continued, restarted or refused, and
 * later blocks are appended. A callback that refuses the body leaves its reason in Attempt::stop,
 * which Judge consults before curl's own code. The caller's TransferState is updated in place, so
 * it describes the file even after a broken attempt.
 */
#include "engine/resumable_transfer.h"

#include "engine/curl_library.h"
#include "engine/curl_trace.h"
#include "engine/settings.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <curl/curl.h>

#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace heyu {

namespace {

// The same restrictions and receive size as every transfer of the engine (engine/downloader.cpp says
// why): a manifest in clear text must not name any other scheme, redirects included.
constexpr char kTransferProtocols[] = "http,https,ftp";
constexpr long kReceiveBufferBytes = 512 * 1024;

struct SlistFree {
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

// Why the write callback stopped the transfer.
enum class Stop { None, ErrorStatus, TooLarge, DiskFull, WriteFailed, RecordFailed };

// Reached by the callbacks through their userData pointers, so it must stay in place until
// easy_perform returns. TransferAttempt initialises it by position: a field added or moved here
// has to be matched there.
struct Attempt {
    const CurlLibrary* lib;
    CURL* curl;
    const AttemptRequest& request;
    TransferState& state;
    qint64 offset; // the byte the request asked to start from
    bool bodyKnown = false;
    Stop stop = Stop::None;
    // Counts this attempt's bytes alone: resuming at 1000 and writing 500 gives 500 here and 1500
    // in state.have.
    qint64 received = 0;
    qint64 shown = 0;
    // The current answer's header fields (reset at every status line: redirects, 100 Continue).
    QByteArray etag, lastModified, contentRange;
};

// `name` must be lowercase, since the line's field name is lowered before the comparison. The cut
// is at the first colon, so the colons in a date's time stay in the value. An empty result means
// another field or an empty value.
QByteArray HeaderValue(const QByteArray& line, const char* name) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != name)
        return {};
    return line.mid(colon + 1).trimmed();
}

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& a = *static_cast<Attempt*>(userData);
    const QByteArray line(data, qsizetype(size * count));
    // A field that just an earlier answer carried would otherwise be stored as a validator of this
    // body.
    if (line.startsWith("HTTP/")) {
        a.etag.clear();
        a.lastModified.clear();
        a.contentRange.clear();
    } else if (QByteArray v = HeaderValue(line, "etag"); !v.isEmpty()) {
        a.etag = v;
    } else if (QByteArray v = HeaderValue(line, "last-modified"); !v.isEmpty()) {
        a.lastModified = v;
    } else if (QByteArray v = HeaderValue(line, "content-range"); !v.isEmpty()) {
        a.contentRange = v;
    }
    // Any other count makes libcurl abort the transfer.
    return size * count;
}

bool IsHttp(const Attempt& a) {
    const char* scheme = nullptr;
    return a.lib->easy_getinfo(a.curl, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
           (::strcasecmp(scheme, "http") == 0 || ::strcasecmp(scheme, "https") == 0);
}

// "bytes <first>-<last>/<total>": the first byte and the whole size (0 when "*").
bool ParseContentRange(const QByteArray& value, qint64& first, qint64& total) {
    if (!value.startsWith("bytes "))
        return false;
    const QByteArray range = value.mid(6);
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    bool ok = false;
    first = range.left(dash).toLongLong(&ok);
    if (!ok)
        return false;
    const QByteArray t = range.mid(slash + 1);
    // For "*", `ok` keeps the true of the first number's conversion.
    total = t == "*" ? 0 : t.toLongLong(&ok);
    return ok;
}

// Both calls are needed: ftruncate does not move the file position, and writing on from the old
// one would leave a hole at the start.
bool StartFromZero(Attempt& a) {
    if (::ftruncate(a.request.fd, 0) != 0 || ::lseek(a.request.fd, 0, SEEK_SET) != 0)
        return false;
    a.state.have = 0;
    a.state.restarted = true;
    a.shown = 0; // the bar goes back only here, and the status line says why
    return true;
}

// The first block of the body: decides whether it continues the file, replaces it, or is no body
// of ours at all, before any byte is written.
Stop BeginBody(Attempt& a) {
    a.bodyKnown = true;
    const bool http = IsHttp(a);
    // Stays -1 when the length is unknown, which keeps it apart from an announced length of 0.
    curl_off_t announced = -1;
    a.lib->easy_getinfo(a.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    qint64 total = 0;
    if (http) {
        long status = 0;
        a.lib->easy_getinfo(a.curl, CURLINFO_RESPONSE_CODE, &status);
        // CURLOPT_FAILONERROR already ends answers from 400 up; this also keeps the body of, say,
        // a 302 out of the package file.
        if (status < 200 || status > 299)
            return Stop::ErrorStatus;
        qint64 first = 0;
        // With offset 500, a 206 with "bytes 500-999/1000" continues the file and makes the total
        // 1000.
        if (status == 206 && ParseContentRange(a.contentRange, first, total) && first == a.offset) {
            // The rest of the same body.
        } else {
            // The whole body (the range was ignored, or If-Range found the file changed), or a
            // range that is not the one asked for: the file starts again.
            if (a.offset > 0) {
                RunLog(QStringLiteral("the server sends the package from its start (status %1): the "
                                      "partial file is dropped")
                           .arg(status));
                if (!StartFromZero(a))
                    return Stop::WriteFailed;
            }
            total = status == 200 && announced >= 0 ? qint64(announced) : 0;
        }
        // A continued file keeps the validators that came with its first bytes, because those
        // identify the prefix already on disk.
        if (a.offset == 0 || a.state.restarted) {
            a.state.etag = a.etag;
            a.state.lastModified = a.lastModified;
        }
    } else if (announced >= 0) {
        // The announced length is taken as what is still to come: 500 in the file and 500
        // announced make 1000.
        total = a.state.have + qint64(announced);
    }
    a.state.validatorSeen = true;
    if (total > 0)
        a.state.total = total;

    const qint64 whole = a.state.total;
    // With a limit of 1000, an announced 1100 is refused either way, and 900 only if the size is
    // signed. An unknown size passes here and is held to the limit by WriteCallback.
    if (whole > 0 && (whole > a.request.limit || (a.request.sizeIsSigned && whole != a.request.limit))) {
        RunLog(
            (whole > a.request.limit
                 ? QStringLiteral("the server announces %1 bytes, more than the %2 the package may have")
                 : QStringLiteral("the server announces %1 bytes, not the %2 the package is signed to have"))
                .arg(QString::number(whole), QString::number(a.request.limit)));
        return Stop::TooLarge;
    }
    // Refused before the transfer rather than after the disk filled.
    struct statvfs vfs {};
    // With 1000 in all and 400 in the file, 600 must still fit. An unknown size gives no positive
    // need, so the disk check is skipped.
    const qint64 need = (whole > 0 ? whole : 0) - a.state.have;
    if (need > 0 && ::fstatvfs(a.request.fd, &vfs) == 0 &&
        qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < need) {
        RunLog(QStringLiteral("%1 bytes free for the package's remaining %2")
                   .arg(QString::number(qint64(vfs.f_bavail) * qint64(vfs.f_frsize)), QString::number(need)));
        return Stop::DiskFull;
    }
    // Comes last so that nothing is recorded for a body refused above.
    if (a.request.bodyStarts && !a.request.bodyStarts(a.state))
        return Stop::RecordFailed;
    return Stop::None;
}

// Returning less than the block's size is how a callback stops libcurl; `stop` is set first in
// those cases so that Judge knows why.
std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& a = *static_cast<Attempt*>(userData);
    const std::size_t bytes = size * count;
    if (!a.bodyKnown) {
        a.stop = BeginBody(a);
        if (a.stop != Stop::None)
            return 0;
    }
    std::size_t room = bytes;
    // With a limit of 1000 and 900 in the file, a block of 300 has 100 written and then ends the
    // attempt as TooLarge.
    if (a.state.have + qint64(bytes) > a.request.limit)
        room = std::size_t(std::max<qint64>(0, a.request.limit - a.state.have));
    if (!WriteAll(a.request.fd, data, room)) {
        // errno has to be read before any other call can change it. A part of the block that did
        // reach the file is not counted in state.have, so the next attempt's ftruncate cuts it
        // off.
        a.stop = errno == ENOSPC || errno == EDQUOT ? Stop::DiskFull : Stop::WriteFailed;
        return 0;
    }
    a.state.have += qint64(room);
    a.received += qint64(room);
    if (room < bytes) {
        a.stop = Stop::TooLarge;
        return 0;
    }
    return room;
}

// Uses the file's own figures instead of curl's arguments, which cover this transfer and not the
// prefix. Returning 0 lets the transfer go on.
int ProgressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& a = *static_cast<Attempt*>(userData);
    const qint64 total = a.state.total;
    if (total <= 0)
        return 0;
    // Capped at the total and never below what was shown: with 600 shown and 400 in the file, 600
    // stays until the file passes it.
    const qint64 now = std::max(a.shown, std::min(a.state.have, total));
    if (now == a.shown && a.bodyKnown)
        return 0;
    a.shown = now;
    if (IsWindow(a.request.notify))
        PostMessage(a.request.notify, WM_DOWNLOAD_PROGRESS, total, now);
    return 0;
}

// `stop` goes first because curl reports a callback's refusal merely as a write error.
AttemptEnd Judge(const Attempt& a, CURLcode code) {
    switch (a.stop) {
    case Stop::ErrorStatus:
        return AttemptEnd::ServerError;
    case Stop::TooLarge:
        return AttemptEnd::TooLarge;
    case Stop::DiskFull:
        return AttemptEnd::DiskFull;
    case Stop::WriteFailed:
    case Stop::RecordFailed:
        return AttemptEnd::LocalFault;
    case Stop::None:
        break;
    }
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return AttemptEnd::NotStarted;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return AttemptEnd::Untrusted;
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        a.lib->easy_getinfo(a.curl, CURLINFO_RESPONSE_CODE, &status);
        // 416 means the range asked for cannot be served, so the caller should start over rather
        // than count a server failure.
        return status == 416 ? AttemptEnd::NoResume : AttemptEnd::ServerError;
    }
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
        return AttemptEnd::NoResume;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        return AttemptEnd::ServerError;
    default:
        return AttemptEnd::Broken;
    }
    // An answer without a body never reaches BeginBody, so its status is checked here.
    if (IsHttp(a)) {
        long status = 0;
        a.lib->easy_getinfo(a.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            return AttemptEnd::ServerError;
    }
    // Catches a body that ended early without a curl error, such as 900 of 1000 bytes. With no
    // known total there is nothing to compare.
    if (a.state.total > 0 && a.state.have < a.state.total)
        return AttemptEnd::Broken;
    return AttemptEnd::Complete;
}

} // namespace

// Returns made before easy_perform leave `end` at NotStarted and `shown` at the caller's value.
AttemptResult TransferAttempt(const AttemptRequest& request, TransferState& state) {
    AttemptResult result;
    result.shown = request.shown;
    const CurlLibrary* lib = Curl();
    if (!lib)
        return result;
    CurlEasy curl(lib->easy_init());
    if (!curl)
        return result;
    // The file holds exactly the prefix the state names; the attempt appends to it.
    if (::ftruncate(request.fd, state.have) != 0 || ::lseek(request.fd, state.have, SEEK_SET) != state.have)
        return result;

    // `offset` is a copy because state.have grows with the blocks, while BeginBody needs the byte
    // that was asked for.
    Attempt a{lib, curl.get(), request, state, state.have, false, Stop::None, 0, request.shown, {}, {}, {}};
    state.restarted = false;
    const QByteArray url = request.url.toUtf8();
    const ServerSettings& settings = Settings();
    const QByteArray caBundle = ToNativePath(settings.caBundlePath);
    // Offsets count from 0, so 500 bytes held give "500-": from the first missing byte to the end.
    const QByteArray range = QByteArray::number(state.have) + '-';
    std::unique_ptr<curl_slist, SlistFree> headers;
    if (state.have > 0) {
        // If-Range: a body that changed since the first bytes comes whole (200) instead of as the
        // rest of another version. A weak ETag may not be used for it; the date then serves.
        QByteArray validator = state.etag.startsWith("W/") ? QByteArray() : state.etag;
        if (validator.isEmpty())
            validator = state.lastModified;
        if (!validator.isEmpty())
            headers.reset(lib->slist_append(nullptr, ("If-Range: " + validator).constData()));
    }

    bool set = true;
    // After one refusal the remaining options are skipped. easy_setopt is variadic and reads
    // numbers as long, hence the 1L literals and long() casts; a plain int would be passed
    // wrongly.
    const auto opt = [&](CURLoption option, auto value) {
        set = set && lib->easy_setopt(curl.get(), option, value) == CURLE_OK;
    };
    opt(CURLOPT_URL, url.constData());
    opt(CURLOPT_PROTOCOLS_STR, kTransferProtocols);
    opt(CURLOPT_REDIR_PROTOCOLS_STR, kTransferProtocols);
    if (!caBundle.isEmpty())
        opt(CURLOPT_CAINFO, caBundle.constData());
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_CONNECTTIMEOUT, long(settings.downloadConnectTimeoutS));
    // Under 1 byte a second for the stall time ends in a curl time-out, which Judge turns into
    // Broken.
    opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    opt(CURLOPT_LOW_SPEED_TIME, long(settings.downloadStallTimeoutS));
    opt(CURLOPT_FAILONERROR, 1L);
    opt(CURLOPT_WRITEFUNCTION, &WriteCallback);
    opt(CURLOPT_WRITEDATA, &a);
    opt(CURLOPT_HEADERFUNCTION, &HeaderCallback);
    opt(CURLOPT_HEADERDATA, &a);
    // Without this libcurl does not call the progress callback.
    opt(CURLOPT_NOPROGRESS, 0L);
    opt(CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    opt(CURLOPT_XFERINFODATA, &a);
    opt(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    if (state.have > 0)
        opt(CURLOPT_RANGE, range.constData());
    if (headers)
        opt(CURLOPT_HTTPHEADER, headers.get());
    opt(CURLOPT_VERBOSE, 1L);
    // Going on could mean a transfer without its scheme restriction or time limits.
    if (!set) {
        RunLog(QStringLiteral("a transfer option was refused by libcurl: the transfer is not made"));
        return result;
    }
    TraceToRunLog(lib, curl.get());

    const CURLcode code = lib->easy_perform(curl.get());
    LogTransferResult(lib, curl.get(), code);
    result.end = Judge(a, code);
    result.received = a.received;
    result.shown = a.shown;
    // For FTP the response code would be an FTP reply such as 226, so `status` stays 0.
    if (IsHttp(a))
        lib->easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

} // namespace heyu
