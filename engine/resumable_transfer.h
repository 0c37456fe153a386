// One attempt of a package transfer that continues a partial file: HTTP Range with If-Range on
// the validator the server gave before, FTP REST. The retry policy lives with the caller
// (install/package_fetch.h); this only carries out one attempt and says how it ended.
#pragma once

#include "platform/messages.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace heyu {

// How one attempt ended, and with it what the caller may do next.
enum class AttemptEnd {
    Complete,    // the whole body is in the file
    Broken,      // cut, stalled, reset or short: the bytes so far are good, another attempt may go on
    ServerError, // the server answered with an error status (4xx/5xx) or refused the connection
    Untrusted,   // the HTTPS certificate does not verify: this server is not tried again
    TooLarge,    // the body goes beyond the size it may have
    NoResume,    // the server cannot continue (FTP REST refused, range not satisfiable): start over
    DiskFull,    // the file cannot take the body: the disk is full or too small for what is announced
    LocalFault,  // the file could not be written (not for want of space) or its record not made
    NotStarted,  // no library, a refused scheme or URL, an option libcurl refused
};

// What the caller knows of the file before an attempt, and learns from it.
struct TransferState {
    qint64 have = 0;            // bytes of the body already in the file (a prefix)
    qint64 total = 0;           // the body's whole size when known (signed, or announced), else 0
    QByteArray etag;            // the validator of the answer that gave the first bytes, if any
    QByteArray lastModified;    // the same, as the date the server gave
    bool restarted = false;     // set by an attempt that found the server sending from byte 0
    bool validatorSeen = false; // set by an attempt once the answer's validators are in etag/lastModified
};

struct AttemptRequest {
    QString url;
    int fd = -1;               // the partial file, open for reading and writing
    qint64 limit = 0;          // the most the whole body may have (the signed size, or a fixed cap)
    bool sizeIsSigned = false; // `limit` is the exact size: a body announcing another size is refused
    WindowHandle notify{};     // receives WM_DOWNLOAD_PROGRESS (total, bytes in the file)
    qint64 shown = 0;          // the progress already shown; a resumed attempt never shows less
    // Called once the answer is known to be the body and before its first byte is written, with
    // the state as it now stands (validators, size, a truncation already done): the place to
    // record what identifies the file. Returning false ends the attempt as LocalFault.
    std::function<bool(const TransferState&)> bodyStarts;
};

struct AttemptResult {
    AttemptEnd end = AttemptEnd::NotStarted;
    qint64 received = 0; // body bytes this attempt wrote
    qint64 shown = 0;    // the progress shown at its end
    long status = 0;     // the HTTP status of the last answer, 0 for none or FTP
};

// Carries out one attempt, appending to `state.have` bytes of the file; updates `state`.
// A server that answers a range request with the whole body (200, or a changed validator) has
// the file truncated and written from its start (state.restarted is then set).
AttemptResult TransferAttempt(const AttemptRequest& request, TransferState& state);

} // namespace heyu
