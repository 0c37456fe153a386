// The classic progress callback (download total and count as doubles) is what the progress
// message carries; libcurl marks it deprecated.
#define CURL_DISABLE_DEPRECATION

#include "engine/downloader.h"

#include "engine/curl_library.h"
#include "engine/curl_options.h"
#include "engine/curl_trace.h"
#include "engine/masked_url.h"
#include "engine/settings.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/temp.h"
#include "platform/unique_fd.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace heyu {

namespace {

// The only schemes a transfer may use, or be redirected to. A manifest arrives in clear text, so
// whatever else it names (file, scp, smb, ldap, ...) must fail before any traffic, as a transfer
// that could not start, instead of copying a local file or talking to some other service. FTPS
// stays refused: HTTPS is the one encrypted scheme a mirror is served over.
constexpr char kTransferProtocols[] = "http,https,ftp";

// Bytes libcurl reads from the connection per pass of its transfer loop: its largest receive
// buffer. With the default 16 KiB every pass (poll, recv, write, progress check) moves little,
// and a fast loopback or LAN transfer spent a fifth more processor time than the curl command
// line (which reads 100 KiB per pass) for the same bytes. The bytes, their order and the options
// that shape the transfer are unchanged.
constexpr long kReceiveBufferBytes = 512 * 1024;

// Truncates toward zero; values no 64-bit integer can hold give 0 instead of undefined behaviour.
qint64 TruncateToInt64(double value) {
    if (!std::isfinite(value) || value <= -9.2e18 || value >= 9.2e18)
        return 0;
    return static_cast<qint64>(value);
}

struct WriteTarget {
    int fd;
    qint64 limit; // 0: none
    qint64 written = 0;
};

// Every byte goes to the file in arrival order. A block that cannot be written (disk full, I/O
// error) stops the transfer: a short count makes libcurl end it, so the file stays a clean prefix
// of the body instead of one with a hole that later blocks close up. A block reaching past the
// size limit is written up to the limit and stops the transfer the same way.
std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& target = *static_cast<WriteTarget*>(userData);
    const std::size_t bytes = size * count;
    std::size_t room = bytes;
    if (target.limit > 0)
        room = static_cast<std::size_t>(std::min<qint64>(qint64(bytes), target.limit - target.written));
    if (!WriteAll(target.fd, data, room))
        return 0;
    target.written += qint64(room);
    return room;
}

int ProgressCallback(void* userData, double downloadTotal, double downloadNow, double /*uploadTotal*/,
                     double /*uploadNow*/) {
    // Full 64-bit counts: a message parameter is that wide here, so packages of 2 GiB and more
    // show their progress like any other.
    const qint64 total = TruncateToInt64(downloadTotal);
    if (total <= 0)
        return 0;
    const WindowHandle window = *static_cast<const WindowHandle*>(userData);
    if (IsWindow(window))
        PostMessage(window, WM_DOWNLOAD_PROGRESS, total, TruncateToInt64(downloadNow));
    return 0;
}

TransferOutcome JudgeTransfer(const CurlLibrary& lib, CURL* curl, CURLcode code) {
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT)
        return TransferOutcome::NotStarted;
    if (code != CURLE_OK)
        return TransferOutcome::Failed;
    const char* scheme = nullptr;
    if (lib.easy_getinfo(curl, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
        (::strcasecmp(scheme, "http") == 0 || ::strcasecmp(scheme, "https") == 0)) {
        long status = 0;
        lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            return TransferOutcome::ErrorStatus;
    }
    return TransferOutcome::Complete;
}

} // namespace

IDownloader::~IDownloader() = default;

CDownloader::CDownloader() = default;

CDownloader::~CDownloader() = default;

int CDownloader::Download(const QString& url, const QString& filePath, WindowHandle notifyWnd) {
    m_transferOutcome = TransferOutcome::NotStarted;
    if (url.isNull() && filePath.isNull())
        return 0;
    m_strUrl = url;
    m_strFilePath = filePath;
    m_hNotifyWnd = notifyWnd;
    RunLog(QStringLiteral("download %1 into %2").arg(MaskedUrl(m_strUrl), m_strFilePath));

    // CREATE_ALWAYS: an existing file is truncated. In the private temporary folder a link is
    // never followed, so nobody can redirect our write elsewhere.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (!m_strFilePath.isEmpty() && IsInTempPath(m_strFilePath))
        flags |= O_NOFOLLOW;
    UniqueFd file(::open(ToNativePath(m_strFilePath).constData(), flags, 0644));
    if (!file) {
        RunLog(QStringLiteral("the target file cannot be created: ") +
               QString::fromLocal8Bit(std::strerror(errno)));
        return 0;
    }

    const CurlLibrary* lib = Curl();
    if (!lib)
        return 1;
    CurlEasy curl(lib->easy_init());
    if (!curl)
        return 1;

    // The URLs this system meets are plain ASCII; UTF-8 is the narrow form libcurl takes.
    const QByteArray narrowUrl = m_strUrl.toUtf8();
    const char* urlText = m_strUrl.isNull() ? nullptr : narrowUrl.constData();
    WriteTarget target{file.get(), m_sizeLimit};
    // The progress callback's own copy; it outlives the transfer, which ends within this call.
    const WindowHandle notify = GetNotifyWnd();
    const ServerSettings& settings = Settings();

    CurlOptions options(lib, curl.get());
    options.require(CURLOPT_URL, urlText);
    options.require(CURLOPT_PROTOCOLS_STR, kTransferProtocols);
    options.require(CURLOPT_REDIR_PROTOCOLS_STR, kTransferProtocols);
    // An HTTPS peer is verified (libcurl's default, never turned off) against the system's
    // certificate store, or against the one bundle the settings name instead. A certificate that
    // does not verify ends the transfer before any byte of the body is written.
    const QByteArray caBundle = ToNativePath(settings.caBundlePath);
    if (!caBundle.isEmpty())
        options.require(CURLOPT_CAINFO, caBundle.constData());
    // The worker's transfer and the window's quit report can run at once on two threads; without
    // this each would change and restore the process-wide signal handling around its transfer,
    // racing the other.
    options.require(CURLOPT_NOSIGNAL, 1L);
    options.require(CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.downloadConnectTimeoutS));
    options.require(CURLOPT_WRITEFUNCTION, &WriteCallback);
    options.require(CURLOPT_WRITEDATA, &target);
    options.prefer(CURLOPT_NOPROGRESS, 0L);
    options.prefer(CURLOPT_PROGRESSFUNCTION, &ProgressCallback);
    options.prefer(CURLOPT_PROGRESSDATA, &notify);
    options.prefer(CURLOPT_VERBOSE, 1L);
    TraceToRunLog(lib, curl.get());
    options.prefer(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // Less than one byte a second over the stall time ends the transfer: a silent peer cannot hold
    // the worker forever, and the file is judged like that of any transfer broken off.
    options.require(CURLOPT_LOW_SPEED_LIMIT, 1L);
    options.require(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.downloadStallTimeoutS));
    if (m_timeLimitS > 0)
        options.require(CURLOPT_TIMEOUT, static_cast<long>(m_timeLimitS));
    if (!options.complete())
        return 1;

    // The result still says only that the file was created; how the transfer went is kept for
    // callers that have no digest to judge the file by.
    const CURLcode code = lib->easy_perform(curl.get());
    LogTransferResult(lib, curl.get(), code);
    m_transferOutcome = JudgeTransfer(*lib, curl.get(), code);
    return 1;
}

WindowHandle CDownloader::GetNotifyWnd() {
    return m_hNotifyWnd;
}

QString CDownloader::GetUrl() {
    return m_strUrl;
}

QString CDownloader::GetFilePath() {
    return m_strFilePath;
}

} // namespace heyu
