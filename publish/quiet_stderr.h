// Standard error sent to /dev/null for the life of the object. The installer's downloader lets
// libcurl describe every transfer there, which in this tool would bury its own output.
#pragma once

namespace heyu::publish {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1; // the real standard error, put back by the destructor
};

} // namespace heyu::publish
