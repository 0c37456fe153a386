// Fetches one URL (HTTP or FTP) into one local file with libcurl, posting WM_DOWNLOAD_PROGRESS.
#pragma once

#include "platform/messages.h"
#include "platform/text.h"

#include <QString>

namespace heyu {

class IDownloader {
public:
    virtual ~IDownloader();
    // 1 when the target file was created (whatever then happened to the transfer), else 0.
    virtual int Download(LPCWSTR url, LPCWSTR filePath, HWND notifyWnd) = 0;
    virtual HWND GetNotifyWnd() = 0;
    virtual QString GetUrl() = 0;
    virtual QString GetFilePath() = 0;
};

class CDownloader : public IDownloader {
public:
    CDownloader();
    ~CDownloader() override;

    int Download(LPCWSTR url, LPCWSTR filePath, HWND notifyWnd) override;
    HWND GetNotifyWnd() override;
    QString GetUrl() override;
    QString GetFilePath() override;

private:
    QString m_strUrl;
    QString m_strFilePath;
    HWND m_hNotifyWnd = 0;
};

} // namespace heyu
