// Fetches one URL (HTTP, HTTPS or FTP) into one local file with libcurl, posting
// WM_DOWNLOAD_PROGRESS.
#pragma once

#include "platform/messages.h"

#include <QString>

namespace heyu {

// How a downloader's last transfer ended. Download's result only tells whether the target file
// was created; this tells whether what the file holds is the whole answer to a good request.
enum class TransferOutcome {
    NotStarted,  // nothing was transferred: no file or no library, or the URL or its scheme was refused
    Failed,      // libcurl ended the transfer with an error: no connection, a peer certificate that does
                 // not verify, cut off, stalled, a write failed
    ErrorStatus, // the answer arrived whole, but with an HTTP status outside 2xx (error page, redirect)
    Complete,    // the whole body arrived with a 2xx status (HTTP) or a finished FTP transfer
};

class IDownloader {
public:
    virtual ~IDownloader();
    // 1 when the target file was created (whatever then happened to the transfer), else 0.
    // A null `url` or `filePath` (QString()) stands for none; an empty one is a text like any other.
    virtual int Download(const QString& url, const QString& filePath, WindowHandle notifyWnd) = 0;
    virtual WindowHandle GetNotifyWnd() = 0;
    virtual QString GetUrl() = 0;
    virtual QString GetFilePath() = 0;
};

class CDownloader : public IDownloader {
public:
    CDownloader();
    ~CDownloader() override;

    int Download(const QString& url, const QString& filePath, WindowHandle notifyWnd) override;
    WindowHandle GetNotifyWnd() override;
    QString GetUrl() override;
    QString GetFilePath() override;

    // The outcome of the last Download; NotStarted before the first.
    TransferOutcome GetTransferOutcome() const { return m_transferOutcome; }

    // At most `bytes` of a body are written (0, the default: no limit). A longer body ends its
    // transfer as Failed, with the file holding the body's first `bytes`; a body that never ends
    // cannot fill the disk.
    void SetSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    // The whole transfer, connect included, ends as Failed after `seconds` (0, the default: only
    // the connect and stall limits of the settings apply).
    void SetTimeLimit(int seconds) { m_timeLimitS = seconds; }

private:
    QString m_strUrl;
    QString m_strFilePath;
    WindowHandle m_hNotifyWnd{};
    TransferOutcome m_transferOutcome = TransferOutcome::NotStarted;
    qint64 m_sizeLimit = 0;
    int m_timeLimitS = 0;
};

} // namespace heyu
